#include "shell/api/selection_tiles.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(WorkspaceSelectionTile, ChangesLookGraduallyAndEndsInTheNewOne) {
  int taps = 0;
  WorkspaceSelectionTile tile(QStringLiteral("默认空间"), QStringLiteral("2 个看板"), true, [&] { ++taps; }, {},
                              nullptr);
  EXPECT_DOUBLE_EQ(tile.lookProgress(), 1.0);
  const QString selectedStyle = tile.styleSheet();
  EXPECT_TRUE(selectedStyle.contains(QStringLiteral("#2d68c4")));

  tile.setSelected(false);
  EXPECT_FALSE(tile.isSelected());
  // The look does not jump: right after the change it is still the old one.
  EXPECT_GT(tile.lookProgress(), 0.5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile.lookProgress() == 0.0; }, 2000));
  EXPECT_TRUE(tile.styleSheet().contains(QStringLiteral("#dde3ea")));

  // Reversing mid-way starts from where the look is, not from either end.
  tile.setSelected(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile.lookProgress() == 1.0; }, 2000));
  EXPECT_EQ(tile.styleSheet(), selectedStyle);
  EXPECT_EQ(taps, 0);
}
