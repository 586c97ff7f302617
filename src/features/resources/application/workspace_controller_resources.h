#pragma once

// The resource inventory's actions.
//
// `WorkspaceControllerResourcesActions` holds them as pure functions: each
// takes the workspace state, checks what it is given against it and either
// refuses with a text for the user (state untouched) or answers the next
// state built by one `replace` step: the changed collections, every other
// collection kept as the same list object, and the namespace filter
// re-resolved against the new namespaces.
//
// `WorkspaceControllerResources` binds them to a controller: every call
// reads the controller's state once, decides, and applies the result
// (notify and persist) before it returns, with no wait in between, so two
// calls never interleave and an allocation records its number in the same
// step in which it chose it. Every operation is offered under its short
// name and its public name (`createHost` and `createResourceHost`); callers
// that want a future get a ready one.

#include <QFuture>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "features/resources/domain/resource_allocation.h"
#include "features/resources/domain/resource_records.h"
#include "workspace/workspace_state.h"

class WorkspaceController;

// The section names of the resource page, in declaration order.
namespace resource_sections {
inline const QString hosts = QStringLiteral("hosts");
inline const QString ports = QStringLiteral("ports");
inline const QString portPlans = QStringLiteral("portPlans");
inline const QString redisDatabasePlans = QStringLiteral("redisDatabasePlans");
inline const QString redisDatabaseUsages = QStringLiteral("redisDatabaseUsages");
}  // namespace resource_sections

struct ResourceActionResult {
  WorkspaceState state;
  // False when the action refused or had nothing to do.
  bool changed = false;
  // The refusal shown to the user.
  std::optional<QString> message;
};

struct ResourcePortAllocationActionResult {
  WorkspaceState state;
  ResourcePortAllocationResult result;
};

struct ResourceRedisDatabaseAllocationActionResult {
  WorkspaceState state;
  ResourceRedisDatabaseAllocationResult result;
};

// The collections one replace step sets; a null list keeps the state's.
struct ResourceReplacement {
  SharedList<ResourceNamespace> namespaces;
  SharedList<ResourceHost> hosts;
  SharedList<ResourceEntry> resources;
  SharedList<ResourcePort> ports;
  SharedList<ResourcePortPlan> portPlans;
  SharedList<ResourceRedisDatabasePlan> redisDatabasePlans;
  SharedList<ResourceRedisDatabaseUsage> redisDatabaseUsages;
  SharedList<ResourceTopologyPositionEntry> topologyPositions;
  // The filter to resolve; none keeps the current filter (re-resolved).
  std::optional<QString> namespaceSelection;
};

class WorkspaceControllerResourcesActions {
 public:
  // The replace step: one new state with the given collections and the
  // filter resolved over the new namespaces.
  static WorkspaceState replace(const WorkspaceState& state, const ResourceReplacement& replacement);

  static ResourceActionResult createNamespace(const WorkspaceState& state, const ResourceNamespace& value);
  static ResourceActionResult updateNamespace(const WorkspaceState& state, const QString& id,
                                              const ResourceNamespace& value);
  static ResourceActionResult deleteNamespace(const WorkspaceState& state, const QString& id);
  static ResourceActionResult reorderNamespaces(const WorkspaceState& state, const QStringList& ids);

  static ResourceActionResult createHost(const WorkspaceState& state, const ResourceHost& value);
  static ResourceActionResult updateHost(const WorkspaceState& state, const QString& id, const ResourceHost& value);
  static ResourceActionResult deleteHost(const WorkspaceState& state, const QString& id);

  static ResourceActionResult createPort(const WorkspaceState& state, const ResourcePort& value);
  static ResourceActionResult updatePort(const WorkspaceState& state, const QString& id, const ResourcePort& value);
  static ResourceActionResult deletePort(const WorkspaceState& state, const QString& id);

  static ResourceActionResult createPortPlan(const WorkspaceState& state, const ResourcePortPlan& value);
  static ResourceActionResult updatePortPlan(const WorkspaceState& state, const QString& id,
                                             const ResourcePortPlan& value);
  static ResourceActionResult deletePortPlan(const WorkspaceState& state, const QString& id);

  static ResourceActionResult createRedisDatabasePlan(const WorkspaceState& state,
                                                      const ResourceRedisDatabasePlan& value);
  static ResourceActionResult updateRedisDatabasePlan(const WorkspaceState& state, const QString& id,
                                                      const ResourceRedisDatabasePlan& value);
  static ResourceActionResult deleteRedisDatabasePlan(const WorkspaceState& state, const QString& id);

