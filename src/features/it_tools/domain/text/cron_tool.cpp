/*
 * Reads a five-field cron expression and lists the next times it fires in a given zone. parse
 * expands shortcuts, splits the fields and has parseField turn each into a bit mask in which bit v
 * stands for value v. nextOccurrences then walks forward minute by minute, testing local time
 * against those masks, and run puts the parsed fields and the times into the report. Malformed
 * expressions leave parse as a TextToolError, which run turns into a failed outcome. The current
 * time and the zone are arguments, so the code never reads a clock itself.
 */
#include "features/it_tools/domain/text/cron_tool.h"

#include <QRegularExpression>
#include <limits>

#include "features/it_tools/domain/text/text_integer.h"

namespace CronTool {

namespace {

using LocalTime::kMicrosPerDay;
using LocalTime::kMicrosPerMinute;
using LocalTime::kMicrosPerSecond;

// 366 days.
constexpr std::int64_t kSearchSpan = 31'622'400 * kMicrosPerSecond;

bool isWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// A hit inside a longer word is copied unchanged and the search goes on behind it: replacing SUN
// by 0 turns "SUN-SAT" into "0-SAT" but leaves "SUNDAY" alone. The word must not be empty, or the
// loop would never advance.
QString replaceWholeWord(const QString& text, const QString& word, const QString& replacement) {
  QString out;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype at = text.indexOf(word, i);
    if (at < 0) break;
    const qsizetype end = at + word.size();
    const bool startsWord = at == 0 || !isWordChar(text[at - 1]);
    const bool endsWord = end == text.size() || !isWordChar(text[end]);
    out += QStringView(text).mid(i, at - i);
    out += startsWord && endsWord ? replacement : word;
    i = end;
  }
  out += QStringView(text).mid(i);
  return out;
}

// Callers pass a fallback outside the allowed range, so text that yields no number fails their
// ordinary range check and needs no check of its own.
std::int64_t integerOr(const QString& text, std::int64_t fallback) {
  return textIntegerValue(text).value_or(fallback);
}

const FieldOptions& monthOptions() {
  static const FieldOptions options{{{QStringLiteral("JAN"), 1},
                                     {QStringLiteral("FEB"), 2},
                                     {QStringLiteral("MAR"), 3},
                                     {QStringLiteral("APR"), 4},
                                     {QStringLiteral("MAY"), 5},
                                     {QStringLiteral("JUN"), 6},
                                     {QStringLiteral("JUL"), 7},
                                     {QStringLiteral("AUG"), 8},
                                     {QStringLiteral("SEP"), 9},
                                     {QStringLiteral("OCT"), 10},
                                     {QStringLiteral("NOV"), 11},
                                     {QStringLiteral("DEC"), 12}},
                                    false,
                                    false};
  return options;
}

const FieldOptions& weekdayOptions() {
  static const FieldOptions options{{{QStringLiteral("SUN"), 0},
                                     {QStringLiteral("MON"), 1},
                                     {QStringLiteral("TUE"), 2},
                                     {QStringLiteral("WED"), 3},
                                     {QStringLiteral("THU"), 4},
                                     {QStringLiteral("FRI"), 5},
                                     {QStringLiteral("SAT"), 6}},
                                    true,
                                    true};
  return options;
}

}  // namespace

const std::vector<Example>& examples() {
  static const std::vector<Example> list{
      {QStringLiteral("每15分钟"), QStringLiteral("*/15 * * * *")},
      {QStringLiteral("工作日9点"), QStringLiteral("0 9 * * 1-5")},
      {QStringLiteral("每天凌晨2点"), QStringLiteral("0 2 * * *")},
      {QStringLiteral("每周一9:30"), QStringLiteral("30 9 * * 1")},
  };
  return list;
}

