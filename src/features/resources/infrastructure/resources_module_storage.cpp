#include "features/resources/infrastructure/resources_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "core/storage/path_utils.h"
#include "core/storage/json_fields.h"
#include "core/storage/storage_fs.h"

using namespace json_fields;

namespace {

template <class T>
std::vector<T> readRows(const Json& file, const char* key, bool (*valid)(const T&)) {
  std::vector<T> out;
  const Json* list = optArrayStrict(file, key);
  if (!list) return out;
  for (const auto& item : *list) {
    if (!item.is_object()) continue;
    T record = T::fromJson(item);
    if (valid(record)) out.push_back(std::move(record));
  }
  return out;
}

template <class T>
Json rowsJson(const std::vector<T>& rows) {
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(row.toJson());
  return out;
}

bool isList(const Json& file, const char* key) {
  const auto it = file.find(key);
  return it != file.end() && it->is_array();
}

}  // namespace

QString ResourcesModuleStorage::resourcesRootPath(const QString& dataRoot) {
  return PathUtils::join(PathUtils::trimTrailingSeparators(dataRoot), QStringLiteral("resources"));
}

QString ResourcesModuleStorage::resourcesFile(const QString& dataRoot) {
  return PathUtils::join(resourcesRootPath(dataRoot), QStringLiteral("resources.json"));
}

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
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
    throw FileSystemError(QStringLiteral("Creation failed"), folder, errno ? errno : EIO);
  }
  const Json file = StorageFs::readJsonIfExists(resourcesFile(dataRoot));
  if (!isList(file, "namespaces") && !isList(file, "hosts") && !isList(file, "resources") && !isList(file, "ports")) {
    return fallback;
  }
  ResourceCollections out;
  out.hosts = readRows<ResourceHost>(file, "hosts", isValidResourceHost);
  out.namespaces = isList(file, "namespaces")
                       ? readRows<ResourceNamespace>(file, "namespaces", isValidResourceNamespace)
                       : deriveNamespacesFromHosts(out.hosts, fallback.namespaces);
  out.resources = readRows<ResourceEntry>(file, "resources", isValidResourceEntry);
  out.ports = readRows<ResourcePort>(file, "ports", isValidResourcePort);
  out.portPlans = readRows<ResourcePortPlan>(file, "portPlans", isValidResourcePortPlan);
  out.redisDatabasePlans =
      readRows<ResourceRedisDatabasePlan>(file, "redisDatabasePlans", isValidResourceRedisDatabasePlan);
  out.redisDatabaseUsages =
      readRows<ResourceRedisDatabaseUsage>(file, "redisDatabaseUsages", isValidResourceRedisDatabaseUsage);
  const auto positions = file.find("topologyPositions");
  if (positions != file.end() && positions->is_object()) {
    for (const auto& item : positions->items()) {
      out.topologyPositions.emplace_back(fromStd(item.key()), item.value().is_object()
                                                                  ? ResourceTopologyPosition::fromJson(item.value())
                                                                  : ResourceTopologyPosition{});
    }
  } else {
    out.topologyPositions = fallback.topologyPositions;
  }
  return out;
}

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
