/*
 * Implements the environment, file and launcher helpers other test code builds on. `EnvGuard`
 * notes a variable's value before changing it and restores it on destruction, so the guard passed
 * to `isolateProfile` must live as long as the isolation is needed.
 */
#include "support/test_support.h"

#include <QDateTime>
#include <stdexcept>
#include <sys/stat.h>

namespace testing_support {

TempDir::TempDir() { dir_.setAutoRemove(true); }

EnvGuard::~EnvGuard() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      qputenv(name.c_str(), *value);
    } else {
      qunsetenv(name.c_str());
    }
  }
}

void EnvGuard::remember(const char* name) {
  // Only the first change saves a value: after setting HOME twice, the original comes back, not
  // the first replacement.
  if (saved_.count(name)) return;
  if (qEnvironmentVariableIsSet(name)) {
    saved_[name] = qgetenv(name);
  } else {
    saved_[name] = std::nullopt;
  }
}

void EnvGuard::set(const char* name, const QString& value) {
  remember(name);
  qputenv(name, value.toUtf8());
}

void EnvGuard::unset(const char* name) {
  remember(name);
  qunsetenv(name);
}

void isolateProfile(EnvGuard& env, const QString& root) {
  env.unset("APPDATA");
  env.unset("USERPROFILE");
  env.set("HOME", root + QStringLiteral("/home"));
  env.set("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
  env.set("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
  env.set("XDG_CACHE_HOME", root + QStringLiteral("/home/.cache"));
  env.unset("OMBRIX_DIAGNOSTIC_VERBOSE");
  // Only the home folder is created; the XDG folders are merely named.
  QDir().mkpath(root + QStringLiteral("/home"));
}

QByteArray readBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, just like an empty one.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString readText(const QString& path) { return QString::fromUtf8(readBytes(path)); }

void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
  f.write(bytes);
}

void writeText(const QString& path, const QString& text) { writeBytes(path, text.toUtf8()); }

QStringList entries(const QString& folder) {
  // `System` also lists broken symbolic links and special files.
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

qint64 mtimeNs(const QString& path) {
  struct stat st;
  // Gives -1 on failure; otherwise 2 s and 5 ns become 2000000005.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

void RecordingFileLauncher::openPath(const QString& path) {
  // A failed open is not recorded in `opened`.
  if (failWith) throw std::runtime_error(failWith->toStdString());
  opened.push_back(path);
}

void RecordingFileLauncher::revealPath(const QString& path) { revealed.push_back(path); }

}  // namespace testing_support
