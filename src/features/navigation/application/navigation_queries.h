#pragma once

#include <optional>

#include "workspace/workspace_state.h"

// The bookmark space shown: the one whose id is activeNavSpaceId, else the
// first; none without spaces.
std::optional<NavSpace> currentNavSpace(const WorkspaceState& state);