// Shortcuts match in any letter case. Anything else comes back trimmed but otherwise unchanged, so
// an unknown word such as "@reboot" is refused later, when parse counts the fields.
QString expandShortcut(const QString& text) {
  const QString trimmed = text.trimmed();
  const QString key = trimmed.toLower();
  if (key == QLatin1String("@yearly") || key == QLatin1String("@annually")) return QStringLiteral("0 0 1 1 *");
  if (key == QLatin1String("@monthly")) return QStringLiteral("0 0 1 * *");
  if (key == QLatin1String("@weekly")) return QStringLiteral("0 0 * * 0");
  if (key == QLatin1String("@daily") || key == QLatin1String("@midnight")) return QStringLiteral("0 0 * * *");
  if (key == QLatin1String("@hourly")) return QStringLiteral("0 * * * *");
  return trimmed;
}

bool isWildcard(const QString& field) {
  const QString t = field.trimmed();
  return t == QLatin1String("*") || t == QLatin1String("?");
}

// The result has bit v set for each allowed value v. Minutes need bits 0 to 59, which is why the
// mask has 64 bits. Commas separate pieces, and each piece is reduced to a start, an end and a
// step before its bits are set.
std::uint64_t parseField(const QString& field, int maximum, int minimum, const FieldOptions& options) {
  const auto fail = [&field](const QString& reason) -> TextToolError {
    return TextToolError(formatExceptionText(QStringLiteral("字段 \"") + field + QStringLiteral("\" ") + reason));
  };
  QString text = field.trimmed().toUpper();
  for (const auto& [name, value] : options.aliases) text = replaceWholeWord(text, name, QString::number(value));
  if (options.allowQuestion && text == QLatin1String("?")) text = QStringLiteral("*");
  // Weekdays accept 7 as input but store Sunday as 0, so their highest bit is 6 although the
  // maximum is 7.
  const int highest = options.normalizeSunday ? 6 : maximum;
  std::uint64_t values = 0;
  if (text == QLatin1String("*")) {
    for (int v = minimum; v <= highest; ++v) values |= std::uint64_t{1} << v;
    return values;
  }
  for (const QString& rawPiece : text.split(u',')) {
    const QString piece = rawPiece.trimmed();
    // Empty pieces are skipped, so "1,,2" is accepted, while a lone comma sets no bit and fails at
    // the end.
    if (piece.isEmpty()) continue;
    std::int64_t step = 1;
    QString base = piece;
    const bool stepped = piece.contains(u'/');
    if (stepped) {
      const QStringList parts = piece.split(u'/');
      if (parts.size() != 2) throw fail(QStringLiteral("步长语法无效。"));
      base = parts[0];
      step = integerOr(parts[1], 0);
      if (step < 1) throw fail(QStringLiteral("步长必须大于 0。"));
    }
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (base == QLatin1String("*")) {
      start = minimum;
      end = maximum;
    } else if (base.contains(u'-')) {
      const QStringList parts = base.split(u'-');
      if (parts.size() != 2) throw fail(QStringLiteral("范围语法无效。"));
      // Each side falls back to a number just outside its own limit, so a missing or unreadable
      // bound is reported as out of range.
      start = integerOr(parts[0], minimum - 1);
      end = integerOr(parts[1], std::int64_t{maximum} + 1);
    } else {
      start = integerOr(base, minimum - 1);
      // A single number with a step runs to the maximum: "5/20" in the minutes field gives 5, 25
      // and 45. Without a step it stands for itself alone.
      end = stepped ? maximum : start;
    }
    // Has to come before the loop, because the values are used as shift counts and must stay
    // within the mask.
    if (end < start || start < minimum || end > maximum) throw fail(QStringLiteral("超出范围。"));
    for (std::int64_t v = start; v <= end; v += step) {
      // Folding happens value by value, so the range "5-7" sets bits 5, 6 and 0 instead of being
      // refused for running backwards.
      const std::int64_t value = options.normalizeSunday && v == 7 ? 0 : v;
      if (value < minimum || value > highest) throw fail(QStringLiteral("超出范围。"));
      values |= std::uint64_t{1} << value;
      // Leaves before the increment would pass the end; with a very large step, v += step could
      // overflow.
      if (step > end - v) break;
    }
  }
  if (values == 0) throw fail(QStringLiteral("没有可用取值。"));
  return values;
}

