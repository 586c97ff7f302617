/*
 * Builds its widgets once and afterwards updates them in place. Each snapshot change of the bound
 * controller runs through refreshFromController to showSnapshot and showManifestUrl. A save goes
 * the other way: save() locks the editor and emits manifestUrlSaveRequested, the handler from
 * bindController stores the address and passes it to the controller, and finishSaving() unlocks.
 * Whoever answers a save request must call finishSaving(), or the editor stays locked.
 */
#include "features/settings/presentation/app_update_card.h"

#include "core/text/user_messages.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "features/update/application/app_update_controller.h"

namespace {

// Adds a caption-over-value box to the row and returns just the value label, which showSnapshot
// fills later; the caption stays as given.
QLabel* chip(QWidget* parent, QHBoxLayout* row, const QString& caption, const QString& name) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(10, 6, 10, 6);
  layout->setSpacing(2);
  auto* captionLabel = new QLabel(caption, box);
  captionLabel->setStyleSheet(QStringLiteral("color: #6b7280; font-size: 11px;"));
  auto* value = new QLabel(box);
  value->setObjectName(name);
  QFont bold = value->font();
  bold.setBold(true);
  value->setFont(bold);
  layout->addWidget(captionLabel);
  layout->addWidget(value);
  box->setStyleSheet(QStringLiteral("background: #f3f4f6; border-radius: 8px;"));
  row->addWidget(box);
  return value;
}

QStyle::StandardPixmap iconFor(AppUpdateActionIcon icon) {
  switch (icon) {
    case AppUpdateActionIcon::download: return QStyle::SP_ArrowDown;
    case AppUpdateActionIcon::openInNew: return QStyle::SP_DirLinkIcon;
    case AppUpdateActionIcon::install: return QStyle::SP_DialogApplyButton;
    // Leaves the switch to share the fallback below, which also covers a value without a case.
    case AppUpdateActionIcon::refresh: break;
  }
  return QStyle::SP_BrowserReload;
}

// Number of note labels built in the constructor. showSnapshot fills these and no more, so a fifth
// note from appUpdateVisibleNotes would not appear.
constexpr int kShownNotes = 4;

}  // namespace

