#pragma once

// The actions of task workspaces, boards and tasks. Pure: each takes the
// workspace state and returns the next state with whether it changed (the
// controller then notifies and persists) and what the caller needs (a
// count). Only records on the path to a change are new; a changed list of
// workspaces is always a new list object, which is what makes the persist
// write the boards tree. An action that returns early gives the state back
// untouched, with `changed` false.
//
// The selection the actions leave (activeWorkspaceId, activeBoardId) is the
// one the boards page follows: most actions select the workspace and board
// they acted on.

#include <QString>
#include <QStringList>
#include <optional>

#include "workspace/workspace_state.h"

class WorkspaceController;

struct BoardsActionResult {
  WorkspaceState state;
  // False when the action stopped before any change: nothing to notify or
  // persist.
  bool changed = false;
  // What the action answers: tasks removed by clearCompletedTasks, tasks
  // promoted by promoteUpcomingTaskUrgency.
  int count = 0;
};

// The editable fields of a task, as the task editor hands them over.
struct TaskInput {
  QString title;
  QString description;
  QString due;
  QString priority = QStringLiteral("medium");
  QString importance;
  QString urgency;
  QString colorHex;
};

// Texts the callers of the boards actions show.
namespace BoardsMessages {
inline const QString keepOneWorkspace = QStringLiteral("至少需要保留一个空间。");
// "已清空 3 个已完成任务。"
QString clearedCompleted(int count);
// "有 2 条任务因临近截止，已自动调整为“紧急”。", shown for 1,800 ms.
QString urgencyPromoted(int count);
inline constexpr int kUrgencyPromotedMs = 1800;
}  // namespace BoardsMessages

class WorkspaceControllerBoardsActions {
 public:
  // Puts a changed result in place (notify, then persist); an unchanged one
  // does nothing.
  static void apply(WorkspaceController& controller, const BoardsActionResult& result);

  // --- selection ---
  // The workspace and its first board (the board stays when it has none).
  // An unknown workspace changes nothing and is logged.
  static BoardsActionResult selectWorkspace(const WorkspaceState& state, const QString& workspaceId);
  // The board as given, unchecked; the workspace stays.
  static BoardsActionResult selectBoard(const WorkspaceState& state, const QString& boardId);

  // --- workspaces ---
  // Trimmed name and description, appended and made active (the active
  // board stays); a blank name is ignored.
  static BoardsActionResult createWorkspace(const WorkspaceState& state, const QString& name,
                                            const QString& description);
  static BoardsActionResult renameWorkspace(const WorkspaceState& state, const QString& workspaceId,
                                            const QString& name, const QString& description);
  // Refused (changed false) while fewer than two workspaces exist. The next
  // active workspace is the active one when it remains, else the first; its
  // first board becomes active (kept when it has none). Linked events of the
  // workspace's tasks go.
  static BoardsActionResult deleteWorkspace(const WorkspaceState& state, const QString& workspaceId);
  // `newIndex` counts positions before the removal; indexes out of range
  // change nothing.
  static BoardsActionResult reorderWorkspaces(const WorkspaceState& state, int oldIndex, int newIndex);

  // --- boards ---
  static BoardsActionResult createBoard(const WorkspaceState& state, const QString& workspaceId, const QString& name);
  static BoardsActionResult renameBoard(const WorkspaceState& state, const QString& workspaceId,
                                        const QString& boardId, const QString& name);
  static BoardsActionResult deleteBoard(const WorkspaceState& state, const QString& workspaceId,
                                        const QString& boardId);
  // Rearranges the lanes only: the board leaves its lane (an emptied lane
  // goes) and lands in lane `targetLaneIndex` at `targetBoardIndex` (the
  // lane's end when none), or as a new lane at that index.
  static BoardsActionResult moveBoard(const WorkspaceState& state, const QString& workspaceId, const QString& boardId,
                                      int targetLaneIndex, bool asNewLane,
                                      std::optional<int> targetBoardIndex = std::nullopt);
  // To the end of the target's last lane (a lane of its own when it has
  // none), tasks unchanged. Nothing happens unless both workspaces exist and
  // the source holds the board.
  static BoardsActionResult moveBoardToWorkspace(const WorkspaceState& state, const QString& boardId,
                                                 const QString& sourceWorkspaceId, const QString& targetWorkspaceId);

  // --- tasks ---
  static BoardsActionResult createTask(const WorkspaceState& state, const QString& workspaceId,
                                       const QString& boardId, const TaskInput& input);
  // Edits the task and appends it to the destination board (blank target
  // ids keep the current ones). Nothing happens unless the task and the
  // destination board exist.
  static BoardsActionResult updateTask(const WorkspaceState& state, const QString& workspaceId,
                                       const QString& boardId, const QString& taskId, const QString& targetWorkspaceId,
                                       const QString& targetBoardId, const TaskInput& input);
  static BoardsActionResult deleteTask(const WorkspaceState& state, const QString& workspaceId,
                                       const QString& boardId, const QString& taskId);
  // Within one workspace; exact placement, no sort. A missing target board
  // changes nothing.
  static BoardsActionResult moveTask(const WorkspaceState& state, const QString& workspaceId,
                                     const QString& sourceBoardId, const QString& targetBoardId, int targetIndex,
                                     const QString& taskId);
  static BoardsActionResult toggleTaskCompleted(const WorkspaceState& state, const QString& workspaceId,
                                                const QString& boardId, const QString& taskId, bool completed);
  // `count` is the number of completed tasks removed (0: nothing changed).
  static BoardsActionResult clearCompletedTasks(const WorkspaceState& state, const QString& workspaceId,
                                                const QString& boardId);

  // --- quadrants ---
  // The positions are in the task's own workspace's quadrant lists.
  static BoardsActionResult moveTaskInQuadrant(const WorkspaceState& state, const QString& workspaceId,
                                               const QString& boardId, const QString& taskId,
                                               std::optional<int> sourceIndex, int targetIndex,
                                               const QString& targetQuadrantId);
  // Raises the urgency of every task due within three days (completed ones
  // too); `count` is how many changed.
  static BoardsActionResult promoteUpcomingTaskUrgency(const WorkspaceState& state);

  // --- links to schedule events ---
  // Every task with this (trimmed) id gets `completed`; its status becomes
  // "done" when completing, and "planned" when reopening a "done" task (any
  // other status stays). Changed boards are re-sorted; a blank id, or no
  // task of that id, gives the same list object back.
  static SharedList<TaskWorkspace> applyTaskCompletionToWorkspaces(const SharedList<TaskWorkspace>& workspaces,
                                                                   bool completed, const QString& taskId);
  // Every event linked to this (trimmed) task id gets `done` and a new
  // updatedAt; the list is then put in schedule order. A blank id gives the
  // same list object back.
  static SharedList<ScheduleEvent> applyTaskCompletionToEvents(const SharedList<ScheduleEvent>& events, bool completed,
                                                               const QString& taskId);
  // Without every event linked (trimmed ids) to one of these tasks,
  // repeating series and their occurrences included. Blank ids link
  // nothing; when nothing goes the same list object comes back.
  static SharedList<ScheduleEvent> removeLinkedTaskEvents(const SharedList<ScheduleEvent>& events,
                                                          const QStringList& taskIds);
};