Parsed parse(const QString& text) {
  const QString raw = text.trimmed();
  if (raw.isEmpty()) throw TextToolError(formatExceptionText(QStringLiteral("请输入 Cron 表达式。")));
  // With Unicode properties on, the pattern also splits at blanks such as the full-width space.
  static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const QStringList fields = expandShortcut(raw).split(blanks, Qt::SkipEmptyParts);
  // Guards the fixed indexes 0 to 4 used below and in run.
  if (fields.size() != 5) {
    throw TextToolError(formatExceptionText(QStringLiteral("目前仅支持标准 5 段 Cron：分 时 日 月 周。")));
  }
  Parsed p;
  // raw keeps what was typed, while the fields come from the expanded form: "@daily" stays in raw
  // and normalized becomes "0 0 * * *".
  p.raw = raw;
  p.fields = fields;
  p.normalized = fields.join(u' ');
  p.minutes = parseField(fields[0], 59, 0);
  // Narrowing to 32 bits loses nothing here or below, since the largest value in these fields is
  // day 31, the top bit.
  p.hours = static_cast<std::uint32_t>(parseField(fields[1], 23, 0));
  FieldOptions dayOptions;
  dayOptions.allowQuestion = true;
  p.daysOfMonth = static_cast<std::uint32_t>(parseField(fields[2], 31, 1, dayOptions));
  p.months = static_cast<std::uint32_t>(parseField(fields[3], 12, 1, monthOptions()));
  p.weekdays = static_cast<std::uint32_t>(parseField(fields[4], 7, 0, weekdayOptions()));
  // The masks cannot tell "*" from "1-31", yet dayMatches treats the two differently, so the
  // written form is recorded as well.
  p.dayOfMonthWildcard = isWildcard(fields[2]);
  p.dayOfWeekWildcard = isWildcard(fields[4]);
  return p;
}

namespace {

// When both day fields are restricted, either one is enough: "0 0 13 * 5" fires on each 13th and
// on each Friday. A wildcard has to drop out of that choice, because its full mask would make
// every day match.
bool dayMatches(const Parsed& e, int day, int weekday) {
  const bool domMatch = (e.daysOfMonth >> day) & 1U;
  const bool dowMatch = (e.weekdays >> (weekday % 7)) & 1U;
  if (e.dayOfMonthWildcard && e.dayOfWeekWildcard) return true;
  if (e.dayOfMonthWildcard) return dowMatch;
  if (e.dayOfWeekWildcard) return domMatch;
  return domMatch || dowMatch;
}

}  // namespace

// Tests one point in local time. nextOccurrences repeats the same rule with the date part cached,
// so a change to the rule belongs in both places.
bool matches(const Parsed& e, const LocalTime::Fields& t) {
  if (!((e.minutes >> t.minute) & 1U) || !((e.hours >> t.hour) & 1U) || !((e.months >> t.month) & 1U)) return false;
  return dayMatches(e, t.day, t.weekday);
}

