#include <gtest/gtest.h>

#include "features/notes/presentation/notes_editor_image_layouts.h"

namespace {

// Two images side by side on one line (offsets 3 and 4, each 100x30 at
// y 100..130, band 18) and one on a later line (offset 9, 200x100 at y 300..400),
// plus an image of another editor lying over the first one.
NotesEditorInlineImageLayouts fixture() {
  NotesEditorInlineImageLayouts layouts;
  layouts.insert("1:a", {QRectF(10, 100, 100, 30), 3, 1});
  layouts.insert("1:b", {QRectF(120, 100, 100, 30), 4, 1});
  layouts.insert("1:c", {QRectF(10, 300, 200, 100), 9, 1});
  layouts.insert("2:a", {QRectF(10, 100, 100, 30), 50, 2});
  return layouts;
}

TEST(NotesEditorImageLayoutsTest, DropOffsetTable) {
  const auto layouts = fixture();
  struct Case {
    QPointF point;
    std::optional<int> offset;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{5, 120}, 3, "left of the first: its offset"},
      {{40, 120}, 3, "left half of the first: before it"},
      {{60, 120}, 3, "exactly the middle: before"},
      {{80, 120}, 4, "right half of the first: after it"},
      {{115, 120}, 4, "gap between the two: after the previous"},
      {{150, 120}, 4, "left half of the second"},
      {{200, 120}, 5, "right half of the second"},
      {{400, 120}, 5, "beyond the last: after it"},
      {{40, 83}, 3, "above the first within the 18 px band"},
      {{40, 81}, std::nullopt, "above the band"},
      {{40, 147}, 3, "below within the band"},
      {{40, 149}, std::nullopt, "below the band"},
      {{50, 251}, 9, "a tall image's band is half its height (50)"},
      {{150, 249}, std::nullopt, "outside the tall image's band"},
      {{150, 449}, 10, "right half of the tall image, below it within the band"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notesEditorDropOffsetFromInlineImageLayouts(layouts, 1, c.point), c.offset) << c.what;
  }
  // Another editor sees only its own image; an editor without images sees none.
  EXPECT_EQ(notesEditorDropOffsetFromInlineImageLayouts(layouts, 2, QPointF(80, 120)), 51);
  EXPECT_EQ(notesEditorDropOffsetFromInlineImageLayouts(layouts, 3, QPointF(80, 120)), std::nullopt);
}

TEST(NotesEditorImageLayoutsTest, SharedRecordsAndKeys) {
  EXPECT_EQ(notesEditorInlineImageSelectionKey(7, QStringLiteral("e1"), "p.png"), "7:e1");
  EXPECT_EQ(notesEditorInlineImageSelectionKey(7, std::nullopt, "p.png"), "7:p.png");
  auto& shared = notesEditorInlineImageLayouts();
  shared.insert("99:x", {QRectF(0, 0, 100, 40), 6, 99});
  EXPECT_EQ(notesEditorDropOffsetFromInlineImageLayouts(99, QPointF(90, 20)), 7);
  shared.remove("99:x");
  EXPECT_EQ(notesEditorDropOffsetFromInlineImageLayouts(99, QPointF(90, 20)), std::nullopt);
}

}  // namespace
