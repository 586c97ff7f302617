/*
 * Checks the update card from the outside, reading its child widgets by object name and clicking
 * its buttons. The first tests feed the card hand-built snapshots and addresses and answer its
 * signals themselves. The later ones bind it to a real controller, so an address change travels
 * from the card through the store callback to the controller and back to the card's labels and
 * field. One card is redrawn several times within a test, so what an earlier drawing left behind
 * must be gone in the next.
 */
#include "features/settings/presentation/app_update_card.h"

#include <QApplication>
#include <QSignalSpy>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include "features/update/application/app_update_controller.h"

namespace {

// A missing name is recorded as a failure that shows the name, but EXPECT does not end the test
// and the null is still returned. Object names are thus part of what the card must keep stable.
template <typename T>
T* child(const QWidget& card, const char* name) {
  T* widget = card.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// UTF-8 text compares directly with the Chinese literals and prints readably when a check fails.
std::string text(const QLabel* label) { return label->text().toStdString(); }

// Each snapshot starts from here, so a field that a test does not set falls back to its initial
// value instead of keeping the last drawing's.
AppUpdateSnapshot base() { return AppUpdateSnapshot::initial(QStringLiteral("1.4.0"), true); }

// The action is worked out from the same snapshot, so the button and the status drawn beside it
// cannot disagree.
void show(AppUpdateCard& card, const AppUpdateSnapshot& snapshot) {
  card.showSnapshot(snapshot, appUpdatePrimaryAction(snapshot, true));
}

TEST(AppUpdateCard, DrawsTheSnapshot) {
  AppUpdateCard card;
  // isVisible() is true only when the parent is shown too; without this the visibility checks
  // below would fail.
  card.show();
  QStringList notes;
  for (int i = 1; i <= 9; ++i) notes.append(QStringLiteral("note %1").arg(i));
  show(card, base().copyWith({.status = AppUpdateStatus::downloading,
                              .latestVersion = QStringLiteral("1.5.0"),
                              .lastCheckedAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5)),
                              .releaseNotes = notes,
                              .downloadProgress = 0.25}));
  EXPECT_EQ(text(child<QLabel>(card, "statusTitle")), "正在下载安装包");
  auto* button = child<QPushButton>(card, "mainButton");
  EXPECT_EQ(button->text().toStdString(), "检查更新");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(text(child<QLabel>(card, "currentVersion")), "1.4.0");
  EXPECT_EQ(text(child<QLabel>(card, "latestVersion")), "1.5.0");
  EXPECT_EQ(text(child<QLabel>(card, "lastChecked")), "2026-03-07 09:05");
  auto* bar = child<QProgressBar>(card, "downloadProgress");
  EXPECT_TRUE(bar->isVisible());
  // Progress 0.25 reads as 250, so the bar counts in thousandths.
  EXPECT_EQ(bar->value(), 250);
  // Note labels count from zero: "note3" holds the fourth of the nine notes, and it is the last
  // one drawn.
  EXPECT_EQ(text(child<QLabel>(card, "note3")), "• note 4");
  EXPECT_TRUE(child<QLabel>(card, "note3")->isVisible());
  // Looked up directly, because child() would record a failure for the null wanted here.
  EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("note4")), nullptr);
  EXPECT_FALSE(child<QLabel>(card, "errorMessage")->isVisible());

  // Version, check time and notes are unset again, so their labels must return to the placeholder
  // texts or hide. The bar and button pointers from above stay in use: a redraw must update the
  // widgets, not replace them.
  show(card, base().copyWith({.status = AppUpdateStatus::failed, .errorMessage = QStringLiteral("升级清单格式不正确。")}));
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(child<QLabel>(card, "notesCaption")->isVisible());
  EXPECT_TRUE(child<QLabel>(card, "errorMessage")->isVisible());
  EXPECT_EQ(text(child<QLabel>(card, "errorMessage")), "升级清单格式不正确。");
  EXPECT_EQ(text(child<QLabel>(card, "latestVersion")), "尚未获取");
  EXPECT_EQ(text(child<QLabel>(card, "lastChecked")), "尚未检查");
  EXPECT_TRUE(button->isEnabled());

  auto* hint = child<QFrame>(card, "DownloadedInstallerHintCard");
  // The status is the same in both drawings; only the path differs, so the .zip ending shows the
  // hint and .exe hides it.
  show(card, base().copyWith({.status = AppUpdateStatus::downloaded,
                              .downloadedInstallerPath = QStringLiteral("/tmp/ombrix_updates/o.zip")}));
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(button->text().toStdString(), "打开安装包");
  // The spy records only signals sent after it is made, so it has to come before the click.
  QSignalSpy barMessages(&card, &AppUpdateCard::messageBarRequested);
  child<QPushButton>(card, "copyFixCommand")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), appUpdateMacHintCommand());
  ASSERT_EQ(barMessages.size(), 1);
  EXPECT_EQ(barMessages.at(0).at(0).toString().toStdString(), "修复命令已复制到剪贴板。");
  EXPECT_EQ(barMessages.at(0).at(1).toInt(), 4000);
  show(card, base().copyWith({.status = AppUpdateStatus::downloaded,
                              .downloadedInstallerPath = QStringLiteral("/tmp/ombrix_updates/o.exe")}));
  EXPECT_FALSE(hint->isVisible());
}

