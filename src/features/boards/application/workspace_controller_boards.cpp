/*
 * Computes edits to workspaces, boards and tasks as functions from one WorkspaceState to the next.
 * An action looks up its ids, copies the vectors it has to alter, edits the copies and wraps them
 * in a new shared list, so the state passed in stays as it was. The result carries the new state,
 * a changed flag and a count; apply() forwards it to the controller only when the flag is set.
 * Several actions still set the selection when an id leads to nothing, and then leave the lists
 * alone. Deleting or completing tasks also updates the schedule events linked to them, through the
 * list helpers at the end.
 */
#include "features/boards/application/workspace_controller_boards.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/diagnostics/diagnostic_log.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/boards/domain/quadrant_order.h"
#include "workspace/workspace_controller.h"

namespace {

using Actions = WorkspaceControllerBoardsActions;

// Gives a position rather than a pointer, because callers read the old list and then write to the
// same slot of a copied one. With duplicate ids the first match wins.
std::optional<std::size_t> workspaceIndex(const std::vector<TaskWorkspace>& list, const QString& id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> boardIndex(const TaskWorkspace& workspace, const QString& id) {
  for (std::size_t i = 0; i < workspace.boards.size(); ++i) {
    if (workspace.boards[i].id == id) return i;
  }
  return std::nullopt;
}

// Finds the position within one board only; an id that sits on another board gives nullopt.
std::optional<std::size_t> taskIndex(const TaskBoard& board, const QString& id) {
  for (std::size_t i = 0; i < board.tasks.size(); ++i) {
    if (board.tasks[i].id == id) return i;
  }
  return std::nullopt;
}

// The list with one workspace replaced: a new list object.
// The replaced workspace is not copied on the way.
SharedList<TaskWorkspace> replaced(const SharedList<TaskWorkspace>& list, std::size_t index, TaskWorkspace workspace) {
  std::vector<TaskWorkspace> next;
  next.reserve(list->size());
  // Length and order stay the same, since only the slot at `index` gets the new value. An index
  // past the end would yield a plain copy without the given workspace, so callers pass one they
  // got from workspaceIndex.
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (i == index) {
      next.push_back(std::move(workspace));
    } else {
      next.push_back((*list)[i]);
    }
  }
  return makeSharedList(std::move(next));
}

// Lanes without `boardId`; lanes that become empty are dropped.
std::vector<QStringList> lanesWithout(const std::vector<QStringList>& lanes, const QString& boardId) {
  std::vector<QStringList> next;
  // The lane is taken by value, so removeAll works on a copy and the input stays intact. For
  // example, the lanes [A, B] and [B] without B become the single lane [A].
  for (QStringList lane : lanes) {
    lane.removeAll(boardId);
    if (!lane.isEmpty()) next.push_back(std::move(lane));
  }
  return next;
}

// Carries the incoming state with the flag off, which makes apply() skip both the notification and
// the saving.
BoardsActionResult unchanged(const WorkspaceState& state) { return {state, false, 0}; }

// The count is the number of tasks affected. clearCompletedTasks and promoteUpcomingTaskUrgency
// pass one; the other actions leave it at 0.
BoardsActionResult changedTo(WorkspaceState next, int count = 0) { return {std::move(next), true, count}; }

// The workspace with the selection set to it and `boardId`.
WorkspaceState selecting(const WorkspaceState& state, const QString& workspaceId, const QString& boardId,
                         SharedList<TaskWorkspace> workspaces = nullptr, SharedList<ScheduleEvent> events = nullptr) {
  // Both ids are taken without a lookup, so the caller decides whether they must exist. A null
  // list means that the caller has no new version of it, which turns the call into a mere change
  // of selection.
  WorkspaceStateChanges changes{.activeWorkspaceId = workspaceId, .activeBoardId = boardId};
  changes.workspaces = std::move(workspaces);
  changes.events = std::move(events);
  return state.copyWith(changes);
}

// The action name is read as Latin-1, so pass a plain ASCII literal.
void logUnknownWorkspace(const char* action, const QString& workspaceId) {
  DiagnosticLog::error(QStringLiteral("boards.unknown_workspace"),
                       QString::fromLatin1(action) + QStringLiteral(": ") + workspaceId);
}

// Priority, colour, importance, trimmed due and urgency (promoted by the
// due date) of an editor's input.
struct NormalizedInput {
  QString priority;
  QString colorHex;
  QString importance;
  QString due;
  QString urgency;
};

// The steps depend on each other: the normalized priority is an argument for colour, importance
// and urgency, so it has to come first, and the trimmed due text has to exist before urgency can
// be promoted by it.
NormalizedInput normalizeInput(const TaskInput& input) {
  NormalizedInput out;
  out.priority = normalizeTaskPriority(input.priority);
  out.colorHex = normalizeTaskColorHex(input.colorHex, out.priority);
  out.importance = normalizeTaskImportance(input.importance, out.priority);
  out.due = input.due.trimmed();
  // Promotion comes after normalization, so the due date acts on a normalized urgency and the
  // promoted value is the one stored.
  out.urgency = promoteTaskUrgencyByDue(normalizeTaskUrgency(input.urgency, out.priority), out.due);
  return out;
}

}  // namespace

