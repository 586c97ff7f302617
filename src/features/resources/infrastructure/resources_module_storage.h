#pragma once

// The resource inventory in one file, resources/resources.json under the data
// root: schemaVersion 6 and the eight collections. Static and synchronous;
// every call runs inside the caller's serial queue of the data root.

#include <QString>
#include <utility>
#include <vector>

#include "features/resources/domain/resource_records.h"

// The eight collections of the inventory, in the state's order.
struct ResourceCollections {
  std::vector<ResourceNamespace> namespaces;
  std::vector<ResourceHost> hosts;
  std::vector<ResourceEntry> resources;
  std::vector<ResourcePort> ports;
  std::vector<ResourcePortPlan> portPlans;
  std::vector<ResourceRedisDatabasePlan> redisDatabasePlans;
  std::vector<ResourceRedisDatabaseUsage> redisDatabaseUsages;
  std::vector<std::pair<QString, ResourceTopologyPosition>> topologyPositions;

  bool operator==(const ResourceCollections&) const = default;
};

class ResourcesModuleStorage {
 public:
  static constexpr int kSchemaVersion = 6;

  // Creates the resources folder and reads the file. A file holding none of
  // the lists namespaces, hosts, resources and ports gives the fallbacks;
  // invalid rows are dropped. Throws JsonTypeError for a list key holding
  // something else than a list or a wrongly typed record field.
  static ResourceCollections read(const QString& dataRoot, const ResourceCollections& fallback);
  // Writes the whole inventory when the file's text differs.
  static void write(const QString& dataRoot, const ResourceCollections& collections);

  // One namespace per distinct host namespace, in first-seen order, with the
  // ids "resource-namespace-legacy-<i>"; the fallback when there is no host.
  static std::vector<ResourceNamespace> deriveNamespacesFromHosts(const std::vector<ResourceHost>& hosts,
                                                                  const std::vector<ResourceNamespace>& fallback);
  static Json toJson(const ResourceCollections& collections);

  static QString resourcesRootPath(const QString& dataRoot);
  static QString resourcesFile(const QString& dataRoot);
};