  // Always a change (the filter is persisted even when it stays the same);
  // the collections keep their identity.
  static ResourceActionResult setResourceNamespace(const WorkspaceState& state, const QString& selection);
  // Trimmed; an empty or unchanged name changes nothing.
  static ResourceActionResult setManagementSection(const WorkspaceState& state, const QString& section);

  static ResourcePortAllocationActionResult allocatePort(const WorkspaceState& state,
                                                         const ResourcePortAllocationRequest& request,
                                                         const ResourceAllocationStamp& stamp,
                                                         const ResourceRandomSource& random);
  static ResourceRedisDatabaseAllocationActionResult allocateRedisDatabase(
      const WorkspaceState& state, const ResourceRedisDatabaseAllocationRequest& request,
      const ResourceAllocationStamp& stamp, const ResourceRandomSource& random);
  static ResourceActionResult releaseRedisDatabase(const WorkspaceState& state, const QString& usageId);
};

// The actions on a controller's state. Lives on the UI thread.
class WorkspaceControllerResources {
 public:
  using Answer = QFuture<std::optional<QString>>;

  explicit WorkspaceControllerResources(WorkspaceController& controller);

  WorkspaceController& controller() const { return controller_; }
  // Replaces the random source of the allocations (tests); none restores
  // a freshly seeded generator per allocation.
  void setRandomSource(ResourceRandomSource random) { random_ = std::move(random); }

  // --- synchronous forms: none when done, else the refusal ---
  std::optional<QString> createNamespaceNow(const ResourceNamespace& value);
  std::optional<QString> updateNamespaceNow(const QString& id, const ResourceNamespace& value);
  std::optional<QString> deleteNamespaceNow(const QString& id);
  std::optional<QString> reorderNamespacesNow(const QStringList& ids);
  std::optional<QString> createHostNow(const ResourceHost& value);
  std::optional<QString> updateHostNow(const QString& id, const ResourceHost& value);
  std::optional<QString> deleteHostNow(const QString& id);
  std::optional<QString> createPortNow(const ResourcePort& value);
  std::optional<QString> updatePortNow(const QString& id, const ResourcePort& value);
  std::optional<QString> deletePortNow(const QString& id);
  std::optional<QString> createPortPlanNow(const ResourcePortPlan& value);
  std::optional<QString> updatePortPlanNow(const QString& id, const ResourcePortPlan& value);
  std::optional<QString> deletePortPlanNow(const QString& id);
  std::optional<QString> createRedisDatabasePlanNow(const ResourceRedisDatabasePlan& value);
  std::optional<QString> updateRedisDatabasePlanNow(const QString& id, const ResourceRedisDatabasePlan& value);
  std::optional<QString> deleteRedisDatabasePlanNow(const QString& id);
  std::optional<QString> releaseRedisDatabaseNow(const QString& usageId);
  ResourcePortAllocationResult allocatePortNow(const QString& hostId, const QString& note, const QString& planId,
                                               std::optional<std::int64_t> requestedPort,
                                               ResourcePortAllocationStrategy strategy);
  ResourceRedisDatabaseAllocationResult allocateRedisDatabaseNow(const QString& note, const QString& planId,
                                                                 std::optional<std::int64_t> requestedDatabase,
                                                                 ResourcePortAllocationStrategy strategy);