// The number goes between two fixed pieces of text, so a count of 3 reads "已清空 3 个已完成任务。".
QString BoardsMessages::clearedCompleted(int count) {
  return QStringLiteral("已清空 ") + QString::number(count) + QStringLiteral(" 个已完成任务。");
}

QString BoardsMessages::urgencyPromoted(int count) {
  return QStringLiteral("有 ") + QString::number(count) + QStringLiteral(" 条任务因临近截止，已自动调整为“紧急”。");
}

// An unchanged result is dropped here, so callers may pass on whatever an action returned without
// checking the flag first.
void WorkspaceControllerBoardsActions::apply(WorkspaceController& controller, const BoardsActionResult& result) {
  if (result.changed) controller.apply(result.state, ApplyMode::notifyAndPersist);
}

// --- selection ---

BoardsActionResult Actions::selectWorkspace(const WorkspaceState& state, const QString& workspaceId) {
  const auto index = workspaceIndex(*state.workspaces, workspaceId);
  if (!index) {
    logUnknownWorkspace("selectWorkspace", workspaceId);
    return unchanged(state);
  }
  const TaskWorkspace& workspace = (*state.workspaces)[*index];
  // The first board of the workspace becomes active. A workspace without boards has none to offer,
  // and calling front() on its empty vector would be undefined, so the active board id stays as it
  // is.
  const QString board = workspace.boards.empty() ? state.activeBoardId : workspace.boards.front().id;
  return changedTo(selecting(state, workspaceId, board));
}

BoardsActionResult Actions::selectBoard(const WorkspaceState& state, const QString& boardId) {
  // Only the board id changes. It is not looked up, and the active workspace stays, so the caller
  // should pass a board of that workspace.
  return changedTo(state.copyWith({.activeBoardId = boardId}));
}

// --- workspaces ---

BoardsActionResult Actions::createWorkspace(const WorkspaceState& state, const QString& name,
                                            const QString& description) {
  const QString trimmed = name.trimmed();
  // A name of nothing but spaces creates no workspace, and the check comes before an id is drawn.
  if (trimmed.isEmpty()) return unchanged(state);
  TaskWorkspace workspace;
  workspace.id = MicrosIdSource::nextId(QStringLiteral("workspace"));
  workspace.name = trimmed;
  workspace.description = description.trimmed();
  std::vector<TaskWorkspace> next = *state.workspaces;
  // Pushed as a copy, because the id of `workspace` is still needed below to make it the active
  // one.
  next.push_back(workspace);
  // The new workspace becomes active, while the active board id is left alone because no board is
  // created here.
  WorkspaceStateChanges changes{.activeWorkspaceId = workspace.id};
  changes.workspaces = makeSharedList(std::move(next));
  return changedTo(state.copyWith(changes));
}

BoardsActionResult Actions::renameWorkspace(const WorkspaceState& state, const QString& workspaceId,
                                            const QString& name, const QString& description) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return unchanged(state);
  const auto index = workspaceIndex(*state.workspaces, workspaceId);
  if (!index) return unchanged(state);
  // Only name and description are replaced, and the selection does not move, so a workspace can be
  // renamed without being opened.
  const TaskWorkspace renamed =
      (*state.workspaces)[*index].copyWith({.name = trimmed, .description = description.trimmed()});
  WorkspaceStateChanges changes;
  changes.workspaces = replaced(state.workspaces, *index, renamed);
  return changedTo(state.copyWith(changes));
}

BoardsActionResult Actions::deleteWorkspace(const WorkspaceState& state, const QString& workspaceId) {
  // The ids of the tasks on all boards of the doomed workspace are gathered first; they are needed
  // below to drop the linked schedule events.
  QStringList taskIds;
  for (const TaskWorkspace& workspace : *state.workspaces) {
    if (workspace.id != workspaceId) continue;
    for (const TaskBoard& board : workspace.boards) {
      for (const TaskItem& task : board.tasks) taskIds << task.id;
    }
  }
  // The last workspace cannot be deleted, so this action does not leave the list empty.
  if (state.workspaces->size() <= 1) return unchanged(state);
  std::vector<TaskWorkspace> remaining;
  for (const TaskWorkspace& workspace : *state.workspaces) {
    if (workspace.id != workspaceId) remaining.push_back(workspace);
  }
  // With two or more workspaces this is reached only if all of them carry the deleted id. The
  // front() call below needs at least one element.
  if (remaining.empty()) return unchanged(state);
  // The active workspace stays active if it survives, otherwise the first remaining one takes
  // over. With A, B and C, deleting the active B selects A, while deleting B with C active keeps
  // C.
  const TaskWorkspace* nextActive = &remaining.front();
  for (const TaskWorkspace& workspace : remaining) {
    if (workspace.id == state.activeWorkspaceId) {
      nextActive = &workspace;
      break;
    }
  }
  // Both ids are copied out as strings before `remaining` is moved into the new shared list;
  // `nextActive` points into that vector and should not be used after the move.
  const QString nextWorkspaceId = nextActive->id;
  const QString nextBoardId = nextActive->boards.empty() ? state.activeBoardId : nextActive->boards.front().id;
  auto events = removeLinkedTaskEvents(state.events, taskIds);
  return changedTo(selecting(state, nextWorkspaceId, nextBoardId, makeSharedList(std::move(remaining)), events));
}

