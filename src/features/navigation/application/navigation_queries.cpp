/*
 * Finds the bookmark space to show and returns a copy, which may outlive the state.
 */
#include "features/navigation/application/navigation_queries.h"

std::optional<NavSpace> currentNavSpace(const WorkspaceState& state) {
  for (const NavSpace& space : *state.navSpaces) {
    if (space.id == state.activeNavSpaceId) return space;
  }
  if (state.navSpaces->empty()) return std::nullopt;
  return state.navSpaces->front();
}
