/*
 * Writes dates and instants as text and parses ISO readings back into microseconds since the
 * epoch. Parsing first splits the text into fields, by fixed positions for the common shapes and
 * by a pattern for the rest, then checks ranges and resolves the zone. Readings without a zone use
 * this thread's LocalZoneCache when one is current and has an answer, and Qt's conversion
 * otherwise. QDateTime holds only milliseconds, so finer digits are carried beside it.
 */
#include "core/time/date_time_format.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "core/time/clock.h"
#include "core/time/local_zone.h"

QString twoDigits(int n) {
  QString s = QString::number(n);
  if (n >= 0 && s.size() < 2) s.prepend(QLatin1Char('0'));
  return s;
}

int fixedDigits(const QString& text, qsizetype at, qsizetype count) {
  int value = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

QString formatTaskDate(const QDate& date) {
  return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) +
         QLatin1Char('-') + twoDigits(date.day());
}

QString formatTaskDate(const QDateTime& dateTime) { return formatTaskDate(dateTime.date()); }

QString formatTaskTimestamp(const QDateTime& dateTime) {
  const QTime t = dateTime.time();
  return formatTaskDate(dateTime.date()) + QLatin1Char(' ') + twoDigits(t.hour()) +
         QLatin1Char(':') + twoDigits(t.minute());
}

QString currentTimestamp() { return formatTaskTimestamp(Clock::current().nowLocal()); }

QDateTime localDateTimeOf(const QDate& date, const QTime& time) {
  QDateTime local(date, time);
  if (local.isValid() || !date.isValid() || !time.isValid()) return local;
  // In a gap: the offset in force before the change, laid on the reading.
  const int before = QDateTime(date.addDays(-1), QTime(12, 0)).offsetFromUtc();
  // Berlin's skipped 02:30: noon the day before has offset 3600, so 02:30 taken as UTC less one
  // hour is 01:30 UTC, which reads 03:30 under the new offset.
  return QDateTime(date, time, Qt::UTC).addSecs(-before).toLocalTime();
}

namespace {

QString isoFrom(const QDateTime& dt, std::int64_t micros) {
  // The remainder must match the floored millisecond the callers pass in dt: for -1 microsecond,
  // dt is at -1 ms and the remainder -1 becomes 999, giving a fraction of .999999.
  std::int64_t sub = micros % 1000;
  if (sub < 0) sub += 1000;
  QString s = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (sub != 0) s += QStringLiteral("%1").arg(sub, 3, 10, QLatin1Char('0'));
  return s;
}

// Rounds down where plain division rounds toward zero: -1 / 1000 gives -1 here, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

QString isoUtcFromMicros(std::int64_t micros) {
  const auto dt = QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::UTC);
  return isoFrom(dt, micros) + QLatin1Char('Z');
}

QString isoLocalFromMicros(std::int64_t micros) {
  const auto dt = QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000));
  return isoFrom(dt, micros);
}

std::optional<std::int64_t> parseIsoDateTimeMicros(const QString& text) {
  const auto instant = parseIsoInstant(text);
  if (!instant) return std::nullopt;
  return instant->micros;
}

namespace {

// The fields of an ISO reading before they become an instant.
struct IsoFields {
  QDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int64_t fractionMicros = 0;
  QString zone;
};

// "yyyy-MM-dd" exactly, the shape of every stored date, and the stored
// times "yyyy-MM-ddTHH:mm" and "yyyy-MM-ddTHH:mm:ss" ("T" or a space; a
// trailing "Z" or "z" too), read without the pattern (which gives the same
// fields for them).
std::optional<IsoFields> plainDateFields(const QString& text) {
  qsizetype size = text.size();
  const bool utc = size > 10 && (text.at(size - 1) == QLatin1Char('Z') || text.at(size - 1) == QLatin1Char('z'));
  if (utc) --size;
  // This length check makes the fixed positions read below valid. A bare date followed by "Z" is
  // turned away here, and the pattern does not accept it either.
  if ((size != 10 && size != 16 && size != 19) || (utc && size == 10)) return std::nullopt;
  if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')) return std::nullopt;
  const int year = fixedDigits(text, 0, 4);
  const int month = fixedDigits(text, 5, 2);
  const int day = fixedDigits(text, 8, 2);
  if (year < 0 || month < 0 || day < 0) return std::nullopt;
  // A date that does not exist, such as February 30, still yields fields; parseIsoInstant refuses
  // it afterwards.
  IsoFields f{QDate(year, month, day)};
  if (size == 10) return f;
  if ((text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' ')) || text.at(13) != QLatin1Char(':')) {
    return std::nullopt;
  }
  f.hour = fixedDigits(text, 11, 2);
  f.minute = fixedDigits(text, 14, 2);
  if (size == 19) {
    if (text.at(16) != QLatin1Char(':')) return std::nullopt;
    f.second = fixedDigits(text, 17, 2);
  }
  if (f.hour < 0 || f.minute < 0 || f.second < 0) return std::nullopt;
  if (utc) f.zone = text.right(1);
  return f;
}

