/*
 * Changes the resource part of the workspace: namespaces, hosts, ports, port plans, Redis database
 * plans and usages. The static actions take a state and return a new one with a changed flag and a
 * message, leaving the given state as it was; they normalise the input, check it, build new lists
 * and pass them through replace. The controller-bound methods feed them the current state, and
 * settle or the allocation methods apply a changed result with notification and persistence. Hosts
 * and port plans refer to a namespace by name, and the other records refer to each other by id, so
 * renames and deletions must carry the dependent records along or be refused.
 */
#include "features/resources/application/workspace_controller_resources.h"

#include <QPromise>
#include <QSet>
#include <algorithm>
#include <map>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/resources/domain/resource_rules.h"
#include "workspace/workspace_controller.h"

namespace texts = resource_texts;
using Actions = WorkspaceControllerResourcesActions;

namespace {

// The state comes back as given with the changed flag off, so settle applies nothing and just
// passes the message on.
ResourceActionResult refused(const WorkspaceState& state, const QString& message) { return {state, false, message}; }
ResourceActionResult done(WorkspaceState next) { return {std::move(next), true, std::nullopt}; }

// Returns a pointer into `list`, or null without a match; it is valid only while that vector lives
// unmodified. Actions read through it from the old state and put their changes into copies.
template <class T, class Pred>
const T* findFirst(const std::vector<T>& list, Pred pred) {
  auto it = std::find_if(list.begin(), list.end(), pred);
  return it == list.end() ? nullptr : &*it;
}

// With a repeated id the first element is found, whereas replacedById and without act on every
// element of that id.
template <class T>
const T* findById(const std::vector<T>& list, const QString& id) {
  return findFirst(list, [&](const T& item) { return item.id == id; });
}

// Every element of that id replaced by `value`, in place.
template <class T>
std::vector<T> replacedById(const std::vector<T>& list, const QString& id, const T& value) {
  // Works on a copy because the old state still holds the list. An id that does not occur gives an
  // equal copy, so callers check for existence first.
  std::vector<T> next = list;
  for (T& item : next) {
    if (item.id == id) item = value;
  }
  return next;
}

template <class T>
std::vector<T> appended(const std::vector<T>& list, const T& value) {
  std::vector<T> next;
  // Room for the extra element is taken up front, so the copy and the push need a single
  // allocation.
  next.reserve(list.size() + 1);
  next.insert(next.end(), list.begin(), list.end());
  next.push_back(value);
  return next;
}

// Keeps the order of what remains and drops every match, not just the first.
template <class T, class Pred>
std::vector<T> without(const std::vector<T>& list, Pred remove) {
  std::vector<T> next;
  next.reserve(list.size());
  for (const T& item : list) {
    if (!remove(item)) next.push_back(item);
  }
  return next;
}

// Builds the topology positions left after the nodes of deleted records are taken out; without it,
// positions would stay behind for records that no longer exist.
SharedList<ResourceTopologyPositionEntry> positionsWithout(const WorkspaceState& state, const QSet<QString>& nodeIds) {
  return makeSharedList(withoutTopologyNodes(*state.resourceTopologyPositions, nodeIds));
}

}  // namespace

// Common last step of the actions that change lists. A list left null in `r` is one the action
// does not replace, so an action names just what it touched.
WorkspaceState Actions::replace(const WorkspaceState& state, const ResourceReplacement& r) {
  // The selection is resolved against the namespaces that will be in force after the change. Using
  // the old list would miss a namespace that was just created or renamed, or still accept one just
  // deleted.
  const SharedList<ResourceNamespace>& namespaces = r.namespaces ? r.namespaces : state.resourceNamespaces;
  const QString selection = r.namespaceSelection.value_or(state.resourceNamespace);
  return state.copyWith({.resourceNamespaces = r.namespaces,
                         .resourceHosts = r.hosts,
                         .resources = r.resources,
                         .resourcePorts = r.ports,
                         .resourcePortPlans = r.portPlans,
                         .resourceRedisDatabasePlans = r.redisDatabasePlans,
                         .resourceRedisDatabaseUsages = r.redisDatabaseUsages,
                         .resourceTopologyPositions = r.topologyPositions,
                         .resourceNamespace = resolveResourceNamespaceSelection(*namespaces, selection)});
}