BoardsActionResult Actions::reorderWorkspaces(const WorkspaceState& state, int oldIndex, int newIndex) {
  const int length = static_cast<int>(state.workspaces->size());
  // `newIndex` names a gap between items rather than an item, so it may equal the length, which
  // means behind the last one. `oldIndex` must name an existing item.
  if (oldIndex < 0 || oldIndex >= length || newIndex < 0 || newIndex > length) return unchanged(state);
  // The gap is counted with the moved item still in place, so a move towards the end loses one
  // position on removal. With [A, B, C], moving 0 to 3 inserts at 2 and gives [B, C, A]; moving 0
  // to 1 inserts at 0 and is no change.
  const int insertAt = oldIndex < newIndex ? newIndex - 1 : newIndex;
  if (insertAt == oldIndex) return unchanged(state);
  std::vector<TaskWorkspace> next = *state.workspaces;
  // The item is moved out and its emptied slot erased before the insertion, because `insertAt`
  // counts positions in the shortened list.
  TaskWorkspace moved = std::move(next[static_cast<std::size_t>(oldIndex)]);
  next.erase(next.begin() + oldIndex);
  next.insert(next.begin() + insertAt, std::move(moved));
  WorkspaceStateChanges changes;
  changes.workspaces = makeSharedList(std::move(next));
  return changedTo(state.copyWith(changes));
}

// --- boards ---

BoardsActionResult Actions::createBoard(const WorkspaceState& state, const QString& workspaceId, const QString& name) {
  const auto index = workspaceIndex(*state.workspaces, workspaceId);
  if (!index) {
    logUnknownWorkspace("createBoard", workspaceId);
    return unchanged(state);
  }
  const TaskWorkspace& workspace = (*state.workspaces)[*index];
  TaskBoard board;
  board.id = MicrosIdSource::nextId(QStringLiteral("board"));
  // The name is stored as given; unlike renameBoard, this action neither trims it nor turns down
  // an empty one.
  board.name = name;
  std::vector<TaskBoard> boards = workspace.boards;
  boards.push_back(board);
  // The board gets a lane of its own behind the existing ones. Boards and lanes are replaced
  // together below, so the layout knows the board from the start.
  std::vector<QStringList> lanes = workspace.boardColumns;
  lanes.push_back(QStringList{board.id});
  auto list = replaced(state.workspaces, *index,
                       workspace.copyWith({.boards = std::move(boards), .boardColumns = std::move(lanes)}));
  return changedTo(selecting(state, workspaceId, board.id, list));
}

BoardsActionResult Actions::renameBoard(const WorkspaceState& state, const QString& workspaceId,
                                        const QString& boardId, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return unchanged(state);
  // Stays null if the workspace or the board is not found. The result then only sets the selection
  // to the given ids.
  SharedList<TaskWorkspace> list;
  if (const auto w = workspaceIndex(*state.workspaces, workspaceId)) {
    const TaskWorkspace& workspace = (*state.workspaces)[*w];
    if (const auto b = boardIndex(workspace, boardId)) {
      std::vector<TaskBoard> boards = workspace.boards;
      boards[*b] = boards[*b].copyWith({.name = trimmed});
      list = replaced(state.workspaces, *w, workspace.copyWith({.boards = std::move(boards)}));
    }
  }
  return changedTo(selecting(state, workspaceId, boardId, list));
}