std::optional<IsoFields> isoFields(const QString& text) {
  // Nothing from the quick reader only means the text has another shape, so the pattern still
  // decides.
  if (auto plain = plainDateFields(text)) return plain;
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)?\s*$)"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  IsoFields f;
  f.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  f.hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  f.minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  f.second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  QString fraction = m.captured(7);
  if (!fraction.isEmpty()) {
    // Digits past the sixth are cut, not rounded, and short fractions are filled on the right: "5"
    // becomes 500000 and "123456789" becomes 123456.
    fraction = fraction.left(6).leftJustified(6, QLatin1Char('0'));
    f.fractionMicros = fraction.toLongLong();
  }
  f.zone = m.captured(8);
  return f;
}

}  // namespace

std::optional<IsoInstant> parseIsoInstant(const QString& text) {
  const auto fields = isoFields(text);
  if (!fields) return std::nullopt;
  const QDate& date = fields->date;
  if (!date.isValid()) return std::nullopt;
  const int hour = fields->hour;
  const int minute = fields->minute;
  const int second = fields->second;
  // Must come before the cache branch, which computes with the raw numbers and returns without
  // asking whether the time is valid.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t fractionMicros = fields->fractionMicros;
  const QTime time(hour, minute, second);
  const QString& zone = fields->zone;
  QDateTime dt;
  if (zone.isEmpty()) {
    if (LocalZoneCache* cache = LocalZoneCache::current()) {
      // The reading counted in seconds as if it were UTC; the cache subtracts the zone's offset,
      // so 10:00 at +3600 becomes 09:00 UTC. Near a clock change it gives nothing, and
      // localDateTimeOf below takes over.
      const std::int64_t wall =
          civil::daysFromCivil(date.year(), date.month(), date.day()) * 86400 + hour * 3600 + minute * 60 + second;
      if (const auto utc = cache->instantOfWall(wall)) return IsoInstant{*utc * 1000000 + fractionMicros, false};
    }
    dt = localDateTimeOf(date, time);
  } else if (zone.compare(QStringLiteral("z"), Qt::CaseInsensitive) == 0) {
    dt = QDateTime(date, time, Qt::UTC);
  } else {
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    // "+05:30" becomes "0530", giving 19800 seconds; "+05" has only two digits, so its minutes are
    // 0.
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int oh = digits.left(2).toInt();
    const int om = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
    dt = QDateTime(date, time, QTimeZone(sign * (oh * 3600 + om * 60)));
  }
  if (!dt.isValid()) return std::nullopt;
  // dt holds whole seconds, so the fraction is added exactly once, and it counts forward before
  // 1970 too.
  return IsoInstant{dt.toMSecsSinceEpoch() * 1000 + fractionMicros, !zone.isEmpty()};
}

QDate localDateOfMSecs(std::int64_t msecs) {
  if (LocalZoneCache* cache = LocalZoneCache::current()) {
    const std::int64_t secs = civil::floorDivide(msecs, 1000);
    if (const auto offset = cache->offsetAt(secs)) {
      // Adding the offset before dividing gives the local day: 23:30 UTC at +3600 is 00:30, so the
      // next date.
      const civil::Date d = civil::civilFromDays(civil::floorDivide(secs + *offset, 86400));
      return QDate(static_cast<int>(d.year), d.month, d.day);
    }
  }
  return QDateTime::fromMSecsSinceEpoch(msecs).date();
}