// --- namespaces ---

ResourceActionResult Actions::createNamespace(const WorkspaceState& state, const ResourceNamespace& value) {
  // Checks run on the normalised entry, since that is what gets stored; a clash that shows only
  // after normalising is still caught.
  const ResourceNamespace entry = normalizeResourceNamespaceEntry(value);
  if (entry.id.isEmpty()) return refused(state, texts::namespaceIdEmpty);
  if (hasNamespaceName(*state.resourceNamespaces, entry.name)) return refused(state, texts::namespaceNameTaken);
  // The new name is also passed as the selection, so creating a namespace asks for the filter to
  // move to it. replace can resolve it because the extended list goes along in the same call.
  return done(replace(state, {.namespaces = makeSharedList(appended(*state.resourceNamespaces, entry)),
                              .namespaceSelection = entry.name}));
}

ResourceActionResult Actions::updateNamespace(const WorkspaceState& state, const QString& id,
                                              const ResourceNamespace& value) {
  const ResourceNamespace* current = findById(*state.resourceNamespaces, id);
  if (!current) return refused(state, texts::namespaceMissing);
  // A record's id cannot be changed by an update; other records and topology nodes refer to it.
  if (value.id != id) return refused(state, texts::namespaceIdMismatch);
  const ResourceNamespace entry = normalizeResourceNamespaceEntry(value);
  // Unlike on create, the id goes along, because the list already holds this record, possibly
  // under the very same name.
  if (hasNamespaceName(*state.resourceNamespaces, entry.name, id)) return refused(state, texts::namespaceNameTaken);
  const QString oldName = current->name;
  ResourceReplacement r;
  r.namespaces = makeSharedList(replacedById(*state.resourceNamespaces, id, entry));
  // Hosts and port plans store the namespace's name, so a rename rewrites it in both lists in the
  // same new state. Renaming "dev" to "test" turns a host in "dev" into one in "test" and leaves
  // the others alone. Ports and Redis plans need nothing, as they reach the namespace through
  // their host.
  if (oldName != entry.name) {
    std::vector<ResourceHost> hosts = *state.resourceHosts;
    for (ResourceHost& host : hosts) {
      if (host.namespace_ == oldName) host = host.copyWith(entry.name);
    }
    std::vector<ResourcePortPlan> plans = *state.resourcePortPlans;
    for (ResourcePortPlan& plan : plans) {
      if (plan.namespace_ == oldName) plan = plan.copyWith(entry.name);
    }
    r.hosts = makeSharedList(std::move(hosts));
    r.portPlans = makeSharedList(std::move(plans));
  } else {
    // The name is the same, so the existing shared lists are passed on without copying.
    r.hosts = state.resourceHosts;
    r.portPlans = state.resourcePortPlans;
  }
  // A filter set to the old name follows the rename; any other selection stays as it is.
  r.namespaceSelection = state.resourceNamespace == oldName ? entry.name : state.resourceNamespace;
  return done(replace(state, r));
}

ResourceActionResult Actions::deleteNamespace(const WorkspaceState& state, const QString& id) {
  const ResourceNamespace* current = findById(*state.resourceNamespaces, id);
  if (!current) return refused(state, texts::namespaceMissing);
  // At least one namespace must remain, since a host is accepted only in a namespace that exists.
  if (state.resourceNamespaces->size() <= 1) return refused(state, texts::lastNamespace);
  const QString name = current->name;
  const auto hostCount = std::count_if(state.resourceHosts->begin(), state.resourceHosts->end(),
                                       [&](const ResourceHost& host) { return host.namespace_ == name; });
  // Nothing is deleted along with a namespace: its hosts must be moved or removed first, and the
  // same goes for its port plans below. This differs from deleteHost, which takes its dependents
  // with it.
  if (hostCount > 0) return refused(state, texts::namespaceHasHosts(hostCount));
  if (findFirst(*state.resourcePortPlans, [&](const ResourcePortPlan& plan) { return plan.namespace_ == name; })) {
    return refused(state, texts::namespaceHasPortPlans);
  }
  std::vector<ResourceNamespace> namespaces =
      without(*state.resourceNamespaces, [&](const ResourceNamespace& entry) { return entry.id == id; });
  QString selection = state.resourceNamespace;
  // If the filter showed the deleted namespace it moves to the first one left. The empty case
  // arises when all entries had the deleted id, as the size check above counts entries and not
  // distinct ids.
  if (selection == name) selection = namespaces.empty() ? kAllResourceNamespaces : namespaces.front().name;
  return done(replace(state, {.namespaces = makeSharedList(std::move(namespaces)),
                              .topologyPositions = positionsWithout(state, {namespaceTopologyNodeId(id)}),
                              .namespaceSelection = selection}));
}

