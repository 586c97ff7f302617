#pragma once

// Shared helpers of the test suite: temporary folders, environment guards,
// file helpers and a recording file launcher.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/system_file_launcher.h"

namespace testing_support {

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  QString path() const { return dir_.path(); }
  QString file(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }

 private:
  QTemporaryDir dir_;
};

// Sets or unsets environment variables and restores them afterwards.
class EnvGuard {
 public:
  EnvGuard() = default;
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  void set(const char* name, const QString& value);
  void unset(const char* name);

 private:
  void remember(const char* name);
  std::map<std::string, std::optional<QByteArray>> saved_;
};

// Points APPDATA, HOME, XDG_* at folders inside `root` so nothing the test
// does reaches the real profile.
void isolateProfile(EnvGuard& env, const QString& root);

// Runs the event loop until `done` holds or `ms` milliseconds passed;
// answers whether it holds.
template <class Predicate>
bool waitUntil(Predicate done, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

QByteArray readBytes(const QString& path);
QString readText(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
void writeText(const QString& path, const QString& text);
// Names of the entries of a folder, sorted, hidden ones included.
QStringList entries(const QString& folder);
qint64 mtimeNs(const QString& path);

class RecordingFileLauncher final : public SystemFileLauncher {
 public:
  void openPath(const QString& path) override;
  void revealPath(const QString& path) override;
  std::vector<QString> opened;
  std::vector<QString> revealed;
  // When set, openPath throws this text.
  std::optional<QString> failWith;
};

}  // namespace testing_support