BoardsActionResult Actions::deleteBoard(const WorkspaceState& state, const QString& workspaceId,
                                        const QString& boardId) {
  const auto index = workspaceIndex(*state.workspaces, workspaceId);
  if (!index) {
    logUnknownWorkspace("deleteBoard", workspaceId);
    return unchanged(state);
  }
  const TaskWorkspace& workspace = (*state.workspaces)[*index];
  QStringList taskIds;
  std::vector<TaskBoard> boards;
  // One pass does both jobs: the deleted board gives up its task ids for the event cleanup, and
  // the others are kept in their order.
  for (const TaskBoard& board : workspace.boards) {
    if (board.id == boardId) {
      for (const TaskItem& task : board.tasks) taskIds << task.id;
    } else {
      boards.push_back(board);
    }
  }
  // Read before `boards` is moved away below. Deleting the last board leaves an empty id as the
  // active board.
  const QString nextBoard = boards.empty() ? QString() : boards.front().id;
  SharedList<TaskWorkspace> list;
  // The sizes differ only if a board was really dropped. For an unknown board id no new workspace
  // list is built.
  if (boards.size() != workspace.boards.size()) {
    list = replaced(state.workspaces, *index,
                    workspace.copyWith({.boards = std::move(boards),
                                        .boardColumns = lanesWithout(workspace.boardColumns, boardId)}));
  }
  auto events = removeLinkedTaskEvents(state.events, taskIds);
  // removeLinkedTaskEvents hands back the very list it was given when no event goes, so comparing
  // the two handles shows whether there is a new event list to store.
  return changedTo(selecting(state, workspaceId, nextBoard, list, events == state.events ? nullptr : events));
}

BoardsActionResult Actions::moveBoard(const WorkspaceState& state, const QString& workspaceId, const QString& boardId,
                                      int targetLaneIndex, bool asNewLane, std::optional<int> targetBoardIndex) {
  const auto index = workspaceIndex(*state.workspaces, workspaceId);
  if (!index) return changedTo(selecting(state, workspaceId, boardId));
  const TaskWorkspace& workspace = (*state.workspaces)[*index];
  std::vector<QStringList> lanes = workspace.boardColumns;
  // Without stored lanes the move starts from one lane per board, in board order. Boards A and B
  // become the lanes [A] and [B], which gives the target index something to refer to.
  if (lanes.empty()) {
    for (const TaskBoard& board : workspace.boards) lanes.push_back(QStringList{board.id});
  }
  std::optional<int> sourceLane;
  int sourcePosition = -1;
  // Stops at the first lane holding the board and remembers the position in it, since both are
  // needed later to correct the target indexes. A board found in no lane is not inserted anywhere.
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const int at = static_cast<int>(lanes[i].indexOf(boardId));
    if (at >= 0) {
      sourceLane = static_cast<int>(i);
      sourcePosition = at;
      break;
    }
  }
  if (sourceLane) {
    // Has to be noted before the removal, because afterwards the lane may be gone and the later
    // index corrections depend on whether it was.
    const bool laneHeldOnlyThis = lanes[static_cast<std::size_t>(*sourceLane)].size() == 1;
    lanes[static_cast<std::size_t>(*sourceLane)].removeAt(sourcePosition);
    lanes.erase(std::remove_if(lanes.begin(), lanes.end(), [](const QStringList& lane) { return lane.isEmpty(); }),
                lanes.end());
    int laneIndex = targetLaneIndex;
    // The target index counts the lanes as they were before the removal. With the lanes [A], [B],
    // [C], moving A into lane 2 first drops lane 0, so the index becomes 1 and still means the
    // lane of C, giving [B], [C, A].
    if (laneHeldOnlyThis && *sourceLane < targetLaneIndex) --laneIndex;
    const int laneCount = static_cast<int>(lanes.size());
    // If the board was alone in the only lane, no lane is left to join, so it gets a new one even
    // without `asNewLane`. This also keeps the upper bound laneCount - 1 from falling below 0,
    // which std::clamp does not allow.
    if (!asNewLane && laneCount > 0) {
      QStringList& lane = lanes[static_cast<std::size_t>(std::clamp(laneIndex, 0, laneCount - 1))];
      // A given position counts the lane as it was shown, still holding the
      // board; "the end" is the end of the lane without it.
      int position = targetBoardIndex ? *targetBoardIndex : static_cast<int>(lane.size());
      // In the lane [A, B, C], moving A to position 2 becomes position 1 once A is out, giving [B,
      // A, C]. The correction applies only within the same lane and to boards that stood before
      // the target.
      if (targetBoardIndex && !laneHeldOnlyThis && *sourceLane == targetLaneIndex && sourcePosition < position) {
        --position;
      }
      position = std::clamp(position, 0, static_cast<int>(lane.size()));
      lane.insert(position, boardId);
    } else {
      // Here the index is a gap between lanes, so laneCount itself is valid and appends. With [A,
      // B], [C], moving B to a new lane at 1 gives [A], [B], [C].
      lanes.insert(lanes.begin() + std::clamp(laneIndex, 0, laneCount), QStringList{boardId});
    }
  }
  SharedList<TaskWorkspace> list;
  // Compared with the stored layout before `lanes` is moved away. A board dropped back where it
  // was yields no new list.
  if (lanes != workspace.boardColumns) {
    list = replaced(state.workspaces, *index, workspace.copyWith({.boardColumns = std::move(lanes)}));
  }
  return changedTo(selecting(state, workspaceId, boardId, list));
}