AppUpdateCard::AppUpdateCard(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("SettingsUpdateSectionCard"));
  setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);

  auto* heading = new QLabel(QStringLiteral("版本更新"), this);
  QFont headingFont = heading->font();
  headingFont.setBold(true);
  headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
  heading->setFont(headingFont);
  column->addWidget(heading);

  auto* statusRow = new QHBoxLayout();
  auto* statusText = new QVBoxLayout();
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("statusTitle"));
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  title_->setFont(titleFont);
  body_ = new QLabel(this);
  body_->setObjectName(QStringLiteral("statusBody"));
  body_->setWordWrap(true);
  statusText->addWidget(title_);
  statusText->addWidget(body_);
  statusRow->addLayout(statusText, 1);
  mainButton_ = new QPushButton(this);
  mainButton_->setObjectName(QStringLiteral("mainButton"));
  connect(mainButton_, &QPushButton::clicked, this, &AppUpdateCard::primaryActionRequested);
  statusRow->addWidget(mainButton_, 0, Qt::AlignTop);
  column->addLayout(statusRow);

  auto* chips = new QHBoxLayout();
  currentVersion_ = chip(this, chips, QStringLiteral("当前版本"), QStringLiteral("currentVersion"));
  latestVersion_ = chip(this, chips, QStringLiteral("最新版本"), QStringLiteral("latestVersion"));
  lastChecked_ = chip(this, chips, QStringLiteral("上次检查"), QStringLiteral("lastChecked"));
  chips->addStretch(1);
  column->addLayout(chips);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("downloadProgress"));
  // A thousand steps let the bar move by a tenth of a percent; showSnapshot scales the fraction to
  // match, so the two have to change together.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  column->addWidget(progress_);

  notesCaption_ = new QLabel(QStringLiteral("本次更新"), this);
  notesCaption_->setObjectName(QStringLiteral("notesCaption"));
  column->addWidget(notesCaption_);
  for (int i = 0; i < kShownNotes; ++i) {
    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("note%1").arg(i));
    line->setWordWrap(true);
    noteLines_.append(line);
    column->addWidget(line);
  }

  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("errorMessage"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: #dc2626;"));
  column->addWidget(error_);

  hintCard_ = new QFrame(this);
  hintCard_->setObjectName(QStringLiteral("DownloadedInstallerHintCard"));
  // The id selector keeps the background to the frame itself; a bare declaration would also apply
  // to the labels and the button inside.
  hintCard_->setStyleSheet(QStringLiteral("#DownloadedInstallerHintCard { background: #fff7ed; border-radius: 8px; }"));
  auto* hintLayout = new QVBoxLayout(hintCard_);
  auto* hintText = new QLabel(appUpdateMacHintText(), hintCard_);
  hintText->setWordWrap(true);
  auto* command = new QLabel(appUpdateMacHintCommand(), hintCard_);
  command->setObjectName(QStringLiteral("fixCommand"));
  command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  command->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* copy = new QPushButton(QStringLiteral("复制修复命令"), hintCard_);
  copy->setObjectName(QStringLiteral("copyFixCommand"));
  connect(copy, &QPushButton::clicked, this, [this] {
    QApplication::clipboard()->setText(appUpdateMacHintCommand());
    // The shell's message bar (not the card) tells the user, for 4 s.
    emit messageBarRequested(QStringLiteral("修复命令已复制到剪贴板。"), 4000);
  });
  hintLayout->addWidget(hintText);
  hintLayout->addWidget(command);
  hintLayout->addWidget(copy, 0, Qt::AlignLeft);
  column->addWidget(hintCard_);

  auto* editorCaption = new QLabel(QStringLiteral("升级检测地址"), this);
  QFont captionFont = editorCaption->font();
  captionFont.setBold(true);
  editorCaption->setFont(captionFont);
  column->addWidget(editorCaption);
  auto* editorText =
      new QLabel(QStringLiteral("这里可以覆盖打包时内置的升级清单地址。launcher.json 中的值优先级最高。"), this);
  editorText->setWordWrap(true);
  column->addWidget(editorText);
  column->addWidget(new QLabel(QStringLiteral("Update Manifest URL"), this));
  manifestField_ = new QLineEdit(this);
  manifestField_->setObjectName(QStringLiteral("manifestUrl"));
  manifestField_->setPlaceholderText(appUpdateManifestEditorHint(QString()));
  column->addWidget(manifestField_);
  auto* buttons = new QHBoxLayout();
  saveButton_ = new QPushButton(QStringLiteral("保存地址"), this);
  saveButton_->setObjectName(QStringLiteral("saveManifestUrl"));
  clearButton_ = new QPushButton(QStringLiteral("清空并恢复默认"), this);
  clearButton_->setObjectName(QStringLiteral("clearManifestUrl"));
  connect(saveButton_, &QPushButton::clicked, this, &AppUpdateCard::save);
  // An emptied field makes save() send no address, which asks for the default.
  connect(clearButton_, &QPushButton::clicked, this, [this] {
    manifestField_->clear();
    save();
  });
  buttons->addWidget(saveButton_);
  buttons->addWidget(clearButton_);
  buttons->addStretch(1);
  column->addLayout(buttons);


  // Draws a starting snapshot so the labels have text and the optional parts their right
  // visibility before a controller is bound, or when none ever is.
  showSnapshot(AppUpdateSnapshot::initial(appBuiltInVersion(), false),
               appUpdatePrimaryAction(AppUpdateSnapshot::initial(appBuiltInVersion(), false), false));
}

void AppUpdateCard::showSnapshot(const AppUpdateSnapshot& snapshot, const AppUpdatePrimaryAction& action) {
  title_->setText(appUpdateStatusTitle(snapshot));
  body_->setText(appUpdateStatusBody(snapshot));
  mainButton_->setText(action.label);
  mainButton_->setEnabled(action.enabled);
  mainButton_->setIcon(style()->standardIcon(iconFor(action.icon)));

  currentVersion_->setText(snapshot.currentVersion);
  latestVersion_->setText(appUpdateLatestVersionText(snapshot));
  lastChecked_->setText(appUpdateLastCheckedText(snapshot));

  const auto progress = appUpdateVisibleProgress(snapshot);
  progress_->setVisible(progress.has_value());
  // Rounds to the nearest step: 0.4567 becomes 456.7 + 0.5 and is cut to 457.
  if (progress) progress_->setValue(static_cast<int>(*progress * 1000.0 + 0.5));

  const QStringList notes = appUpdateVisibleNotes(snapshot);
  notesCaption_->setVisible(!snapshot.releaseNotes.isEmpty());
  // Walks the fixed labels, not the notes: with two notes, labels 0 and 1 show them while 2 and 3
  // are emptied and hidden.
  for (int i = 0; i < noteLines_.size(); ++i) {
    const bool shown = i < notes.size();
    noteLines_[i]->setVisible(shown);
    noteLines_[i]->setText(shown ? QStringLiteral("• ") + notes[i] : QString());
  }

  const auto error = appUpdateVisibleError(snapshot);
  error_->setVisible(error.has_value());
  error_->setText(error.value_or(QString()));

  hintCard_->setVisible(shouldShowMacHint(snapshot));
}

