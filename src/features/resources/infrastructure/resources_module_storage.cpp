/*
 * Loads the resource inventory from one JSON file below the data root and writes it back whole.
 * `read` takes hosts first, then namespaces, then the other lists, passing each row through its
 * record's `fromJson` and row filter; one skip counter and one text pool run through all of them.
 * A bad row costs only itself, and what could not be used is handed to the keep-aside helpers,
 * since the next `write` replaces the file. The caller's fallback steps in when no basic list is
 * present, and separately for namespaces and topology positions.
 */
#include "features/resources/infrastructure/resources_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "core/storage/path_utils.h"
#include "core/storage/json_fields.h"
#include "core/storage/shared_texts.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"

using namespace json_fields;

namespace {

// The rows of one list of the file. A row that does not read (not an
// object, a value of the wrong type) or breaks its record's rules is left
// out and counted in `skipped`; a list value that is not a list reads as an
// empty one (the file kept aside: the next write replaces it).
// The texts of a row that equal other rows' share one string: the ids other
// rows refer to, and the fields whose few values repeat.
void shareTexts(SharedTexts& texts, ResourceNamespace& n) { texts.shareAll(n.id, n.createdAt, n.updatedAt); }
// `name` stays out, as host names seldom repeat, while `id` goes in because entries, ports and
// Redis records carry it as `hostId`.
void shareTexts(SharedTexts& texts, ResourceHost& h) {
  texts.shareAll(h.id, h.namespace_, h.aliases, h.note, h.createdAt, h.updatedAt);
}
void shareTexts(SharedTexts& texts, ResourceEntry& e) {
  texts.shareAll(e.id, e.hostId, e.technology, e.project, e.deploy, e.note, e.tags, e.createdAt, e.updatedAt);
}
// The port's own `id` is left out: no other record has a field that refers to a port.
void shareTexts(SharedTexts& texts, ResourcePort& p) {
  texts.shareAll(p.hostId, p.protocol, p.resourceId, p.softwareName, p.planId, p.allocationStrategy, p.allocatedAt,
                 p.credentialReference, p.note);
}
void shareTexts(SharedTexts& texts, ResourcePortPlan& p) {
  texts.shareAll(p.id, p.namespace_, p.protocol, p.note, p.createdAt, p.updatedAt);
}
void shareTexts(SharedTexts& texts, ResourceRedisDatabasePlan& p) {
  texts.shareAll(p.id, p.hostId, p.note, p.createdAt, p.updatedAt);
}
void shareTexts(SharedTexts& texts, ResourceRedisDatabaseUsage& u) {
  texts.shareAll(u.planId, u.hostId, u.allocationStrategy, u.allocatedAt, u.note);
}

// Rows keep the file's order. `T` needs a static `fromJson` and a `shareTexts` overload declared
// above. Of five rows with one malformed and one failing `valid`, three are returned and `skipped`
// grows by 2; it is added to, not reset, so the caller can total several lists.
template <class T>
std::vector<T> readRows(const Json& file, const char* key, bool (*valid)(const T&), const QString& path,
                        int& skipped, SharedTexts& texts) {
  std::vector<T> out;
  // A null result means there is no list to read, which gives an empty vector and adds nothing to
  // `skipped`.
  const Json* list = StorageFs::readListKeeping(file, key, path);
  if (!list) return out;
  out.reserve(list->size());
  for (const auto& item : *list) {
    try {
      if (!item.is_object()) throw JsonTypeError("a row is not an object");
      T record = T::fromJson(item);
      if (!valid(record)) throw JsonTypeError("a row breaks its rules");
      // Comes after the filter, so texts of rejected rows do not enter the pool, and before the
      // move, while `record` still holds its texts.
      shareTexts(texts, record);
      out.push_back(std::move(record));
    } catch (const std::exception&) {
      ++skipped;
    }
  }
  return out;
}

template <class T>
Json rowsJson(const std::vector<T>& rows) {
  // Starting from an explicit array makes an empty list be written as [] and not null. `read`
  // depends on this: an inventory emptied by the user still has its lists and so does not turn
  // back into the fallback.
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(row.toJson());
  return out;
}

// False both for a missing key and for a value of another type; callers that must tell these apart
// go on to `readListKeeping`.
bool isList(const Json& file, const char* key) {
  const auto it = file.find(key);
  return it != file.end() && it->is_array();
}

}  // namespace

// Trailing separators are trimmed first, so a data root given with or without one leads to the
// same folder.
QString ResourcesModuleStorage::resourcesRootPath(const QString& dataRoot) {
  return PathUtils::join(PathUtils::trimTrailingSeparators(dataRoot), QStringLiteral("resources"));
}

QString ResourcesModuleStorage::resourcesFile(const QString& dataRoot) {
  return PathUtils::join(resourcesRootPath(dataRoot), QStringLiteral("resources.json"));
}

// Gives one namespace per distinct host namespace, in order of first appearance, with empty
// timestamps. Hosts in A, B, A yield A with the id suffix 0 and B with 1, because the suffix is
// the number of namespaces collected so far. Names compare exactly, so "Prod" and "prod" become
// two. The ids depend on host order and stay the same only while that order does.
std::vector<ResourceNamespace> ResourcesModuleStorage::deriveNamespacesFromHosts(
    const std::vector<ResourceHost>& hosts, const std::vector<ResourceNamespace>& fallback) {
  if (hosts.empty()) return fallback;
  std::vector<ResourceNamespace> out;
  QStringList seen;
  for (const auto& host : hosts) {
    if (seen.contains(host.namespace_)) continue;
    seen.push_back(host.namespace_);
    out.push_back({QStringLiteral("resource-namespace-legacy-") + QString::number(out.size()), host.namespace_,
                   QString(), QString()});
  }
  return out;
}

