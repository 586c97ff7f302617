/*
 * Allocates a port or a Redis database number in a fixed sequence: resolve the plan and host,
 * refuse bad requests, mark the numbers in use, pick one, then build the record and the extended
 * list. TakenNumbers holds the marks for one call and pickNumber reads them, so both allocators
 * share the same choice rules. Refusals travel back as texts in the outcome rather than as
 * exceptions. Nothing is kept between calls, so the returned list must be the input of the next
 * allocation, or the same number can be chosen twice.
 */
#include "features/resources/domain/resource_allocation.h"

#include <QSet>
#include <algorithm>
#include <random>

#include "features/resources/domain/resource_rules.h"

namespace resource_allocation_texts {

// The bounds are printed as passed in. The caller gives the plan's own bounds, not the limited
// walk, so a plan of 0-100 reads "0-100" although its walk starts at 1.
QString requestedPortOutsidePlan(std::int64_t start, std::int64_t end) {
  return QStringLiteral("指定端口必须位于规划范围 ") + QString::number(start) + QLatin1Char('-') + QString::number(end) +
         QStringLiteral(" 内。");
}

QString portTakenOnHost(std::int64_t port) {
  return QStringLiteral("该主机上的 ") + QString::number(port) + QStringLiteral(" 已被占用。");
}

// Used when a plan is in play: the port may be held by another host of the namespace, not just by
// the chosen one, so the text speaks of the namespace.
QString portTakenInNamespace(std::int64_t port) {
  return QStringLiteral("该命名空间中的 ") + QString::number(port) + QStringLiteral(" 已被占用。");
}

QString requestedDatabaseOutsidePlan(std::int64_t start, std::int64_t end) {
  return QStringLiteral("指定 DB 编号必须位于规划范围 ") + QString::number(start) + QLatin1Char('-') +
         QString::number(end) + QStringLiteral(" 内。");
}

QString databaseTakenOnHost(std::int64_t number) {
  return QStringLiteral("该主机上的 Redis DB ") + QString::number(number) + QStringLiteral(" 已被占用。");
}

}  // namespace resource_allocation_texts

namespace texts = resource_allocation_texts;

// The returned function captures nothing, so it can be copied and kept freely. Both bounds of the
// distribution are inclusive, which is why callers pass size - 1 and not size.
ResourceRandomSource freshResourceRandomSource() {
  return [](std::size_t maxIndex) {
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<std::size_t> distribution(0, maxIndex);
    return distribution(generator);
  };
}

namespace {

// The numbers of [first, last] that are taken, as a flat bit set over the
// range (a set keyed by the number itself: no hashing, one pass to fill).
class TakenNumbers {
 public:
  // One bit per number, both ends included: 8000..8005 gives 6 bits. A reversed range gives no
  // bits at all; add then drops everything and contains answers false.
  TakenNumbers(std::int64_t first, std::int64_t last)
      : first_(first), bits_(last >= first ? static_cast<std::size_t>(last - first + 1) : 0, false) {}
  void add(std::int64_t number) {
    // Must come before the cast: a negative difference turned into size_t would become a huge
    // offset. Numbers outside the range are dropped silently, so callers can feed in every port of
    // a host without filtering.
    if (number < first_) return;
    const auto offset = static_cast<std::size_t>(number - first_);
    if (offset < bits_.size()) bits_[offset] = true;
  }
  bool contains(std::int64_t number) const {
    if (number < first_) return false;
    const auto offset = static_cast<std::size_t>(number - first_);
    return offset < bits_.size() && bits_[offset];
  }

