/*
 * Builds the forms, the modal dialogs and the prompt methods that turn a user's answer into a
 * plain value. A form factory fixes the texts, a dialog lays them out in the common frame, and a
 * prompt hands a builder for that dialog to the shell. An input dialog stores its trimmed answer
 * before it accepts, and the prompt copies that answer in an `accepted` handler into its own local
 * result. Cancelling never runs that handler, so the result stays empty. Confirmations carry no
 * value and are judged by the dialog's return code alone.
 */
#include "features/boards/presentation/boards_dialogs.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>

#include "core/time/clock.h"
#include "features/boards/presentation/task_editor_dialog.h"
#include "shell/api/dialog_frame.h"
#include "shell/api/dialog_submit_on_enter.h"
#include "shell/api/shell_context.h"

namespace {

// Kept as text because `BoardsConfirmForm::fillHex` is a string; the confirmation dialog turns it
// into a `QColor` for the button. Deletions use this fill, clearing completed tasks the lighter
// one below.
const QString kDangerFill = QStringLiteral("#B5483A");
const QString kClearFill = QStringLiteral("#C16455");

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color:#4A5766;"));
  return label;
}

}  // namespace

// --- forms ---

BoardNameForm BoardNameForm::create() { return {QStringLiteral("新建看板"), QStringLiteral("创建"), QString()}; }

// The current name becomes the initial value, which the dialog shows selected, so typing replaces
// it at once.
BoardNameForm BoardNameForm::rename(const QString& name) {
  return {QStringLiteral("重命名看板"), QStringLiteral("保存"), name};
}

WorkspaceForm WorkspaceForm::create() { return {QStringLiteral("新建空间"), QStringLiteral("创建"), {}, {}}; }

WorkspaceForm WorkspaceForm::rename(const TaskWorkspace& workspace) {
  return {QStringLiteral("重命名空间"), QStringLiteral("保存"), workspace.name, workspace.description};
}

BoardsConfirmForm BoardsConfirmForm::deleteTask(const TaskItem& task) {
  return {QStringLiteral("删除任务"), QStringLiteral("删除“") + task.title + QStringLiteral("”后将无法恢复。"),
          QStringLiteral("删除"), kDangerFill};
}

BoardsConfirmForm BoardsConfirmForm::deleteBoard(const TaskBoard& board) {
  return {QStringLiteral("删除看板"),
          QStringLiteral("删除“") + board.name + QStringLiteral("”后，其中的任务也会一起移除。"),
          QStringLiteral("删除"), kDangerFill};
}

// `completed` is only printed, so the caller must count the tasks itself. For a board named A with
// 3 completed tasks the first line reads 确定清空“A”中的 3 个已完成任务吗？ and the note about linked schedule
// entries follows on a second line.
BoardsConfirmForm BoardsConfirmForm::clearCompleted(const TaskBoard& board, int completed) {
  return {QStringLiteral("清空已完成"),
          QStringLiteral("确定清空“") + board.name + QStringLiteral("”中的 ") + QString::number(completed) +
              QStringLiteral(" 个已完成任务吗？") + QStringLiteral("\n") + QStringLiteral("关联的日程截止项也会一并移除。"),
          QStringLiteral("清空"), kClearFill};
}

BoardsConfirmForm BoardsConfirmForm::deleteWorkspace(const TaskWorkspace& workspace) {
  return {QStringLiteral("删除空间"),
          QStringLiteral("删除“") + workspace.name + QStringLiteral("”后，其中的看板和任务也会一起移除。"),
          QStringLiteral("删除"), kDangerFill};
}

// --- frame ---

QVBoxLayout* boardsDialogFrame(QDialog* dialog, const QString& title) {
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::WindowModal);
  // Constructing the layout with the dialog installs it there, so a dialog calls this once and
  // adds its widgets to the returned layout; they then appear below the heading in the order they
  // were added.
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(10);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  QFont bold = heading->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() + 2);
  heading->setFont(bold);
  layout->addWidget(heading);
  return layout;
}

// --- board name ---

BoardNameDialog::BoardNameDialog(const BoardNameForm& form, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("boardNameDialog"));
  QVBoxLayout* layout = boardsDialogFrame(this, form.title);
  layout->addWidget(fieldLabel(QStringLiteral("看板名称"), this));
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("boardNameField"));
  field_->setPlaceholderText(QStringLiteral("看板名称"));
  field_->setText(form.initialValue);
  // Only a rename has text here; a new board starts with an empty field that shows its
  // placeholder.
  if (!form.initialValue.isEmpty()) field_->selectAll();
  field_->setMinimumWidth(320);
  layout->addWidget(field_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, form.confirmText);
  confirm_ = confirm;
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &BoardNameDialog::submit);
  new DialogSubmitOnEnter(this, [this] { submit(); }, field_);
  // Focus is set from the event loop, after the constructor has returned. With the field as
  // context object, the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, field_, [field = field_] { field->setFocus(); });
}

// Reached from the confirm button and from Enter. "  Plan " is stored as "Plan", while a field of
// spaces trims to nothing and leaves the dialog open with `value_` unset. `value_` must be set
// before `accept()`, because `accept()` emits `accepted` and the prompt's handler reads the value
// right then.
void BoardNameDialog::submit() {
  const QString name = field_->text().trimmed();
  if (name.isEmpty()) return;
  value_ = name;
  accept();
}

// --- workspace ---

