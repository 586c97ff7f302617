/*
 * Decides which module files a persist writes by comparing the state to save with the last
 * persisted one, and names the chosen modules for diagnostics. A new scope starts with every flag
 * set and diff recomputes just boards, passwordVaultFiles and resources, so the other six stay set
 * unless a caller clears them.
 */
#include "workspace/workspace_write_scope.h"

WorkspaceWriteScope WorkspaceWriteScope::diff(const std::optional<WorkspaceState>& previous,
                                              const WorkspaceState& next) {
  if (!previous) return all();
  WorkspaceWriteScope scope;
  scope.boards = previous->workspaces != next.workspaces;
  // Entries count as well as vaults: a change in either rebuilds the vault files.
  scope.passwordVaultFiles =
      previous->passwordVaults != next.passwordVaults || previous->passwordEntries != next.passwordEntries;
  // One replaced list among these eight marks the whole module for writing.
  scope.resources = previous->resourceNamespaces != next.resourceNamespaces ||
                    previous->resourceHosts != next.resourceHosts || previous->resources != next.resources ||
                    previous->resourcePorts != next.resourcePorts ||
                    previous->resourcePortPlans != next.resourcePortPlans ||
                    previous->resourceRedisDatabasePlans != next.resourceRedisDatabasePlans ||
                    previous->resourceRedisDatabaseUsages != next.resourceRedisDatabaseUsages ||
                    previous->resourceTopologyPositions != next.resourceTopologyPositions;
  return scope;
}

QStringList WorkspaceWriteScope::describe(const WorkspaceWriteScope& scope) {
  QStringList names;
  if (scope.boards) names << QStringLiteral("boards");
  if (scope.schedule) names << QStringLiteral("schedule");
  // passwordVaultFiles matters here only while passwords is set; without it the name becomes
  // passwords-index.
  if (scope.passwords) names << (scope.passwordVaultFiles ? QStringLiteral("passwords") : QStringLiteral("passwords-index"));
  if (scope.canvases) names << QStringLiteral("canvases");
  if (scope.stickies) names << QStringLiteral("stickies");
  if (scope.resources) names << QStringLiteral("resources");
  if (scope.preferences) names << QStringLiteral("preferences");
  if (scope.uiState) names << QStringLiteral("uiState");
  return names;
}