BoardsActionResult Actions::moveBoardToWorkspace(const WorkspaceState& state, const QString& boardId,
                                                 const QString& sourceWorkspaceId, const QString& targetWorkspaceId) {
  if (sourceWorkspaceId == targetWorkspaceId) return unchanged(state);
  const auto source = workspaceIndex(*state.workspaces, sourceWorkspaceId);
  const auto target = workspaceIndex(*state.workspaces, targetWorkspaceId);
  // Without a target the board would leave its workspace for nowhere.
  if (!source || !target) return unchanged(state);
  const TaskWorkspace& from = (*state.workspaces)[*source];
  const auto b = boardIndex(from, boardId);
  if (!b) return unchanged(state);
  // A copy of the board with all its tasks. `from` and `to` refer into the old state, which stays
  // unchanged while both new versions are built.
  const TaskBoard board = from.boards[*b];
  std::vector<TaskBoard> sourceBoards = from.boards;
  sourceBoards.erase(sourceBoards.begin() + static_cast<std::ptrdiff_t>(*b));
  const TaskWorkspace& to = (*state.workspaces)[*target];
  std::vector<TaskBoard> targetBoards = to.boards;
  targetBoards.push_back(board);
  std::vector<QStringList> targetLanes = to.boardColumns;
  // The board joins the end of the last lane in the target, or opens the first lane if there is
  // none.
  if (targetLanes.empty()) {
    targetLanes.push_back(QStringList{board.id});
  } else {
    targetLanes.back().append(board.id);
  }
  // Two workspaces change at once, so the vector is copied here and both slots are set in it, and
  // a single new list holds the board in exactly one of the two.
  std::vector<TaskWorkspace> next = *state.workspaces;
  // `sourceBoards` is copied rather than moved here, because the choice of the next active board
  // below still reads it.
  next[*source] = from.copyWith({.boards = sourceBoards, .boardColumns = lanesWithout(from.boardColumns, boardId)});
  next[*target] = to.copyWith({.boards = std::move(targetBoards), .boardColumns = std::move(targetLanes)});
  WorkspaceStateChanges changes;
  changes.workspaces = makeSharedList(std::move(next));
  // The selection moves only if the board that left was the active one, and then to the first
  // board remaining in the source workspace. The check for an empty vector guards the front()
  // call.
  if (state.activeWorkspaceId == sourceWorkspaceId && state.activeBoardId == boardId && !sourceBoards.empty()) {
    changes.activeBoardId = sourceBoards.front().id;
  }
  return changedTo(state.copyWith(changes));
}

// --- tasks ---

BoardsActionResult Actions::createTask(const WorkspaceState& state, const QString& workspaceId,
                                       const QString& boardId, const TaskInput& input) {
  // One reading serves both the id and the creation time, so the two agree.
  const std::int64_t micros = MicrosIdSource::next();
  const NormalizedInput fields = normalizeInput(input);
  TaskItem task;
  task.id = QStringLiteral("task-") + QString::number(micros);
  task.createdAt = formatTaskTimestamp(localDateTimeFromMicros(micros));
  task.title = input.title;
  task.description = input.description;
  task.status = QStringLiteral("planned");
  task.priority = fields.priority;
  task.importance = fields.importance;
  task.urgency = fields.urgency;
  task.due = fields.due;
  task.colorHex = fields.colorHex;
  SharedList<TaskWorkspace> list;
  if (const auto w = workspaceIndex(*state.workspaces, workspaceId)) {
    const TaskWorkspace& workspace = (*state.workspaces)[*w];
    if (const auto b = boardIndex(workspace, boardId)) {
      // Computed only once priority, importance and urgency are set, because the quadrant is
      // derived from the task itself. The number comes from the whole workspace, not just this
      // board.
      task.quadrantOrder = nextQuadrantOrder(workspace, taskQuadrantId(task));
      std::vector<TaskBoard> boards = workspace.boards;
      std::vector<TaskItem>& tasks = boards[*b].tasks;
      tasks.push_back(task);
      // The new task does not simply stay last; the board is sorted again, so its place follows
      // from sortTaskItems.
      tasks = sortTaskItems(tasks);
      list = replaced(state.workspaces, *w, workspace.copyWith({.boards = std::move(boards)}));
    }
  }
  return changedTo(selecting(state, workspaceId, boardId, list));
}

