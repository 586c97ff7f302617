#pragma once

#include "shell/api/module_registry.h"

// The boards module: the boards page and its workspace pane (232 wide),
// the task and board tiles of the quick-create sheet, the command
// "boards.openLinkedTask" {taskId} (answers whether the task was found) and
// the overview card.
ModuleDescriptor boardsModule();
