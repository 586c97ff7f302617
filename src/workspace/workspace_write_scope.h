#pragma once

#include <QStringList>
#include <optional>

#include "workspace/workspace_state.h"

// Which module files one persist writes. `boards`, `resources` and
// `passwordVaultFiles` are set when their lists are not the very objects of
// the last persisted state (identity, not content). `passwords` is cleared
// only for a persist requested while a password gate operation runs: that
// operation writes the module itself and then persists what it read. Any
// flag is cleared for a module whose deferred read of the load has not been
// merged (its lists are stand-ins). The store writes only the set modules.
struct WorkspaceWriteScope {
  bool boards = true;
  bool schedule = true;
  bool passwords = true;
  // Rebuild the vault files (while unlocked); otherwise only the index (or
  // the legacy folders) is written.
  bool passwordVaultFiles = true;
  bool canvases = true;
  bool stickies = true;
  bool resources = true;
  bool preferences = true;
  bool uiState = true;

  static WorkspaceWriteScope all() { return {}; }
  static WorkspaceWriteScope diff(const std::optional<WorkspaceState>& previous, const WorkspaceState& next);
  // Module names for the diagnostics record, in write order.
  static QStringList describe(const WorkspaceWriteScope& scope);

  bool operator==(const WorkspaceWriteScope&) const = default;
};