// Accepts an incomplete or outdated order: the given ids come first, then the namespaces not
// mentioned in their old order. With A, B, C and the ids C, X, C the result is C, A, B.
ResourceActionResult Actions::reorderNamespaces(const WorkspaceState& state, const QStringList& ids) {
  const std::vector<ResourceNamespace>& current = *state.resourceNamespaces;
  // The index keeps the last namespace of each id.
  std::map<QString, std::size_t> index;
  for (std::size_t i = 0; i < current.size(); ++i) index[current[i].id] = i;
  std::vector<ResourceNamespace> next;
  next.reserve(current.size());
  for (const QString& id : ids) {
    auto it = index.find(id);
    // Skips an id that is unknown or was already placed; the erase below is what makes a second
    // mention look unknown.
    if (it == index.end()) continue;
    next.push_back(current[it->second]);
    index.erase(it);
  }
  // The map iterates by id, so the remaining positions are collected and sorted to bring back the
  // list order.
  std::vector<std::size_t> rest;
  for (const auto& [id, position] : index) rest.push_back(position);
  std::sort(rest.begin(), rest.end());
  for (std::size_t position : rest) next.push_back(current[position]);
  // Each distinct id yields one entry, so the sizes differ exactly when the current list holds a
  // repeated id. Storing `next` would then lose a namespace, so the order is refused.
  if (next.size() != current.size()) return refused(state, texts::namespaceOrderInvalid);
  return done(replace(state, {.namespaces = makeSharedList(std::move(next))}));
}

// --- hosts ---

ResourceActionResult Actions::createHost(const WorkspaceState& state, const ResourceHost& value) {
  // Checks go from the record itself to its surroundings, and the first failure decides the
  // message. The namespace is looked up by name in the managed list, so a host cannot bring in a
  // new one.
  const ResourceHost host = normalizeResourceHost(value);
  if (host.id.isEmpty()) return refused(state, texts::hostIdEmpty);
  if (host.name.isEmpty()) return refused(state, texts::hostNameEmpty);
  if (!hasNamespaceName(*state.resourceNamespaces, host.namespace_)) return refused(state, texts::namespaceNotManaged);
  if (findById(*state.resourceHosts, host.id)) return refused(state, texts::hostIdTaken);
  return done(replace(state, {.hosts = makeSharedList(appended(*state.resourceHosts, host))}));
}

ResourceActionResult Actions::updateHost(const WorkspaceState& state, const QString& id, const ResourceHost& value) {
  if (!findById(*state.resourceHosts, id)) return refused(state, texts::hostMissing);
  // Compares the id as given, before normalising.
  if (value.id != id) return refused(state, texts::hostIdMismatch);
  const ResourceHost host = normalizeResourceHost(value);
  if (host.name.isEmpty()) return refused(state, texts::hostNameEmpty);
  if (!hasNamespaceName(*state.resourceNamespaces, host.namespace_)) return refused(state, texts::namespaceNotManaged);
  return done(replace(state, {.hosts = makeSharedList(replacedById(*state.resourceHosts, id, host))}));
}

