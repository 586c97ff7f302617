/*
 * Pins the wording and the main button that the update card derives from a snapshot. Each test
 * builds a snapshot with snapshotIn, changes single fields through copyWith and passes it to free
 * functions that return a text, an action or an optional value. The functions share no state, so
 * the status and the fields set in a test fully decide its result. Blank strings are mostly
 * treated like missing ones, which several checks here rely on.
 */
#include "features/update/domain/app_update_texts.h"

#include <gtest/gtest.h>

namespace {

// Starts from a configured snapshot and then overwrites the status, so fields such as the latest
// version stay unset until a test fills them.
AppUpdateSnapshot snapshotIn(AppUpdateStatus status) {
  return AppUpdateSnapshot::initial(QStringLiteral("1.4.0"), true).copyWith({.status = status});
}

// toStdString yields UTF-8, which lets results be compared directly with the narrow literals.
std::string s(const QString& text) { return text.toStdString(); }

TEST(AppUpdatePrimaryAction, FollowsTheMainButtonTable) {
  const AppUpdatePackage package{QStringLiteral("https://h.test/a.zip"), QStringLiteral("00"), std::nullopt};
  const auto available = snapshotIn(AppUpdateStatus::available);
  struct Case {
    AppUpdateSnapshot snapshot;
    // The verdict on the page address is passed in by the caller; the function under test receives
    // it beside the snapshot.
    bool safePage;
    AppUpdateActionKind kind;
    const char* label;
    bool enabled;
  };
  // For an available update a package wins over a release page, even when both are present. A page
  // that did not pass keeps the page label but turns the action into a manual check, and with
  // neither the label offers another check. The three busy statuses have no action and a disabled
  // button, so a second run cannot be started from it.
  const Case cases[] = {
      {available.copyWith({.package = package, .releasePageUrl = QStringLiteral("https://h.test/r")}), true,
       AppUpdateActionKind::downloadPackage, "下载更新", true},
      {available.copyWith({.releasePageUrl = QStringLiteral("https://h.test/r")}), true,
       AppUpdateActionKind::openReleasePage, "查看发布页", true},
      {available.copyWith({.releasePageUrl = QStringLiteral("javascript:x")}), false,
       AppUpdateActionKind::manualCheck, "查看发布页", true},
      {available, false, AppUpdateActionKind::manualCheck, "重新检查", true},
      {snapshotIn(AppUpdateStatus::downloaded), false, AppUpdateActionKind::openInstaller, "打开安装包", true},
      {snapshotIn(AppUpdateStatus::checking), false, AppUpdateActionKind::none, "检查更新", false},
      {snapshotIn(AppUpdateStatus::downloading), false, AppUpdateActionKind::none, "检查更新", false},
      {snapshotIn(AppUpdateStatus::openingInstaller), false, AppUpdateActionKind::none, "检查更新", false},
      {snapshotIn(AppUpdateStatus::idle), false, AppUpdateActionKind::manualCheck, "检查更新", true},
      {snapshotIn(AppUpdateStatus::unconfigured), false, AppUpdateActionKind::manualCheck, "检查更新", true},
      {snapshotIn(AppUpdateStatus::upToDate), false, AppUpdateActionKind::manualCheck, "检查更新", true},
      {snapshotIn(AppUpdateStatus::failed), false, AppUpdateActionKind::manualCheck, "检查更新", true},
  };
  for (const Case& c : cases) {
    const auto action = appUpdatePrimaryAction(c.snapshot, c.safePage);
    EXPECT_EQ(action.kind, c.kind) << c.label;
    EXPECT_EQ(s(action.label), c.label);
    EXPECT_EQ(action.enabled, c.enabled) << c.label;
  }
}

TEST(AppUpdateStatusTexts, TitleAndBodyDependOnTheSnapshot) {
  // The blanks around 1.5.0 must not reach the title.
  auto available = snapshotIn(AppUpdateStatus::available).copyWith({.latestVersion = QStringLiteral(" 1.5.0 ")});
  EXPECT_EQ(s(appUpdateStatusTitle(available)), "发现新版本 1.5.0");
  // Without a version the title stands alone, with no trailing blank.
  EXPECT_EQ(s(appUpdateStatusTitle(available.copyWith({.clearLatestVersion = true}))), "发现新版本");
  EXPECT_EQ(s(appUpdateStatusBody(available)), "检测到新版本，但当前平台还没有可用的安装包信息。");
  EXPECT_EQ(s(appUpdateStatusBody(available.copyWith({.releasePageUrl = QStringLiteral("https://h.test")}))),
            "检测到新版本，但当前平台没有直链安装包，先通过发布页继续完成升级。");
  // The package here has an empty digest and still selects the download text: its presence
  // decides, not its content.
  EXPECT_EQ(s(appUpdateStatusBody(available.copyWith(
                {.package = AppUpdatePackage{QStringLiteral("https://h.test/a"), QString(), std::nullopt}}))),
            "检测到新版本后，这里会提供下载安装包入口。下载完成后可以直接打开安装包继续升级。");
  EXPECT_EQ(s(appUpdateStatusTitle(snapshotIn(AppUpdateStatus::unconfigured))), "升级源尚未配置");
  EXPECT_EQ(s(appUpdateStatusBody(snapshotIn(AppUpdateStatus::failed))),
            "最近一次检查或下载没有成功，你可以直接在这里重新尝试。");
}

TEST(AppUpdateCardTexts, ChipsNotesProgressAndErrors) {
  auto snapshot = snapshotIn(AppUpdateStatus::idle);
  EXPECT_EQ(s(appUpdateLatestVersionText(snapshot)), "尚未获取");
  EXPECT_EQ(s(appUpdateLastCheckedText(snapshot)), "尚未检查");
  // A version of blanks still reads as not fetched. The time 09:05:59 is cut to 09:05, not rounded
  // up to 09:06.
  snapshot = snapshot.copyWith({.latestVersion = QStringLiteral("  "),
                                .lastCheckedAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 59))});
  EXPECT_EQ(s(appUpdateLatestVersionText(snapshot)), "尚未获取");
  EXPECT_EQ(s(appUpdateLastCheckedText(snapshot)), "2026-03-07 09:05");

  QStringList nine;
  for (int i = 1; i <= 9; ++i) nine.append(QString::number(i));
  // Only the first four notes are shown, so nine notes give 1 to 4.
  EXPECT_EQ(appUpdateVisibleNotes(snapshot.copyWith({.releaseNotes = nine})), nine.mid(0, 4));

  // A stored progress of 0.5 stays hidden while idle; it shows only once the status is
  // downloading, so a leftover value does no harm.
  EXPECT_FALSE(appUpdateVisibleProgress(snapshot.copyWith({.downloadProgress = 0.5})));
  EXPECT_EQ(appUpdateVisibleProgress(
                snapshot.copyWith({.status = AppUpdateStatus::downloading, .downloadProgress = 0.5})),
            0.5);
  // An error made of blanks and line breaks counts as none, which keeps an empty error line off
  // the card.
  EXPECT_FALSE(appUpdateVisibleError(snapshot.copyWith({.errorMessage = QStringLiteral(" \n")})));
  EXPECT_EQ(appUpdateVisibleError(snapshot.copyWith({.errorMessage = QStringLiteral(" x ")})), QStringLiteral("x"));
}

