#include "features/boards/application/boards_queries.h"

std::optional<TaskWorkspace> currentWorkspace(const WorkspaceState& state) {
  for (const TaskWorkspace& workspace : *state.workspaces) {
    if (workspace.id == state.activeWorkspaceId) return workspace;
  }
  if (state.workspaces->empty()) return std::nullopt;
  return state.workspaces->front();
}
