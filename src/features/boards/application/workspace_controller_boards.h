#pragma once

// The actions of task workspaces, boards and tasks. Pure: each takes the
// workspace state and returns what the controller applies.

#include <QString>

#include "workspace/workspace_state.h"

class WorkspaceControllerBoardsActions {
 public:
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
};
