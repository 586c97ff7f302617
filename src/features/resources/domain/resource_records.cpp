/*
 * Converts resource records to and from JSON and brings their text into one canonical form. Most
 * fromJson functions check for an object, read the fields with defaults, and pass the result
 * through the record's normaliser. The isValid filters are separate and expect normalised records,
 * so they belong after reading. Numbers are neither limited nor rejected while reading;
 * out-of-range ones stay in the record for the filters or the allocation code to handle.
 */
#include "features/resources/domain/resource_records.h"

#include <QRegularExpression>
#include <QSet>

#include "core/storage/json_fields.h"

using namespace json_fields;

namespace {

QString text(const Json& map, const char* key) { return optTextStrict(map, key).value_or(QString()); }

// The fallback is chosen per field to be a value that no real record uses: 0 for ports, and -1 for
// Redis databases, where 0 is a real number.
std::int64_t number(const Json& map, const char* key, std::int64_t fallback) {
  return optTruncatedIntStrict(map, key).value_or(fallback);
}

QStringList textList(const Json& map, const char* key) {
  const Json* list = optArrayStrict(map, key);
  return list ? textListOf(*list) : QStringList();
}

// Called first in each fromJson, so that a wrong shape fails with the record's kind in the message
// before any field is read.
void expectObject(const Json& map, const char* what) {
  if (!map.is_object()) throw JsonTypeError(std::string(what) + ": expected an object");
}

}  // namespace

// These names are what toJson stores, so changing one makes existing records read back as "other".
// A value outside the enum also ends at the last return.
QString resourceTypeName(ResourceType type) {
  switch (type) {
    case ResourceType::service:
      return QStringLiteral("service");
    case ResourceType::database:
      return QStringLiteral("database");
    case ResourceType::middleware:
      return QStringLiteral("middleware");
    case ResourceType::application:
      return QStringLiteral("application");
    case ResourceType::other:
      break;
  }
  return QStringLiteral("other");
}

// Searches through resourceTypeName so that the two directions cannot drift apart. A new type must
// be added to this list as well, or its stored name reads as other. The match is exact: "Service"
// gives other.
ResourceType toResourceType(const QString& name) {
  for (auto t : {ResourceType::service, ResourceType::database, ResourceType::middleware, ResourceType::application,
                 ResourceType::other}) {
    if (resourceTypeName(t) == name) return t;
  }
  return ResourceType::other;
}

// Any value but random is written as "sequential". resourceStrategyLabel compares against
// "random", so the spellings must stay in step.
QString resourcePortAllocationStrategyName(ResourcePortAllocationStrategy strategy) {
  return strategy == ResourcePortAllocationStrategy::random ? QStringLiteral("random") : QStringLiteral("sequential");
}

// Every run of white space, line breaks included, becomes one space, so "  web \t server " gives
// "web server". Suited to single-line fields; notes are just trimmed, to keep their lines.
QString normalizeResourceText(const QString& text) {
  // The Unicode option makes \s match wide spaces such as U+3000 too. Being static, the pattern is
  // built once.
  static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  QString t = text.trimmed();
  t.replace(spaces, QStringLiteral(" "));
  return t;
}

// The result is never empty. A host and a plan that both have a blank namespace therefore end up
// with the same name and match in exact comparisons.
QString normalizeResourceNamespace(const QString& text) {
  const QString t = normalizeResourceText(text);
  return t.isEmpty() ? QStringLiteral("默认") : t;
}

// Duplicates are judged after normalising, and the first occurrence keeps its place: "web ", "",
// "web", "Db" gives "web", "Db". Case counts, so "db" and "Db" both stay.
QStringList normalizeResourceTextList(const QStringList& list) {
  QStringList out;
  QSet<QString> seen;
  for (const auto& item : list) {
    const QString t = normalizeResourceText(item);
    if (t.isEmpty() || seen.contains(t)) continue;
    seen.insert(t);
    out.push_back(t);
  }
  return out;
}

QStringList normalizeResourceTextList(const Json& list) { return normalizeResourceTextList(textListOf(list)); }

// --- normalisers ---

ResourceNamespace normalizeResourceNamespaceEntry(const ResourceNamespace& v) {
  ResourceNamespace n = v;
  n.id = v.id.trimmed();
  // A blank name becomes the default name, which is why isValidResourceNamespace needs to test
  // just the id.
  n.name = normalizeResourceNamespace(v.name);
  return n;
}

