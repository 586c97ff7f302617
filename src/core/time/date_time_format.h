#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Time stamps of the system: dates "yyyy-MM-dd", local stamps
// "yyyy-MM-dd HH:mm"; instants ISO-8601.

// 7 -> "07", 123 -> "123".
QString twoDigits(int n);
// The number that `count` ASCII digits at `at` of `text` write (the caller
// checks the length); -1 when any of them is not a digit.
int fixedDigits(const QString& text, qsizetype at, qsizetype count);
// 2026-03-07; the year as its plain decimal number.
QString formatTaskDate(const QDate& date);
QString formatTaskDate(const QDateTime& dateTime);
// 2026-03-07 09:05; seconds dropped.
QString formatTaskTimestamp(const QDateTime& dateTime);
// formatTaskTimestamp of the clock's local now.
QString currentTimestamp();

// The local date and time of a wall-clock reading. A reading that a
// daylight-saving change skips (02:30 on the spring night in Berlin) is the
// instant the clock reads that many minutes after the change (03:30), as the
// zone itself resolves it; other readings are the plain local time.
QDateTime localDateTimeOf(const QDate& date, const QTime& time);

// "2026-03-01T09:00:00.000Z" (microseconds appended when not zero).
QString isoUtcFromMicros(std::int64_t micros);
// Local time without a zone: "2026-03-01T10:00:00.000" (+3 digits when not zero).
QString isoLocalFromMicros(std::int64_t micros);
// The local calendar date of an instant (milliseconds since the epoch); from
// the pass's zone cache when one is current on this thread (local_zone.h).
QDate localDateOfMSecs(std::int64_t msecs);
// Parses an ISO-8601 date or date-time ("2026-03-01", "2026-03-01T10:00:00",
// fractions up to microseconds, "Z" or "+hh:mm" offsets; no zone means local,
// converted through the pass's zone cache when one is current).
// Returns microseconds since the epoch, or nothing when it does not parse.
std::optional<std::int64_t> parseIsoDateTimeMicros(const QString& text);

// The same reading, also telling whether the text named a zone ("Z" or an
// offset): such an instant is written back in UTC, one without in local time.
struct IsoInstant {
  std::int64_t micros = 0;
  bool hasZone = false;
};
std::optional<IsoInstant> parseIsoInstant(const QString& text);