TEST(AppUpdateCardTexts, InstallerHintOnlyForOtherDesktopPackages) {
  const auto downloaded = snapshotIn(AppUpdateStatus::downloaded);
  // The ending is matched without regard to case or trailing blanks, as "/tmp/O.DMG " shows.
  for (const char* path : {"/tmp/o.zip", "/tmp/O.DMG ", "/tmp/o.pkg"}) {
    EXPECT_TRUE(shouldShowMacHint(downloaded.copyWith({.downloadedInstallerPath = QString::fromLatin1(path)})))
        << path;
  }
  for (const char* path : {"/tmp/o.exe", "/tmp/o.msi", "/tmp/o.AppImage"}) {
    EXPECT_FALSE(shouldShowMacHint(downloaded.copyWith({.downloadedInstallerPath = QString::fromLatin1(path)})))
        << path;
  }
  // The quotes belong to the command, since the text is meant for a shell. It removes the
  // quarantine mark that macOS puts on downloaded files, through the whole app bundle.
  EXPECT_EQ(s(appUpdateMacHintCommand()), "xattr -dr com.apple.quarantine \"/Applications/Orvelle.app\"");
}

TEST(AppUpdateCardTexts, ManifestAddressMessages) {
  EXPECT_EQ(s(appUpdateManifestEditorHint(QString())), "当前包未内置默认升级地址");
  EXPECT_EQ(s(appUpdateManifestEditorHint(QStringLiteral("https://h.test/ombrix/update.json"))),
            "https://h.test/ombrix/update.json");
  // The first argument is the address just saved, the second the built-in default. A filled
  // address is confirmed whatever the default is; a blank or missing one counts as cleared, and
  // only then does the default choose between the two messages.
  EXPECT_EQ(s(appUpdateManifestSavedMessage(QStringLiteral("https://x"), QString())), "升级检测地址已保存。");
  EXPECT_EQ(s(appUpdateManifestSavedMessage(QStringLiteral("  "), QStringLiteral("https://d"))),
            "已清空升级检测地址，恢复使用应用默认配置。");
  EXPECT_EQ(s(appUpdateManifestSavedMessage(std::nullopt, QString())),
            "已清空升级检测地址；当前包未内置默认升级地址。");
}

}  // namespace
