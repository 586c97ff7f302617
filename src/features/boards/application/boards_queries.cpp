/*
 * The optional-returning query copies what the pointer query finds; that pointer reaches into the
 * list held by the state, so it must not outlive that list.
 */
#include "features/boards/application/boards_queries.h"

std::optional<TaskWorkspace> currentWorkspace(const WorkspaceState& state) {
  if (const TaskWorkspace* workspace = currentWorkspaceIn(state)) return *workspace;
  return std::nullopt;
}

const TaskWorkspace* currentWorkspaceIn(const WorkspaceState& state) {
  for (const TaskWorkspace& workspace : *state.workspaces) {
    if (workspace.id == state.activeWorkspaceId) return &workspace;
  }
  if (state.workspaces->empty()) return nullptr;
  return &state.workspaces->front();
}
