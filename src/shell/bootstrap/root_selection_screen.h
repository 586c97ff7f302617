#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the data root: a centred card (at most 560 wide) with the title,
// the explanation, the notice (when not blank), the path field and three
// buttons (a fourth, "退出", when offered). Confirming hands the field's
// trimmed text to the callback.
class RootSelectionScreen : public QWidget {
  Q_OBJECT
 public:
  // A path and an optional access record for the folder (always absent
  // here: this platform has no folder bookmarks).
  using ConfirmCallback = std::function<void(const QString& path, const std::optional<QString>& rootBookmarkBase64)>;

  RootSelectionScreen(const QString& initialPath, ConfirmCallback onConfirm, const QString& notice,
                      QWidget* parent = nullptr);

  // A redraw with new values: a new initial path that differs from the
  // previous one and from the field's text replaces the text (cursor at the
  // end); otherwise the user's typing is kept.
  void refresh(const QString& initialPath, const QString& notice);

  QString pathText() const;
  QString notice() const;
  bool noticeShown() const;

  QLineEdit* pathField() const { return field_; }
  QPushButton* pickButton() const { return pickButton_; }
  QPushButton* suggestedButton() const { return suggestedButton_; }
  QPushButton* confirmButton() const { return confirmButton_; }
  // "退出", shown only when offered (the root is held by another program:
  // the user may pick another root or end this one).
  QPushButton* quitButton() const { return quitButton_; }
  void setQuitOffered(bool offered);

  static const QString& titleText();
  static const QString& explanationText();

 signals:
  void quitRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setFieldText(const QString& text);
  void pickFolder();
  void confirm();

  ConfirmCallback onConfirm_;
  QString initialPath_;
  QLabel* noticeLabel_ = nullptr;
  QLineEdit* field_ = nullptr;
  QPushButton* pickButton_ = nullptr;
  QPushButton* suggestedButton_ = nullptr;
  QPushButton* confirmButton_ = nullptr;
  QPushButton* quitButton_ = nullptr;
};
