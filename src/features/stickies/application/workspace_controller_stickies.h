#pragma once

// The sticky actions: the only way the state's stickies and board viewport
// change. Pure: each takes the workspace state and returns the next one;
// `apply` hands a result to the controller (notify and persist).

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "workspace/workspace_state.h"

class WorkspaceController;

struct StickiesActionResult {
  WorkspaceState state;
  // False when the action stopped at its guard: nothing to notify or persist.
  bool changed = false;
  // The new sticky's id (create).
  std::optional<QString> value;
};

namespace sticky_board {
// The fixed scene of the board, in scene units.
inline constexpr double kSceneWidth = 3600;
inline constexpr double kSceneHeight = 2400;
inline constexpr double kNewWidth = 240;
inline constexpr double kNewHeight = 180;
inline constexpr double kMinWidth = 180;
inline constexpr double kMinHeight = 130;
}  // namespace sticky_board

class WorkspaceControllerStickiesActions {
 public:
  // max(0, the largest zIndex) + 1; 1 for none. Saturates at the largest
  // 64-bit value instead of overflowing (a stored file may hold it).
  static std::int64_t nextStickyZIndex(const std::vector<StickyNote>& notes);

  // Appends a 240 x 180 sticky at (x, y), in front of all others; the
  // caller clamps the point. `value` is its id.
  static StickiesActionResult createStickyNote(const WorkspaceState& state, double x, double y);
  // Stores the point as given.
  static StickiesActionResult moveStickyNote(const WorkspaceState& state, const QString& id, double x, double y);
  // Width in 180..max(180, 3600 - x), height in 130..max(130, 2400 - y), of
  // the stored position.
  static StickiesActionResult resizeStickyNote(const WorkspaceState& state, const QString& id, double width,
                                               double height);
  // Text and title are stored as given (untrimmed; an empty title too).
  static StickiesActionResult updateStickyText(const WorkspaceState& state, const QString& id, const QString& text);
  static StickiesActionResult updateStickyTitle(const WorkspaceState& state, const QString& id, const QString& title);
  static StickiesActionResult setStickyChecked(const WorkspaceState& state, const QString& id, bool checked);
  // Raises the sticky above all others; nothing when it already holds the
  // board's highest zIndex (and that is not negative) or the id is unknown.
  static StickiesActionResult bringStickyToFront(const WorkspaceState& state, const QString& id);
  // Every sticky of the id goes (an unknown id notifies an equal list).
  static StickiesActionResult deleteStickyNote(const WorkspaceState& state, const QString& id);
  // Nothing on an empty board.
  static StickiesActionResult clearStickyNotes(const WorkspaceState& state);
  static StickiesActionResult updateStickyViewport(const WorkspaceState& state, const StickyViewport& viewport);

  // Notifies and persists a changed result through the controller.
  static void apply(WorkspaceController& controller, const StickiesActionResult& result);
};