// Removes the host with everything bound to it by host id: resources, ports, Redis plans and Redis
// usages. Port plans stay, as they belong to a namespace and not to a host.
ResourceActionResult Actions::deleteHost(const WorkspaceState& state, const QString& id) {
  if (!findById(*state.resourceHosts, id)) return refused(state, texts::hostMissing);
  // Collects the topology nodes of the host, its resources and its ports, so their saved positions
  // go in the same step as the records.
  QSet<QString> nodes{hostTopologyNodeId(id)};
  for (const ResourceEntry& entry : *state.resources) {
    if (entry.hostId == id) nodes.insert(resourceTopologyNodeId(entry.id));
  }
  for (const ResourcePort& port : *state.resourcePorts) {
    if (port.hostId == id) nodes.insert(portTopologyNodeId(port.id));
  }
  ResourceReplacement r;
  r.hosts = makeSharedList(without(*state.resourceHosts, [&](const ResourceHost& host) { return host.id == id; }));
  r.resources = makeSharedList(without(*state.resources, [&](const ResourceEntry& entry) { return entry.hostId == id; }));
  r.ports = makeSharedList(without(*state.resourcePorts, [&](const ResourcePort& port) { return port.hostId == id; }));
  r.redisDatabasePlans = makeSharedList(
      without(*state.resourceRedisDatabasePlans, [&](const ResourceRedisDatabasePlan& plan) { return plan.hostId == id; }));
  // Usages are matched by their own host id, so one whose plan is missing is removed as well.
  r.redisDatabaseUsages = makeSharedList(without(
      *state.resourceRedisDatabaseUsages, [&](const ResourceRedisDatabaseUsage& usage) { return usage.hostId == id; }));
  r.topologyPositions = positionsWithout(state, nodes);
  return done(replace(state, r));
}

// --- ports ---

ResourceActionResult Actions::createPort(const WorkspaceState& state, const ResourcePort& value) {
  const ResourcePort port = normalizeResourcePort(value);
  // Checks the port by itself and against hosts, resources and plans; conflicts with other ports
  // are left to portConflict, which needs the finished list.
  if (auto error = validatePort(port, *state.resourceHosts, *state.resources, *state.resourcePortPlans)) {
    return refused(state, *error);
  }
  if (findById(*state.resourcePorts, port.id)) return refused(state, texts::portIdTaken);
  // The conflict check runs on the list as it would be stored, and that same list is then moved
  // into the state.
  std::vector<ResourcePort> ports = appended(*state.resourcePorts, port);
  if (auto conflict = portConflict(ports)) return refused(state, *conflict);
  return done(replace(state, {.ports = makeSharedList(std::move(ports))}));
}

ResourceActionResult Actions::updatePort(const WorkspaceState& state, const QString& id, const ResourcePort& value) {
  if (!findById(*state.resourcePorts, id)) return refused(state, texts::portMissing);
  if (value.id != id) return refused(state, texts::portIdMismatch);
  const ResourcePort port = normalizeResourcePort(value);
  if (auto error = validatePort(port, *state.resourceHosts, *state.resources, *state.resourcePortPlans)) {
    return refused(state, *error);
  }
  // The old record is replaced before the conflict check, so a port that keeps its number is not
  // compared with its own earlier version.
  std::vector<ResourcePort> ports = replacedById(*state.resourcePorts, id, port);
  if (auto conflict = portConflict(ports)) return refused(state, *conflict);
  return done(replace(state, {.ports = makeSharedList(std::move(ports))}));
}

ResourceActionResult Actions::deletePort(const WorkspaceState& state, const QString& id) {
  if (!findById(*state.resourcePorts, id)) return refused(state, texts::portMissing);
  // Its plan, if any, is left alone; the allocated count is derived from the ports and drops by
  // itself.
  return done(replace(
      state, {.ports = makeSharedList(without(*state.resourcePorts, [&](const ResourcePort& port) { return port.id == id; })),
              .topologyPositions = positionsWithout(state, {portTopologyNodeId(id)})}));
}

// --- port plans ---

ResourceActionResult Actions::createPortPlan(const WorkspaceState& state, const ResourcePortPlan& value) {
  const ResourcePortPlan plan = normalizeResourcePortPlan(value);
  // The rules see the plans already there as well as the new one; the id is checked separately
  // afterwards.
  if (auto error = validatePortPlan(plan, *state.resourceNamespaces, *state.resourcePortPlans)) {
    return refused(state, *error);
  }
  if (findById(*state.resourcePortPlans, plan.id)) return refused(state, texts::portPlanIdTaken);
  return done(replace(state, {.portPlans = makeSharedList(appended(*state.resourcePortPlans, plan))}));
}

