#pragma once

#include <QDateTime>
#include <QString>

// KDBX 4 stores times as Base64 of a little-endian int64 counting seconds
// since 0001-01-01T00:00:00Z; older files and XML exports use ISO-8601 text.

// Base64 of the seconds since year 1 (sub-second parts dropped). An invalid
// time is written as year 1.
QString kdbxTimeToText(const QDateTime& time);
// Either form; an invalid QDateTime when the text is neither. Results are UTC.
QDateTime kdbxTimeFromText(const QString& text);
// The time `secs` seconds after 0001-01-01T00:00:00Z (UTC); invalid outside
// years 1 to 9999.
QDateTime kdbxTimeFromSeconds(qint64 secs);
