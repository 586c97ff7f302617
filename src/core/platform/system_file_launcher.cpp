/*
 * Opens a path or address, or shows it in the file manager, and hands failures back as text. The
 * free functions near the end trim their input and pass it to the launcher held in a mutex-guarded
 * slot, a desktop one unless another was installed. The desktop launcher reports failure by
 * throwing, and a shared helper turns that into the returned text.
 */
#include "core/platform/system_file_launcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <mutex>

namespace {

std::mutex& launcherMutex() {
  static std::mutex m;
  return m;
}

// Read and written only with launcherMutex held.
std::shared_ptr<SystemFileLauncher>& launcherSlot() {
  static std::shared_ptr<SystemFileLauncher> slot;
  return slot;
}

}  // namespace

QUrl systemOpenUrlFor(const QString& path) {
  const QUrl asUrl(path);
  const QString scheme = asUrl.scheme().toLower();
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
      scheme == QStringLiteral("mailto") || scheme == QStringLiteral("file")) {
    return asUrl;
  }
  // Any other address ("ssh://host", "ftp://…", "tel:…") goes to the
  // desktop's handler of its scheme; a one-letter scheme is a drive, and a
  // text naming something on disk stays a path.
  if (asUrl.isValid() && scheme.size() >= 2 && !QFileInfo::exists(path)) return asUrl;
  // "notes:1.txt" parses with the scheme "notes", yet ends here when such a file exists;
  // "/tmp/a.txt" has no scheme and comes straight here.
  return QUrl::fromLocalFile(path);
}

SystemFileLauncher& SystemFileLauncher::current() {
  std::lock_guard lock(launcherMutex());
  auto& slot = launcherSlot();
  // Filled on demand, so after setCurrent(nullptr) the next call makes a desktop launcher again.
  if (!slot) slot = std::make_shared<DesktopSystemFileLauncher>();
  return *slot;
}

void SystemFileLauncher::setCurrent(std::shared_ptr<SystemFileLauncher> launcher) {
  std::lock_guard lock(launcherMutex());
  launcherSlot() = std::move(launcher);
}

QString openFailureText(const QString& path) {
  return QStringLiteral("无法打开“%1”：系统中没有可以打开它的程序。").arg(path);
}

QString revealFailureText(const QString& path) {
  return QStringLiteral("无法在文件管理器中显示“%1”。").arg(path);
}

void DesktopSystemFileLauncher::openPath(const QString& path) {
  if (!QDesktopServices::openUrl(systemOpenUrlFor(path))) throw LaunchError(openFailureText(path));
}

void DesktopSystemFileLauncher::revealPath(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{url.toString()} << QString();
  // Blocks the calling thread for up to 3000 ms; a timeout or an absent service comes back as an
  // error message and leads to the fallback below.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  // Without a proper reply the containing folder is opened instead, "/tmp" for "/tmp/a.txt". Only
  // when that fails too is the launch a failure.
  if (reply.type() != QDBusMessage::ReplyMessage &&
      !QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()))) {
    throw LaunchError(revealFailureText(path));
  }
}

namespace {

// An empty optional means no failure, which includes blank input, where nothing is launched.
template <class Action>
std::optional<QString> launch(const QString& path, Action action, QString (*fallbackText)(const QString&)) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  try {
    action(SystemFileLauncher::current(), trimmed);
  } catch (const LaunchError& error) {
    // The launcher's own message is passed on unchanged; other exceptions only supply a reason,
    // put in brackets after the fallback text.
    return QString::fromUtf8(error.what());
  } catch (const std::exception& error) {
    return fallbackText(trimmed) + QStringLiteral("（") + QString::fromUtf8(error.what()) + QStringLiteral("）");
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> openSystemPath(const QString& path) {
  return launch(path, [](SystemFileLauncher& launcher, const QString& p) { launcher.openPath(p); }, &openFailureText);
}

std::optional<QString> revealSystemPath(const QString& path) {
  return launch(path, [](SystemFileLauncher& launcher, const QString& p) { launcher.revealPath(p); },
                &revealFailureText);
}

bool copySystemImage(const QString&) { return false; }