// Starts from a full copy, so fields not named here, such as the time stamps, pass through
// unchanged. Ids are trimmed because lookups compare them exactly.
ResourceHost normalizeResourceHost(const ResourceHost& v) {
  ResourceHost h = v;
  h.id = v.id.trimmed();
  h.namespace_ = normalizeResourceNamespace(v.namespace_);
  h.name = normalizeResourceText(v.name);
  h.aliases = normalizeResourceTextList(v.aliases);
  h.note = v.note.trimmed();
  return h;
}

ResourceEntry normalizeResourceEntry(const ResourceEntry& v) {
  ResourceEntry e = v;
  e.id = v.id.trimmed();
  e.hostId = v.hostId.trimmed();
  e.name = normalizeResourceText(v.name);
  e.technology = normalizeResourceText(v.technology);
  e.project = normalizeResourceText(v.project);
  e.deploy = normalizeResourceText(v.deploy);
  e.note = v.note.trimmed();
  e.tags = normalizeResourceTextList(v.tags);
  return e;
}

// The port number is left alone, even outside 1..65535, so that isValidResourcePort can drop the
// record instead of a changed number appearing in it.
ResourcePort normalizeResourcePort(const ResourcePort& v) {
  ResourcePort p = v;
  p.id = v.id.trimmed();
  p.hostId = v.hostId.trimmed();
  // Replaces whatever protocol was read, so a normalised port is TCP in every case.
  p.protocol = QStringLiteral("TCP");
  p.label = normalizeResourceText(v.label);
  p.resourceId = v.resourceId.trimmed();
  p.softwareName = normalizeResourceText(v.softwareName);
  p.planId = v.planId.trimmed();
  p.allocationStrategy = v.allocationStrategy.trimmed();
  p.allocatedAt = v.allocatedAt.trimmed();
  p.credentialReference = normalizeResourceText(v.credentialReference);
  p.note = v.note.trimmed();
  return p;
}

// The bounds are not limited or swapped here. allocateResourcePort limits its walk to valid ports,
// and a reversed range yields no number.
ResourcePortPlan normalizeResourcePortPlan(const ResourcePortPlan& v) {
  ResourcePortPlan p = v;
  p.id = v.id.trimmed();
  p.namespace_ = normalizeResourceNamespace(v.namespace_);
  p.name = normalizeResourceText(v.name);
  p.protocol = QStringLiteral("TCP");
  p.note = v.note.trimmed();
  return p;
}

ResourceRedisDatabasePlan normalizeResourceRedisDatabasePlan(const ResourceRedisDatabasePlan& v) {
  ResourceRedisDatabasePlan p = v;
  p.id = v.id.trimmed();
  p.hostId = v.hostId.trimmed();
  p.name = normalizeResourceText(v.name);
  p.note = v.note.trimmed();
  return p;
}

// --- filters ---

bool isValidResourceNamespace(const ResourceNamespace& v) { return !v.id.isEmpty(); }
// The id is tested as it stands, so an id of spaces passes unless normalizeResourceHost has run
// first. The name is trimmed here and needs no such step.
bool isValidResourceHost(const ResourceHost& v) { return !v.id.isEmpty() && !v.name.trimmed().isEmpty(); }
bool isValidResourceEntry(const ResourceEntry& v) { return !v.id.isEmpty() && !v.name.isEmpty(); }
// Also drops records without a port number, since these are read as 0.
bool isValidResourcePort(const ResourcePort& v) {
  return !v.id.isEmpty() && !v.hostId.isEmpty() && v.port >= 1 && v.port <= 65535;
}
// The range is not tested, so a plan with odd bounds stays in the list and is dealt with when a
// number is allocated.
bool isValidResourcePortPlan(const ResourcePortPlan& v) { return !v.id.isEmpty() && !v.name.isEmpty(); }
bool isValidResourceRedisDatabasePlan(const ResourceRedisDatabasePlan& v) {
  return !v.id.isEmpty() && !v.name.isEmpty();
}
// Neither the database number nor the plan id counts here, so a usage stays valid without a plan.
bool isValidResourceRedisDatabaseUsage(const ResourceRedisDatabaseUsage& v) {
  return !v.id.isEmpty() && !v.hostId.isEmpty();
}

// A selection that matches no listed name, for example after a namespace was renamed or deleted,
// falls back to the entry for all namespaces. The comparison ignores outer spaces but not case.
QString resolveResourceNamespaceSelection(const std::vector<ResourceNamespace>& namespaces, const QString& text) {
  const QString t = text.trimmed();
  for (const auto& n : namespaces) {
    if (n.name == t) return t;
  }
  return kAllResourceNamespaces;
}

// Keeps list order and any repeated names.
QStringList collectResourceNamespaces(const std::vector<ResourceNamespace>& namespaces) {
  QStringList out;
  for (const auto& n : namespaces) out.push_back(n.name);
  return out;
}