  // --- the operations, answering ready futures ---
  Answer createNamespace(const ResourceNamespace& value) { return ready(createNamespaceNow(value)); }
  Answer updateNamespace(const QString& id, const ResourceNamespace& value) {
    return ready(updateNamespaceNow(id, value));
  }
  Answer deleteNamespace(const QString& id) { return ready(deleteNamespaceNow(id)); }
  Answer reorderNamespaces(const QStringList& ids) { return ready(reorderNamespacesNow(ids)); }
  Answer createHost(const ResourceHost& value) { return ready(createHostNow(value)); }
  Answer updateHost(const QString& id, const ResourceHost& value) { return ready(updateHostNow(id, value)); }
  Answer deleteHost(const QString& id) { return ready(deleteHostNow(id)); }
  Answer createPort(const ResourcePort& value) { return ready(createPortNow(value)); }
  Answer updatePort(const QString& id, const ResourcePort& value) { return ready(updatePortNow(id, value)); }
  Answer deletePort(const QString& id) { return ready(deletePortNow(id)); }
  Answer createPortPlan(const ResourcePortPlan& value) { return ready(createPortPlanNow(value)); }
  Answer updatePortPlan(const QString& id, const ResourcePortPlan& value) { return ready(updatePortPlanNow(id, value)); }
  Answer deletePortPlan(const QString& id) { return ready(deletePortPlanNow(id)); }
  Answer createRedisDatabasePlan(const ResourceRedisDatabasePlan& value) {
    return ready(createRedisDatabasePlanNow(value));
  }
  Answer updateRedisDatabasePlan(const QString& id, const ResourceRedisDatabasePlan& value) {
    return ready(updateRedisDatabasePlanNow(id, value));
  }
  Answer deleteRedisDatabasePlan(const QString& id) { return ready(deleteRedisDatabasePlanNow(id)); }
  QFuture<void> setResourceNamespace(const QString& selection);
  QFuture<void> setManagementSection(const QString& section);
  QFuture<ResourcePortAllocationResult> allocatePort(const QString& hostId, const QString& note, const QString& planId,
                                                     std::optional<std::int64_t> requestedPort,
                                                     ResourcePortAllocationStrategy strategy);
  QFuture<ResourceRedisDatabaseAllocationResult> allocateRedisDatabase(const QString& note, const QString& planId,
                                                                       std::optional<std::int64_t> requestedDatabase,
                                                                       ResourcePortAllocationStrategy strategy);
  Answer releaseRedisDatabase(const QString& usageId) { return ready(releaseRedisDatabaseNow(usageId)); }

  // --- the public names ---
  Answer createResourceNamespace(const ResourceNamespace& value) { return createNamespace(value); }
  Answer updateResourceNamespace(const QString& id, const ResourceNamespace& value) {
    return updateNamespace(id, value);
  }
  Answer deleteResourceNamespace(const QString& id) { return deleteNamespace(id); }
  Answer reorderResourceNamespaces(const QStringList& ids) { return reorderNamespaces(ids); }
  Answer createResourceHost(const ResourceHost& value) { return createHost(value); }
  Answer updateResourceHost(const QString& id, const ResourceHost& value) { return updateHost(id, value); }
  Answer deleteResourceHost(const QString& id) { return deleteHost(id); }
  Answer createResourcePort(const ResourcePort& value) { return createPort(value); }
  Answer updateResourcePort(const QString& id, const ResourcePort& value) { return updatePort(id, value); }
  Answer deleteResourcePort(const QString& id) { return deletePort(id); }
  Answer createResourcePortPlan(const ResourcePortPlan& value) { return createPortPlan(value); }
  Answer updateResourcePortPlan(const QString& id, const ResourcePortPlan& value) { return updatePortPlan(id, value); }
  Answer deleteResourcePortPlan(const QString& id) { return deletePortPlan(id); }
  Answer createResourceRedisDatabasePlan(const ResourceRedisDatabasePlan& value) {
    return createRedisDatabasePlan(value);
  }
  Answer updateResourceRedisDatabasePlan(const QString& id, const ResourceRedisDatabasePlan& value) {
    return updateRedisDatabasePlan(id, value);
  }
  Answer deleteResourceRedisDatabasePlan(const QString& id) { return deleteRedisDatabasePlan(id); }
  QFuture<void> setResourceManagementSection(const QString& section) { return setManagementSection(section); }
  QFuture<ResourcePortAllocationResult> allocateResourcePort(const QString& hostId, const QString& note,
                                                             const QString& planId,
                                                             std::optional<std::int64_t> requestedPort,
                                                             ResourcePortAllocationStrategy strategy) {
    return allocatePort(hostId, note, planId, requestedPort, strategy);
  }
  QFuture<ResourceRedisDatabaseAllocationResult> allocateResourceRedisDatabase(
      const QString& note, const QString& planId, std::optional<std::int64_t> requestedDatabase,
      ResourcePortAllocationStrategy strategy) {
    return allocateRedisDatabase(note, planId, requestedDatabase, strategy);
  }
  Answer releaseResourceRedisDatabase(const QString& usageId) { return releaseRedisDatabase(usageId); }

 private:
  static Answer ready(std::optional<QString> answer);
  std::optional<QString> settle(const ResourceActionResult& result);
  ResourceRandomSource randomSource() const;

  WorkspaceController& controller_;
  ResourceRandomSource random_;
};
