#pragma once

// The dialogs of the boards module behind one small interface, so the page,
// the pane and the quick-create tiles never open a window themselves and
// tests answer at once: the task editor, the board name dialog, the two
// workspace dialogs and the four confirmations. The desktop answers open
// modal dialogs through the shell (which hides a page drawn above all
// widgets meanwhile).

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "features/boards/domain/task_editor_rules.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCalendarWidget;
class ShellContext;

struct BoardNameForm {
  QString title;
  QString confirmText;
  QString initialValue;
  static BoardNameForm create();
  static BoardNameForm rename(const QString& name);
};

struct WorkspaceForm {
  QString title;
  QString confirmText;
  QString name;
  QString description;
  static WorkspaceForm create();
  static WorkspaceForm rename(const TaskWorkspace& workspace);
};

struct WorkspaceFormResult {
  QString name;         // trimmed, not blank
  QString description;  // trimmed
};

struct BoardsConfirmForm {
  QString title;
  QString text;
  QString confirmText;
  QString fillHex;
  static BoardsConfirmForm deleteTask(const TaskItem& task);
  static BoardsConfirmForm deleteBoard(const TaskBoard& board);
  static BoardsConfirmForm clearCompleted(const TaskBoard& board, int completed);
  static BoardsConfirmForm deleteWorkspace(const TaskWorkspace& workspace);
};

class BoardsPrompts {
 public:
  virtual ~BoardsPrompts() = default;
  // The editor's result; none when cancelled.
  virtual std::optional<TaskEditorResult> editTask(QWidget* context, const TaskEditorRequest& request) = 0;
  // The trimmed name; none when cancelled.
  virtual std::optional<QString> askBoardName(QWidget* context, const BoardNameForm& form) = 0;
  virtual std::optional<WorkspaceFormResult> askWorkspace(QWidget* context, const WorkspaceForm& form) = 0;
  // True when confirmed; dismissing counts as cancel.
  virtual bool confirm(QWidget* context, const BoardsConfirmForm& form) = 0;
};

// Modal dialogs run by the shell.
class DesktopBoardsPrompts final : public BoardsPrompts {
 public:
  explicit DesktopBoardsPrompts(ShellContext& shell) : shell_(shell) {}
  std::optional<TaskEditorResult> editTask(QWidget* context, const TaskEditorRequest& request) override;
  std::optional<QString> askBoardName(QWidget* context, const BoardNameForm& form) override;
  std::optional<WorkspaceFormResult> askWorkspace(QWidget* context, const WorkspaceForm& form) override;
  bool confirm(QWidget* context, const BoardsConfirmForm& form) override;

 private:
  ShellContext& shell_;
};

// The picker of a due date: a month calendar within the range, today
// marked; "取消" and "确定".
std::optional<QDate> showTaskDueDatePicker(QWidget* parent, const QString& dueText);

// --- the dialogs (tests build them directly) ---

// One field "看板名称"; the confirm button and Enter close it only with a
// non-blank name.
class BoardNameDialog : public QDialog {
  Q_OBJECT
 public:
  BoardNameDialog(const BoardNameForm& form, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QPushButton* confirmButton() const { return confirm_; }
  // The trimmed name once accepted.
  std::optional<QString> value() const { return value_; }
  void submit();

 private:
  QLineEdit* field_;
  QPushButton* confirm_;
  std::optional<QString> value_;
};

// "空间名称" and "描述"; plain Enter in either confirms when the name is
// not blank.
class WorkspaceDialog : public QDialog {
  Q_OBJECT
 public:
  WorkspaceDialog(const WorkspaceForm& form, QWidget* parent = nullptr);
  QLineEdit* nameField() const { return name_; }
  QPlainTextEdit* descriptionField() const { return description_; }
  QPushButton* confirmButton() const { return confirm_; }
  std::optional<WorkspaceFormResult> value() const { return value_; }
  void submit();

 private:
  QLineEdit* name_;
  QPlainTextEdit* description_;
  QPushButton* confirm_;
  std::optional<WorkspaceFormResult> value_;
};

class BoardsConfirmDialog : public QDialog {
  Q_OBJECT
 public:
  BoardsConfirmDialog(const BoardsConfirmForm& form, QWidget* parent = nullptr);
  QPushButton* confirmButton() const { return confirm_; }

 private:
  QPushButton* confirm_;
};

class DueDatePickerDialog : public QDialog {
  Q_OBJECT
 public:
  DueDatePickerDialog(const task_editor::DuePickerRange& range, const QDate& today, QWidget* parent = nullptr);
  QCalendarWidget* calendar() const { return calendar_; }

 private:
  QCalendarWidget* calendar_;
};

// The frame of these dialogs: the title in bold at the top (the shell
// deletes the dialog after it closed).
class QVBoxLayout;
QVBoxLayout* boardsDialogFrame(QDialog* dialog, const QString& title);
