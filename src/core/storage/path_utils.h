#pragma once

#include <QString>
#include <QStringList>

namespace PathUtils {

// Trimmed path without trailing "\" or "/", except "", a lone separator
// and a drive root ("C:\").
QString trimTrailingSeparators(const QString& path);
// base + "/" + part, with trailing separators of base and leading and
// trailing separators of part removed; an empty side gives the other.
// Throws std::invalid_argument when either side holds a NUL character.
QString join(const QString& base, const QString& part);

// True for a leading "/" (POSIX), a network path ("\\server") or a drive form
// ("C:\" or "c:/") as found in data copied from Windows. "C:x" is relative.
bool isAbsolute(const QString& path);

// Replaces every "\" with "/".
QString toSlashes(const QString& path);

// The non-empty segments of a path split on "\" and "/".
QStringList segments(const QString& path);

// True when `path` equals `folder` or lies below it, compared on clean,
// absolute forms. Guards every path built from stored data.
bool isInside(const QString& folder, const QString& path);

}  // namespace PathUtils