 private:
  std::int64_t first_;
  std::vector<bool> bits_;
};

// A default Pick means that nothing was free. `requested` travels along so that the record can
// tell a number the user named from one found by the walk.
struct Pick {
  std::optional<std::int64_t> number;
  bool requested = false;
};

// The requested number when it is free; otherwise, with no request, the
// lowest free number (sequential) or one free number drawn uniformly over
// the ascending candidates (random). `first`..`last` is the walk, already
// limited to numbers the records can hold.
Pick pickNumber(const TakenNumbers& taken, std::int64_t first, std::int64_t last,
                const std::optional<std::int64_t>& requested, ResourcePortAllocationStrategy strategy,
                const ResourceRandomSource& random) {
  if (requested) {
    // A taken request ends here without trying a neighbour; the caller turns the missing number
    // into a refusal. The number must lie inside the range `taken` was built for, since contains
    // answers false for anything outside it.
    if (taken.contains(*requested)) return {std::nullopt, true};
    return {*requested, true};
  }
  if (strategy == ResourcePortAllocationStrategy::sequential) {
    // With 8000, 8001 and 8003 taken in 8000..8005, this stops at 8002. A reversed range never
    // enters the loop and ends as nothing free.
    for (std::int64_t n = first; n <= last; ++n) {
      if (!taken.contains(n)) return {n, false};
    }
    return {};
  }
  // Collecting the free numbers first lets a single draw hit each with equal chance, with no
  // retries when the range is nearly full. With 8000, 8001 and 8003 taken in 8000..8005 the list
  // is 8002, 8004, 8005, maxIndex is 2, and a draw of 1 gives 8004.
  std::vector<std::int64_t> candidates;
  for (std::int64_t n = first; n <= last; ++n) {
    if (!taken.contains(n)) candidates.push_back(n);
  }
  // Needed before the subtraction below, as size() - 1 on an empty list would wrap to the largest
  // size_t.
  if (candidates.empty()) return {};
  const std::size_t maxIndex = candidates.size() - 1;
  // An empty function object falls back to index 0, the lowest free number, instead of throwing
  // when called. The clamp keeps a source that answers too high inside the list.
  const std::size_t index = std::min(random ? random(maxIndex) : std::size_t{0}, maxIndex);
  return {candidates[index], false};
}

// A requested number is recorded as "specified" even if the request also carries a strategy,
// because that strategy played no part in the choice.
QString strategyRecorded(bool requested, ResourcePortAllocationStrategy strategy) {
  return requested ? kSpecifiedAllocationStrategy : resourcePortAllocationStrategyName(strategy);
}

}  // namespace

ResourcePortAllocationOutcome allocateResourcePort(const std::vector<ResourcePort>& ports,
                                                   const std::vector<ResourceHost>& hosts,
                                                   const std::vector<ResourcePortPlan>& portPlans,
                                                   const ResourcePortAllocationRequest& request,
                                                   const ResourceAllocationStamp& stamp,
                                                   const ResourceRandomSource& random) {
  // The list in a refusal is empty even when `ports` is not, so a caller must check the error
  // before storing it.
  auto refuse = [](const QString& text) { return ResourcePortAllocationOutcome{{std::nullopt, text}, {}}; };
  const QString planId = request.planId.trimmed();
  const ResourcePortPlan* plan = nullptr;
  // A blank id means that no plan is wanted, while an id that matches nothing is refused; it is
  // never treated as "no plan".
  if (!planId.isEmpty()) {
    for (const ResourcePortPlan& candidate : portPlans) {
      if (candidate.id == planId) {
        plan = &candidate;
        break;
      }
    }
    if (!plan) return refuse(texts::portPlanUnknown);
  }
  const ResourceHost* host = nullptr;
  for (const ResourceHost& candidate : hosts) {
    if (candidate.id == request.hostId) {
      host = &candidate;
      break;
    }
  }
  if (!host) return refuse(texts::hostUnknown);
  if (plan && host->namespace_ != plan->namespace_) return refuse(texts::hostOutsidePlanNamespace);
  const std::optional<std::int64_t> requested = request.requestedPort;
  // Comes before the plan's range check, so 70000 against a plan of 8000-8010 gets the general
  // 1-65535 message. It also ensures that a request accepted by the plan lies inside the limited
  // walk below.
  if (requested && (*requested < kMinPort || *requested > kMaxPort)) return refuse(texts::requestedPortOutOfRange);

  Pick pick;
  if (!plan) {
    if (!requested) return refuse(texts::portRequiredWithoutPlan);
    // A range of one number is enough here: the host's other ports fall outside it and are ignored
    // by add.
    TakenNumbers taken(*requested, *requested);
    for (const ResourcePort& port : ports) {
      if (port.hostId == host->id) taken.add(port.port);
    }
    pick = pickNumber(taken, *requested, *requested, requested, request.strategy, random);
    if (!pick.number) return refuse(texts::portTakenOnHost(*requested));
  } else {
    if (requested && (*requested < plan->startPort || *requested > plan->endPort)) {
      return refuse(texts::requestedPortOutsidePlan(plan->startPort, plan->endPort));
    }
    // A plan read from an older file may reach below 1 or above 65535;
    // only numbers a port can hold are handed out.
    const std::int64_t first = std::max(plan->startPort, kMinPort);
    const std::int64_t last = std::min(plan->endPort, kMaxPort);
    // Ports carry just a host id, so the namespace's hosts are gathered first. A port whose host
    // is not in `hosts` does not block a number.
    QSet<QString> namespaceHosts;
    for (const ResourceHost& candidate : hosts) {
      if (candidate.namespace_ == plan->namespace_) namespaceHosts.insert(candidate.id);
    }
    TakenNumbers taken(first, last);
    for (const ResourcePort& port : ports) {
      if (namespaceHosts.contains(port.hostId)) taken.add(port.port);
    }
    pick = pickNumber(taken, first, last, requested, request.strategy, random);
    if (!pick.number) {
      return refuse(requested ? texts::portTakenInNamespace(*requested) : texts::portPlanExhausted);
    }
  }

  ResourcePort port;
  port.id = stamp.id;
  port.hostId = request.hostId;
  // Safe to dereference because both branches above have returned when no number was found.
  port.port = *pick.number;
  port.protocol = QStringLiteral("TCP");
  port.planId = plan ? plan->id : QString();
  port.allocationStrategy = strategyRecorded(pick.requested, request.strategy);
  port.allocatedAt = stamp.allocatedAt;
  // Stored as given; the next read trims it.
  port.note = request.note;
  std::vector<ResourcePort> next;
  next.reserve(ports.size() + 1);
  next.insert(next.end(), ports.begin(), ports.end());
  next.push_back(port);
  return {{port, std::nullopt}, std::move(next)};
}

