#pragma once

// Turning failures into what the user reads: the product's Chinese message
// first, the technical detail after it, without library tags.

#include <QString>
#include <QStringList>
#include <exception>

#include "core/storage/unreadable_file.h"

// The failure's text with the JSON library's "[json.exception.…] " tags
// removed ("FormatException: parse error at line 1, column 5: …").
QString exceptionDetail(const std::exception& error);
QString cleanedDetail(const QString& text);
// `message` + "：" + the detail; just `message` when there is no detail.
QString messageWithDetail(const QString& message, const QString& detail);
// A failure that carries an operating-system error (a failed write) gives
// its Chinese reason instead of the technical text.
QString messageWithDetail(const QString& message, const std::exception& error);

// The Chinese reason of a failed write from its errno ("数据目录只读",
// "磁盘已满", "没有写入权限", ...); a general one for 0 and unknown codes.
QString writeFailureReason(int osCode);
// The reason a failure is shown with: the Chinese reason when it carries an
// operating-system error, else its cleaned text.
QString failureReason(const std::exception& error);

// A file kept aside, with what its reader left out:
// "<file>：无法读取，已改用默认内容（副本：<copy name>）", or
// "<file>：已跳过 N 条无法读取的记录（副本：…）", or
// "<file>：M 个值类型不符，已改用默认值（副本：…）" (both parts joined by "，").
QString keptCopyLine(const unreadable_file::KeptCopy& kept);
// The message listing such files, one line each.
QString keptCopiesMessage(const QStringList& lines);
