#pragma once

#include "shell/api/module_registry.h"

// The schedule module: the calendar page and the category pane, the
// "新建日程" tile of the quick-create sheet, the 15 s reminder scan and the
// one after the first frame, the tap on a reminder notification, the
// reminder cards' removal at the teardown, the overview card and the
// commands "schedule.promptScheduleTask" {workspaceId, boardId, taskId}
// (the "排入日程" flow of a task menu; answers whether the editor opened)
// and "schedule.openEventDate" {date: "yyyy-MM-dd"} (the schedule route on
// that day, today when it does not read).
ModuleDescriptor scheduleModule();