ResourceRedisDatabaseAllocationOutcome allocateResourceRedisDatabase(
    const std::vector<ResourceRedisDatabaseUsage>& usages, const std::vector<ResourceHost>& hosts,
    const std::vector<ResourceRedisDatabasePlan>& plans, const ResourceRedisDatabaseAllocationRequest& request,
    const ResourceAllocationStamp& stamp, const ResourceRandomSource& random) {
  auto refuse = [](const QString& text) { return ResourceRedisDatabaseAllocationOutcome{{std::nullopt, text}, {}}; };
  const ResourceRedisDatabasePlan* plan = nullptr;
  for (const ResourceRedisDatabasePlan& candidate : plans) {
    if (candidate.id == request.planId) {
      plan = &candidate;
      break;
    }
  }
  if (!plan) return refuse(texts::redisPlanUnknown);
  // The host comes from the plan, not from the request, and may no longer be in the list.
  const bool hostKnown = std::any_of(hosts.begin(), hosts.end(),
                                     [&](const ResourceHost& host) { return host.id == plan->hostId; });
  if (!hostKnown) return refuse(texts::redisPlanHostUnknown);
  const std::optional<std::int64_t> requested = request.requestedDatabase;
  if (requested && (*requested < plan->startDatabase || *requested > plan->endDatabase)) {
    return refuse(texts::requestedDatabaseOutsidePlan(plan->startDatabase, plan->endDatabase));
  }
  // As for ports: a range from an older file is walked only over 0..1023.
  const std::int64_t first = requested ? *requested : std::max(plan->startDatabase, kMinRedisDatabase);
  const std::int64_t last = requested ? *requested : std::min(plan->endDatabase, kMaxRedisDatabase);
  TakenNumbers taken(first, last);
  for (const ResourceRedisDatabaseUsage& usage : usages) {
    // Matches by host and not by plan, so two overlapping plans on one host cannot hand out the
    // same database number.
    if (usage.hostId == plan->hostId) taken.add(usage.database);
  }
  const Pick pick = pickNumber(taken, first, last, requested, request.strategy, random);
  if (!pick.number) return refuse(requested ? texts::databaseTakenOnHost(*requested) : texts::redisPlanExhausted);

  ResourceRedisDatabaseUsage usage;
  usage.id = stamp.id;
  usage.planId = plan->id;
  usage.hostId = plan->hostId;
  usage.database = *pick.number;
  usage.allocationStrategy = strategyRecorded(pick.requested, request.strategy);
  usage.allocatedAt = stamp.allocatedAt;
  usage.note = request.note;
  std::vector<ResourceRedisDatabaseUsage> next;
  next.reserve(usages.size() + 1);
  next.insert(next.end(), usages.begin(), usages.end());
  next.push_back(usage);
  return {{usage, std::nullopt}, std::move(next)};
}
