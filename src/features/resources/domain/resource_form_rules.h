#pragma once

// The widget-free part of the resource dialogs and page: number parsing and
// the field validators, alias splitting, the allocation dialogs' host
// choice, and the texts of drop-down entries and table cells.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "features/resources/domain/resource_records.h"

namespace resource_form_texts {
inline const QString portNumberInvalid = QStringLiteral("请输入 1-65535");
inline const QString redisNumberInvalid = QStringLiteral("请输入 0-1023");
inline const QString hostNameRequired = QStringLiteral("请填写主机显示名");
inline const QString planNameRequired = QStringLiteral("请填写规划名称");
inline const QString deletedHost = QStringLiteral("已删除主机");
inline const QString deletedPlan = QStringLiteral("已删除规划");
inline const QString noPortPlan = QStringLiteral("不使用端口规划，直接指定端口");
inline const QString emptyNote = QStringLiteral("—");
}  // namespace resource_form_texts

// The trimmed text as a whole integer: an optional sign followed by decimal
// digits, or by "0x" and hexadecimal digits. Anything else, and a value
// outside the 64-bit range, gives none.
std::optional<std::int64_t> parseResourceInteger(const QString& text);

// None when valid, else the message shown under the field.
std::optional<QString> validatePortNumber(const QString& text);
std::optional<QString> validateRedisDatabaseNumber(const QString& text);
// "请填写主机显示名" / "请填写规划名称" for a blank field.
std::optional<QString> validateRequiredName(const QString& text, const QString& message);

// The aliases text cut at every run of commas, full-width commas and line
// feeds; the pieces are passed on unchanged (the action normalises them).
QStringList splitResourceAliases(const QString& text);

// The hosts an allocation may use: every host without a plan, else the
// hosts of the plan's namespace (exact name), in list order.
std::vector<ResourceHost> eligibleAllocationHosts(const std::vector<ResourceHost>& hosts,
                                                  const ResourcePortPlan* plan);
// `hostId` when an eligible host has it, else the first eligible host's id,
// else empty.
QString correctedAllocationHostId(const std::vector<ResourceHost>& eligible, const QString& hostId);

// "namespace · name · start-end".
QString portPlanOptionText(const ResourcePortPlan& plan);
// The name of the plan's host, or "已删除主机".
QString redisPlanHostName(const std::vector<ResourceHost>& hosts, const ResourceRedisDatabasePlan& plan);
// "host · name · DB start-end".
QString redisPlanOptionText(const std::vector<ResourceHost>& hosts, const ResourceRedisDatabasePlan& plan);
// "namespace · name".
QString hostOptionText(const ResourceHost& host);
// "随机" for "random", "指定" for "specified", "顺序" for anything else.
QString resourceStrategyLabel(const QString& allocationStrategy);
// The note, or "—" when it is blank.
QString resourceNoteText(const QString& note);
