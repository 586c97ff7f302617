#pragma once

// The sticky board on disk: <root>/stickies/state.json holding
// {"schemaVersion": 1, "viewport": {...}, "notes": [...]}. Static and
// synchronous: it runs on the workspace store's root I/O queue.

#include <QString>
#include <memory>
#include <vector>

#include "features/stickies/domain/sticky_records.h"

struct StickiesSnapshot {
  std::vector<StickyNote> notes;
  StickyViewport viewport;
};

class StickiesModuleStorage {
 public:
  static QString stateFile(const QString& root);
  // The fallbacks when state.json does not exist. A blank file gives no
  // notes and the fallback viewport; a file that is not UTF-8, not JSON or
  // not an object is copied aside first and read the same way. A wrongly
  // typed note or viewport field throws JsonTypeError.
  static StickiesSnapshot read(const QString& root, const std::vector<StickyNote>& fallbackNotes,
                               const StickyViewport& fallbackViewport);
  // Writes state.json when its text changed; returns whether it wrote.
  static bool write(const QString& root, const std::vector<StickyNote>& notes, const StickyViewport& viewport);
  // As write(), and nothing at all (no text built) when the last write was
  // of this very list and an equal viewport and the file has not changed
  // since: a persist of another module's edit leaves the board alone.
  static bool writeShared(const QString& root, const std::shared_ptr<const std::vector<StickyNote>>& notes,
                          const StickyViewport& viewport);
  static QString stateText(const std::vector<StickyNote>& notes, const StickyViewport& viewport);
};