ResourceCollections ResourcesModuleStorage::read(const QString& dataRoot, const ResourceCollections& fallback) {
  const QString folder = resourcesRootPath(dataRoot);
  // Even a plain read creates the folder, and throws when that fails.
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
    throw FileSystemError(QStringLiteral("Creation failed"), folder, errno ? errno : EIO);
  }
  const QString path = resourcesFile(dataRoot);
  const Json file = StorageFs::readJsonIfExists(path);
  // One of these four lists is enough to go on: a file with only "hosts" is read, and its missing
  // lists come out empty. With none of them, the whole fallback is returned, and port plans, Redis
  // lists and positions in the file are not looked at.
  if (!isList(file, "namespaces") && !isList(file, "hosts") && !isList(file, "resources") && !isList(file, "ports")) {
    // Lists of the wrong type hold nothing this reader can use; the first
    // write of the inventory replaces them.
    for (const char* key : {"namespaces", "hosts", "resources", "ports"}) StorageFs::readListKeeping(file, key, path);
    return fallback;
  }
  int skipped = 0;
  ResourceCollections out;
  SharedTexts texts;
  // Hosts have to be read before namespaces, which may be derived from them below. Only hosts that
  // passed the filter count there.
  out.hosts = readRows<ResourceHost>(file, "hosts", isValidResourceHost, path, skipped, texts);
  if (isList(file, "namespaces")) {
    out.namespaces = readRows<ResourceNamespace>(file, "namespaces", isValidResourceNamespace, path, skipped, texts);
  } else {
    // A file of the older layout has no namespaces: they come from the hosts.
    StorageFs::readListKeeping(file, "namespaces", path);
    out.namespaces = deriveNamespacesFromHosts(out.hosts, fallback.namespaces);
  }
  out.resources = readRows<ResourceEntry>(file, "resources", isValidResourceEntry, path, skipped, texts);
  out.ports = readRows<ResourcePort>(file, "ports", isValidResourcePort, path, skipped, texts);
  out.portPlans = readRows<ResourcePortPlan>(file, "portPlans", isValidResourcePortPlan, path, skipped, texts);
  out.redisDatabasePlans = readRows<ResourceRedisDatabasePlan>(
      file, "redisDatabasePlans", isValidResourceRedisDatabasePlan, path, skipped, texts);
  out.redisDatabaseUsages = readRows<ResourceRedisDatabaseUsage>(
      file, "redisDatabaseUsages", isValidResourceRedisDatabaseUsage, path, skipped, texts);
  const auto positions = file.find("topologyPositions");
  if (positions != file.end() && positions->is_object()) {
    for (const auto& item : positions->items()) {
      const QString id = fromStd(item.key());
      // Starts at 0, 0 and is assigned only if `fromJson` returns, so a position that throws keeps
      // the origin and its node still gets an entry.
      ResourceTopologyPosition position;
      try {
        if (!item.value().is_object()) throw JsonTypeError("a position is not an object");
        position = ResourceTopologyPosition::fromJson(item.value());
      } catch (const std::exception&) {
        // Stands at the origin until moved; the stored value is kept aside.
        unreadable_file::preserveResetValue(path, QStringLiteral("the position of %1 does not read").arg(id));
      }
      out.topologyPositions.emplace_back(id, position);
    }
  } else {
    // A missing or null value is simply absent and takes the fallback positions without keeping
    // anything aside. An empty object counts as present and yields no positions.
    if (positions != file.end() && !positions->is_null()) {
      unreadable_file::preserveResetValue(path, QStringLiteral("\"topologyPositions\" is not an object"));
    }
    out.topologyPositions = fallback.topologyPositions;
  }
  // Reported once, after the last list, so the count covers the rows of all lists together.
  // Unreadable positions are not part of it.
  if (skipped > 0) {
    unreadable_file::preserveSkippedRecords(path, skipped, QStringLiteral("%1 rows left out").arg(skipped));
  }
  return out;
}

// The keys have to match those `read` looks up. `read` does not consult the schema version; it
// recognises the older layout by its missing "namespaces" list.
Json ResourcesModuleStorage::toJson(const ResourceCollections& c) {
  Json m = Json::object();
  m["schemaVersion"] = kSchemaVersion;
  m["namespaces"] = rowsJson(c.namespaces);
  m["hosts"] = rowsJson(c.hosts);
  m["resources"] = rowsJson(c.resources);
  m["ports"] = rowsJson(c.ports);
  m["portPlans"] = rowsJson(c.portPlans);
  m["redisDatabasePlans"] = rowsJson(c.redisDatabasePlans);
  m["redisDatabaseUsages"] = rowsJson(c.redisDatabaseUsages);
  Json positions = Json::object();
  // Positions become an object keyed by node id, so if an id occurs twice the later position wins.
  for (const auto& [id, position] : c.topologyPositions) positions[toStd(id)] = position.toJson();
  m["topologyPositions"] = positions;
  return m;
}

void ResourcesModuleStorage::write(const QString& dataRoot, const ResourceCollections& collections) {
  const QString folder = resourcesRootPath(dataRoot);
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
    throw FileSystemError(QStringLiteral("Creation failed"), folder, errno ? errno : EIO);
  }
  StorageFs::writeJsonIfChanged(resourcesFile(dataRoot), toJson(collections), prettyJson);
}