WorkspaceDialog::WorkspaceDialog(const WorkspaceForm& form, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("workspaceDialog"));
  setFixedWidth(420);
  QVBoxLayout* layout = boardsDialogFrame(this, form.title);
  layout->addWidget(fieldLabel(QStringLiteral("空间名称"), this));
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("workspaceNameField"));
  name_->setPlaceholderText(QStringLiteral("空间名称"));
  name_->setText(form.name);
  if (!form.name.isEmpty()) name_->selectAll();
  layout->addWidget(name_);
  layout->addWidget(fieldLabel(QStringLiteral("描述"), this));
  description_ = new QPlainTextEdit(this);
  description_->setObjectName(QStringLiteral("workspaceDescriptionField"));
  description_->setPlaceholderText(QStringLiteral("描述"));
  description_->setPlainText(form.description);
  // Without this, Tab would insert a tab character into the description instead of moving on to
  // the buttons.
  description_->setTabChangesFocus(true);
  // Two lines at least, four at most.
  const int line = description_->fontMetrics().lineSpacing();
  // With a line spacing of 16 the box may be 46 to 78 high; longer text scrolls inside it.
  description_->setMinimumHeight(line * 2 + 14);
  description_->setMaximumHeight(line * 4 + 14);
  layout->addWidget(description_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, form.confirmText);
  confirm_ = confirm;
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &WorkspaceDialog::submit);
  // No field of its own: Enter in the description confirms as well.
  new DialogSubmitOnEnter(this, [this] { submit(); });
  QTimer::singleShot(0, name_, [field = name_] { field->setFocus(); });
}

// Only the name decides whether the dialog closes; an empty description is a valid result. As with
// the board name, the value is stored before `accept()` announces it.
void WorkspaceDialog::submit() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return;
  value_ = WorkspaceFormResult{name, description_->toPlainText().trimmed()};
  accept();
}

// --- confirmation ---

BoardsConfirmDialog::BoardsConfirmDialog(const BoardsConfirmForm& form, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("boardsConfirmDialog"));
  QVBoxLayout* layout = boardsDialogFrame(this, form.title);
  auto* text = new QLabel(form.text, this);
  text->setObjectName(QStringLiteral("confirmText"));
  text->setWordWrap(true);
  text->setMinimumWidth(340);
  layout->addWidget(text);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, form.confirmText, QColor(form.fillHex));
  confirm_ = confirm;
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // There is no input to check, so the button accepts directly instead of going through a submit
  // step.
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
}

// --- due date picker ---

DueDatePickerDialog::DueDatePickerDialog(const task_editor::DuePickerRange& range, const QDate& today,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("dueDatePicker"));
  QVBoxLayout* layout = boardsDialogFrame(this, QStringLiteral("选择截止时间"));
  calendar_ = new QCalendarWidget(this);
  calendar_->setObjectName(QStringLiteral("dueCalendar"));
  // The range comes before the selection, since the calendar keeps its selected date within the
  // range in force.
  calendar_->setDateRange(range.first, range.last);
  calendar_->setSelectedDate(range.initial);
  calendar_->setGridVisible(false);
  QTextCharFormat todayFormat;
  todayFormat.setFontWeight(QFont::Bold);
  // The same colour values as `boards_ui::kAccent`, written out here; a change of the accent has
  // to be made in both places.
  todayFormat.setForeground(QColor(0x2D, 0x68, 0xC4));
  calendar_->setDateTextFormat(today, todayFormat);
  layout->addWidget(calendar_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, QStringLiteral("确定"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  // Double-clicking a date or pressing Enter on it confirms without the button.
  connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
}

// Today is read once, so the range and the marked day agree even if midnight passes meanwhile.
// Unlike the prompts below, this runs its own `exec()` on a stack dialog, which is still alive
// when the selected date is read.
std::optional<QDate> showTaskDueDatePicker(QWidget* parent, const QString& dueText) {
  const QDate today = Clock::current().nowLocal().date();
  DueDatePickerDialog dialog(task_editor::duePickerRange(dueText, today), today, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.calendar()->selectedDate();
}

// --- desktop prompts ---

std::optional<TaskEditorResult> DesktopBoardsPrompts::editTask(QWidget* context, const TaskEditorRequest& request) {
  // The handler below writes to this local by reference, which relies on the shell call returning
  // only after the dialog has closed. The result is taken on `accepted` because the shell owns the
  // dialog's deletion, so the pointer must not be used after the call.
  std::optional<TaskEditorResult> result;
  shell_.showDialogWithManagedTextControllers(context, [&](QWidget* parent) {
    auto* dialog = new TaskEditorDialog(request, &showTaskDueDatePicker, parent);
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &result] { result = dialog->editorResult(); });
    return dialog;
  });
  return result;
}

// `value()` is itself optional, but `submit()` has filled it by the time `accepted` fires, so an
// accepted dialog yields a non-blank name.
std::optional<QString> DesktopBoardsPrompts::askBoardName(QWidget* context, const BoardNameForm& form) {
  std::optional<QString> result;
  shell_.showDialogWithManagedTextControllers(context, [&](QWidget* parent) {
    auto* dialog = new BoardNameDialog(form, parent);
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &result] { result = dialog->value(); });
    return dialog;
  });
  return result;
}

std::optional<WorkspaceFormResult> DesktopBoardsPrompts::askWorkspace(QWidget* context, const WorkspaceForm& form) {
  std::optional<WorkspaceFormResult> result;
  shell_.showDialogWithManagedTextControllers(context, [&](QWidget* parent) {
    auto* dialog = new WorkspaceDialog(form, parent);
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &result] { result = dialog->value(); });
    return dialog;
  });
  return result;
}

// Any return code other than `Accepted` counts as no, so closing the window leaves things as they
// are.
bool DesktopBoardsPrompts::confirm(QWidget* context, const BoardsConfirmForm& form) {
  return shell_.showDialogWithManagedTextControllers(
             context, [&](QWidget* parent) { return new BoardsConfirmDialog(form, parent); }) == QDialog::Accepted;
}
