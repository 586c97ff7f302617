/*
 * Turns typed text or six editor fields into one instant and prints that instant in several
 * notations. Both routes end in microseconds since the epoch, from which the output and the editor
 * fields are derived. Helpers report bad input by throwing TextToolError; refresh turns that into
 * a failed result, while completeSession drops it and leaves the session as it was. Nothing is
 * kept between calls except compiled patterns, and the zone and the current time are passed in.
 */
#include "features/it_tools/domain/text/time_tool.h"

#include <QRegularExpression>

#include "features/it_tools/domain/text/local_time.h"
#include "features/it_tools/domain/text/text_integer.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace TimeTool {

namespace {

using LocalTime::kMicrosPerSecond;

// Being noreturn, it lets callers dereference an optional right after the check, and lets
// parseInput end without a return.
[[noreturn]] void fail(const QString& message) { throw TextToolError(formatExceptionText(message)); }

[[noreturn]] void failOutOfRange() { fail(QStringLiteral("时间超出可表示的范围。")); }

// Needed after the zone shift as well: a wall time near the edge of the range can leave it once
// the offset is subtracted.
std::int64_t checkedInstant(std::int64_t micros) {
  if (!LocalTime::inRange(micros)) failOutOfRange();
  return micros;
}

// False for empty text, so a lone "-" is not taken for a number by parseInput. Digits of other
// scripts are refused too.
bool allAsciiDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c.unicode() < u'0' || c.unicode() > u'9') return false;
  }
  return true;
}

// The caller must have checked that the text is ASCII digits, since a failed toInt would pass as
// 0.
int digitsAt(const QString& text, qsizetype from, qsizetype count) { return text.mid(from, count).toInt(); }

// Local wall fields (carrying over) to an instant.
std::int64_t localInstant(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                          std::int64_t minute, std::int64_t second, std::int64_t micro, const QTimeZone& zone) {
  // Carrying over makes the eight digits 20261301 mean 2027-01-01. Callers that must refuse this
  // check the fields before or after the call.
  const std::optional<std::int64_t> wall = LocalTime::wallMicrosWithCarry(year, month, day, hour, minute, second, micro);
  if (!wall) failOutOfRange();
  return checkedInstant(LocalTime::fromZone(*wall, zone));
}

// Used after a round trip through the zone: a difference means that a field carried over or that
// the wall time falls in a clock-change gap.
bool sameWallFields(const LocalTime::Fields& f, std::int64_t year, std::int64_t month, std::int64_t day,
                    std::int64_t hour, std::int64_t minute, std::int64_t second) {
  return f.year == year && f.month == month && f.day == day && f.hour == hour && f.minute == minute && f.second == second;
}

