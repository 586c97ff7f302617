/*
 * Maps an update snapshot to the words and the main button of the update card, with functions that
 * keep no state. The button, title and body are each chosen by a switch over the status, and the
 * button and body look at an available release in the same order: installer first, then release
 * page, then neither. Optional texts go through trimmedOr, so missing and blank values look the
 * same. The remaining functions supply the version and check time, notes, progress, error, the
 * macOS hint and the messages about the manifest address.
 */
#include "features/update/domain/app_update_texts.h"

#include "core/time/date_time_format.h"

namespace {

QString trimmedOr(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

}  // namespace

AppUpdatePrimaryAction appUpdatePrimaryAction(const AppUpdateSnapshot& snapshot, bool safeReleasePage) {
  const QString check = QStringLiteral("检查更新");
  switch (snapshot.status) {
    case AppUpdateStatus::available:
      if (snapshot.hasPackage()) {
        return {AppUpdateActionKind::downloadPackage, QStringLiteral("下载更新"), true,
                AppUpdateActionIcon::download};
      }
      if (!trimmedOr(snapshot.releasePageUrl).isEmpty()) {
        // An address that is not accepted keeps the label but runs a new check, so the button
        // stays enabled without opening the page.
        return {safeReleasePage ? AppUpdateActionKind::openReleasePage : AppUpdateActionKind::manualCheck,
                QStringLiteral("查看发布页"), true, AppUpdateActionIcon::openInNew};
      }
      return {AppUpdateActionKind::manualCheck, QStringLiteral("重新检查"), true, AppUpdateActionIcon::openInNew};
    case AppUpdateStatus::downloaded:
      return {AppUpdateActionKind::openInstaller, QStringLiteral("打开安装包"), true, AppUpdateActionIcon::install};
    case AppUpdateStatus::checking:
    case AppUpdateStatus::downloading:
    case AppUpdateStatus::openingInstaller:
      // Work is under way in these three states; the disabled button with action none keeps a
      // second check or download from being started from it.
      return {AppUpdateActionKind::none, check, false, AppUpdateActionIcon::refresh};
    case AppUpdateStatus::idle:
    case AppUpdateStatus::unconfigured:
    case AppUpdateStatus::upToDate:
    case AppUpdateStatus::failed:
      break;
  }
  return {AppUpdateActionKind::manualCheck, check, true, AppUpdateActionIcon::refresh};
}

QString appUpdateStatusTitle(const AppUpdateSnapshot& snapshot) {
  switch (snapshot.status) {
    case AppUpdateStatus::idle: return QStringLiteral("应用升级");
    case AppUpdateStatus::unconfigured: return QStringLiteral("升级源尚未配置");
    case AppUpdateStatus::checking: return QStringLiteral("正在检查新版本");
    case AppUpdateStatus::upToDate: return QStringLiteral("当前已是最新版本");
    case AppUpdateStatus::available: {
      const QString version = trimmedOr(snapshot.latestVersion);
      return version.isEmpty() ? QStringLiteral("发现新版本") : QStringLiteral("发现新版本 ") + version;
    }
    case AppUpdateStatus::downloading: return QStringLiteral("正在下载安装包");
    case AppUpdateStatus::downloaded: return QStringLiteral("安装包已准备完成");
    case AppUpdateStatus::openingInstaller: return QStringLiteral("正在打开安装包");
    case AppUpdateStatus::failed: return QStringLiteral("升级检查失败");
  }
  return QString();
}

QString appUpdateStatusBody(const AppUpdateSnapshot& snapshot) {
  switch (snapshot.status) {
    case AppUpdateStatus::idle:
      return QStringLiteral("应用启动后会自动检查更新，常驻运行时也会按固定间隔继续检查。");
    case AppUpdateStatus::unconfigured:
      return QStringLiteral("当前包没有内置升级清单地址，也没有在本机保存覆盖地址，所以暂时无法自动检查。");
    case AppUpdateStatus::checking:
      return QStringLiteral("应用正在拉取远端升级清单，检查是否有更高版本可下载。");
    case AppUpdateStatus::upToDate:
      return QStringLiteral("已经完成最近一次检查，没有发现比当前版本更高的新版本。");
    case AppUpdateStatus::available:
      // These tests must keep the order used in appUpdatePrimaryAction, otherwise the text could
      // describe a download while the button offers the release page.
      if (snapshot.hasPackage()) {
        return QStringLiteral("检测到新版本后，这里会提供下载安装包入口。下载完成后可以直接打开安装包继续升级。");
      }
      if (!trimmedOr(snapshot.releasePageUrl).isEmpty()) {
        return QStringLiteral("检测到新版本，但当前平台没有直链安装包，先通过发布页继续完成升级。");
      }
      return QStringLiteral("检测到新版本，但当前平台还没有可用的安装包信息。");
    case AppUpdateStatus::downloading:
      return QStringLiteral("安装包正在下载到本机临时目录，下载完成后这里会变成打开安装包。");
    case AppUpdateStatus::downloaded:
      return QStringLiteral("安装包已经下载完成。打开后请按安装器提示继续升级，必要时先关闭当前应用。");
    case AppUpdateStatus::openingInstaller:
      return QStringLiteral("系统正在尝试打开安装包或发布页，请按照系统提示继续操作。");
    case AppUpdateStatus::failed:
      return QStringLiteral("最近一次检查或下载没有成功，你可以直接在这里重新尝试。");
  }
  return QString();
}

QString appUpdateLatestVersionText(const AppUpdateSnapshot& snapshot) {
  const QString version = trimmedOr(snapshot.latestVersion);
  return version.isEmpty() ? QStringLiteral("尚未获取") : version;
}

QString appUpdateLastCheckedText(const AppUpdateSnapshot& snapshot) {
  // A QDateTime can be set yet invalid, so presence alone is not enough; both cases read as not
  // yet checked.
  if (!snapshot.lastCheckedAt || !snapshot.lastCheckedAt->isValid()) return QStringLiteral("尚未检查");
  return formatTaskTimestamp(snapshot.lastCheckedAt->toLocalTime());
}

// mid copes with shorter lists: two notes come back as two, and an empty list stays empty.
QStringList appUpdateVisibleNotes(const AppUpdateSnapshot& snapshot) { return snapshot.releaseNotes.mid(0, 4); }

std::optional<double> appUpdateVisibleProgress(const AppUpdateSnapshot& snapshot) {
  // The status is tested as well because copyWith keeps an old downloadProgress until it is
  // cleared; a leftover 1.0 is not shown once the status has moved on.
  if (snapshot.status != AppUpdateStatus::downloading || !snapshot.downloadProgress) return std::nullopt;
  return snapshot.downloadProgress;
}

std::optional<QString> appUpdateVisibleError(const AppUpdateSnapshot& snapshot) {
  const QString text = trimmedOr(snapshot.errorMessage);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool shouldShowMacHint(const AppUpdateSnapshot& snapshot) {
  if (snapshot.status != AppUpdateStatus::downloaded) return false;
  // Lower-casing lets "Orvelle.DMG" match; a missing path becomes an empty string, which ends with
  // none of the extensions.
  const QString path = trimmedOr(snapshot.downloadedInstallerPath).toLower();
  for (const char* extension : {".dmg", ".pkg", ".mpkg", ".zip", ".app"}) {
    if (path.endsWith(QLatin1String(extension))) return true;
  }
  return false;
}

QString appUpdateMacHintText() {
  return QStringLiteral(
      "由于应用当前还未上架、也未完成正式签名公证，macOS "
      "可能会阻止网络下载后的版本直接打开。如果安装完成后提示“Orvelle.app "
      "无法打开”，请在终端执行下面这条命令，然后再从“应用程序”重新打开。");
}

// Removes the quarantine attribute from the bundle and, through -r, from everything inside it. The
// path has to agree with the app name and folder given in appUpdateMacHintText.
QString appUpdateMacHintCommand() {
  return QStringLiteral("xattr -dr com.apple.quarantine \"/Applications/Orvelle.app\"");
}

QString appUpdateManifestEditorHint(const QString& defaultManifestUrl) {
  const QString trimmed = defaultManifestUrl.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("当前包未内置默认升级地址") : trimmed;
}

// A blank value means the address was cleared; the message then depends on whether a built-in
// default is left to fall back on.
QString appUpdateManifestSavedMessage(const std::optional<QString>& value, const QString& defaultManifestUrl) {
  if (!trimmedOr(value).isEmpty()) return QStringLiteral("升级检测地址已保存。");
  if (!defaultManifestUrl.trimmed().isEmpty()) {
    return QStringLiteral("已清空升级检测地址，恢复使用应用默认配置。");
  }
  return QStringLiteral("已清空升级检测地址；当前包未内置默认升级地址。");
}
