#pragma once

// The checks every change of the resource inventory passes, and the texts
// the user sees when one fails. Widget-free and pure: each takes the
// collections it looks at and answers nothing (passes) or the refusal.
//
// Namespaces are referred to by name. Names compare exactly everywhere,
// except `hasNamespaceName`, which decides whether a name is taken or
// managed and ignores letter case.

#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "features/resources/domain/resource_records.h"

// The refusal texts of the resource actions, byte for byte.
namespace resource_texts {
inline const QString namespaceIdEmpty = QStringLiteral("命名空间 ID 不能为空。");
inline const QString namespaceNameTaken = QStringLiteral("命名空间名称已存在。");
inline const QString namespaceMissing = QStringLiteral("命名空间不存在或已被删除。");
inline const QString namespaceIdMismatch = QStringLiteral("命名空间 ID 不匹配。");
inline const QString lastNamespace = QStringLiteral("至少需要保留一个命名空间。");
QString namespaceHasHosts(std::int64_t count);
inline const QString namespaceHasPortPlans = QStringLiteral("命名空间下仍有端口规划，请先删除或迁移端口规划。");
inline const QString namespaceOrderInvalid = QStringLiteral("命名空间排序数据无效。");

inline const QString hostIdEmpty = QStringLiteral("主机 ID 不能为空。");
inline const QString hostNameEmpty = QStringLiteral("请填写主机显示名。");
inline const QString namespaceNotManaged = QStringLiteral("请选择一个已管理的命名空间。");
inline const QString hostIdTaken = QStringLiteral("主机 ID 已存在。");
inline const QString hostMissing = QStringLiteral("主机不存在或已被删除。");
inline const QString hostIdMismatch = QStringLiteral("主机 ID 不匹配。");

inline const QString portIdEmpty = QStringLiteral("端口 ID 不能为空。");
inline const QString portOutOfRange = QStringLiteral("端口必须在 1 到 65535 之间。");
inline const QString hostNotRegistered = QStringLiteral("请选择一台已登记的主机。");
inline const QString resourceMissing = QStringLiteral("关联的资源不存在。");
inline const QString resourceOnOtherHost = QStringLiteral("端口只能关联同一主机上的资源。");
inline const QString portPlanOrHostMissing = QStringLiteral("关联的端口规划或主机不存在。");
inline const QString portOutsidePlan = QStringLiteral("规划分配的端口必须保留在原规划的命名空间、协议和范围内。");
QString portRegisteredTwice(std::int64_t port);
inline const QString portIdTaken = QStringLiteral("端口 ID 已存在。");
inline const QString portMissing = QStringLiteral("端口不存在或已被删除。");
inline const QString portIdMismatch = QStringLiteral("端口 ID 不匹配。");

inline const QString portPlanIdEmpty = QStringLiteral("端口规划 ID 不能为空。");
inline const QString portPlanNameEmpty = QStringLiteral("请填写端口规划名称。");
inline const QString portRangeInvalid = QStringLiteral("端口范围必须在 1-65535 内，且起始端口不能大于结束端口。");
inline const QString portPlansOverlap = QStringLiteral("同一命名空间下的端口规划不能重叠。");
inline const QString portPlanIdTaken = QStringLiteral("端口规划 ID 已存在。");
inline const QString portPlanMissing = QStringLiteral("端口规划不存在或已被删除。");
inline const QString portPlanIdMismatch = QStringLiteral("端口规划 ID 不匹配。");
inline const QString planPortsInOtherNamespace =
    QStringLiteral("规划中已有端口分配到其他命名空间的主机，不能直接修改命名空间。");
inline const QString planPortsOutsideRange = QStringLiteral("规划中已有已分配端口，不能将范围或协议改到不包含它们的状态。");
QString portPlanHasPorts(std::int64_t count);

inline const QString redisPlanIdEmpty = QStringLiteral("Redis DB 规划 ID 不能为空。");
inline const QString redisPlanNameEmpty = QStringLiteral("请填写 Redis DB 规划名称。");
inline const QString redisRangeInvalid = QStringLiteral("Redis DB 范围必须在 0-1023 内，且起始编号不能大于结束编号。");
inline const QString redisPlansOverlap = QStringLiteral("同一主机上的 Redis DB 规划不能重叠。");
inline const QString redisPlanIdTaken = QStringLiteral("Redis DB 规划 ID 已存在。");
inline const QString redisPlanMissing = QStringLiteral("Redis DB 规划不存在或已被删除。");
inline const QString redisPlanIdMismatch = QStringLiteral("Redis DB 规划 ID 不匹配。");
inline const QString redisPlanUsagesOutside =
    QStringLiteral("规划中已有已分配 Redis DB，不能将主机或范围改到不包含它们的状态。");
QString redisPlanHasUsages(std::int64_t count);
}  // namespace resource_texts

// Port numbers 1..65535 and Redis database numbers 0..1023.
inline constexpr std::int64_t kMinPort = 1;
inline constexpr std::int64_t kMaxPort = 65535;
inline constexpr std::int64_t kMinRedisDatabase = 0;
inline constexpr std::int64_t kMaxRedisDatabase = 1023;

// Two closed ranges meet when they share at least one number.
inline bool resourceRangesMeet(std::int64_t start, std::int64_t end, std::int64_t otherStart, std::int64_t otherEnd) {
  return end >= otherStart && otherEnd >= start;
}

// True when a namespace other than `excludingId` carries `name` once both
// are put through the namespace-name rule and lower-cased.
bool hasNamespaceName(const std::vector<ResourceNamespace>& namespaces, const QString& name,
                      const std::optional<QString>& excludingId = std::nullopt);

// The checks of a normalised port, first failure wins: id, number, host,
// linked resource entry, plan (namespace and range).
std::optional<QString> validatePort(const ResourcePort& port, const std::vector<ResourceHost>& hosts,
                                    const std::vector<ResourceEntry>& resources,
                                    const std::vector<ResourcePortPlan>& portPlans);
// The first host|number pair met twice in list order.
std::optional<QString> portConflict(const std::vector<ResourcePort>& ports);
std::optional<QString> validatePortPlan(const ResourcePortPlan& plan, const std::vector<ResourceNamespace>& namespaces,
                                        const std::vector<ResourcePortPlan>& plans,
                                        const std::optional<QString>& excludingId = std::nullopt);
std::optional<QString> validateRedisDatabasePlan(const ResourceRedisDatabasePlan& plan,
                                                 const std::vector<ResourceHost>& hosts,
                                                 const std::vector<ResourceRedisDatabasePlan>& plans,
                                                 const std::optional<QString>& excludingId = std::nullopt);

// Node ids of the saved topology positions.
QString namespaceTopologyNodeId(const QString& id);
QString hostTopologyNodeId(const QString& id);
QString portTopologyNodeId(const QString& id);
QString resourceTopologyNodeId(const QString& id);

using ResourceTopologyPositions = std::vector<std::pair<QString, ResourceTopologyPosition>>;
// The positions whose node id is not in `nodeIds`, in their order.
ResourceTopologyPositions withoutTopologyNodes(const ResourceTopologyPositions& positions, const QSet<QString>& nodeIds);
