/*
 * Checks the numbers, card texts and search behind the overview, with no widgets involved. The
 * first test builds a workspace state through the helpers, counts it for a fixed day, and then
 * compares the cards made from the whole count with those made for one route at a time. The second
 * skips the state and fills the counts by hand, so that card lines and search matches depend on
 * known digits.
 */
#include "features/overview/application/overview_counts.h"

#include <gtest/gtest.h>

namespace {

TaskItem task(const char* id, const char* status, std::optional<bool> completed) {
  TaskItem item;
  item.id = QString::fromLatin1(id);
  item.status = QString::fromLatin1(status);
  // An empty optional is kept as such: it leaves the decision to the status, while true or false
  // overrides it.
  item.completed = completed;
  return item;
}

WorkspaceState stateWith(std::vector<TaskWorkspace> workspaces, std::vector<ScheduleEvent> events,
                         std::vector<NavCategory> categories, std::vector<NavSpace> spaces) {
  WorkspaceStateChanges changes;
  changes.workspaces = makeSharedList(std::move(workspaces));
  changes.events = makeSharedList(std::move(events));
  changes.navCategories = makeSharedList(std::move(categories));
  changes.navSpaces = makeSharedList(std::move(spaces));
  // Every state gets one live folder, one trashed folder and no notes, which is where the expected
  // folder count of 1 and note count of 0 come from.
  changes.folders = makeSharedList<NoteFolder>({NoteFolder{.id = "notes/a", .name = "a"}});
  changes.notes = makeSharedList<NoteEntry>();
  changes.trashFolders = makeSharedList<NoteFolder>({NoteFolder{.id = "notes/.trash/b", .name = "b"}});
  return WorkspaceState().copyWith(changes);
}

ScheduleEvent event(const char* date) {
  ScheduleEvent e;
  e.date = QString::fromLatin1(date);
  return e;
}

}  // namespace

TEST(OverviewCounts, CountsFollowTheCompletionRuleTodayAndAllSpaces) {
  // t4 is the reverse of t1: completed is true, so it is not open although its status is
  // "planned".
  TaskBoard b1{.id = "b1", .name = "one", .tasks = {task("t1", "done", false),   // explicit false: open
                                                    task("t2", "done", std::nullopt),  // status decides: done
                                                    task("t3", "doing", std::nullopt), task("t4", "planned", true)}};
  TaskBoard b2{.id = "b2", .name = "two", .tasks = {task("t5", "planned", std::nullopt)}};
  TaskWorkspace w1{.id = "w1", .name = "W1", .boards = {b1, b2}};
  TaskWorkspace w2{.id = "w2", .name = "W2", .boards = {TaskBoard{.id = "b3", .name = "three"}}};
  NavCategory c1{.id = "c1", .items = {NavItem{.id = "i1"}, NavItem{.id = "i2"}}};
  NavCategory c2{.id = "c2", .items = {NavItem{.id = "i3"}}};  // in another space
  const WorkspaceState state = stateWith({w1, w2}, {event("2026-03-07"), event("2026-03-08"), event("2026-03-07")},
                                         {c1, c2}, {NavSpace{.id = "s1"}, NavSpace{.id = "s2"}});
  // The day is passed in, so the result doesn't depend on the clock; two of the three events fall
  // on it.
  const OverviewCounts counts = computeOverviewCounts(state, QDate(2026, 3, 7));
  EXPECT_EQ(counts.taskWorkspaces, 2);
  EXPECT_EQ(counts.boards, 3);
  EXPECT_EQ(counts.openTasks, 3);  // t1, t3, t5
  EXPECT_EQ(counts.folders, 1);    // trashed folders are not counted
  EXPECT_EQ(counts.notes, 0);
  EXPECT_EQ(counts.todayEvents, 2);
  EXPECT_EQ(counts.allEvents, 3);
  EXPECT_EQ(counts.navSpaces, 2);
  EXPECT_EQ(counts.links, 3);
  // Month and day are padded to two digits, but a year below 1000 gets no leading zero.
  EXPECT_EQ(overviewFormatDate(QDate(987, 1, 2)), "987-01-02");

  // Each module's card, counted on its own, is that route's card of the
  // whole count; a route without a card has none.
  const std::vector<OverviewCard> all = overviewCards(counts);
  for (const OverviewCard& card : all) {
    SCOPED_TRACE(workspaceRouteName(card.target).toStdString());
    EXPECT_EQ(overviewCardFor(card.target, state, QDate(2026, 3, 7)), card);
  }
  // Without this size check, an empty card list would let the loop above pass having compared
  // nothing.
  EXPECT_EQ(all.size(), 4u);
  for (const WorkspaceRoute route : {WorkspaceRoute::overview, WorkspaceRoute::stickies, WorkspaceRoute::settings}) {
    EXPECT_EQ(overviewCardFor(route, state, QDate(2026, 3, 7)), std::nullopt);
  }
}

TEST(OverviewCounts, SearchMatchesTitlesWordsAndCountsOfEachCard) {
  OverviewCounts counts;
  counts.taskWorkspaces = 1;
  counts.boards = 3;
  counts.openTasks = 5;
  counts.notes = 12;
  counts.allEvents = 7;
  const auto cards = overviewCards(counts);
  // Must stop the test on a wrong size, since the lines below index up to cards[3].
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].statLines, (QStringList{"1 个空间", "3 个看板", "5 个进行中任务"}));
  EXPECT_EQ(cards[1].statLines, (QStringList{"0 个目录", "12 条内容"}));
  EXPECT_EQ(cards[2].statLines, (QStringList{"0 条今日日程", "7 条总记录"}));
  EXPECT_EQ(cards[3].statLines, (QStringList{"0 个空间", "0 个链接"}));
  auto titles = [&](const QString& query) {
    QStringList out;
    for (const auto& card : matchingOverviewCards(cards, query)) out.append(card.title);
    return out;
  };
  // Blank queries keep all cards in their order, and spaces around a word are ignored. "0" leaves
  // out the boards card, whose counts are 1, 3 and 5; "2" finds only the 12 notes.
  const struct {
    const char* query;
    QStringList expected;
  } cases[] = {
      {"", {"看板", "笔记", "日程", "导航"}},
      {"  ", {"看板", "笔记", "日程", "导航"}},
      {" 任务 ", {"看板"}},
      {"链接", {"导航"}},
      {"0", {"笔记", "日程", "导航"}},  // a digit matches the cards whose counts hold it
      {"2", {"笔记"}},
      {"nothing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(QString::fromUtf8(c.query)), c.expected) << c.query;
}
