/*
 * Holds the rules behind the task editor as plain functions over one State value, with no widgets
 * involved. open builds the State from a request; the choose, type, pick and clear functions
 * change it in place as the user acts; save checks it and either yields a result or leaves an
 * error text in it. Colour is kept twice, as the raw text of the field and as a normalised value,
 * and the functions that set one keep the other in step. The workspace and board choices depend on
 * each other, so both are resolved through the candidate list.
 */
#include "features/boards/domain/task_editor_rules.h"

#include <algorithm>

#include "core/time/date_time_format.h"

namespace task_editor {

namespace {

QString defaultColor(const QString& priority) { return normalizeTaskColorHex(std::nullopt, priority); }

// The pointer points into state.candidates, so it must not be kept across a change to that list.
// An id that no candidate has gives null.
const TaskWorkspace* candidate(const State& state, const QString& id) {
  for (const TaskWorkspace& workspace : state.candidates) {
    if (workspace.id == id) return &workspace;
  }
  return nullptr;
}

bool hasBoard(const std::vector<TaskBoard>& boards, const QString& id) {
  return std::any_of(boards.begin(), boards.end(), [&](const TaskBoard& board) { return board.id == id; });
}

}  // namespace

QStringList colorPresets(const QString& priority) {
  return {defaultColor(priority),       QStringLiteral("#4B7BEC"), QStringLiteral("#10AC84"),
          QStringLiteral("#F59E0B"),    QStringLiteral("#EF4444"), QStringLiteral("#8B5CF6"),
          QStringLiteral("#14B8A6"),    QStringLiteral("#111827")};
}

QString priorityChoiceLabel(const QString& priority) {
  if (priority == QLatin1String("high")) return QStringLiteral("高");
  if (priority == QLatin1String("low")) return QStringLiteral("低");
  return QStringLiteral("中");
}

QString importanceChoiceLabel(const QString& importance) {
  return importance == QLatin1String("high") ? QStringLiteral("重要") : QStringLiteral("普通");
}

QString urgencyChoiceLabel(const QString& urgency) {
  return urgency == QLatin1String("high") ? QStringLiteral("紧急") : QStringLiteral("不紧急");
}

QString previewText(const QString& priority, const QString& importance, const QString& urgency) {
  QString label = QStringLiteral("中优先");
  if (priority == QLatin1String("high")) label = QStringLiteral("高优先");
  if (priority == QLatin1String("low")) label = QStringLiteral("低优先");
  return QStringLiteral("预览：") + label + QStringLiteral(" / ") + importanceChoiceLabel(importance) +
         QStringLiteral(" / ") + urgencyChoiceLabel(urgency);
}

State open(const TaskEditorRequest& request) {
  State state;
  state.candidates = request.candidates;
  // From here on the list has at least one entry, which the front() calls below rely on.
  if (state.candidates.empty()) {
    TaskWorkspace implicit;
    implicit.id = kImplicitWorkspaceId;
    implicit.name = QStringLiteral("当前空间");
    implicit.boards = request.boards;
    state.candidates.push_back(implicit);
  }
  const QString preselected = request.workspaceId.trimmed();
  state.workspaceId = preselected.isEmpty() ? state.candidates.front().id : preselected;
  // A preselected id that matches no candidate falls back to the first one.
  if (!candidate(state, state.workspaceId)) state.workspaceId = state.candidates.front().id;
  std::vector<TaskBoard> boards = boardsOf(state);
  // The request's own boards stand in when the chosen candidate lists none, so a board can still
  // be preselected.
  if (boards.empty() && !request.boards.empty()) boards = request.boards;
  state.boardId = request.boardId;
  if (!hasBoard(boards, state.boardId) && !boards.empty()) state.boardId = boards.front().id;
  state.priority = request.initialPriority;
  state.importance = request.initialImportance;
  state.urgency = request.initialUrgency;
  state.color = normalizeTaskColorHex(request.initialColorHex, request.initialPriority);
  state.titleText = request.initialTitle;
  state.descriptionText = request.initialDescription;
  state.dueText = request.initialDue.trimmed();
  // Text and colour start out equal, which lets choosePriority recognise an untouched default.
  state.colorText = state.color;
  return state;
}

std::vector<TaskBoard> boardsOf(const State& state) {
  const TaskWorkspace* workspace = candidate(state, state.workspaceId);
  return workspace ? workspace->boards : std::vector<TaskBoard>{};
}

void chooseWorkspace(State& state, const QString& workspaceId) {
  if (workspaceId.isEmpty()) return;
  state.workspaceId = workspaceId;
  const std::vector<TaskBoard> boards = boardsOf(state);
  if (hasBoard(boards, state.boardId)) return;
  // Without a board the id becomes empty, and save then refuses with kBoardRequired. A workspace
  // id that is not among the candidates ends here too.
  state.boardId = boards.empty() ? QString() : boards.front().id;
}

void chooseBoard(State& state, const QString& boardId) { state.boardId = boardId; }

void choosePriority(State& state, const QString& priority) {
  // Must be read before the priority is overwritten. Going from medium to high turns "#6F95E8"
  // into "#E78B7D", while a chosen "#10AC84" stays.
  const QString oldDefault = defaultColor(state.priority);
  state.priority = priority;
  if (state.colorText.trimmed().toUpper() == oldDefault) {
    state.color = defaultColor(priority);
    state.colorText = state.color;
  }
}

void typeColor(State& state, const QString& text) {
  state.colorText = text;
  // The typed text is left alone; only the colour is normalised. While the text is incomplete,
  // such as "#4B7", the colour is the priority's default.
  state.color = normalizeTaskColorHex(text, state.priority);
}

void chooseSwatch(State& state, const QString& color) {
  state.color = color;
  state.colorText = color;
}

void typeTitle(State& state, const QString& text) {
  state.titleText = text;
  if (state.titleError && !text.trimmed().isEmpty()) state.titleError.reset();
}

void clearDue(State& state) {
  state.dueText.clear();
  state.dueError.reset();
}

void pickDue(State& state, const QDate& date) {
  state.dueText = formatTaskDate(date);
  state.dueError.reset();
}

std::optional<TaskEditorResult> save(State& state) {
  const QString title = state.titleText.trimmed();
  if (title.isEmpty()) {
    state.titleError = kTitleRequired;
    return std::nullopt;
  }
  if (state.boardId.trimmed().isEmpty()) {
    // State has no separate board error, so a missing board is reported through titleError.
    state.titleError = kBoardRequired;
    return std::nullopt;
  }
  const QString due = state.dueText.trimmed();
  if (!due.isEmpty() && !parseTaskDueDate(due)) {
    state.dueError = kDueFormat;
    return std::nullopt;
  }
  TaskEditorResult result;
  result.workspaceId = state.workspaceId;
  result.boardId = state.boardId;
  result.title = title;
  result.description = state.descriptionText.trimmed();
  result.due = due;
  result.priority = state.priority;
  result.importance = state.importance;
  result.urgency = state.urgency;
  // Taken from the text field, so unusable colour text ends as the priority's default.
  result.colorHex = normalizeTaskColorHex(state.colorText.trimmed(), state.priority);
  return result;
}

DuePickerRange duePickerRange(const QString& dueText, const QDate& today) {
  DuePickerRange range;
  range.first = QDate(today.year() - 5, 1, 1);
  range.last = QDate(today.year() + 10, 12, 31);
  const QString text = dueText.trimmed();
  const std::optional<QDate> due = text.isEmpty() ? std::nullopt : parseTaskDueDate(text);
  // With today in 2026 the range runs from 2021-01-01 to 2036-12-31, so a due date of 2040-01-01
  // opens the picker at 2036-12-31. Text that does not parse opens it at today.
  range.initial = std::clamp(due.value_or(today), range.first, range.last);
  return range;
}

}  // namespace task_editor
