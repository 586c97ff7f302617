/*
 * Computes the next workspace state for each sticky edit without touching the one passed in. Edits
 * to existing stickies go through changeSticky, which rebuilds the list with a fresh updatedAt on
 * the matches; withNotes then wraps a new list into a changed result. Guards return the old state
 * with changed false, and apply drops such results before they reach the controller. A caller
 * therefore computes a result first and passes it to apply afterwards.
 */
#include "features/stickies/application/workspace_controller_stickies.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "workspace/workspace_controller.h"

namespace {

using Actions = WorkspaceControllerStickiesActions;

// Marks the result as changed without comparing lists, so callers that want a no-op must return
// before coming here.
StickiesActionResult withNotes(const WorkspaceState& state, std::vector<StickyNote> notes) {
  return {state.copyWith({.stickyNotes = makeSharedList<StickyNote>(std::move(notes))}), true, std::nullopt};
}

// Every sticky of the id replaced by its copy with `changes` and a new
// updatedAt; the others stay as they are. An unknown id still gives a
// result to notify (an equal list, which the storage does not rewrite).
StickiesActionResult changeSticky(const WorkspaceState& state, const QString& id,
                                  const std::function<StickyNoteChanges(const StickyNote&)>& changes) {
  // Read once, so all stickies sharing the id get the same updatedAt.
  const QString now = currentTimestamp();
  std::vector<StickyNote> notes;
  notes.reserve(state.stickyNotes->size());
  for (const StickyNote& note : *state.stickyNotes) {
    notes.push_back(note.id == id ? note.copyWith(now, changes(note)) : note);
  }
  return withNotes(state, std::move(notes));
}

}  // namespace

std::int64_t Actions::nextStickyZIndex(const std::vector<StickyNote>& notes) {
  std::int64_t top = 0;
  // Starting from 0 makes negative values count as 0: {-5, 3, 7} gives 8, {-5} gives 1.
  for (const StickyNote& note : notes) top = std::max(top, note.zIndex);
  return top == std::numeric_limits<std::int64_t>::max() ? top : top + 1;
}

StickiesActionResult Actions::createStickyNote(const WorkspaceState& state, double x, double y) {
  const QString now = currentTimestamp();
  StickyNote note;
  note.id = MicrosIdSource::nextId(QStringLiteral("sticky"));
  note.x = x;
  note.y = y;
  note.width = sticky_board::kNewWidth;
  note.height = sticky_board::kNewHeight;
  note.zIndex = nextStickyZIndex(*state.stickyNotes);
  note.checked = false;
  note.createdAt = now;
  note.updatedAt = now;
  // A copy, because the list belongs to the state passed in, which must stay unchanged.
  std::vector<StickyNote> notes = *state.stickyNotes;
  notes.push_back(note);
  StickiesActionResult result = withNotes(state, std::move(notes));
  result.value = note.id;
  return result;
}

StickiesActionResult Actions::moveStickyNote(const WorkspaceState& state, const QString& id, double x, double y) {
  return changeSticky(state, id, [x, y](const StickyNote&) { return StickyNoteChanges{.x = x, .y = y}; });
}

StickiesActionResult Actions::resizeStickyNote(const WorkspaceState& state, const QString& id, double width,
                                               double height) {
  using namespace sticky_board;
  // The limits come from each sticky's own stored position. At x = 3000 a width of 900 becomes
  // 600, the room left up to 3600. At x = 3500 only 100 is left, so the outer max lifts the limit
  // to 180; without it std::clamp would get an upper bound below its lower one, which is
  // undefined.
  return changeSticky(state, id, [width, height](const StickyNote& note) {
    const double maxWidth = std::max(kMinWidth, kSceneWidth - note.x);
    const double maxHeight = std::max(kMinHeight, kSceneHeight - note.y);
    return StickyNoteChanges{.width = std::clamp(width, kMinWidth, maxWidth),
                             .height = std::clamp(height, kMinHeight, maxHeight)};
  });
}

StickiesActionResult Actions::updateStickyText(const WorkspaceState& state, const QString& id, const QString& text) {
  // Capturing by reference works because changeSticky calls the function before it returns.
  return changeSticky(state, id, [&text](const StickyNote&) { return StickyNoteChanges{.text = text}; });
}

StickiesActionResult Actions::updateStickyTitle(const WorkspaceState& state, const QString& id, const QString& title) {
  return changeSticky(state, id, [&title](const StickyNote&) { return StickyNoteChanges{.title = title}; });
}

StickiesActionResult Actions::setStickyChecked(const WorkspaceState& state, const QString& id, bool checked) {
  return changeSticky(state, id, [checked](const StickyNote&) { return StickyNoteChanges{.checked = checked}; });
}

StickiesActionResult Actions::bringStickyToFront(const WorkspaceState& state, const QString& id) {
  const auto& notes = *state.stickyNotes;
  const auto found = std::find_if(notes.begin(), notes.end(), [&id](const StickyNote& n) { return n.id == id; });
  if (found == notes.end()) return {state, false, std::nullopt};
  const std::int64_t z = nextStickyZIndex(notes);
  // Already on top: z - 1 is the board's highest non-negative zIndex. At
  // the 64-bit maximum z stays there, so a sticky holding it is on top too.
  std::int64_t top = 0;
  for (const StickyNote& note : notes) top = std::max(top, note.zIndex);
  // A sticky that shares the top value also counts as on top: with {2, 5, 5} neither 5 moves,
  // while the 2 becomes 6. A lone sticky at -3 differs from the floor of 0 and is raised to 1.
  if (found->zIndex == top) return {state, false, std::nullopt};
  return changeSticky(state, id, [z](const StickyNote&) { return StickyNoteChanges{.zIndex = z}; });
}

StickiesActionResult Actions::deleteStickyNote(const WorkspaceState& state, const QString& id) {
  std::vector<StickyNote> notes;
  for (const StickyNote& note : *state.stickyNotes) {
    if (note.id != id) notes.push_back(note);
  }
  return withNotes(state, std::move(notes));
}

StickiesActionResult Actions::clearStickyNotes(const WorkspaceState& state) {
  if (state.stickyNotes->empty()) return {state, false, std::nullopt};
  return withNotes(state, {});
}

// Stored as given and reported as changed even when equal to the current viewport.
StickiesActionResult Actions::updateStickyViewport(const WorkspaceState& state, const StickyViewport& viewport) {
  return {state.copyWith({.stickyViewport = viewport}), true, std::nullopt};
}

void Actions::apply(WorkspaceController& controller, const StickiesActionResult& result) {
  if (!result.changed) return;
  controller.apply(result.state, ApplyMode::notifyAndPersist);
}