BoardsActionResult Actions::updateTask(const WorkspaceState& state, const QString& workspaceId,
                                       const QString& boardId, const QString& taskId, const QString& targetWorkspaceId,
                                       const QString& targetBoardId, const TaskInput& input) {
  const NormalizedInput fields = normalizeInput(input);
  // A blank target means that the task stays where it is; workspace and board are defaulted
  // separately.
  const QString destinationWorkspaceId =
      targetWorkspaceId.trimmed().isEmpty() ? workspaceId : targetWorkspaceId.trimmed();
  const QString destinationBoardId = targetBoardId.trimmed().isEmpty() ? boardId : targetBoardId.trimmed();
  const auto source = workspaceIndex(*state.workspaces, workspaceId);
  const auto destination = workspaceIndex(*state.workspaces, destinationWorkspaceId);
  if (!source || !destination) return unchanged(state);
  // The destination board is checked before anything is taken out: without
  // it the task would be removed and land nowhere.
  if (!boardIndex((*state.workspaces)[*destination], destinationBoardId)) return unchanged(state);
  const TaskWorkspace& from = (*state.workspaces)[*source];
  const auto b = boardIndex(from, boardId);
  if (!b) return unchanged(state);
  const auto t = taskIndex(from.boards[*b], taskId);
  if (!t) return unchanged(state);
  // A reference into the old state. It stays valid below because the task is erased from a copy of
  // the boards and not from this vector.
  const TaskItem& stored = from.boards[*b].tasks[*t];
  // Quadrant and order number are noted before the edit, since new importance or urgency values
  // can put the task in another quadrant.
  const QString oldQuadrant = taskQuadrantId(stored);
  const std::optional<std::int64_t> oldOrder = stored.quadrantOrder;
  const TaskItem edited = stored.copyWith({.title = input.title,
                                           .description = input.description,
                                           .priority = fields.priority,
                                           .importance = fields.importance,
                                           .urgency = fields.urgency,
                                           .due = fields.due,
                                           .colorHex = fields.colorHex});

  // Out of its board; the old quadrant closes the gap.
  std::vector<TaskBoard> sourceBoards = from.boards;
  sourceBoards[*b].tasks.erase(sourceBoards[*b].tasks.begin() + static_cast<std::ptrdiff_t>(*t));
  TaskWorkspace sourceAfter = renumberQuadrant(from.copyWith({.boards = std::move(sourceBoards)}), oldQuadrant);

  const bool sameWorkspace = *source == *destination;
  const QString newQuadrant = taskQuadrantId(edited);
  // Within one workspace the work must go on from the version with the task already removed.
  // Starting from the stored one would leave the old task beside the edited one.
  TaskWorkspace into = sameWorkspace ? sourceAfter : (*state.workspaces)[*destination];
  std::vector<TaskBoard> intoBoards = into.boards;
  // The lookup cannot fail here: the destination board was found above, and only a task has been
  // taken out since.
  intoBoards[*boardIndex(into, destinationBoardId)].tasks.push_back(edited);
  into = into.copyWith({.boards = std::move(intoBoards)});
  // Back at its old number when it stays in its workspace and quadrant,
  // else last.
  const bool keepsPlace = sameWorkspace && newQuadrant == oldQuadrant && oldOrder.has_value();
  // A stored number beyond the range of int is capped before the cast, which would otherwise
  // change its value. A task with number 2 that keeps its quadrant asks for position 2 again; one
  // that changes quadrant asks for the largest int.
  const int position = keepsPlace ? static_cast<int>(std::min<std::int64_t>(*oldOrder, std::numeric_limits<int>::max()))
                                  : std::numeric_limits<int>::max();
  into = reflowQuadrantOrder(into, newQuadrant, std::nullopt, position, newQuadrant, taskId);

  std::vector<TaskWorkspace> next = *state.workspaces;
  // In a move within one workspace, `into` already includes the removal, so only a move between
  // workspaces has a second slot to write.
  if (!sameWorkspace) next[*source] = std::move(sourceAfter);
  next[*destination] = std::move(into);
  return changedTo(selecting(state, destinationWorkspaceId, destinationBoardId, makeSharedList(std::move(next))));
}

BoardsActionResult Actions::deleteTask(const WorkspaceState& state, const QString& workspaceId,
                                       const QString& boardId, const QString& taskId) {
  SharedList<TaskWorkspace> list;
  if (const auto w = workspaceIndex(*state.workspaces, workspaceId)) {
    const TaskWorkspace& workspace = (*state.workspaces)[*w];
    if (const auto b = boardIndex(workspace, boardId)) {
      if (const auto t = taskIndex(workspace.boards[*b], taskId)) {
        std::vector<TaskBoard> boards = workspace.boards;
        boards[*b].tasks.erase(boards[*b].tasks.begin() + static_cast<std::ptrdiff_t>(*t));
        list = replaced(state.workspaces, *w, workspace.copyWith({.boards = std::move(boards)}));
      }
    }
  }
  // Runs whether or not the task was found on the board, so events linked to this id go in either
  // case.
  auto events = removeLinkedTaskEvents(state.events, {taskId});
  return changedTo(selecting(state, workspaceId, boardId, list, events == state.events ? nullptr : events));
}

