#pragma once

// The navigator's dialogs: link (new and edit), category and space, bulk
// import, HTML export and the delete confirmation. Each is a plain QDialog
// whose fields tests can fill and whose buttons they can press; the
// prompts (navigator_prompts.h) show them through the shell.

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "features/navigation/domain/navigator_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class ToggleSwitch;

// A multi-line field from `minLines` lines high, growing with its text up
// to `maxLines`.
void fitPlainTextLines(QPlainTextEdit* field, int minLines, int maxLines);

class NavItemDialog : public QDialog {
  Q_OBJECT
 public:
  // `categories` must not be empty. `pickFile` answers the program picker
  // (start folder or empty); empty uses the desktop's file picker.
  NavItemDialog(const std::vector<NavCategory>& categories, const QString& presetCategoryId,
                const std::optional<NavItem>& initial, QWidget* parent = nullptr,
                std::function<std::optional<QString>(const QString& startFolder)> pickFile = {});

  // Validates; closes with the result when the title and the address are
  // given, else shows the first error and stays open.
  void submit();
  // "选择本地应用": the picked path fills the address (and an empty title).
  void pickLocalApp();
  // Choosing the selected chip empties the field, another fills it.
  void chooseEmoji(int index);
  // The result of an accepted dialog.
  std::optional<NavItemEditorResult> editorResult() const { return result_; }

  QComboBox* categoryBox() const { return categoryBox_; }
  QLineEdit* titleField() const { return titleField_; }
  QLineEdit* urlField() const { return urlField_; }
  QPlainTextEdit* descriptionField() const { return descriptionField_; }
  QLineEdit* emojiField() const { return emojiField_; }
  QLineEdit* tagsField() const { return tagsField_; }
  ToggleSwitch* favoriteSwitch() const { return favoriteSwitch_; }
  QLabel* errorLabel() const { return errorLabel_; }
  QPushButton* pickButton() const { return pickButton_; }
  QPushButton* confirmButton() const { return confirmButton_; }
  const QList<QToolButton*>& emojiChips() const { return chips_; }
  // The chip shown selected, or -1.
  int selectedEmojiChip() const;

 private:
  void refreshChips();
  void showError(const QString& text);

  std::function<std::optional<QString>(const QString&)> pickFile_;
  QComboBox* categoryBox_;
  QLineEdit* titleField_;
  QLineEdit* urlField_;
  QPlainTextEdit* descriptionField_;
  QPushButton* pickButton_;
  QLineEdit* emojiField_;
  QList<QToolButton*> chips_;
  QLineEdit* tagsField_;
  ToggleSwitch* favoriteSwitch_;
  QLabel* errorLabel_;
  QPushButton* confirmButton_;
  std::optional<NavItemEditorResult> result_;
};

// The category dialog, and in its space form the space dialog.
class NavCategoryDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Kind { category, space };
  NavCategoryDialog(Kind kind, const std::optional<NavCategoryEditorResult>& initial, QWidget* parent = nullptr);

  void submit();
  std::optional<NavCategoryEditorResult> editorResult() const { return result_; }
  QLineEdit* nameField() const { return nameField_; }
  QPlainTextEdit* descriptionField() const { return descriptionField_; }
  QLabel* errorLabel() const { return errorLabel_; }
  QPushButton* confirmButton() const { return confirmButton_; }

 private:
  Kind kind_;
  QLineEdit* nameField_;
  QPlainTextEdit* descriptionField_;
  QLabel* errorLabel_;
  QPushButton* confirmButton_;
  std::optional<NavCategoryEditorResult> result_;
};

class NavImportDialog : public QDialog {
  Q_OBJECT
 public:
  // `readClipboard` answers the clipboard's plain text; empty reads the
  // application's clipboard.
  NavImportDialog(const std::vector<NavCategory>& categories, const QString& presetCategoryId,
                  QWidget* parent = nullptr, std::function<QString()> readClipboard = {});

  void pasteClipboard();
  void submit();
  std::optional<NavImportResult> importResult() const { return result_; }
  QComboBox* categoryBox() const { return categoryBox_; }
  QPlainTextEdit* listField() const { return listField_; }
  QLineEdit* tagsField() const { return tagsField_; }
  QLabel* errorLabel() const { return errorLabel_; }
  QPushButton* pasteButton() const { return pasteButton_; }
  QPushButton* confirmButton() const { return confirmButton_; }

 private:
  void showError(const QString& text);

  std::function<QString()> readClipboard_;
  QComboBox* categoryBox_;
  QPlainTextEdit* listField_;
  QLineEdit* tagsField_;
  QLabel* errorLabel_;
  QPushButton* pasteButton_;
  QPushButton* confirmButton_;
  std::optional<NavImportResult> result_;
};

class NavigatorExportDialog : public QDialog {
  Q_OBJECT
 public:
  explicit NavigatorExportDialog(const std::vector<NavSpace>& spaces, QWidget* parent = nullptr);

  // The chosen ids in the offered order.
  QStringList selected() const;
  void setChosen(const QString& spaceId, bool chosen);
  // "全选" chooses every space, "取消全选" clears the choice.
  void toggleAll();
  QPushButton* toggleAllButton() const { return toggleAll_; }
  QPushButton* exportButton() const { return exportButton_; }
  QCheckBox* rowFor(const QString& spaceId) const;

 private:
  void refresh();

  std::vector<NavSpace> spaces_;
  QList<QCheckBox*> rows_;
  QPushButton* toggleAll_;
  QPushButton* exportButton_;
};

struct NavConfirm {
  QString title;
  QString text;
  QString confirmText = QStringLiteral("删除");
  bool operator==(const NavConfirm&) const = default;
};

// A question with "取消" and a red confirm button.
QDialog* buildNavConfirmDialog(const NavConfirm& confirm, QWidget* parent);
