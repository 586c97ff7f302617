/*
 * Converts times between QDateTime and the two KDBX text forms, with the binary form going through
 * the range check in kdbxTimeFromSeconds when it is read.
 */
#include "features/passwords/infrastructure/kdbx/kdbx_time.h"

#include <QByteArray>
#include <QTimeZone>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"

namespace {
// Seconds from 0001-01-01 to 1970-01-01 (proleptic Gregorian calendar, UTC).
constexpr qint64 kSecondsToUnixEpoch = 62135596800LL;
}  // namespace

QString kdbxTimeToText(const QDateTime& time) {
  // The Unix epoch gives 62135596800; an invalid time gives 0, which reads back as a valid year 1.
  const qint64 secs = time.isValid() ? time.toSecsSinceEpoch() + kSecondsToUnixEpoch : 0;
  QByteArray raw;
  kdbx::appendLe64(raw, static_cast<std::uint64_t>(secs));
  return QString::fromLatin1(raw.toBase64());
}

QDateTime kdbxTimeFromText(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QDateTime();
  // Standard Base64 has neither '-' nor ':', so the pair marks ISO text.
  if (t.contains(QLatin1Char('-')) && t.contains(QLatin1Char(':'))) {
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) return QDateTime();
    // Times without a zone are UTC in KDBX documents.
    if (dt.timeSpec() == Qt::LocalTime) dt.setTimeSpec(Qt::UTC);
    return dt.toUTC();
  }
  const auto decoded = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // readLe64 takes a full 64-bit value, so any other length is refused first.
  if (!decoded || (*decoded).size() != 8) return QDateTime();
  // A count with the top bit set turns negative here and comes back invalid.
  return kdbxTimeFromSeconds(static_cast<qint64>(kdbx::readLe64(reinterpret_cast<const unsigned char*>((*decoded).constData()))));
}

QDateTime kdbxTimeFromSeconds(qint64 secs) {
  // Keep within what QDateTime handles sensibly (years 1 to 9999).
  if (secs < 0 || secs > 315537897599LL) return QDateTime();
  return QDateTime::fromSecsSinceEpoch(secs - kSecondsToUnixEpoch, Qt::UTC);
}
