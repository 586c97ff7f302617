/*
 * Resolves the stored active ids into copies of list entries; the canvas lookup searches only the
 * workspace chosen first, so an active canvas id from another workspace falls back to the first
 * canvas of the shown one.
 */
#include "features/canvases/application/canvases_queries.h"

std::optional<CanvasWorkspace> currentCanvasWorkspace(const WorkspaceState& state) {
  for (const CanvasWorkspace& workspace : *state.canvasWorkspaces) {
    if (workspace.id == state.activeCanvasWorkspaceId) return workspace;
  }
  if (state.canvasWorkspaces->empty()) return std::nullopt;
  return state.canvasWorkspaces->front();
}

std::optional<CanvasFile> currentCanvas(const WorkspaceState& state) {
  const std::optional<CanvasWorkspace> workspace = currentCanvasWorkspace(state);
  if (!workspace || workspace->canvases.empty()) return std::nullopt;
  for (const CanvasFile& canvas : workspace->canvases) {
    if (canvas.id == state.activeCanvasId) return canvas;
  }
  return workspace->canvases.front();
}
