#pragma once

#include <optional>

#include "workspace/workspace_state.h"

// The canvas workspace shown: none without canvas workspaces, else the one
// whose id is activeCanvasWorkspaceId, else the first.
std::optional<CanvasWorkspace> currentCanvasWorkspace(const WorkspaceState& state);

// The canvas shown: none without a current workspace or when it has no
// canvas; else its canvas whose id is activeCanvasId, else its first.
std::optional<CanvasFile> currentCanvas(const WorkspaceState& state);