// --- ResourceNamespace ---

ResourceNamespace ResourceNamespace::copyWith(const QString& newName, const QString& newUpdatedAt) const {
  // id and createdAt carry over, so the entry keeps its identity through a rename. The new name is
  // taken as given, without normalising.
  ResourceNamespace n = *this;
  n.name = newName;
  n.updatedAt = newUpdatedAt;
  return n;
}

// The keys must match those in fromJson; a key changed on one side alone is read back as its
// default.
Json ResourceNamespace::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["name"] = jsonText(name);
  m["createdAt"] = jsonText(createdAt);
  m["updatedAt"] = jsonText(updatedAt);
  return m;
}

ResourceNamespace ResourceNamespace::fromJson(const Json& map) {
  expectObject(map, "namespace");
  // The braces fill the members by position. All four are strings, so a swapped pair would still
  // compile and quietly exchange values.
  return normalizeResourceNamespaceEntry(
      {text(map, "id"), text(map, "name"), text(map, "createdAt"), text(map, "updatedAt")});
}

// --- ResourceHost ---

ResourceHost ResourceHost::copyWith(const QString& newNamespace) const {
  // The time stamps are carried over as they are; just the namespace differs.
  ResourceHost h = *this;
  h.namespace_ = newNamespace;
  return h;
}

Json ResourceHost::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["namespace"] = jsonText(namespace_);
  m["name"] = jsonText(name);
  m["aliases"] = jsonTextList(aliases);
  m["note"] = jsonText(note);
  m["createdAt"] = jsonText(createdAt);
  m["updatedAt"] = jsonText(updatedAt);
  return m;
}

ResourceHost ResourceHost::fromJson(const Json& map) {
  expectObject(map, "host");
  // Positional as well: the order has to follow the members of ResourceHost, with the alias list
  // in fourth place.
  return normalizeResourceHost({text(map, "id"), text(map, "namespace"), text(map, "name"), textList(map, "aliases"),
                                text(map, "note"), text(map, "createdAt"), text(map, "updatedAt")});
}

// --- ResourceEntry ---

Json ResourceEntry::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["hostId"] = jsonText(hostId);
  m["name"] = jsonText(name);
  // Stored by name and not by enum value, so reordering the enum does not change the meaning of
  // saved records.
  m["type"] = jsonText(resourceTypeName(type));
  m["technology"] = jsonText(technology);
  m["project"] = jsonText(project);
  m["deploy"] = jsonText(deploy);
  m["note"] = jsonText(note);
  m["tags"] = jsonTextList(tags);
  m["createdAt"] = jsonText(createdAt);
  m["updatedAt"] = jsonText(updatedAt);
  return m;
}

ResourceEntry ResourceEntry::fromJson(const Json& map) {
  expectObject(map, "resource");
  ResourceEntry e;
  e.id = text(map, "id");
  e.hostId = text(map, "hostId");
  e.name = text(map, "name");
  // A missing type and an unknown one both become other. Saving such a record again writes
  // "other", so the unknown name is not preserved.
  e.type = toResourceType(optTextStrict(map, "type").value_or(QStringLiteral("other")));
  e.technology = text(map, "technology");
  e.project = text(map, "project");
  e.deploy = text(map, "deploy");
  e.note = text(map, "note");
  e.tags = textList(map, "tags");
  e.createdAt = text(map, "createdAt");
  e.updatedAt = text(map, "updatedAt");
  return normalizeResourceEntry(e);
}

// --- ResourcePort ---

Json ResourcePort::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["hostId"] = jsonText(hostId);
  m["protocol"] = jsonText(protocol);
  m["port"] = port;
  m["label"] = jsonText(label);
  m["resourceId"] = jsonText(resourceId);
  m["softwareName"] = jsonText(softwareName);
  m["planId"] = jsonText(planId);
  m["allocationStrategy"] = jsonText(allocationStrategy);
  m["allocatedAt"] = jsonText(allocatedAt);
  m["credentialReference"] = jsonText(credentialReference);
  m["note"] = jsonText(note);
  return m;
}

// Fields are assigned by name rather than by position, which keeps this long run of strings from
// being mixed up.
ResourcePort ResourcePort::fromJson(const Json& map) {
  expectObject(map, "port");
  ResourcePort p;
  p.id = text(map, "id");
  p.hostId = text(map, "hostId");
  p.protocol = optTextStrict(map, "protocol").value_or(QStringLiteral("TCP"));
  // 0 lies below the lowest valid port, so a record without a number is recognised by
  // isValidResourcePort.
  p.port = number(map, "port", 0);
  p.label = text(map, "label");
  p.resourceId = text(map, "resourceId");
  p.softwareName = text(map, "softwareName");
  p.planId = text(map, "planId");
  p.allocationStrategy = text(map, "allocationStrategy");
  p.allocatedAt = text(map, "allocatedAt");
  p.credentialReference = text(map, "credentialReference");
  p.note = text(map, "note");
  return normalizeResourcePort(p);
}