BoardsActionResult Actions::moveTask(const WorkspaceState& state, const QString& workspaceId,
                                     const QString& sourceBoardId, const QString& targetBoardId, int targetIndex,
                                     const QString& taskId) {
  const auto w = workspaceIndex(*state.workspaces, workspaceId);
  if (!w) return changedTo(selecting(state, workspaceId, targetBoardId));
  const TaskWorkspace& workspace = (*state.workspaces)[*w];
  const auto target = boardIndex(workspace, targetBoardId);
  // No target board: the task stays where it is (it would be lost).
  if (!target) return unchanged(state);
  const auto source = boardIndex(workspace, sourceBoardId);
  // `t` has a value only if the source board was found too, which is why `*source` can be used
  // without a further check below.
  const auto t = source ? taskIndex(workspace.boards[*source], taskId) : std::nullopt;
  if (!t) return changedTo(selecting(state, workspaceId, targetBoardId));
  std::vector<TaskBoard> boards = workspace.boards;
  TaskItem task = boards[*source].tasks[*t];
  boards[*source].tasks.erase(boards[*source].tasks.begin() + static_cast<std::ptrdiff_t>(*t));
  int position = targetIndex;
  // The target index counts the board as it was with the task still in it. In [A, B, C], moving A
  // to 2 becomes 1 after the removal, giving [B, A, C].
  if (*source == *target && static_cast<int>(*t) < targetIndex) --position;
  auto& tasks = boards[*target].tasks;
  // Clamped against the list after the removal, so an index that is negative or too large means
  // the start or the end. The tasks are not sorted afterwards, which keeps the chosen place.
  position = std::clamp(position, 0, static_cast<int>(tasks.size()));
  tasks.insert(tasks.begin() + position, std::move(task));
  auto list = replaced(state.workspaces, *w, workspace.copyWith({.boards = std::move(boards)}));
  return changedTo(selecting(state, workspaceId, targetBoardId, list));
}

BoardsActionResult Actions::toggleTaskCompleted(const WorkspaceState& state, const QString& workspaceId,
                                                const QString& boardId, const QString& taskId, bool completed) {
  // The task is looked for by id in all workspaces; `workspaceId` and `boardId` only set the
  // selection of the result.
  auto workspaces = applyTaskCompletionToWorkspaces(state.workspaces, completed, taskId);
  auto events = applyTaskCompletionToEvents(state.events, completed, taskId);
  return changedTo(selecting(state, workspaceId, boardId, workspaces == state.workspaces ? nullptr : workspaces,
                             events == state.events ? nullptr : events));
}

BoardsActionResult Actions::clearCompletedTasks(const WorkspaceState& state, const QString& workspaceId,
                                                const QString& boardId) {
  const auto w = workspaceIndex(*state.workspaces, workspaceId);
  if (!w) return unchanged(state);
  const TaskWorkspace& workspace = (*state.workspaces)[*w];
  const auto b = boardIndex(workspace, boardId);
  if (!b) return unchanged(state);
  QStringList removed;
  std::vector<TaskItem> open;
  // Splits the board's tasks in one pass: the ids of completed ones are needed for the event
  // cleanup and the count, and open ones keep their order.
  for (const TaskItem& task : workspace.boards[*b].tasks) {
    if (isTaskCompleted(task)) {
      removed << task.id;
    } else {
      open.push_back(task);
    }
  }
  // Without completed tasks even the selection stays as it was, and nothing is saved.
  if (removed.isEmpty()) return unchanged(state);
  std::vector<TaskBoard> boards = workspace.boards;
  boards[*b] = boards[*b].copyWith({.tasks = std::move(open)});
  auto list = replaced(state.workspaces, *w, workspace.copyWith({.boards = std::move(boards)}));
  auto events = removeLinkedTaskEvents(state.events, removed);
  return changedTo(selecting(state, workspaceId, boardId, list, events == state.events ? nullptr : events),
                   static_cast<int>(removed.size()));
}

// --- quadrants ---

BoardsActionResult Actions::moveTaskInQuadrant(const WorkspaceState& state, const QString& workspaceId,
                                               const QString& boardId, const QString& taskId,
                                               std::optional<int> sourceIndex, int targetIndex,
                                               const QString& targetQuadrantId) {
  SharedList<TaskWorkspace> list;
  if (const auto w = workspaceIndex(*state.workspaces, workspaceId)) {
    const TaskWorkspace& workspace = (*state.workspaces)[*w];
    if (const auto b = boardIndex(workspace, boardId)) {
      if (const auto t = taskIndex(workspace.boards[*b], taskId)) {
        // The source quadrant is read from the stored task instead of being asked of the caller,
        // who supplies only the target one.
        const QString sourceQuadrant = taskQuadrantId(workspace.boards[*b].tasks[*t]);
        list = replaced(state.workspaces, *w,
                        reflowQuadrantOrder(workspace, sourceQuadrant, sourceIndex, targetIndex, targetQuadrantId,
                                            taskId));
      }
    }
  }
  return changedTo(selecting(state, workspaceId, boardId, list));
}

