/*
 * Decides whether a port, a port plan or a Redis database plan fits the inventory, answering the
 * first refusal text or nullopt. The checks search collections the caller hands in, change none of
 * them and keep no state between calls. `validatePort` holds one port against hosts, resources and
 * plans, while `portConflict` looks for duplicates across a whole port list, so neither stands in
 * for the other. The remaining functions build topology node ids and filter saved positions by
 * them.
 */
#include "features/resources/domain/resource_rules.h"

namespace resource_texts {

QString namespaceHasHosts(std::int64_t count) {
  return QStringLiteral("命名空间下仍有 ") + QString::number(count) + QStringLiteral(" 台主机，请先移动或删除这些主机。");
}

// 8080 gives "该主机上的 8080 已登记。"; QString::number adds no group separators.
QString portRegisteredTwice(std::int64_t port) {
  return QStringLiteral("该主机上的 ") + QString::number(port) + QStringLiteral(" 已登记。");
}

QString portPlanHasPorts(std::int64_t count) {
  return QStringLiteral("该规划已有 ") + QString::number(count) + QStringLiteral(" 个已分配端口，请先释放或改为手工端口。");
}

QString redisPlanHasUsages(std::int64_t count) {
  return QStringLiteral("该规划已有 ") + QString::number(count) + QStringLiteral(" 个已分配 Redis DB，请先释放。");
}

}  // namespace resource_texts

namespace texts = resource_texts;

bool hasNamespaceName(const std::vector<ResourceNamespace>& namespaces, const QString& name,
                      const std::optional<QString>& excludingId) {
  // A blank `name` normalises to "默认" and so clashes with a namespace of that name; "  Prod "
  // becomes "prod" and matches a stored "PROD". Stored names are only lower-cased below, so they
  // have to be normalised already.
  const QString wanted = normalizeResourceNamespace(name).toLower();
  for (const ResourceNamespace& entry : namespaces) {
    // Lets a namespace keep its own name, or change only its letter case, without clashing with
    // itself.
    if (excludingId && entry.id == *excludingId) continue;
    if (entry.name.toLower() == wanted) return true;
  }
  return false;
}

std::optional<QString> validatePort(const ResourcePort& port, const std::vector<ResourceHost>& hosts,
                                    const std::vector<ResourceEntry>& resources,
                                    const std::vector<ResourcePortPlan>& portPlans) {
  if (port.id.isEmpty()) return texts::portIdEmpty;
  if (port.port < kMinPort || port.port > kMaxPort) return texts::portOutOfRange;
  const ResourceHost* host = nullptr;
  for (const ResourceHost& candidate : hosts) {
    if (candidate.id == port.hostId) {
      host = &candidate;
      break;
    }
  }
  if (!host) return texts::hostNotRegistered;
  // An empty link is allowed and skips this block; a filled one has to resolve to an entry on the
  // port's own host.
  if (!port.resourceId.isEmpty()) {
    const ResourceEntry* entry = nullptr;
    for (const ResourceEntry& candidate : resources) {
      if (candidate.id == port.resourceId) {
        entry = &candidate;
        break;
      }
    }
    if (!entry) return texts::resourceMissing;
    if (entry->hostId != port.hostId) return texts::resourceOnOtherHost;
  }
  if (!port.planId.isEmpty()) {
    const ResourcePortPlan* plan = nullptr;
    for (const ResourcePortPlan& candidate : portPlans) {
      if (candidate.id == port.planId) {
        plan = &candidate;
        break;
      }
    }
    if (!plan) return texts::portPlanOrHostMissing;
    // A port has no namespace of its own, so its host's is compared, which is why `host` was kept
    // from the search above. Both ends belong to the plan: with 8000 to 8099, port 8099 passes and
    // 8100 is refused.
    if (host->namespace_ != plan->namespace_ || port.port < plan->startPort || port.port > plan->endPort) {
      return texts::portOutsidePlan;
    }
  }
  return std::nullopt;
}

