/*
 * Handles paths as plain text, taking both slash and backslash as separators on every platform.
 * Trimming, joining, splitting and the absolute test look at the characters alone, while the
 * containment test also makes both paths absolute and normalises them before comparing.
 */
#include "core/storage/path_utils.h"

#include <QDir>
#include <stdexcept>

namespace PathUtils {

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

bool isDriveRoot(const QString& s) {
  return s.size() == 3 && s.at(0).isLetter() && s.at(0).unicode() < 128 && s.at(1) == QLatin1Char(':') &&
         isSeparator(s.at(2));
}

}  // namespace

QString trimTrailingSeparators(const QString& path) {
  QString s = path.trimmed();
  // Roots keep their separator: "/" would become empty and "C:/" would become "C:", which is no
  // longer a root.
  if (s.isEmpty() || s == QStringLiteral("/") || s == QStringLiteral("\\") || isDriveRoot(s)) return s;
  qsizetype end = s.size();
  while (end > 0 && isSeparator(s.at(end - 1))) --end;
  return s.left(end);
}

QString join(const QString& base, const QString& part) {
  // A NUL would cut the path the system sees: such a path names another file.
  if (base.contains(QChar(u'\0')) || part.contains(QChar(u'\0'))) {
    throw std::invalid_argument("a path must not contain a NUL character");
  }
  const QString b = trimTrailingSeparators(base);
  // Separators around the part are dropped, so even a part with a leading slash lands below the
  // base: "/data/" and "/notes/a/" give "/data/notes/a". Segments of ".." are kept as they are.
  QString p = part.trimmed();
  qsizetype start = 0;
  while (start < p.size() && isSeparator(p.at(start))) ++start;
  qsizetype end = p.size();
  while (end > start && isSeparator(p.at(end - 1))) --end;
  p = p.mid(start, end - start);
  if (b.isEmpty()) return p;
  if (p.isEmpty()) return b;
  // After trimming, only a root still ends in a separator, so "/" and "a" give "/a" and not "//a".
  if (isSeparator(b.back())) return b + p;
  return b + QLatin1Char('/') + p;
}

bool isAbsolute(const QString& path) {
  if (path.startsWith(QLatin1Char('/'))) return true;
  if (path.startsWith(QStringLiteral("\\\\"))) return true;
  // A drive letter needs a separator after the colon: "C:/x" is absolute, "C:x" is not.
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
      // Empty segments are skipped, so "/a//b/" gives "a" and "b".
      if (!current.isEmpty()) out << current;
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) out << current;
  return out;
}

// Relative paths are taken from the current directory and ".." is resolved in the text alone;
// symbolic links are not followed.
bool isInside(const QString& folder, const QString& path) {
  const QString base = QDir::cleanPath(QDir(toSlashes(folder)).absolutePath());
  const QString target = QDir::cleanPath(QDir(toSlashes(path)).absolutePath());
  if (target == base) return true;
  // The closing slash keeps "/data/ab" from counting as inside "/data/a". The root already ends in
  // one, and a second would match nothing.
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  return target.startsWith(prefix);
}

}  // namespace PathUtils
