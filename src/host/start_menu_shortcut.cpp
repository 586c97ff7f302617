/*
 * Writes a desktop entry for the running program if the user has none yet. The path and the quoted
 * Exec value are worked out separately, and the two-argument function joins them, so it can also
 * be used with other paths.
 */
#include "host/start_menu_shortcut.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString userDesktopEntryPath() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored like an empty one, so the result does not depend on the
  // working directory.
  if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  }
  return dataHome + QStringLiteral("/applications/") + kDesktopEntryId + QStringLiteral(".desktop");
}

QString desktopEntryExecArgument(const QString& programPath) {
  // Inside a quoted argument `"`, `` ` ``, `$` and `\` take a backslash; a
  // literal percent sign is written twice.
  QString quoted;
  quoted.reserve(programPath.size() + 8);
  quoted += QLatin1Char('"');
  // The Exec quoting must come first, because the second pass then doubles the backslashes it
  // added. `/opt/a$b` gains one backslash before the dollar sign here and two in the final value;
  // a backslash in the path ends up as four.
  for (const QChar c : programPath) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  quoted += QLatin1Char('"');
  // The value is a string value, whose own escape for a backslash is `\\`;
  // line breaks cannot appear in it.
  QString value;
  value.reserve(quoted.size());
  for (const QChar c : quoted) {
    if (c == QLatin1Char('\\')) {
      value += QStringLiteral("\\\\");
    } else if (c == QLatin1Char('\n')) {
      value += QStringLiteral("\\n");
    } else if (c == QLatin1Char('\r')) {
      value += QStringLiteral("\\r");
    } else if (c == QLatin1Char('\t')) {
      value += QStringLiteral("\\t");
    } else {
      value += c;
    }
  }
  return value;
}

bool ensureStartMenuShortcut(const QString& entryPath, const QString& programPath) {
  if (entryPath.isEmpty()) return false;
  // Checked before the program path, so an existing entry gives true even when that path is empty.
  if (QFileInfo::exists(entryPath)) return true;
  if (programPath.isEmpty()) return false;
  if (!QDir().mkpath(QFileInfo(entryPath).absolutePath())) return false;
  const QString text = QStringLiteral(
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Ombrix\n"
                           "Comment=Ombrix\n"
                           "Exec=%1\n"
                           "Terminal=false\n")
                           .arg(desktopEntryExecArgument(programPath));
  // QSaveFile puts the text in place only on commit, so a failed write leaves no partial entry
  // that the existence check above would later accept. commit() also reports an earlier write
  // error, which is why the result of write() is not tested.
  QSaveFile file(entryPath);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  return file.commit();
}

// Needs the application object, which supplies the program's path.
bool ensureStartMenuShortcut() {
  return ensureStartMenuShortcut(userDesktopEntryPath(), QCoreApplication::applicationFilePath());
}
