#include "features/boards/application/workspace_controller_boards.h"

#include "core/time/date_time_format.h"

SharedList<TaskWorkspace> WorkspaceControllerBoardsActions::applyTaskCompletionToWorkspaces(
    const SharedList<TaskWorkspace>& workspaces, bool completed, const QString& taskId) {
  const QString id = taskId.trimmed();
  if (id.isEmpty() || !workspaces) return workspaces;
  std::vector<TaskWorkspace> next = *workspaces;
  bool anyChange = false;
  for (TaskWorkspace& workspace : next) {
    for (TaskBoard& board : workspace.boards) {
      bool boardChanged = false;
      for (TaskItem& task : board.tasks) {
        if (task.id != id) continue;
        QString status = task.status;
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
        board.tasks = sortTaskItems(board.tasks);
        anyChange = true;
      }
    }
  }
  return anyChange ? makeSharedList(std::move(next)) : workspaces;
}

SharedList<ScheduleEvent> WorkspaceControllerBoardsActions::applyTaskCompletionToEvents(
    const SharedList<ScheduleEvent>& events, bool completed, const QString& taskId) {
  const QString id = taskId.trimmed();
  if (id.isEmpty() || !events) return events;
  std::vector<ScheduleEvent> next = *events;
  const QString now = currentTimestamp();
  for (ScheduleEvent& event : next) {
    if (event.linkedTaskId.trimmed() == id) event = event.copyWith({.done = completed, .updatedAt = now});
  }
  return makeSharedList(sortScheduleEvents(next));
}
