/*
 * Converts between instants in microseconds since 1970 UTC and wall-clock fields in a time zone,
 * and formats those fields as text. Wall time is handled as a microsecond count as well, as though
 * the clock ran on UTC: toZone adds the zone's offset and splits the sum, while fromZone has to
 * find out which offset applied. OffsetCursor remembers the last offset with the span it holds
 * for, to save zone lookups over many nearby instants.
 */
#include "features/it_tools/domain/text/local_time.h"

#include <QDateTime>
#include <limits>

#include "core/time/local_zone.h"

namespace LocalTime {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return civil::floorDivide(a, b); }

// Takes its sign from floorDiv: with a quotient rounded down, the result lies in 0 to b - 1 for
// negative a too, which the month and weekday arithmetic relies on.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Wall-clock values beyond this cannot become an instant of the range, even
// with the largest zone offsets.
constexpr std::int64_t kWallLimit = kMaxMicros + 2 * kMicrosPerDay;

}  // namespace

std::int64_t daysFromCivil(std::int64_t year, int month, int day) { return civil::daysFromCivil(year, month, day); }

int daysInMonth(std::int64_t year, int month) {
  // month must be 1 to 12, as it indexes the table unchecked.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // 2000 is a leap year, 1900 is not.
    const bool leap = (floorMod(year, 4) == 0 && floorMod(year, 100) != 0) || floorMod(year, 400) == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

Fields fieldsOfWallMicros(std::int64_t wallMicros) {
  // The day is rounded down so that rest is never negative: -1 gives day -1 and 23:59:59.999999.
  // For 1776000000 seconds it gives day 20555 and 48000 seconds left, that is 2026-04-12 13:20:00.
  const std::int64_t days = floorDiv(wallMicros, kMicrosPerDay);
  std::int64_t rest = wallMicros - days * kMicrosPerDay;
  const civil::Date date = civil::civilFromDays(days);
  Fields f;
  f.year = date.year;
  f.month = date.month;
  f.day = date.day;
  f.hour = static_cast<int>(rest / (3600 * kMicrosPerSecond));
  rest %= 3600 * kMicrosPerSecond;
  f.minute = static_cast<int>(rest / kMicrosPerMinute);
  rest %= kMicrosPerMinute;
  f.second = static_cast<int>(rest / kMicrosPerSecond);
  f.microsecond = static_cast<int>(rest % kMicrosPerSecond);
  // Monday is 1 and Sunday 7. Day 0, 1970-01-01, was a Thursday: (0 + 3) mod 7 + 1 = 4.
  f.weekday = static_cast<int>(floorMod(days + 3, 7)) + 1;
  return f;
}

std::optional<std::int64_t> wallMicrosWithCarry(std::int64_t year, std::int64_t month, std::int64_t day,
                                                std::int64_t hour, std::int64_t minute, std::int64_t second,
                                                std::int64_t microsecond) {
  // Years far outside the range are refused before any arithmetic can
  // overflow; the callers' values are at most a few digits otherwise.
  constexpr std::int64_t kFieldLimit = 1'000'000'000;
  for (std::int64_t v : {year, month, day, hour, minute, second}) {
    if (v > kFieldLimit || v < -kFieldLimit) return std::nullopt;
  }
  // Months are counted from zero to carry into the year: month 14 of 2025 gives 13, hence year
  // 2026 and month 2; month 0 gives December of the year before.
  const std::int64_t m0 = month - 1;
  const std::int64_t y = year + floorDiv(m0, 12);
  const int m = static_cast<int>(floorMod(m0, 12)) + 1;
  if (y > 1'000'000 || y < -1'000'000) return std::nullopt;
  // The day is added to the first of the month, so day 0 is the last day of the previous month.
  // 128 bits are needed because a billion days in microseconds exceeds 64.
  const __int128 days = static_cast<__int128>(daysFromCivil(y, m, 1)) + (day - 1);
  const __int128 total = days * kMicrosPerDay + static_cast<__int128>(hour) * 3600 * kMicrosPerSecond +
                         static_cast<__int128>(minute) * kMicrosPerMinute +
                         static_cast<__int128>(second) * kMicrosPerSecond + microsecond;
  // Checked before narrowing, which makes the cast below exact.
  if (total > kWallLimit || total < -kWallLimit) return std::nullopt;
  return static_cast<std::int64_t>(total);
}

int offsetSecondsAt(const QTimeZone& zone, std::int64_t utcMicros) {
  // An invalid zone acts as UTC.
  if (!zone.isValid()) return 0;
  // Qt counts in milliseconds; rounding down keeps instants before 1970 from slipping into the
  // next millisecond.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(floorDiv(utcMicros, 1000), QTimeZone::utc());
  return zone.offsetFromUtc(at);
}

Fields toZone(std::int64_t utcMicros, const QTimeZone& zone) {
  return fieldsOfWallMicros(utcMicros + static_cast<std::int64_t>(offsetSecondsAt(zone, utcMicros)) * kMicrosPerSecond);
}

std::int64_t fromZone(std::int64_t wallMicros, const QTimeZone& zone) {
  // The offsets a day before and a day after: equal away from a change; at
  // a change, the earlier one is the offset "before the change".
  const std::int64_t before = static_cast<std::int64_t>(offsetSecondsAt(zone, wallMicros - kMicrosPerDay)) * kMicrosPerSecond;
  const std::int64_t after = static_cast<std::int64_t>(offsetSecondsAt(zone, wallMicros + kMicrosPerDay)) * kMicrosPerSecond;
  const std::int64_t first = wallMicros - before;
  if (before == after) return first;
  // An offset holds if the zone really uses it at the instant it leads to. Going from +1 to +2 at
  // 01:00 UTC, wall 12:00 fails with +1 (11:00 UTC is already +2) and holds with +2, giving 10:00
  // UTC.
  const bool firstHolds = static_cast<std::int64_t>(offsetSecondsAt(zone, first)) * kMicrosPerSecond == before;
  const std::int64_t second = wallMicros - after;
  const bool secondHolds = static_cast<std::int64_t>(offsetSecondsAt(zone, second)) * kMicrosPerSecond == after;
  // When the clock goes back and both hold, the earlier offset wins. When it goes forward, a
  // skipped time fits neither and also takes the earlier: 02:30 becomes 01:30 UTC, shown as 03:30.
  return firstHolds || !secondHolds ? first : second;
}

int OffsetCursor::offsetSecondsAt(std::int64_t utcMicros) {
  // The remembered span starts at the instant last looked up, not at the previous transition, so
  // an earlier instant means a new lookup; ascending order reuses it best.
  if (valid_ && utcMicros >= from_ && utcMicros < until_) return offset_;
  valid_ = true;
  from_ = utcMicros;
  // Stays at the maximum when the zone has no later transition, so one lookup serves all later
  // instants.
  until_ = std::numeric_limits<std::int64_t>::max();
  offset_ = LocalTime::offsetSecondsAt(zone_, utcMicros);
  if (zone_.isValid() && zone_.hasTransitions()) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(floorDiv(utcMicros, 1000), QTimeZone::utc());
    const QTimeZone::OffsetData next = zone_.nextTransition(at);
    if (next.atUtc.isValid()) until_ = next.atUtc.toMSecsSinceEpoch() * 1000;
    if (until_ <= from_) until_ = from_ + 1;  // never trust a transition in the past
  }
  return offset_;
}