std::optional<QString> portConflict(const std::vector<ResourcePort>& ports) {
  QSet<QString> seen;
  seen.reserve(static_cast<qsizetype>(ports.size()));
  for (const ResourcePort& port : ports) {
    // The protocol is not part of the key, so TCP 53 and UDP 53 on one host collide. The separator
    // keeps host "h1" with port 23 apart from host "h12" with port 3.
    const QString key = port.hostId + QLatin1Char('|') + QString::number(port.port);
    if (seen.contains(key)) return texts::portRegisteredTwice(port.port);
    seen.insert(key);
  }
  return std::nullopt;
}

std::optional<QString> validatePortPlan(const ResourcePortPlan& plan, const std::vector<ResourceNamespace>& namespaces,
                                        const std::vector<ResourcePortPlan>& plans,
                                        const std::optional<QString>& excludingId) {
  if (plan.id.isEmpty()) return texts::portPlanIdEmpty;
  if (plan.name.isEmpty()) return texts::portPlanNameEmpty;
  bool managed = false;
  for (const ResourceNamespace& entry : namespaces) {
    if (entry.name == plan.namespace_) {
      managed = true;
      break;
    }
  }
  if (!managed) return texts::namespaceNotManaged;
  // Has to precede the overlap loop, because `resourceRangesMeet` relies on start not exceeding
  // end.
  if (plan.startPort <= 0 || plan.endPort > kMaxPort || plan.endPort < plan.startPort) return texts::portRangeInvalid;
  for (const ResourcePortPlan& other : plans) {
    // When a stored plan is edited, its old row is still in `plans` and would overlap the new
    // range.
    if (excludingId && other.id == *excludingId) continue;
    if (other.namespace_ != plan.namespace_) continue;
    // Neighbouring plans may touch but not share a number: 8000-8099 beside 8100-8199 passes,
    // beside 8099-8199 it is refused. Protocols are not compared.
    if (resourceRangesMeet(plan.startPort, plan.endPort, other.startPort, other.endPort)) return texts::portPlansOverlap;
  }
  return std::nullopt;
}

std::optional<QString> validateRedisDatabasePlan(const ResourceRedisDatabasePlan& plan,
                                                 const std::vector<ResourceHost>& hosts,
                                                 const std::vector<ResourceRedisDatabasePlan>& plans,
                                                 const std::optional<QString>& excludingId) {
  if (plan.id.isEmpty()) return texts::redisPlanIdEmpty;
  if (plan.name.isEmpty()) return texts::redisPlanNameEmpty;
  bool hostKnown = false;
  for (const ResourceHost& host : hosts) {
    if (host.id == plan.hostId) {
      hostKnown = true;
      break;
    }
  }
  if (!hostKnown) return texts::hostNotRegistered;
  // Database 0 is valid, unlike port 0. The record's default of -1 fails here, so a plan whose
  // range was never set is refused.
  if (plan.startDatabase < kMinRedisDatabase || plan.endDatabase > kMaxRedisDatabase ||
      plan.endDatabase < plan.startDatabase) {
    return texts::redisRangeInvalid;
  }
  for (const ResourceRedisDatabasePlan& other : plans) {
    if (excludingId && other.id == *excludingId) continue;
    // Redis plans compete per host, not per namespace: two hosts may both plan 0-7, but 0-7 and
    // 7-15 on one host share database 7.
    if (other.hostId != plan.hostId) continue;
    if (resourceRangesMeet(plan.startDatabase, plan.endDatabase, other.startDatabase, other.endDatabase)) {
      return texts::redisPlansOverlap;
    }
  }
  return std::nullopt;
}

// The prefix keeps records of different types with equal ids apart: "a1" gives "namespace:a1" here
// and "host:a1" below. Saved positions are keyed by these strings, so a changed prefix would no
// longer match them.
QString namespaceTopologyNodeId(const QString& id) { return QStringLiteral("namespace:") + id; }
QString hostTopologyNodeId(const QString& id) { return QStringLiteral("host:") + id; }
QString portTopologyNodeId(const QString& id) { return QStringLiteral("port:") + id; }
QString resourceTopologyNodeId(const QString& id) { return QStringLiteral("resource:") + id; }

ResourceTopologyPositions withoutTopologyNodes(const ResourceTopologyPositions& positions, const QSet<QString>& nodeIds) {
  ResourceTopologyPositions kept;
  kept.reserve(positions.size());
  for (const auto& entry : positions) {
    if (!nodeIds.contains(entry.first)) kept.push_back(entry);
  }
  return kept;
}
