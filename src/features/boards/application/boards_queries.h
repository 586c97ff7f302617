#pragma once

#include <optional>

#include "workspace/workspace_state.h"

// The task workspace the boards page shows: the one whose id is
// activeWorkspaceId, else the first; none without workspaces.
std::optional<TaskWorkspace> currentWorkspace(const WorkspaceState& state);
// The same workspace within `state` (no copy of its boards and tasks).
const TaskWorkspace* currentWorkspaceIn(const WorkspaceState& state);
