#include "features/it_tools/domain/images/image_bytes_text.h"

QString formatImageBytes(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  const qint64 unit = bytes < 1048576 ? 1024 : 1048576;
  // Tenths of the unit, rounded half up, in integers so that 1,280 bytes is
  // exactly 1.25 KB and becomes 1.3.
  const qint64 tenths = (bytes * 20 + unit) / (2 * unit);
  return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10) +
         (unit == 1024 ? QStringLiteral(" KB") : QStringLiteral(" MB"));
}