ResourceActionResult Actions::updatePortPlan(const WorkspaceState& state, const QString& id,
                                             const ResourcePortPlan& value) {
  if (!findById(*state.resourcePortPlans, id)) return refused(state, texts::portPlanMissing);
  if (value.id != id) return refused(state, texts::portPlanIdMismatch);
  const ResourcePortPlan plan = normalizeResourcePortPlan(value);
  if (auto error = validatePortPlan(plan, *state.resourceNamespaces, *state.resourcePortPlans, id)) {
    return refused(state, *error);
  }
  // Ports already allocated from the plan must still fit after the edit. The pointers refer to the
  // old state's list, which stays unchanged throughout.
  std::vector<const ResourcePort*> planPorts;
  for (const ResourcePort& port : *state.resourcePorts) {
    if (port.planId == id) planPorts.push_back(&port);
  }
  for (const ResourcePort* port : planPorts) {
    const ResourceHost* host = findById(*state.resourceHosts, port->hostId);
    // A port whose host is gone counts as being in another namespace. All ports pass this check
    // before any range is looked at, so the namespace message wins when both rules are broken.
    if (!host || host->namespace_ != plan.namespace_) return refused(state, texts::planPortsInOtherNamespace);
  }
  for (const ResourcePort* port : planPorts) {
    // Both ends are part of the range. With a port on 10150, narrowing 10100-10199 to 10100-10149
    // is refused, while 10100-10150 is accepted.
    if (port->port < plan.startPort || port->port > plan.endPort) return refused(state, texts::planPortsOutsideRange);
  }
  return done(replace(state, {.portPlans = makeSharedList(replacedById(*state.resourcePortPlans, id, plan))}));
}

ResourceActionResult Actions::deletePortPlan(const WorkspaceState& state, const QString& id) {
  if (!findById(*state.resourcePortPlans, id)) return refused(state, texts::portPlanMissing);
  const auto count = std::count_if(state.resourcePorts->begin(), state.resourcePorts->end(),
                                   [&](const ResourcePort& port) { return port.planId == id; });
  // The ports hold the plan's id, so the plan stays until none of them refers to it; the message
  // carries the count.
  if (count > 0) return refused(state, texts::portPlanHasPorts(count));
  return done(replace(state, {.portPlans = makeSharedList(without(
                                  *state.resourcePortPlans, [&](const ResourcePortPlan& plan) { return plan.id == id; }))}));
}

// --- Redis database plans ---

ResourceActionResult Actions::createRedisDatabasePlan(const WorkspaceState& state,
                                                      const ResourceRedisDatabasePlan& value) {
  const ResourceRedisDatabasePlan plan = normalizeResourceRedisDatabasePlan(value);
  // Validated against the hosts, not the namespaces, because a Redis plan is bound to a host.
  if (auto error = validateRedisDatabasePlan(plan, *state.resourceHosts, *state.resourceRedisDatabasePlans)) {
    return refused(state, *error);
  }
  if (findById(*state.resourceRedisDatabasePlans, plan.id)) return refused(state, texts::redisPlanIdTaken);
  return done(
      replace(state, {.redisDatabasePlans = makeSharedList(appended(*state.resourceRedisDatabasePlans, plan))}));
}

ResourceActionResult Actions::updateRedisDatabasePlan(const WorkspaceState& state, const QString& id,
                                                      const ResourceRedisDatabasePlan& value) {
  if (!findById(*state.resourceRedisDatabasePlans, id)) return refused(state, texts::redisPlanMissing);
  if (value.id != id) return refused(state, texts::redisPlanIdMismatch);
  const ResourceRedisDatabasePlan plan = normalizeResourceRedisDatabasePlan(value);
  if (auto error = validateRedisDatabasePlan(plan, *state.resourceHosts, *state.resourceRedisDatabasePlans, id)) {
    return refused(state, *error);
  }
  for (const ResourceRedisDatabaseUsage& usage : *state.resourceRedisDatabaseUsages) {
    if (usage.planId != id) continue;
    // Existing usages must stay on the plan's host and inside its range, ends included. With DB 12
    // in use, changing 0-15 to 0-7 is refused, and so is moving the plan to another host. One
    // message covers both cases.
    if (usage.hostId != plan.hostId || usage.database < plan.startDatabase || usage.database > plan.endDatabase) {
      return refused(state, texts::redisPlanUsagesOutside);
    }
  }
  return done(replace(
      state, {.redisDatabasePlans = makeSharedList(replacedById(*state.resourceRedisDatabasePlans, id, plan))}));
}