BoardsActionResult Actions::promoteUpcomingTaskUrgency(const WorkspaceState& state) {
  // The date is read once and shared by both passes through the lambda, so they judge by the same
  // day even if midnight passes in between.
  const QDate today = Clock::current().nowLocal().date();
  auto promotedOf = [&today](const TaskItem& task) { return promoteTaskUrgencyByDue(task.urgency, task.due, today); };
  // A first pass finds out whether anything changes; most calls change
  // nothing and then copy nothing.
  bool any = false;
  for (const TaskWorkspace& workspace : *state.workspaces) {
    for (const TaskBoard& board : workspace.boards) {
      for (const TaskItem& task : board.tasks) {
        if (promotedOf(task) != task.urgency) {
          any = true;
          break;
        }
      }
      // A break leaves only the innermost loop, so the flag is tested again on each level to end
      // the search at the first hit.
      if (any) break;
    }
    if (any) break;
  }
  if (!any) return unchanged(state);
  int count = 0;
  std::vector<TaskWorkspace> next = *state.workspaces;
  for (TaskWorkspace& workspace : next) {
    for (TaskBoard& board : workspace.boards) {
      for (TaskItem& task : board.tasks) {
        const QString promoted = promotedOf(task);
        // Tasks whose urgency already fits are skipped, so the count covers real promotions only,
        // and it is at least 1 after the first pass.
        if (promoted == task.urgency) continue;
        task = task.copyWith({.urgency = promoted});
        ++count;
      }
    }
  }
  WorkspaceStateChanges changes;
  changes.workspaces = makeSharedList(std::move(next));
  return changedTo(state.copyWith(changes), count);
}

// --- links to schedule events ---

SharedList<TaskWorkspace> Actions::applyTaskCompletionToWorkspaces(const SharedList<TaskWorkspace>& workspaces,
                                                                   bool completed, const QString& taskId) {
  const QString id = taskId.trimmed();
  // Handing back the same list is the signal for no change, which toggleTaskCompleted detects by
  // comparing the handles.
  if (id.isEmpty() || !workspaces) return workspaces;
  std::vector<TaskWorkspace> next = *workspaces;
  bool anyChange = false;
  // The search does not stop at the first hit, so several tasks with the same id are all brought
  // to the same state.
  for (TaskWorkspace& workspace : next) {
    for (TaskBoard& board : workspace.boards) {
      bool boardChanged = false;
      for (TaskItem& task : board.tasks) {
        if (task.id != id) continue;
        QString status = task.status;
        // Completing sets "done" from any status. Reopening turns only "done" back into "planned";
        // a task with another status keeps it.
        if (completed) {
          status = QStringLiteral("done");
        } else if (status == QStringLiteral("done")) {
          status = QStringLiteral("planned");
        }
        // Only these two fields change (copyWith would re-derive importance).
        task.status = status;
        task.completed = completed;
        boardChanged = true;
      }
      if (boardChanged) {
        // Sorting waits until the loop over this board has ended, since it replaces the vector
        // being walked. Boards without the task keep their order.
        board.tasks = sortTaskItems(board.tasks);
        anyChange = true;
      }
    }
  }
  return anyChange ? makeSharedList(std::move(next)) : workspaces;
}

SharedList<ScheduleEvent> Actions::applyTaskCompletionToEvents(const SharedList<ScheduleEvent>& events,
                                                               bool completed, const QString& taskId) {
  const QString id = taskId.trimmed();
  if (id.isEmpty() || !events) return events;
  std::vector<ScheduleEvent> next = *events;
  // One timestamp for the whole call, so all events linked to the task get the same update time.
  const QString now = currentTimestamp();
  for (ScheduleEvent& event : next) {
    if (event.linkedTaskId.trimmed() == id) event = event.copyWith({.done = completed, .updatedAt = now});
  }
  // Unlike the workspace variant, this builds a new, sorted list even when no event is linked to
  // the task, so comparing handles does not tell here whether an event changed.
  return makeSharedList(sortScheduleEvents(std::move(next)));
}

SharedList<ScheduleEvent> Actions::removeLinkedTaskEvents(const SharedList<ScheduleEvent>& events,
                                                          const QStringList& taskIds) {
  std::set<QString> ids;
  for (const QString& id : taskIds) {
    const QString trimmed = id.trimmed();
    // Blank ids must stay out of the set. Events without a linked task have a blank id themselves
    // and would otherwise all match and be removed.
    if (!trimmed.isEmpty()) ids.insert(trimmed);
  }
  if (ids.empty() || !events) return events;
  std::vector<ScheduleEvent> kept;
  kept.reserve(events->size());
  for (const ScheduleEvent& event : *events) {
    if (!ids.contains(event.linkedTaskId.trimmed())) kept.push_back(event);
  }
  // Equal sizes mean that nothing was dropped. Returning the original handle lets callers see this
  // by comparison and keep their event list.
  if (kept.size() == events->size()) return events;
  return makeSharedList(std::move(kept));
}
