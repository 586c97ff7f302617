/*
 * Splits CSV text into rows of values: parseCsv cuts the text into lines, and parseCsvLine scans
 * one line left to right with a single index.
 */
#include "features/notes/domain/note_csv.h"

QList<QStringList> parseCsv(const QString& text) {
  QList<QStringList> rows;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    rows.append(parseCsvLine(line));
  }
  return rows;
}

QStringList parseCsvLine(const QString& line) {
  QStringList values;
  const qsizetype length = line.size();
  const QChar quote = QLatin1Char('"');
  const QChar comma = QLatin1Char(',');
  qsizetype i = 0;
  while (i < length) {
    QString value;
    // A quote opens a quoted value only as its first character. In a, "b" the space comes first,
    // so the value is unquoted and keeps its quotes.
    if (line.at(i) == quote) {
      ++i;
      while (i < length) {
        if (line.at(i) == quote) {
          if (i + 1 < length && line.at(i + 1) == quote) {
            value.append(quote);
            i += 2;
            continue;
          }
          ++i;  // the closing quote
          break;
        }
        value.append(line.at(i));
        ++i;
      }
    } else {
      const qsizetype start = i;
      while (i < length && line.at(i) != comma) ++i;
      value = line.mid(start, i - start).trimmed();
    }
    values.append(value);
    if (i < length && line.at(i) == comma) ++i;
  }
  return values;
}
