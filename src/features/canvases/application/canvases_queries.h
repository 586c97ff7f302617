#pragma once

#include <optional>

#include "workspace/workspace_state.h"

// The canvas workspace shown: none without canvas workspaces, else the one
// whose id is activeCanvasWorkspaceId, else the first.
std::optional<CanvasWorkspace> currentCanvasWorkspace(const WorkspaceState& state);
