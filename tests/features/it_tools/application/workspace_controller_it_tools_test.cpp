// The catalogue actions on the seed state.

#include "features/it_tools/application/workspace_controller_it_tools.h"

#include <gtest/gtest.h>

#include "workspace/workspace_seed.h"

namespace {

using Actions = WorkspaceControllerItToolsActions;

// The id must exist in the state, since the lookup is dereferenced unchecked. Use the result
// before the state it came from is replaced.
const ITToolItem& toolOf(const WorkspaceState& s, const QString& id) {
  return *Actions::itToolDefinitionById(s, id);
}

// Selecting, starring and recording a run all treat an unknown id alike: no exception, `changed`
// false and the same catalogue.
TEST(ItToolsActions, UnknownIdsChangeNothing) {
  const WorkspaceState seed = WorkspaceSeed::build();
  for (const auto& result : {Actions::selectItTool(seed, "tool-nope"), Actions::toggleItToolFavorite(seed, "tool-nope"),
                             Actions::recordItToolRun(seed, "tool-nope", "d", "r")}) {
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.state.itToolCategories, seed.itToolCategories);
  }
}

TEST(ItToolsActions, RunsAreTrimmedCappedAtSixAndSelectTheTool) {
  WorkspaceState s = WorkspaceSeed::build();
  // One run more than the cap of six, so the oldest, "detail 0", has to drop out.
  for (int i = 0; i < 7; ++i) {
    const auto r = Actions::recordItToolRun(s, "tool-dns", QStringLiteral("  detail %1 ").arg(i), "  ok  ");
    ASSERT_TRUE(r.changed);
    s = r.state;
  }
  const ITToolItem& dns = toolOf(s, "tool-dns");
  ASSERT_EQ(dns.recentRuns.size(), 6u);
  EXPECT_EQ(dns.recentRuns.front().result, "ok");
  // Newest first: the list runs from "detail 6" down to "detail 1", all without the padding they
  // were passed with.
  EXPECT_EQ(dns.recentRuns.front().detail, "detail 6");
  EXPECT_EQ(dns.recentRuns.back().detail, "detail 1");
  EXPECT_EQ(dns.lastRunAt, dns.recentRuns.front().time);
  // Recording a run moves the selection to the tool and to its category, unlike starring one,
  // which leaves it alone.
  EXPECT_EQ(s.activeItToolCategoryId, "tool-category-network");
  EXPECT_EQ(s.activeItToolId, "tool-dns");
  // Other categories keep their values.
  EXPECT_EQ((*s.itToolCategories)[0], (*WorkspaceSeed::build().itToolCategories)[0]);
}

TEST(ItToolsActions, FavouritesFlipAndStampWithoutMovingTheSelection) {
  WorkspaceState s = WorkspaceSeed::build();
  s = Actions::toggleItToolFavorite(s, "tool-jwt").state;
  EXPECT_TRUE(toolOf(s, "tool-jwt").favorite);
  // Starring counts as an edit, so the tool no longer carries the time it is compared with here.
  EXPECT_NE(toolOf(s, "tool-jwt").lastEditedAt, "2026-03-31 09:58");
  s = Actions::toggleItToolFavorite(s, "tool-jwt").state;
  EXPECT_FALSE(toolOf(s, "tool-jwt").favorite);
  EXPECT_EQ(s.activeItToolId, "tool-json");
}

TEST(ItToolsActions, CategorySelectionKeepsOrReplacesTheActiveTool) {
  const WorkspaceState seed = WorkspaceSeed::build();
  struct Case {
    QString category;
    QString expectCategory;
    QString expectTool;
  };
  // General already holds the active tool and keeps it, security does not and switches to a tool
  // of its own, and an unknown category falls back to general.
  const std::vector<Case> cases{{"tool-category-general", "tool-category-general", "tool-json"},
                                {"tool-category-security", "tool-category-security", "tool-password-generator"},
                                {"tool-category-unknown", "tool-category-general", "tool-json"}};
  for (const Case& c : cases) {
    const auto r = Actions::selectItToolCategory(seed, c.category);
    // Reported as changed even when the ids come out the same.
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.state.activeItToolCategoryId, c.expectCategory) << c.category.toStdString();
    EXPECT_EQ(r.state.activeItToolId, c.expectTool) << c.category.toStdString();
  }
  const auto network = Actions::selectItTool(seed, "tool-port");
  EXPECT_EQ(network.state.activeItToolCategoryId, "tool-category-network");
  EXPECT_TRUE(Actions::selectItTool(network.state, "tool-port").changed);  // notifies again
}

}  // namespace
