#include "core/storage/path_utils.h"

#include <QDir>

namespace PathUtils {

bool isAbsolute(const QString& path) {
  if (path.startsWith(QLatin1Char('/'))) return true;
  if (path.startsWith(QStringLiteral("\\\\"))) return true;
  if (path.size() >= 3) {
    const QChar d = path.at(0);
    const bool letter = (d >= QLatin1Char('A') && d <= QLatin1Char('Z')) ||
                        (d >= QLatin1Char('a') && d <= QLatin1Char('z'));
    if (letter && path.at(1) == QLatin1Char(':') &&
        (path.at(2) == QLatin1Char('\\') || path.at(2) == QLatin1Char('/'))) {
      return true;
    }
  }
  return false;
}

QString toSlashes(const QString& path) {
  QString out = path;
  out.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return out;
}

QStringList segments(const QString& path) {
  QStringList out;
  QString current;
  for (const QChar c : path) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
      if (!current.isEmpty()) out << current;
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) out << current;
  return out;
}

bool isInside(const QString& folder, const QString& path) {
  const QString base = QDir::cleanPath(QDir(toSlashes(folder)).absolutePath());
  const QString target = QDir::cleanPath(QDir(toSlashes(path)).absolutePath());
  if (target == base) return true;
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  return target.startsWith(prefix);
}

}  // namespace PathUtils
