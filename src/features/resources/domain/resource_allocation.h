#pragma once

// The allocation engine: hands out a free TCP port for a host (from a port
// plan of the host's namespace, or a number the user asked for) and a free
// Redis database number from a Redis plan. Pure: given the collections, the
// request, the time stamp, the new record's id and a random source, it
// answers the new record (or the refusal) together with the new list, so
// the caller can store the record in the same step in which the number was
// chosen and no second allocation can pick the same number.
//
// Taken numbers: with a port plan, every port of every host of the plan's
// namespace (exact name); without a plan, the ports of the chosen host;
// for Redis, every usage on the plan's host. They are gathered once per
// allocation and the candidates found in one ascending walk of the range.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "features/resources/domain/resource_records.h"

namespace resource_allocation_texts {
inline const QString portPlanUnknown = QStringLiteral("请选择有效的端口规划。");
inline const QString hostUnknown = QStringLiteral("请选择一台已登记的主机。");
inline const QString hostOutsidePlanNamespace = QStringLiteral("主机必须属于端口规划所在的命名空间。");
inline const QString requestedPortOutOfRange = QStringLiteral("指定端口必须在 1-65535 之间。");
inline const QString portRequiredWithoutPlan = QStringLiteral("未选择端口规划时，请指定端口。");
QString requestedPortOutsidePlan(std::int64_t start, std::int64_t end);
inline const QString portPlanExhausted = QStringLiteral("该命名空间在此端口规划内没有可分配端口。");
QString portTakenOnHost(std::int64_t port);
QString portTakenInNamespace(std::int64_t port);
inline const QString redisPlanUnknown = QStringLiteral("请选择有效的 Redis DB 规划。");
inline const QString redisPlanHostUnknown = QStringLiteral("规划关联的主机不存在。");
QString requestedDatabaseOutsidePlan(std::int64_t start, std::int64_t end);
inline const QString redisPlanExhausted = QStringLiteral("该主机在此 Redis DB 规划内没有可分配编号。");
QString databaseTakenOnHost(std::int64_t number);
inline const QString usageUnknown = QStringLiteral("Redis DB 使用记录不存在或已被释放。");
}  // namespace resource_allocation_texts

// The strategy recorded for a number the user asked for.
inline const QString kSpecifiedAllocationStrategy = QStringLiteral("specified");

// Draws one index uniformly from 0 to `maxIndex` inclusive.
using ResourceRandomSource = std::function<std::size_t(std::size_t maxIndex)>;
// A general-purpose generator (std::mt19937) seeded from std::random_device
// on every call, so each allocation draws from a fresh generator.
ResourceRandomSource freshResourceRandomSource();

struct ResourcePortAllocationRequest {
  QString hostId;
  QString note;
  QString planId;  // blank: no plan
  std::optional<std::int64_t> requestedPort;
  ResourcePortAllocationStrategy strategy = ResourcePortAllocationStrategy::sequential;
};

struct ResourceRedisDatabaseAllocationRequest {
  QString note;
  QString planId;
  std::optional<std::int64_t> requestedDatabase;
  ResourcePortAllocationStrategy strategy = ResourcePortAllocationStrategy::sequential;
};

// Exactly one of the two fields is set.
struct ResourcePortAllocationResult {
  std::optional<ResourcePort> port;
  std::optional<QString> error;
};

struct ResourceRedisDatabaseAllocationResult {
  std::optional<ResourceRedisDatabaseUsage> usage;
  std::optional<QString> error;
};

// What the record of an allocation is stamped with.
struct ResourceAllocationStamp {
  QString id;           // "resource-port-<µs>" or "redis-db-<µs>"
  QString allocatedAt;  // "yyyy-MM-dd HH:mm"
};

struct ResourcePortAllocationOutcome {
  ResourcePortAllocationResult result;
  // The ports with the new one appended (empty when refused).
  std::vector<ResourcePort> ports;
};

struct ResourceRedisDatabaseAllocationOutcome {
  ResourceRedisDatabaseAllocationResult result;
  std::vector<ResourceRedisDatabaseUsage> usages;
};

ResourcePortAllocationOutcome allocateResourcePort(const std::vector<ResourcePort>& ports,
                                                   const std::vector<ResourceHost>& hosts,
                                                   const std::vector<ResourcePortPlan>& portPlans,
                                                   const ResourcePortAllocationRequest& request,
                                                   const ResourceAllocationStamp& stamp,
                                                   const ResourceRandomSource& random);

ResourceRedisDatabaseAllocationOutcome allocateResourceRedisDatabase(
    const std::vector<ResourceRedisDatabaseUsage>& usages, const std::vector<ResourceHost>& hosts,
    const std::vector<ResourceRedisDatabasePlan>& plans, const ResourceRedisDatabaseAllocationRequest& request,
    const ResourceAllocationStamp& stamp, const ResourceRandomSource& random);