// --- ResourcePortPlan ---

ResourcePortPlan ResourcePortPlan::copyWith(const QString& newNamespace) const {
  ResourcePortPlan p = *this;
  p.namespace_ = newNamespace;
  return p;
}

Json ResourcePortPlan::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["namespace"] = jsonText(namespace_);
  m["name"] = jsonText(name);
  m["startPort"] = startPort;
  m["endPort"] = endPort;
  m["protocol"] = jsonText(protocol);
  m["note"] = jsonText(note);
  m["createdAt"] = jsonText(createdAt);
  m["updatedAt"] = jsonText(updatedAt);
  return m;
}

ResourcePortPlan ResourcePortPlan::fromJson(const Json& map) {
  expectObject(map, "port plan");
  ResourcePortPlan p;
  p.id = text(map, "id");
  p.namespace_ = text(map, "namespace");
  p.name = text(map, "name");
  // With both bounds missing the plan is 0..0. The allocation raises the start to 1 and keeps the
  // end at 0, so the walk is empty and no port is handed out.
  p.startPort = number(map, "startPort", 0);
  p.endPort = number(map, "endPort", 0);
  p.protocol = optTextStrict(map, "protocol").value_or(QStringLiteral("TCP"));
  p.note = text(map, "note");
  p.createdAt = text(map, "createdAt");
  p.updatedAt = text(map, "updatedAt");
  return normalizeResourcePortPlan(p);
}

// --- ResourceRedisDatabasePlan ---

Json ResourceRedisDatabasePlan::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["hostId"] = jsonText(hostId);
  m["name"] = jsonText(name);
  m["startDatabase"] = startDatabase;
  m["endDatabase"] = endDatabase;
  m["note"] = jsonText(note);
  m["createdAt"] = jsonText(createdAt);
  m["updatedAt"] = jsonText(updatedAt);
  return m;
}

ResourceRedisDatabasePlan ResourceRedisDatabasePlan::fromJson(const Json& map) {
  expectObject(map, "redis plan");
  ResourceRedisDatabasePlan p;
  p.id = text(map, "id");
  p.hostId = text(map, "hostId");
  p.name = text(map, "name");
  // Falling back to 0 would turn a plan without bounds into one that offers database 0; -1..-1
  // offers nothing once the start is raised to 0.
  p.startDatabase = number(map, "startDatabase", -1);
  p.endDatabase = number(map, "endDatabase", -1);
  p.note = text(map, "note");
  p.createdAt = text(map, "createdAt");
  p.updatedAt = text(map, "updatedAt");
  return normalizeResourceRedisDatabasePlan(p);
}

// --- ResourceRedisDatabaseUsage ---

Json ResourceRedisDatabaseUsage::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["planId"] = jsonText(planId);
  m["hostId"] = jsonText(hostId);
  m["database"] = database;
  m["allocationStrategy"] = jsonText(allocationStrategy);
  m["allocatedAt"] = jsonText(allocatedAt);
  m["note"] = jsonText(note);
  return m;
}

ResourceRedisDatabaseUsage ResourceRedisDatabaseUsage::fromJson(const Json& map) {
  expectObject(map, "redis usage");
  ResourceRedisDatabaseUsage u;
  u.id = text(map, "id");
  u.planId = text(map, "planId");
  u.hostId = text(map, "hostId");
  // A usage without a number gets -1, which lies below a walk starting at 0 and so blocks no
  // database there.
  u.database = number(map, "database", -1);
  u.allocationStrategy = text(map, "allocationStrategy");
  u.allocatedAt = text(map, "allocatedAt");
  u.note = text(map, "note");
  // No normaliser runs for usages; the ids and the note are returned just as the helper read them.
  return u;
}

// --- ResourceTopologyPosition ---

Json ResourceTopologyPosition::toJson() const {
  Json m = Json::object();
  // The cast makes the stored value a floating-point number whatever type the member has.
  m["x"] = static_cast<double>(x);
  m["y"] = static_cast<double>(y);
  return m;
}

ResourceTopologyPosition ResourceTopologyPosition::fromJson(const Json& map) {
  expectObject(map, "topology position");
  // A missing coordinate is read as 0.0 on its own, so a position with just x keeps that x.
  return {optNumberStrict(map, "x").value_or(0.0), optNumberStrict(map, "y").value_or(0.0)};
}