QString padded(std::int64_t value, int width) {
  const bool negative = value < 0;
  // Magnitude as unsigned so that the most negative value prints too.
  const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  QString digits = QString::number(magnitude);
  // The width counts digits without the sign: -5 at width 4 gives "-0005".
  if (digits.size() < width) digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
  return negative ? QStringLiteral("-") + digits : digits;
}

QString formatYear(std::int64_t year) { return padded(year, 4); }

QString formatDate(const Fields& f) {
  return formatYear(f.year) + QLatin1Char('-') + padded(f.month, 2) + QLatin1Char('-') + padded(f.day, 2);
}

QString formatTime(const Fields& f) {
  return padded(f.hour, 2) + QLatin1Char(':') + padded(f.minute, 2) + QLatin1Char(':') + padded(f.second, 2);
}

QString formatDateTime(const Fields& f) { return formatDate(f) + QLatin1Char(' ') + formatTime(f); }

QString formatIso(const Fields& f) {
  QString year;
  if (f.year >= -9999 && f.year <= 9999) {
    year = padded(f.year, 4);
  } else {
    // Years of more than four digits get a sign and at least six digits: 12345 becomes "+012345".
    year = (f.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(f.year < 0 ? -f.year : f.year, 6);
  }
  QString out = year + QLatin1Char('-') + padded(f.month, 2) + QLatin1Char('-') + padded(f.day, 2) + QLatin1Char('T') +
                formatTime(f) + QLatin1Char('.') + padded(f.microsecond / 1000, 3);
  // Microseconds appear only when they are not zero: 123000 ends in ".123", 123456 in ".123456".
  if (f.microsecond % 1000 != 0) out += padded(f.microsecond % 1000, 3);
  return out;
}

}  // namespace LocalTime
