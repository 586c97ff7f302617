#pragma once

// The sticky note and the sticky board viewport, with their JSON forms
// (stored in stickies/state.json and used by the state's JSON form).
//
// Copies follow the state's pattern: `copyWith` takes a `...Changes` struct
// of optional fields; a field left empty keeps its value.

#include <QString>
#include <cstdint>
#include <optional>

#include "core/storage/json.h"

struct StickyNoteChanges;

struct StickyNote {
  QString id;
  QString title;
  QString text;
  double x = 0;
  double y = 0;
  double width = 240;
  double height = 180;
  std::int64_t zIndex = 0;
  bool checked = false;
  QString createdAt;
  QString updatedAt;

  // updatedAt is always given; id and createdAt never change.
  StickyNote copyWith(const QString& newUpdatedAt, const StickyNoteChanges& changes) const;

  Json toJson() const;
  // Defaults for absent or null keys; a wrongly typed value throws
  // JsonTypeError.
  static StickyNote fromJson(const Json& map);

  bool operator==(const StickyNote&) const = default;
};

struct StickyNoteChanges {
  std::optional<QString> title;
  std::optional<QString> text;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<std::int64_t> zIndex;
  std::optional<bool> checked;
};

struct StickyViewport {
  double scale = 1;
  double offsetX = 0;
  double offsetY = 0;

  Json toJson() const;
  // A missing, null, zero or negative scale gives 1; missing offsets 0;
  // a value of another type throws JsonTypeError.
  static StickyViewport fromJson(const Json& map);

  bool operator==(const StickyViewport&) const = default;
};

// The title the board shows: the trimmed title, else the first non-empty
// line of the text with inner white space folded, cut to 12 code points.
QString stickyResolvedTitle(const StickyNote& note);