ResourceActionResult Actions::deleteRedisDatabasePlan(const WorkspaceState& state, const QString& id) {
  if (!findById(*state.resourceRedisDatabasePlans, id)) return refused(state, texts::redisPlanMissing);
  const auto count =
      std::count_if(state.resourceRedisDatabaseUsages->begin(), state.resourceRedisDatabaseUsages->end(),
                    [&](const ResourceRedisDatabaseUsage& usage) { return usage.planId == id; });
  // Usages are to be released first; as with port plans, deletion does not cascade.
  if (count > 0) return refused(state, texts::redisPlanHasUsages(count));
  return done(replace(state, {.redisDatabasePlans = makeSharedList(without(
                                  *state.resourceRedisDatabasePlans,
                                  [&](const ResourceRedisDatabasePlan& plan) { return plan.id == id; }))}));
}

// --- filter and section ---

ResourceActionResult Actions::setResourceNamespace(const WorkspaceState& state, const QString& selection) {
  // Reported as a change even when the selection is the same as before, so the bound method
  // applies and persists it each time.
  return done(state.copyWith(
      {.resourceNamespace = resolveResourceNamespaceSelection(*state.resourceNamespaces, selection)}));
}

ResourceActionResult Actions::setManagementSection(const WorkspaceState& state, const QString& section) {
  const QString name = section.trimmed();
  // A blank name or the current section is neither a change nor a refusal: nothing is applied and
  // there is no message. Other names are stored without a check, and activeManagementSection reads
  // unknown ones as hosts.
  if (name.isEmpty() || name == state.resourceManagementSection) return {state, false, std::nullopt};
  return done(state.copyWith({.resourceManagementSection = name}));
}

// --- allocation ---

ResourcePortAllocationActionResult Actions::allocatePort(const WorkspaceState& state,
                                                         const ResourcePortAllocationRequest& request,
                                                         const ResourceAllocationStamp& stamp,
                                                         const ResourceRandomSource& random) {
  // The id, the time and the random source come from the caller, so this step reads no clock and
  // makes no id of its own.
  ResourcePortAllocationOutcome outcome = allocateResourcePort(*state.resourcePorts, *state.resourceHosts,
                                                               *state.resourcePortPlans, request, stamp, random);
  // Without a port the state goes back unchanged, and the result goes along to tell the caller the
  // outcome.
  if (!outcome.result.port) return {state, outcome.result};
  // Just the port list is moved out of `outcome`; its result is a separate member and can still be
  // copied.
  return {replace(state, {.ports = makeSharedList(std::move(outcome.ports))}), outcome.result};
}

ResourceRedisDatabaseAllocationActionResult Actions::allocateRedisDatabase(
    const WorkspaceState& state, const ResourceRedisDatabaseAllocationRequest& request,
    const ResourceAllocationStamp& stamp, const ResourceRandomSource& random) {
  // The request carries no host id; the hosts and plans are handed over with it, and a plan is
  // bound to its host.
  ResourceRedisDatabaseAllocationOutcome outcome = allocateResourceRedisDatabase(
      *state.resourceRedisDatabaseUsages, *state.resourceHosts, *state.resourceRedisDatabasePlans, request, stamp,
      random);
  if (!outcome.result.usage) return {state, outcome.result};
  return {replace(state, {.redisDatabaseUsages = makeSharedList(std::move(outcome.usages))}), outcome.result};
}