void AppUpdateCard::showManifestUrl(const std::optional<QString>& manifestUrl, const QString& defaultManifestUrl) {
  manifestField_->setPlaceholderText(appUpdateManifestEditorHint(defaultManifestUrl));
  const QString text = manifestUrl.value_or(QString());
  // Each snapshot change of the controller comes through here, so equal text is left alone;
  // setting it again would move the cursor and drop the selection.
  if (manifestField_->text() != text) {
    manifestField_->setText(text);
    manifestField_->setCursorPosition(static_cast<int>(text.size()));
  }
}

// Emits last, with saving_ already set: a directly connected handler runs inside the emit and may
// call finishSaving() before it returns, and setting the flag afterwards would lock the editor for
// good. Blank input, such as three spaces, is sent as no address.
void AppUpdateCard::save() {
  if (saving_) return;
  saving_ = true;
  applySavingState();
  const QString trimmed = manifestField_->text().trimmed();
  emit manifestUrlSaveRequested(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

void AppUpdateCard::finishSaving() {
  saving_ = false;
  applySavingState();
}

// Brings the field and both buttons in line with saving_; call it after each change of the flag.
void AppUpdateCard::applySavingState() {
  manifestField_->setEnabled(!saving_);
  saveButton_->setEnabled(!saving_);
  clearButton_->setEnabled(!saving_);
  saveButton_->setText(saving_ ? QStringLiteral("保存中...") : QStringLiteral("保存地址"));
}

void AppUpdateCard::refreshFromController() {
  if (!controller_) return;
  const AppUpdateSnapshot& snapshot = controller_->snapshot();
  // The second argument says whether the snapshot's release page address got through safeUri.
  showSnapshot(snapshot,
               appUpdatePrimaryAction(snapshot, AppUpdateController::safeUri(snapshot.releasePageUrl).has_value()));
  showManifestUrl(controller_->configuredManifestUrl(), controller_->defaultManifestUrl());
}

// Takes the place of an earlier binding; a null controller just unbinds and leaves the last
// drawing on the card. The controller is not owned: its destroyed signal clears the pointer.
void AppUpdateCard::bindController(AppUpdateController* controller, StoreManifestUrl storeManifestUrl) {
  // Cuts both directions, or the former controller would go on redrawing the card and also receive
  // its presses and saves. The destroyed connection goes with the first call.
  if (controller_) {
    disconnect(controller_, nullptr, this, nullptr);
    disconnect(this, nullptr, controller_, nullptr);
  }
  controller_ = controller;
  if (!controller_) return;
  connect(controller_, &AppUpdateController::snapshotChanged, this, &AppUpdateCard::refreshFromController);
  // With the controller as context, Qt drops the connection when it is destroyed, so the captured
  // raw pointer is not used after that.
  connect(this, &AppUpdateCard::primaryActionRequested, controller_, [controller] { controller->runPrimaryAction(); });
  // Without a store function no save handler is connected here, and the owner has to answer
  // manifestUrlSaveRequested and call finishSaving().
  if (storeManifestUrl) {
    connect(this, &AppUpdateCard::manifestUrlSaveRequested, controller_,
            [this, controller, storeManifestUrl](const std::optional<QString>& url) {
              // Tells the outcomes apart after the catch: on failure the controller is not told
              // and the typed text stays for another try, yet the editor is unlocked either way.
              bool stored = false;
              try {
                storeManifestUrl(url);
                stored = true;
              } catch (const std::exception& error) {
                // The address stays as it was, and the user is told why.
                emit messageRequested(messageWithDetail(QStringLiteral("升级检测地址保存失败"), error));
              }
              if (stored) controller->updateManifestUrl(url);
              finishSaving();
              if (stored) {
                // Shows what the controller now holds; the field may still have the spaces around
                // the address that save() trimmed off.
                showManifestUrl(controller->configuredManifestUrl(), controller->defaultManifestUrl());
                emit messageRequested(appUpdateManifestSavedMessage(url, controller->defaultManifestUrl()));
              }
            });
  }
  connect(controller_, &QObject::destroyed, this, [this] { controller_ = nullptr; });
  // Draws the present state at once instead of waiting for the next snapshotChanged.
  refreshFromController();
}
