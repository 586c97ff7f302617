#pragma once

// The cron tool's engine: standard five-field cron expressions (minute,
// hour, day of month, month, day of week), the @ shortcuts, and the next
// five run times in the local zone within 366 days. When neither the
// day-of-month nor the day-of-week field is "*" or "?", a day matches
// either of them.

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <cstdint>
#include <utility>
#include <vector>

#include "features/it_tools/domain/text/local_time.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace CronTool {

struct Example {
  QString label;
  QString expression;
};
// "每15分钟", "工作日9点", "每天凌晨2点", "每周一9:30".
const std::vector<Example>& examples();

struct Parsed {
  QString raw;         // the trimmed input
  QString normalized;  // the five fields joined by single blanks
  QStringList fields;  // as split from the expression
  // Matching values as bit sets (bit n = value n); weekday 0 is Sunday.
  std::uint64_t minutes = 0;
  std::uint32_t hours = 0;
  std::uint32_t daysOfMonth = 0;
  std::uint32_t months = 0;
  std::uint32_t weekdays = 0;
  bool dayOfMonthWildcard = false;
  bool dayOfWeekWildcard = false;
};

// Throws TextToolError ("FormatException: ..." texts).
Parsed parse(const QString& text);
// The five-field form of "@yearly", "@annually", "@monthly", "@weekly",
// "@daily", "@midnight" or "@hourly" (any case), else the trimmed text.
QString expandShortcut(const QString& text);

struct FieldOptions {
  std::vector<std::pair<QString, int>> aliases;  // names replaced as whole words
  bool allowQuestion = false;                     // "?" reads as "*"
  bool normalizeSunday = false;                   // 7 counts as 0
};
// The field's values as a bit set. Throws TextToolError with
// `FormatException: 字段 "<field>" <reason>`.
std::uint64_t parseField(const QString& field, int maximum, int minimum, const FieldOptions& options = {});
bool isWildcard(const QString& field);

bool matches(const Parsed& expression, const LocalTime::Fields& local);
// Up to `count` instants, from the minute after `nowMicros`'s local minute,
// one candidate a minute of elapsed time, for 366 days.
std::vector<std::int64_t> nextOccurrences(const Parsed& expression, std::int64_t nowMicros, const QTimeZone& zone,
                                          int count = 5);
// "2026-04-13 10:15" (the year unpadded).
QString formatOccurrence(const LocalTime::Fields& local);

// One press of "解析" (or an example chip): the output, or the error.
TextToolOutcome run(const QString& input, std::int64_t nowMicros, const QTimeZone& zone);

}  // namespace CronTool
