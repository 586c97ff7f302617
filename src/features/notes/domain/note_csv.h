#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The small CSV reader of the text-file preview. Quoted values never span
// lines; a line that is blank after trimming is skipped.

// One row per non-blank line (split at LF; a CR before the LF stays in the
// line and is read like any other character).
QList<QStringList> parseCsv(const QString& text);

// The values of one line. A quoted value runs to its closing quote ("" gives
// one quote) or the end of the line and is kept as is; an unquoted value runs
// to the next comma and is trimmed. Characters after a closing quote start
// the next value; a comma at the end of the line adds no empty value.
QStringList parseCsvLine(const QString& line);
