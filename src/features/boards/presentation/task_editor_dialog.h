#pragma once

// The dialog that creates and edits a task: workspace and board, title,
// description, due date (through a calendar picker), priority, importance,
// urgency and colour with eight swatches and a live preview. Its working
// state is the editor state of the domain; every change goes through the
// editor rules and the widgets then show the state again.

#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>

#include "features/boards/domain/task_editor_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QAbstractButton;
class QFrame;

class TaskEditorDialog : public QDialog {
  Q_OBJECT
 public:
  // Opens the due-date picker with the due field's text; none when cancelled.
  using DuePicker = std::function<std::optional<QDate>(QWidget* parent, const QString& dueText)>;

  TaskEditorDialog(const TaskEditorRequest& request, DuePicker picker, QWidget* parent = nullptr);

  const task_editor::State& editorState() const { return state_; }
  // The result once saved.
  std::optional<TaskEditorResult> editorResult() const { return result_; }

  QComboBox* workspaceCombo() const { return workspaceCombo_; }
  QComboBox* boardCombo() const { return boardCombo_; }
  QLabel* noBoardHint() const { return noBoardHint_; }
  QLineEdit* titleField() const { return title_; }
  QLabel* titleError() const { return titleError_; }
  QPlainTextEdit* descriptionField() const { return description_; }
  QLineEdit* dueField() const { return due_; }
  QLabel* dueError() const { return dueError_; }
  QToolButton* clearDueButton() const { return clearDue_; }
  QToolButton* pickDueButton() const { return pickDue_; }
  QComboBox* priorityCombo() const { return priority_; }
  QComboBox* importanceCombo() const { return importance_; }
  QComboBox* urgencyCombo() const { return urgency_; }
  QLineEdit* colorField() const { return color_; }
  QList<QAbstractButton*> swatches() const { return swatches_; }
  QLabel* previewLabel() const { return preview_; }
  QPushButton* confirmButton() const { return confirm_; }

  // Runs Save as the confirm button does.
  void save();
  // Opens the picker as the calendar button does.
  void pickDue();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showState();

  task_editor::State state_;
  DuePicker picker_;
  std::optional<TaskEditorResult> result_;
  bool showing_ = false;
  QComboBox* workspaceCombo_ = nullptr;
  QComboBox* boardCombo_ = nullptr;
  QLabel* noBoardHint_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLabel* titleError_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QLineEdit* due_ = nullptr;
  QLabel* dueError_ = nullptr;
  QToolButton* clearDue_ = nullptr;
  QToolButton* pickDue_ = nullptr;
  QComboBox* priority_ = nullptr;
  QComboBox* importance_ = nullptr;
  QComboBox* urgency_ = nullptr;
  QLineEdit* color_ = nullptr;
  QWidget* swatchRow_ = nullptr;
  QList<QAbstractButton*> swatches_;
  QFrame* previewBox_ = nullptr;
  QLabel* preview_ = nullptr;
  QWidget* previewDot_ = nullptr;
  QPushButton* confirm_ = nullptr;
};