ResourceActionResult Actions::releaseRedisDatabase(const WorkspaceState& state, const QString& usageId) {
  if (!findById(*state.resourceRedisDatabaseUsages, usageId)) {
    return refused(state, resource_allocation_texts::usageUnknown);
  }
  // Dropping the usage record is the whole release: the plan is untouched, and its allocated count
  // comes from the usages.
  return done(replace(state, {.redisDatabaseUsages = makeSharedList(without(
                                  *state.resourceRedisDatabaseUsages,
                                  [&](const ResourceRedisDatabaseUsage& usage) { return usage.id == usageId; }))}));
}

// --- bound to a controller ---

WorkspaceControllerResources::WorkspaceControllerResources(WorkspaceController& controller) : controller_(controller) {}

// Wraps an answer that is already known in a finished future. The result has to be added between
// start and finish, and a promise destroyed without finish would leave its future cancelled.
WorkspaceControllerResources::Answer WorkspaceControllerResources::ready(std::optional<QString> answer) {
  QPromise<std::optional<QString>> promise;
  promise.start();
  promise.addResult(std::move(answer));
  promise.finish();
  return promise.future();
}

// The one place where the plain edits reach the controller. No message means either done or
// nothing to do, so a caller cannot tell a silent no-op from a change by the return value.
std::optional<QString> WorkspaceControllerResources::settle(const ResourceActionResult& result) {
  if (result.changed) controller_.apply(result.state, ApplyMode::notifyAndPersist);
  return result.message;
}

ResourceRandomSource WorkspaceControllerResources::randomSource() const {
  // A source that was set takes precedence; otherwise a fresh one is made on each call.
  return random_ ? random_ : freshResourceRandomSource();
}

// Like the methods below it, reads the controller's state at the moment of the call, so a second
// edit builds on the first. The returned text is the refusal, and none means it was not refused.
std::optional<QString> WorkspaceControllerResources::createNamespaceNow(const ResourceNamespace& value) {
  return settle(Actions::createNamespace(controller_.state(), value));
}
std::optional<QString> WorkspaceControllerResources::updateNamespaceNow(const QString& id,
                                                                         const ResourceNamespace& value) {
  return settle(Actions::updateNamespace(controller_.state(), id, value));
}
std::optional<QString> WorkspaceControllerResources::deleteNamespaceNow(const QString& id) {
  return settle(Actions::deleteNamespace(controller_.state(), id));
}
std::optional<QString> WorkspaceControllerResources::reorderNamespacesNow(const QStringList& ids) {
  return settle(Actions::reorderNamespaces(controller_.state(), ids));
}
std::optional<QString> WorkspaceControllerResources::createHostNow(const ResourceHost& value) {
  return settle(Actions::createHost(controller_.state(), value));
}
std::optional<QString> WorkspaceControllerResources::updateHostNow(const QString& id, const ResourceHost& value) {
  return settle(Actions::updateHost(controller_.state(), id, value));
}
// The host and its dependents vanish in one applied state, so listeners never see ports or usages
// of a host that is already gone.
std::optional<QString> WorkspaceControllerResources::deleteHostNow(const QString& id) {
  return settle(Actions::deleteHost(controller_.state(), id));
}
std::optional<QString> WorkspaceControllerResources::createPortNow(const ResourcePort& value) {
  return settle(Actions::createPort(controller_.state(), value));
}
std::optional<QString> WorkspaceControllerResources::updatePortNow(const QString& id, const ResourcePort& value) {
  return settle(Actions::updatePort(controller_.state(), id, value));
}
std::optional<QString> WorkspaceControllerResources::deletePortNow(const QString& id) {
  return settle(Actions::deletePort(controller_.state(), id));
}
std::optional<QString> WorkspaceControllerResources::createPortPlanNow(const ResourcePortPlan& value) {
  return settle(Actions::createPortPlan(controller_.state(), value));
}
std::optional<QString> WorkspaceControllerResources::updatePortPlanNow(const QString& id,
                                                                        const ResourcePortPlan& value) {
  return settle(Actions::updatePortPlan(controller_.state(), id, value));
}
std::optional<QString> WorkspaceControllerResources::deletePortPlanNow(const QString& id) {
  return settle(Actions::deletePortPlan(controller_.state(), id));
}
std::optional<QString> WorkspaceControllerResources::createRedisDatabasePlanNow(const ResourceRedisDatabasePlan& value) {
  return settle(Actions::createRedisDatabasePlan(controller_.state(), value));
}
std::optional<QString> WorkspaceControllerResources::updateRedisDatabasePlanNow(const QString& id,
                                                                                 const ResourceRedisDatabasePlan& value) {
  return settle(Actions::updateRedisDatabasePlan(controller_.state(), id, value));
}
std::optional<QString> WorkspaceControllerResources::deleteRedisDatabasePlanNow(const QString& id) {
  return settle(Actions::deleteRedisDatabasePlan(controller_.state(), id));
}
// Takes the id of the usage record, not the database number, which can occur on several hosts.
std::optional<QString> WorkspaceControllerResources::releaseRedisDatabaseNow(const QString& usageId) {
  return settle(Actions::releaseRedisDatabase(controller_.state(), usageId));
}