TEST(AppUpdateCard, ManifestAddressEditorSavesTrimmedTextOrNone) {
  AppUpdateCard card;
  std::vector<std::optional<QString>> saved;
  QObject::connect(&card, &AppUpdateCard::manifestUrlSaveRequested,
                   [&](const std::optional<QString>& url) { saved.push_back(url); });
  auto* field = child<QLineEdit>(card, "manifestUrl");
  auto* save = child<QPushButton>(card, "saveManifestUrl");
  auto* clear = child<QPushButton>(card, "clearManifestUrl");

  card.showManifestUrl(std::nullopt, QString());
  EXPECT_EQ(field->placeholderText().toStdString(), "当前包未内置默认升级地址");
  field->setText(QStringLiteral("  https://mirror.test/ombrix/update.json "));
  save->click();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], QStringLiteral("https://mirror.test/ombrix/update.json"));
  // Nothing but finishSaving() ends the saving state here, as no controller is bound.
  EXPECT_TRUE(card.isSaving());
  EXPECT_FALSE(field->isEnabled());
  EXPECT_FALSE(clear->isEnabled());
  EXPECT_EQ(save->text().toStdString(), "保存中...");
  // Needed before the next step, since click() does nothing on a disabled button.
  card.finishSaving();
  EXPECT_EQ(save->text().toStdString(), "保存地址");

  clear->click();
  ASSERT_EQ(saved.size(), 2u);
  // Clearing sends no value at all, not an empty string.
  EXPECT_FALSE(saved[1]);
  card.finishSaving();

  // A redraw with the address in force replaces an unsaved edit.
  field->setText(QStringLiteral("half typed"));
  card.showManifestUrl(QStringLiteral("https://default.test/ombrix/update.json"),
                       QStringLiteral("https://default.test/ombrix/update.json"));
  EXPECT_EQ(field->text().toStdString(), "https://default.test/ombrix/update.json");
  EXPECT_EQ(field->cursorPosition(), field->text().size());
}

TEST(AppUpdateCard, FollowsABoundController) {
  AppUpdateControllerOptions options;
  options.defaultManifestUrl = QString();
  // Declared before the card, so the card is destroyed first and never outlives the controller it
  // is bound to.
  AppUpdateController controller(std::nullopt, std::nullopt, {}, options);
  AppUpdateCard card;
  card.bindController(&controller);
  // Binding draws the current state at once, before the controller has changed anything.
  EXPECT_EQ(text(child<QLabel>(card, "statusTitle")), "升级源尚未配置");
  controller.updateManifestUrl(QStringLiteral("https://mirror.test/ombrix/update.json"));
  EXPECT_EQ(text(child<QLabel>(card, "statusTitle")), "应用升级");
  EXPECT_EQ(child<QLineEdit>(card, "manifestUrl")->text().toStdString(), "https://mirror.test/ombrix/update.json");
}

TEST(AppUpdateCard, SavingThroughABoundControllerStoresThenSwitchesTheAddress) {
  AppUpdateControllerOptions options;
  options.defaultManifestUrl = QStringLiteral("https://default.test/ombrix/update.json");
  AppUpdateController controller(std::nullopt, QStringLiteral("https://mirror.test/ombrix/update.json"), {}, options);
  std::vector<std::optional<QString>> stored;
  bool failStore = false;
  AppUpdateCard card;
  // The callback runs before the controller switches. When it throws, the controller keeps its old
  // address and the exception's text ends the message shown.
  card.bindController(&controller, [&](const std::optional<QString>& url) {
    if (failStore) throw std::runtime_error("read-only");
    stored.push_back(url);
  });
  std::vector<QString> messages;
  QObject::connect(&card, &AppUpdateCard::messageRequested, [&](const QString& m) { messages.push_back(m); });
  auto* field = child<QLineEdit>(card, "manifestUrl");
  EXPECT_EQ(field->text().toStdString(), "https://mirror.test/ombrix/update.json");

  failStore = true;
  field->setText(QStringLiteral("https://other.test/u.json"));
  child<QPushButton>(card, "saveManifestUrl")->click();
  // The card leaves the saving state by itself when bound, even after a failure.
  EXPECT_FALSE(card.isSaving());
  // A failed save is told, with its reason.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].toStdString(), "升级检测地址保存失败：read-only");
  messages.clear();
  EXPECT_EQ(controller.configuredManifestUrl(), QStringLiteral("https://mirror.test/ombrix/update.json"));

  failStore = false;
  child<QPushButton>(card, "clearManifestUrl")->click();
  // One entry proves that the failed attempt stored nothing.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].has_value());
  // With no address of its own stored, the controller falls back to the default from its options,
  // and the field follows.
  EXPECT_EQ(controller.configuredManifestUrl(), QStringLiteral("https://default.test/ombrix/update.json"));
  EXPECT_EQ(field->text().toStdString(), "https://default.test/ombrix/update.json");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].toStdString(), "已清空升级检测地址，恢复使用应用默认配置。");
}

}  // namespace
