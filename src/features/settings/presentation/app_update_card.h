#pragma once

#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

#include "features/update/domain/app_update_models.h"
#include "features/update/domain/app_update_texts.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;
class AppUpdateController;

// The settings page's version update card: status, main button, version
// chips, progress, release notes, error, the installer hint and the
// manifest address editor. It draws what it is given and reports the
// user's presses; the page owns the controller and the launcher settings.
class AppUpdateCard : public QFrame {
  Q_OBJECT

 public:
  explicit AppUpdateCard(QWidget* parent = nullptr);

  // Draws a snapshot with its main button (appUpdatePrimaryAction).
  void showSnapshot(const AppUpdateSnapshot& snapshot, const AppUpdatePrimaryAction& action);
  // The address in force (none when empty) and the build's default. The
  // field takes the address whenever it differs from the field's text.
  void showManifestUrl(const std::optional<QString>& manifestUrl, const QString& defaultManifestUrl);
  // Ends the saving state started by a save request.
  void finishSaving();
  bool isSaving() const { return saving_; }

  // Stores a manifest address override (none removes it); throws on failure.
  using StoreManifestUrl = std::function<void(const std::optional<QString>&)>;

  // Redraws the card from the controller on every snapshot change and runs
  // the main button through it. With storeManifestUrl, a save stores the
  // address, hands it to the controller and asks for the saved message; a
  // failing store changes nothing and shows no message.
  void bindController(AppUpdateController* controller, StoreManifestUrl storeManifestUrl = {});

 signals:
  void primaryActionRequested();
  // The trimmed address, or none to return to the default.
  void manifestUrlSaveRequested(const std::optional<QString>& url);
  // "修复命令已复制到剪贴板。" after the fix command was copied.
  void messageRequested(const QString& text);
  void messageBarRequested(const QString& text, int durationMs);

 private:
  void save();
  void applySavingState();
  void refreshFromController();

  QLabel* title_;
  QLabel* body_;
  QPushButton* mainButton_;
  QLabel* currentVersion_;
  QLabel* latestVersion_;
  QLabel* lastChecked_;
  QProgressBar* progress_;
  QLabel* notesCaption_;
  QList<QLabel*> noteLines_;
  QLabel* error_;
  QFrame* hintCard_;
  QLineEdit* manifestField_;
  QPushButton* saveButton_;
  QPushButton* clearButton_;
  AppUpdateController* controller_ = nullptr;
  bool saving_ = false;
};