QFuture<void> WorkspaceControllerResources::setResourceNamespace(const QString& selection) {
  // The message can be dropped because this action never refuses; the same holds for the section
  // below.
  settle(Actions::setResourceNamespace(controller_.state(), selection));
  return QtFuture::makeReadyFuture();
}

QFuture<void> WorkspaceControllerResources::setManagementSection(const QString& section) {
  settle(Actions::setManagementSection(controller_.state(), section));
  return QtFuture::makeReadyFuture();
}

ResourcePortAllocationResult WorkspaceControllerResources::allocatePortNow(const QString& hostId, const QString& note,
                                                                           const QString& planId,
                                                                           std::optional<std::int64_t> requestedPort,
                                                                           ResourcePortAllocationStrategy strategy) {
  // The number is chosen and its record stored in this one call: a second
  // allocation, however soon, sees this one's port.
  const ResourceAllocationStamp stamp{MicrosIdSource::nextId(QStringLiteral("resource-port")), currentTimestamp()};
  // The stamp is made before the outcome is known, so a failed attempt uses up an id.
  ResourcePortAllocationActionResult result = Actions::allocatePort(
      controller_.state(), {hostId, note, planId, requestedPort, strategy}, stamp, randomSource());
  // Applied only when a port was chosen. The state is moved out, but the allocation result is
  // another member and is still whole for the return.
  if (result.result.port) controller_.apply(std::move(result.state), ApplyMode::notifyAndPersist);
  return result.result;
}

ResourceRedisDatabaseAllocationResult WorkspaceControllerResources::allocateRedisDatabaseNow(
    const QString& note, const QString& planId, std::optional<std::int64_t> requestedDatabase,
    ResourcePortAllocationStrategy strategy) {
  const ResourceAllocationStamp stamp{MicrosIdSource::nextId(QStringLiteral("redis-db")), currentTimestamp()};
  ResourceRedisDatabaseAllocationActionResult result = Actions::allocateRedisDatabase(
      controller_.state(), {note, planId, requestedDatabase, strategy}, stamp, randomSource());
  // A usage in the result marks success; without one the controller is left alone, and no
  // notification or save is asked for.
  if (result.result.usage) controller_.apply(std::move(result.state), ApplyMode::notifyAndPersist);
  return result.result;
}

QFuture<ResourcePortAllocationResult> WorkspaceControllerResources::allocatePort(
    const QString& hostId, const QString& note, const QString& planId, std::optional<std::int64_t> requestedPort,
    ResourcePortAllocationStrategy strategy) {
  // The allocation runs in full before the future is made, so the port is already stored when the
  // caller gets it, and dropping the future undoes nothing.
  return QtFuture::makeReadyFuture(allocatePortNow(hostId, note, planId, requestedPort, strategy));
}

QFuture<ResourceRedisDatabaseAllocationResult> WorkspaceControllerResources::allocateRedisDatabase(
    const QString& note, const QString& planId, std::optional<std::int64_t> requestedDatabase,
    ResourcePortAllocationStrategy strategy) {
  return QtFuture::makeReadyFuture(allocateRedisDatabaseNow(note, planId, requestedDatabase, strategy));
}
