#pragma once

// The working state of the task editor and its rules: how it opens from a
// request, what each choice does to it, and how Save checks it. The dialog
// mirrors this state in its widgets; every rule lives here without widgets.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "features/boards/domain/task_records.h"

struct TaskEditorResult {
  QString workspaceId;
  QString boardId;
  QString title;
  QString description;
  QString due;
  QString priority;
  QString importance;
  QString urgency;
  QString colorHex;
};

struct TaskEditorRequest {
  std::vector<TaskBoard> boards;  // of the preselected workspace
  QString boardId;
  QString workspaceId;
  QString confirmText;
  QString title;  // of the dialog
  std::vector<TaskWorkspace> candidates;
  QString initialTitle;
  QString initialDescription;
  QString initialDue;
  QString initialPriority = QStringLiteral("medium");
  QString initialImportance = QStringLiteral("low");
  QString initialUrgency = QStringLiteral("low");
  std::optional<QString> initialColorHex;
};

namespace task_editor {

inline const QString kImplicitWorkspaceId = QStringLiteral("__implicit_workspace__");
inline const QString kTitleRequired = QStringLiteral("请输入任务标题。");
inline const QString kBoardRequired = QStringLiteral("请先选择所属看板。");
inline const QString kDueFormat = QStringLiteral("请输入 YYYY-MM-DD 格式的截止时间。");
inline const QString kNoBoardHint = QStringLiteral("当前空间没有可用看板");
inline const QString kDueHint = QStringLiteral("可选，例如 2026-04-30");
inline const QString kDueNote = QStringLiteral("说明：截止时间可留空；设置后，剩余 3 天内会自动视为“紧急”。");
// The create prompts refuse with these when no offered workspace has a board.
inline const QString kNoBoardInCurrentWorkspace = QStringLiteral("请先在当前空间中创建一个看板。");
inline const QString kNoBoardInVisibleWorkspaces = QStringLiteral("请先在可见空间中创建一个看板。");

// The priority's default colour, then seven fixed ones.
QStringList colorPresets(const QString& priority);
QString priorityChoiceLabel(const QString& priority);      // 低 / 中 / 高
QString importanceChoiceLabel(const QString& importance);  // 重要 / 普通
QString urgencyChoiceLabel(const QString& urgency);        // 紧急 / 不紧急
// "预览：高优先 / 重要 / 紧急".
QString previewText(const QString& priority, const QString& importance, const QString& urgency);

struct State {
  std::vector<TaskWorkspace> candidates;
  QString workspaceId;
  QString boardId;  // may be empty
  QString priority;
  QString importance;
  QString urgency;
  QString color;  // "#" and six hex digits, for the preview and the swatches
  std::optional<QString> titleError;
  std::optional<QString> dueError;
  // The four text fields.
  QString titleText;
  QString descriptionText;
  QString dueText;
  QString colorText;
};

State open(const TaskEditorRequest& request);
// The boards of the chosen workspace (looked up among the candidates).
std::vector<TaskBoard> boardsOf(const State& state);
// Keeps the board when the new workspace has it, else its first (or none).
void chooseWorkspace(State& state, const QString& workspaceId);
void chooseBoard(State& state, const QString& boardId);
// A colour still at the old priority's default follows the new priority.
void choosePriority(State& state, const QString& priority);
void typeColor(State& state, const QString& text);
void chooseSwatch(State& state, const QString& color);
void typeTitle(State& state, const QString& text);
void clearDue(State& state);
void pickDue(State& state, const QDate& date);
// The result, or none with the first failing check's error set.
std::optional<TaskEditorResult> save(State& state);

struct DuePickerRange {
  QDate first;
  QDate last;
  QDate initial;
};
// Five years back to ten ahead of `today`'s year; the field's date (or
// today) moved into that range.
DuePickerRange duePickerRange(const QString& dueText, const QDate& today);

}  // namespace task_editor
