#include "core/platform/system_file_launcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <mutex>
#include <stdexcept>

namespace {

std::mutex& launcherMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<SystemFileLauncher>& launcherSlot() {
  static std::shared_ptr<SystemFileLauncher> slot;
  return slot;
}

QUrl urlFor(const QString& path) {
  const QUrl asUrl(path);
  const QString scheme = asUrl.scheme().toLower();
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
      scheme == QStringLiteral("mailto") || scheme == QStringLiteral("file")) {
    return asUrl;
  }
  return QUrl::fromLocalFile(path);
}

}  // namespace

SystemFileLauncher& SystemFileLauncher::current() {
  std::lock_guard lock(launcherMutex());
  auto& slot = launcherSlot();
  if (!slot) slot = std::make_shared<DesktopSystemFileLauncher>();
  return *slot;
}

void SystemFileLauncher::setCurrent(std::shared_ptr<SystemFileLauncher> launcher) {
  std::lock_guard lock(launcherMutex());
  launcherSlot() = std::move(launcher);
}

void DesktopSystemFileLauncher::openPath(const QString& path) {
  // No handler could be started: the caller reports it (openSystemPath
  // swallows it, as its callers expect).
  if (!QDesktopServices::openUrl(urlFor(path))) throw std::runtime_error("no handler could open the path");
}

void DesktopSystemFileLauncher::revealPath(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{url.toString()} << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
  }
}

void openSystemPath(const QString& path) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return;
  try {
    SystemFileLauncher::current().openPath(trimmed);
  } catch (...) {
  }
}

void revealSystemPath(const QString& path) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return;
  try {
    SystemFileLauncher::current().revealPath(trimmed);
  } catch (...) {
  }
}

bool copySystemImage(const QString&) { return false; }
