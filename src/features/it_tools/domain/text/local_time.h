#pragma once

// Instants as signed 64-bit microseconds since 1970-01-01 00:00:00 UTC and
// their calendar fields in a time zone. The calendar is the proleptic
// Gregorian one with a year 0; the range is 100,000,000 days either side of
// the epoch. The zone is a parameter everywhere so that callers (and tests)
// choose it; the tools pass the system zone.

#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <optional>

namespace LocalTime {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
// 100,000,000 days.
constexpr std::int64_t kMaxMicros = 100'000'000LL * kMicrosPerDay;

struct Fields {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
  int weekday = 4;  // 1 = Monday .. 7 = Sunday

  bool operator==(const Fields&) const = default;
};

inline bool inRange(std::int64_t micros) { return micros >= -kMaxMicros && micros <= kMaxMicros; }

// Days since 1970-01-01 of a date (month 1..12, day 1..31, no checks).
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
// Fields of a count of microseconds read as a wall clock (no zone).
Fields fieldsOfWallMicros(std::int64_t wallMicros);
// Wall-clock microseconds of fields that may lie outside their ranges: they
// carry over as calendar arithmetic gives (month 13 is January of the next
// year, day 0 the last day of the previous month). Nothing when the result
// leaves the representable range.
std::optional<std::int64_t> wallMicrosWithCarry(std::int64_t year, std::int64_t month, std::int64_t day,
                                                std::int64_t hour, std::int64_t minute, std::int64_t second,
                                                std::int64_t microsecond);
int daysInMonth(std::int64_t year, int month);

// The zone's offset from UTC at an instant, in seconds.
int offsetSecondsAt(const QTimeZone& zone, std::int64_t utcMicros);
// Fields of an instant in the zone.
Fields toZone(std::int64_t utcMicros, const QTimeZone& zone);
// The instant of a wall time in the zone. A wall time that occurs twice
// (clocks turned back) takes its first occurrence; one that does not occur
// (clocks turned forward) is read with the offset in force before the change,
// so it lands after the gap (02:30 becomes 03:30).
std::int64_t fromZone(std::int64_t wallMicros, const QTimeZone& zone);

// Offsets of consecutive instants read with few zone look-ups: the offset
// stays valid until the zone's next transition.
class OffsetCursor {
 public:
  explicit OffsetCursor(const QTimeZone& zone) : zone_(zone) {}
  int offsetSecondsAt(std::int64_t utcMicros);

 private:
  QTimeZone zone_;
  bool valid_ = false;
  std::int64_t from_ = 0;
  std::int64_t until_ = 0;  // exclusive
  int offset_ = 0;
};

// "2026-04-13 15:30:45": the year with at least four digits, the rest two.
QString formatDateTime(const Fields& f);
// "2026-04-13"
QString formatDate(const Fields& f);
// "15:30:45"
QString formatTime(const Fields& f);
// The year with at least four digits (a minus sign before a negative one).
QString formatYear(std::int64_t year);
// ISO-8601 without a zone: "2026-04-13T15:30:45.000", three more digits when
// the microseconds are not a whole millisecond; years outside -9999..9999
// take a sign and at least six digits.
QString formatIso(const Fields& f);
// A number with at least `width` digits, a minus sign before a negative one.
QString padded(std::int64_t value, int width);

}  // namespace LocalTime