// The ISO-like form; nothing when the text does not have it.
std::optional<std::int64_t> parseIsoLike(const QString& text, const QTimeZone& zone) {
  // Groups 1 to 3 hold the date, 4 to 7 the time and its fraction, 8 the whole zone, and 9 to 11
  // its sign, hours and minutes. A zone can follow only when an hour is given.
  static const QRegularExpression iso(QStringLiteral(
      "^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
      "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
  const QRegularExpressionMatch m = iso.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const std::int64_t year = m.captured(1).toLongLong();
  const int month = m.captured(2).toInt();
  const int day = m.captured(3).toInt();
  // Groups left out of the text come back empty, so a date alone means midnight.
  const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  int micro = 0;
  if (const QString fraction = m.captured(7); !fraction.isEmpty()) {
    // Pads or cuts the fraction to six digits: "5" becomes 500000, and "1234567" becomes 123456
    // without rounding.
    micro = (fraction.left(6) + QString(6, QLatin1Char('0'))).left(6).toInt();
  }
  const bool hasZone = !m.captured(8).isEmpty();
  // A zone without a sign can only be the letter Z.
  const bool utcZone = hasZone && m.captured(9).isEmpty();
  const int zoneHours = m.captured(10).isEmpty() ? 0 : m.captured(10).toInt();
  const int zoneMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
  // Fields outside their ranges are refused rather than carried over.
  if (month < 1 || month > 12 || day < 1 || day > LocalTime::daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59 || zoneHours > 23 || zoneMinutes > 59) {
    // Reached by 2026-02-30 or second 60. Throwing instead of returning nothing stops parseInput
    // from trying its later forms.
    fail(QStringLiteral("请输入有效的时间。"));
  }
  if (!hasZone) return localInstant(year, month, day, hour, minute, second, micro, zone);
  // With a zone in the text the fields are that zone's wall clock, so the `zone` parameter is not
  // consulted.
  const std::optional<std::int64_t> wall = LocalTime::wallMicrosWithCarry(year, month, day, hour, minute, second, micro);
  if (!wall) failOutOfRange();
  std::int64_t offset = 0;
  if (!utcZone) {
    offset = (static_cast<std::int64_t>(zoneHours) * 3600 + zoneMinutes * 60) * kMicrosPerSecond;
    if (m.captured(9) == QLatin1String("-")) offset = -offset;
  }
  // Local time is UTC plus the offset, hence the subtraction: 15:30+08:00 gives 07:30 UTC.
  return checkedInstant(*wall - offset);
}

// The normalised form "yyyy-M-d[ H[:m][:s]]": every field as written.
std::optional<std::int64_t> parseNormalisedDate(const QString& text, const QTimeZone& zone) {
  // Accepts one-digit fields, which the ISO-like form refuses, but takes neither a zone nor a
  // fraction.
  static const QRegularExpression form(QStringLiteral(
      "^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?:\\s+([0-9]{1,2})(?::([0-9]{1,2}))?(?::([0-9]{1,2}))?)?$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const std::int64_t year = m.captured(1).toLongLong();
  const int month = m.captured(2).toInt();
  const int day = m.captured(3).toInt();
  const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  const std::int64_t instant = localInstant(year, month, day, hour, minute, second, 0, zone);
  // 2026-2-30 carries over to 2 March, so the fields read back differ and the date is refused. A
  // time skipped by a clock change fails in the same way.
  if (!sameWallFields(LocalTime::toZone(instant, zone), year, month, day, hour, minute, second)) {
    fail(QStringLiteral("请输入有效的时间。"));
  }
  return instant;
}

// Without `whenEmpty` a blank field is an error; without a bound that side is unchecked.
std::int64_t editorValue(const QString& raw, const QString& label, std::optional<int> minimum,
                         std::optional<int> maximum, std::optional<int> whenEmpty) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) {
    if (!whenEmpty) fail(QStringLiteral("请输入") + label + QStringLiteral("。"));
    return *whenEmpty;
  }
  // The parser also takes a sign and hexadecimal, so "0x10" in the hour field is 16. An
  // overflowing number gets the same message as text that is no number.
  const std::optional<std::int64_t> value = textIntegerValue(text);
  if (!value) fail(label + QStringLiteral("必须是数字。"));
  if (minimum && *value < *minimum) fail(label + QStringLiteral("不能小于%1。").arg(*minimum));
  if (maximum && *value > *maximum) fail(label + QStringLiteral("不能大于%1。").arg(*maximum));
  return *value;
}

}  // namespace

EditorFields EditorFields::trimmed() const {
  return {year.trimmed(), month.trimmed(), day.trimmed(), hour.trimmed(), minute.trimmed(), second.trimmed()};
}

// Example: "2026年4月13日9时5分30秒" becomes "2026-4-13 9:5:30". White space is collapsed after the
// replacements because they add blanks of their own.
QString normaliseInput(const QString& text) {
  QString s = text;
  s.replace(u'年', u'-').replace(u'月', u'-');
  s.replace(u'日', u' ').replace(u'号', u' ');
  s.replace(u'时', u':').replace(u'分', u':');
  s.remove(u'秒');
  s.replace(u'/', u'-').replace(u'.', u'-');
  s.replace(u'T', u' ');
  // The Unicode option makes \s match the full-width space as well.
  static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  s.replace(spaces, QStringLiteral(" "));
  return s.trimmed();
}

std::int64_t parseInput(const QString& input, const QTimeZone& zone) {
  const QString text = input.trimmed();
  // The fixed-length digit forms must come before the plain integer, which would otherwise read
  // 20260413 as a count of seconds.
  if (text.size() == 14 && allAsciiDigits(text)) {
    return localInstant(digitsAt(text, 0, 4), digitsAt(text, 4, 2), digitsAt(text, 6, 2), digitsAt(text, 8, 2),
                        digitsAt(text, 10, 2), digitsAt(text, 12, 2), 0, zone);
  }
  if (text.size() == 8 && allAsciiDigits(text)) {
    return localInstant(digitsAt(text, 0, 4), digitsAt(text, 4, 2), digitsAt(text, 6, 2), 0, 0, 0, 0, zone);
  }
  if (allAsciiDigits(text.startsWith(u'-') ? text.mid(1) : text)) {
    const TextInteger parsed = parseTextInteger(text);
    // The text is digits after an optional minus sign, so overflow is the one way parsing can fail
    // here.
    if (parsed.status != TextInteger::Status::Ok) fail(QStringLiteral("数字超出 64 位整数范围。"));
    constexpr std::int64_t kSecondsBound = 1'000'000'000'000;
    constexpr std::int64_t kMaxMillis = LocalTime::kMaxMicros / 1000;
    std::int64_t millis = parsed.value;
    // The length includes a minus sign. 1700000000 has 10 characters and is scaled to
    // 1700000000000, while 1700000000000 typed in full has 13 and is taken as it is.
    if (text.size() < 13 && parsed.value < kSecondsBound && parsed.value > -kSecondsBound) millis = parsed.value * 1000;
    // Checked before the multiplication below, which could overflow for large 64-bit inputs.
    if (millis > kMaxMillis || millis < -kMaxMillis) failOutOfRange();
    return millis * 1000;
  }
  // The raw text goes first because normaliseInput would turn the decimal point of a fraction into
  // a hyphen.
  if (const auto iso = parseIsoLike(text, zone)) return *iso;
  const QString normalised = normaliseInput(text);
  if (const auto date = parseNormalisedDate(normalised, zone)) return *date;
  // Catches slash dates with a zone, such as "2026/04/13 15:30Z".
  if (const auto iso = parseIsoLike(normalised, zone)) return *iso;
  fail(QStringLiteral("无法识别这个时间输入。"));
}

std::int64_t buildFromEditor(const EditorFields& fields, const QTimeZone& zone) {
  // The year has no bounds of its own; localInstant refuses one that leads outside the range.
  const std::int64_t year = editorValue(fields.year, QStringLiteral("年份"), std::nullopt, std::nullopt, std::nullopt);
  const std::int64_t month = editorValue(fields.month, QStringLiteral("月份"), 1, 12, std::nullopt);
  const std::int64_t day = editorValue(fields.day, QStringLiteral("日期"), 1, 31, std::nullopt);
  const std::int64_t hour = editorValue(fields.hour, QStringLiteral("小时"), 0, 23, 0);
  const std::int64_t minute = editorValue(fields.minute, QStringLiteral("分钟"), 0, 59, 0);
  const std::int64_t second = editorValue(fields.second, QStringLiteral("秒"), 0, 59, 0);
  const std::int64_t instant = localInstant(year, month, day, hour, minute, second, 0, zone);
  // The day is checked against 31 whatever the month, so 31 April is caught here, having turned
  // into 1 May.
  if (!sameWallFields(LocalTime::toZone(instant, zone), year, month, day, hour, minute, second)) {
    fail(QStringLiteral("请输入有效的年月日时分秒。"));
  }
  return instant;
}

std::int64_t unixMillis(std::int64_t micros) {
  std::int64_t ms = micros / 1000;
  // Division cuts toward zero, so negative remainders need one less: -1500 gives -1, then -2.
  if (micros % 1000 != 0 && micros < 0) --ms;
  return ms;
}

std::int64_t unixSeconds(std::int64_t micros) { return unixMillis(micros) / 1000; }

QString buildOutput(std::int64_t micros, const QTimeZone& zone) {
  const LocalTime::Fields local = LocalTime::toZone(micros, zone);
  // An instant read as a wall clock without any shift is its UTC time.
  const LocalTime::Fields utc = LocalTime::fieldsOfWallMicros(micros);
  const QString logForm = LocalTime::formatYear(local.year) + QLatin1Char('/') + LocalTime::padded(local.month, 2) +
                          QLatin1Char('/') + LocalTime::padded(local.day, 2) + QLatin1Char(' ') +
                          LocalTime::formatTime(local);
  return QStringList{
      QStringLiteral("本地时间：") + LocalTime::formatDateTime(local),
      QStringLiteral("UTC 时间：") + LocalTime::formatDateTime(utc),
      QStringLiteral("本地 ISO：") + LocalTime::formatIso(local),
      QStringLiteral("UTC ISO：") + LocalTime::formatIso(utc) + QLatin1Char('Z'),
      QStringLiteral("日志格式：") + logForm,
      QStringLiteral("日期：") + LocalTime::formatDate(local),
      QStringLiteral("时间：") + LocalTime::formatTime(local),
      QStringLiteral("Unix 秒（10位）：") + QString::number(unixSeconds(micros)),
      QStringLiteral("Unix 毫秒（13位）：") + QString::number(unixMillis(micros)),
  }.join(u'\n');
}

// Fractions of a second have no field, so rebuilding from these values yields a whole second, and
// in a repeated hour its first occurrence.
EditorFields editorFieldsOf(std::int64_t micros, const QTimeZone& zone) {
  const LocalTime::Fields f = LocalTime::toZone(micros, zone);
  return {QString::number(f.year),       LocalTime::padded(f.month, 2),  LocalTime::padded(f.day, 2),
          LocalTime::padded(f.hour, 2),  LocalTime::padded(f.minute, 2), LocalTime::padded(f.second, 2)};
}

Refresh refresh(Source source, const QString& inputField, const EditorFields& editor, const QTimeZone& zone) {
  Refresh r;
  r.input = inputField.trimmed();
  // An editor refresh goes on with an empty input, since its instant comes from the fields.
  if (source == Source::Input && r.input.isEmpty()) {
    r.kind = Refresh::Kind::Cleared;
    r.resultLabel = textToolIdleLabel();
    return r;
  }
  try {
    std::int64_t instant = 0;
    if (source == Source::Editor) {
      instant = buildFromEditor(editor, zone);
    } else {
      instant = parseInput(r.input, zone);
      // Filled for input refreshes alone, so that fields being edited are not rewritten.
      r.editorFields = editorFieldsOf(instant, zone);
    }
    r.kind = Refresh::Kind::Updated;
    r.output = buildOutput(instant, zone);
    r.resultLabel = source == Source::Input ? QStringLiteral("已自动解析") : QStringLiteral("已按调整更新");
  } catch (const TextToolError& e) {
    r.kind = Refresh::Kind::Failed;
    // Discards whatever was set before the throw, so a failure carries no half-built result.
    r.output.clear();
    r.editorFields.reset();
    r.error = e.text();
    r.resultLabel = QStringLiteral("解析失败");
  }
  return r;
}

std::optional<SessionCompletion> completeSession(const QString& input, const EditorFields& editor,
                                                 const QString& output, const QString& resultLabel,
                                                 const QTimeZone& zone) {
  // The fields are not trimmed, so a blank in one counts as filled. The time fields are not looked
  // at and are replaced.
  if (!editor.year.isEmpty() || !editor.month.isEmpty() || !editor.day.isEmpty()) return std::nullopt;
  const QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  std::int64_t instant = 0;
  try {
    instant = parseInput(text, zone);
  } catch (const TextToolError&) {
    return std::nullopt;
  }
  SessionCompletion c;
  c.editorFields = editorFieldsOf(instant, zone);
  c.output = output.trimmed().isEmpty() ? buildOutput(instant, zone) : output;
  c.resultLabel = resultLabel == textToolIdleLabel() ? QStringLiteral("已自动解析") : resultLabel;
  return c;
}

CurrentTime currentTime(std::int64_t nowMicros, const QTimeZone& zone) {
  // Values follow the member order of CurrentTime.
  return {LocalTime::formatDateTime(LocalTime::toZone(nowMicros, zone)),
          LocalTime::formatDateTime(LocalTime::fieldsOfWallMicros(nowMicros)), QString::number(unixSeconds(nowMicros)),
          QString::number(unixMillis(nowMicros))};
}

QString currentInputText(std::int64_t nowMicros, const QTimeZone& zone) {
  // For four-digit years parseInput reads this text back through its ISO-like form.
  return LocalTime::formatDateTime(LocalTime::toZone(nowMicros, zone));
}

}  // namespace TimeTool
