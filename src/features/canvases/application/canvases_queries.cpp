#include "features/canvases/application/canvases_queries.h"

std::optional<CanvasWorkspace> currentCanvasWorkspace(const WorkspaceState& state) {
  for (const CanvasWorkspace& workspace : *state.canvasWorkspaces) {
    if (workspace.id == state.activeCanvasWorkspaceId) return workspace;
  }
  if (state.canvasWorkspaces->empty()) return std::nullopt;
  return state.canvasWorkspaces->front();
}