// Steps through real instants and derives the local time of each. A local time skipped by a clock
// change is therefore never reported, and one that occurs twice can be reported twice. The walk
// ends once count times are found or the span is used up, so the result may be shorter than count,
// or empty for a date like 30 February.
std::vector<std::int64_t> nextOccurrences(const Parsed& e, std::int64_t nowMicros, const QTimeZone& zone, int count) {
  std::vector<std::int64_t> found;
  LocalTime::OffsetCursor offsets(zone);
  const std::int64_t localNow = nowMicros + std::int64_t{offsets.offsetSecondsAt(nowMicros)} * kMicrosPerSecond;
  // The second modulo keeps the remainder from going negative for times before 1970.
  const std::int64_t intoMinute = ((localNow % kMicrosPerMinute) + kMicrosPerMinute) % kMicrosPerMinute;
  // The first candidate is the next full local minute, never the current one: both 10:00:00 and
  // 10:00:20 lead to 10:01:00.
  const std::int64_t start = nowMicros - intoMinute + kMicrosPerMinute;
  const std::int64_t end = start + kSearchSpan;
  // The calendar date is worked out once per local day.
  std::int64_t cachedDay = std::numeric_limits<std::int64_t>::min();
  LocalTime::Fields date;
  bool dateMatches = false;
  for (std::int64_t t = start; t <= end && static_cast<int>(found.size()) < count; t += kMicrosPerMinute) {
    const std::int64_t wall = t + std::int64_t{offsets.offsetSecondsAt(t)} * kMicrosPerSecond;
    std::int64_t day = wall / kMicrosPerDay;
    // Division rounds toward zero, so a negative remainder needs one day less. One minute before
    // the epoch gives day -1 and, further down, minute 1439 of that day.
    if (wall % kMicrosPerDay < 0) --day;
    if (day != cachedDay) {
      cachedDay = day;
      date = LocalTime::fieldsOfWallMicros(day * kMicrosPerDay);
      dateMatches = ((e.months >> date.month) & 1U) && dayMatches(e, date.day, date.weekday);
    }
    if (!dateMatches) continue;
    const std::int64_t minuteOfDay = (wall - day * kMicrosPerDay) / kMicrosPerMinute;
    // Stores the instant and not the local time; run converts it back with the same zone for
    // display.
    if (((e.hours >> (minuteOfDay / 60)) & 1U) && ((e.minutes >> (minuteOfDay % 60)) & 1U)) found.push_back(t);
  }
  return found;
}

QString formatOccurrence(const LocalTime::Fields& t) {
  return QString::number(t.year) + QLatin1Char('-') + LocalTime::padded(t.month, 2) + QLatin1Char('-') +
         LocalTime::padded(t.day, 2) + QLatin1Char(' ') + LocalTime::padded(t.hour, 2) + QLatin1Char(':') +
         LocalTime::padded(t.minute, 2);
}

TextToolOutcome run(const QString& input, std::int64_t nowMicros, const QTimeZone& zone) {
  const QString text = input.trimmed();
  // Blank input is answered here with the idle label, so it is not shown as a parse failure.
  if (text.isEmpty()) return TextToolOutcome::failure(QStringLiteral("请输入 Cron 表达式。"), textToolIdleLabel());
  Parsed p;
  try {
    p = parse(text);
  } catch (const TextToolError& e) {
    return TextToolOutcome::failure(e.text(), QStringLiteral("解析失败"));
  }
  QStringList lines{QStringLiteral("Cron 表达式有效"),
                    QStringLiteral("原始输入：") + p.raw,
                    QStringLiteral("标准化后：") + p.normalized,
                    QString(),
                    QStringLiteral("字段说明"),
                    QStringLiteral("分钟：") + p.fields[0],
                    QStringLiteral("小时：") + p.fields[1],
                    QStringLiteral("日期：") + p.fields[2],
                    QStringLiteral("月份：") + p.fields[3],
                    QStringLiteral("星期：") + p.fields[4],
                    QString(),
                    QStringLiteral("接下来 5 次执行时间（本地）")};
  const std::vector<std::int64_t> next = nextOccurrences(p, nowMicros, zone);
  // An expression that is valid but finds no time still counts as a success; the report only says
  // so in this line.
  if (next.empty()) lines << QStringLiteral("- 接下来 366 天内没有匹配到执行时间");
  for (std::size_t i = 0; i < next.size(); ++i) {
    lines << QStringLiteral("%1. ").arg(i + 1) + formatOccurrence(LocalTime::toZone(next[i], zone));
  }
  QString output = lines.join(u'\n');
  while (!output.isEmpty() && output.back().isSpace()) output.chop(1);
  return TextToolOutcome::success(output, QStringLiteral("解析完成"), TextToolRun{QStringLiteral("parsed"), p.normalized});
}

}  // namespace CronTool
