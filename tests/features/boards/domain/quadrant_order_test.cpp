/*
 * Checks how the tasks of a quadrant are ordered and renumbered, from comparing two tasks up to a
 * drop in a list that mixes two workspaces. The order numbers belong to one workspace while the
 * shown list can span several, so a drop position is first translated into the workspace's own
 * count and then given to the reflow. Reflow and renumbering return a workspace, which the tests
 * read back by task id. The due-date test at the end needs its time zone in force before the clock
 * is built.
 */
#include "features/boards/domain/quadrant_order.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/time/clock.h"
#include "features/boards/domain/boards_page_rules.h"
#include "support/test_support.h"

using boards_page::QuadrantTaskEntry;

namespace {

// High importance and urgency place the task in importantUrgent. Completion is set through status
// alone, so the ordering has to read it from there.
TaskItem item(const QString& id, std::optional<std::int64_t> order, const QString& due = {},
              const QString& title = {}, bool done = false) {
  TaskItem t;
  t.id = id;
  t.title = title.isEmpty() ? id : title;
  t.status = done ? QStringLiteral("done") : QStringLiteral("planned");
  t.importance = QStringLiteral("high");
  t.urgency = QStringLiteral("high");
  t.quadrantOrder = order;
  t.due = due;
  return t;
}

// An unknown id and a task without a number both give nullopt, so a caller can't tell the two
// apart.
std::optional<std::int64_t> orderOf(const TaskWorkspace& workspace, const QString& id) {
  for (const TaskBoard& board : workspace.boards) {
    for (const TaskItem& task : board.tasks) {
      if (task.id == id) return task.quadrantOrder;
    }
  }
  return std::nullopt;
}

}  // namespace

TEST(QuadrantOrder, ComparisonRulesInOrder) {
  struct Case {
    const char* name;
    TaskItem a;
    TaskItem b;
  };  // a comes first
  // In the first six rows the winner has id z and the loser id a, so if the named rule were
  // skipped, the later ones would turn the result round. In the title row B is 66 and a is 97,
  // which puts B first; ignoring case would reverse them.
  const std::vector<Case> cases{
      {"open before completed", item("z", 9), item("a", 0, {}, {}, true)},
      {"smaller number", item("z", 1, "2099-01-01"), item("a", 2)},
      {"numbered before unnumbered", item("z", 7), item("a", std::nullopt)},
      {"empty due first", item("z", 3, ""), item("a", 3, "2026-01-01")},
      {"due as text", item("z", 3, "2026-01-01"), item("a", 3, "2026-01-02")},
      {"title by UTF-16 unit, case counts", item("z", 3, "", "B"), item("a", 3, "", "a")},
      {"id last", item("a", 3, "", "same"), item("b", 3, "", "same")},
  };
  for (const Case& c : cases) {
    EXPECT_LT(compareQuadrantTasksForReflow(c.a, c.b), 0) << c.name;
    // The swapped call must give the opposite sign, since sorting relies on a consistent
    // comparison.
    EXPECT_GT(compareQuadrantTasksForReflow(c.b, c.a), 0) << c.name;
  }
  EXPECT_EQ(compareQuadrantTasksForReflow(item("x", 1), item("x", 1)), 0);
}

TEST(QuadrantOrder, SignalsAndNextNumberSaturates) {
  EXPECT_EQ(quadrantSignals("importantNotUrgent").importance, "high");
  EXPECT_EQ(quadrantSignals("importantNotUrgent").urgency, "low");
  EXPECT_EQ(quadrantSignals("notImportantUrgent").importance, "low");
  EXPECT_EQ(quadrantSignals("notImportantUrgent").urgency, "high");
  EXPECT_EQ(quadrantSignals("anything").importance, "low");
  EXPECT_EQ(quadrantSignals("anything").urgency, "low");

  TaskWorkspace workspace;
  // One more than the largest 64-bit value would overflow, so the next number stays at the maximum
  // and can repeat one already in use.
  workspace.boards.push_back(TaskBoard{.id = "b", .tasks = {item("max", std::numeric_limits<std::int64_t>::max())}});
  EXPECT_EQ(nextQuadrantOrder(workspace, "importantUrgent"), std::numeric_limits<std::int64_t>::max());
}

TEST(QuadrantOrder, ReflowWithinAndAcrossBoardsOfOneWorkspace) {
  TaskWorkspace workspace;
  workspace.boards.push_back(TaskBoard{.id = "b1", .tasks = {item("a", 0), item("c", 2)}});
  workspace.boards.push_back(TaskBoard{.id = "b2", .tasks = {item("b", 1), item("d", std::nullopt)}});
  // The end area of its own section (position = number of cards).
  const TaskWorkspace last = reflowQuadrantOrder(workspace, "importantUrgent", 1, 4, "importantUrgent", "b");
  // The section reads a, b, c, d across both boards, with the unnumbered d last. Taking b out
  // leaves a, c, d, and position 4 puts it behind d, so the numbers run from 0 to 3 without a gap.
  EXPECT_EQ(orderOf(last, "a"), 0);
  EXPECT_EQ(orderOf(last, "c"), 1);
  EXPECT_EQ(orderOf(last, "d"), 2);
  EXPECT_EQ(orderOf(last, "b"), 3);
  // Unknown task: the same workspace.
  EXPECT_EQ(reflowQuadrantOrder(workspace, "importantUrgent", 0, 2, "importantUrgent", "zz"), workspace);
  // Renumbering keeps the order and closes gaps.
  const TaskWorkspace renumbered = renumberQuadrant(workspace, "importantUrgent");
  EXPECT_EQ(orderOf(renumbered, "d"), 3);
}

TEST(QuadrantOrder, DisplayPositionsBecomePositionsInTheTasksOwnWorkspace) {
  // One quadrant shows A's a0, a1, a2 and B's b0, b1, b2 interleaved.
  auto make = [](const QString& prefix, const QString& workspaceId) {
    TaskWorkspace w;
    w.id = workspaceId;
    w.name = workspaceId;
    TaskBoard b{.id = workspaceId + "-board", .name = "board"};
    for (int i = 0; i < 3; ++i) b.tasks.push_back(item(prefix + QString::number(i), i));
    w.boards.push_back(b);
    return w;
  };
  TaskWorkspace a = make("a", "A");
  const TaskWorkspace b = make("b", "B");
  TaskItem x = item("x", 0);
  x.urgency = QStringLiteral("low");  // dragged in from another quadrant
  a.boards.front().tasks.push_back(x);

  const auto displayed = boards_page::quadrantEntriesForWorkspaces({a, b}, "importantUrgent", true);
  QStringList order;
  for (const QuadrantTaskEntry& e : displayed) order << e.task.id;
  ASSERT_EQ(order, QStringList({"a0", "b0", "a1", "b1", "a2", "b2"}));

  // Dropped before b1 (display position 3): two of A's entries lie before.
  const int local = boards_page::workspaceLocalQuadrantIndex(displayed, 3, "A");
  // The entries ahead of the drop are a0, b0 and a1; b0 belongs to B and isn't counted.
  EXPECT_EQ(local, 2);
  const TaskWorkspace translated = reflowQuadrantOrder(a, "importantNotUrgent", std::nullopt, local, "importantUrgent", "x");
  EXPECT_EQ(orderOf(translated, "a0"), 0);
  EXPECT_EQ(orderOf(translated, "a1"), 1);
  EXPECT_EQ(orderOf(translated, "x"), 2);
  EXPECT_EQ(orderOf(translated, "a2"), 3);
  // Untranslated, the display position would have put x last.
  const TaskWorkspace untranslated = reflowQuadrantOrder(a, "importantNotUrgent", std::nullopt, 3, "importantUrgent", "x");
  EXPECT_EQ(orderOf(untranslated, "x"), 3);
  // Positions past the end count every entry of the workspace.
  EXPECT_EQ(boards_page::workspaceLocalQuadrantIndex(displayed, 99, "B"), 3);
  // A negative position has no entries before it, so it counts as the front.
  EXPECT_EQ(boards_page::workspaceLocalQuadrantIndex(displayed, -1, "B"), 0);
}

TEST(TaskDueDates, ThreeDaysCountCalendarDaysAcrossADaylightSavingChange) {
  testing_support::EnvGuard env;
  env.set("TZ", QStringLiteral("Europe/Berlin"));
  // The C library keeps its zone settings, so it must read TZ again before local times are built
  // below.
  tzset();
  {
    // Summer time starts on 2025-03-30: from the 27th to the 31st are four
    // calendar days but only 95 hours.
    ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2025, 3, 27), QTime(12, 0))));
    // 95 hours divided by 24 gives 3 whole days, so counting elapsed time would call the 31st due.
    // Dates in the past count as due too, as the 26th shows.
    EXPECT_FALSE(isTaskDueWithinThreeDays("2025-03-31"));
    EXPECT_TRUE(isTaskDueWithinThreeDays("2025-03-30"));
    EXPECT_TRUE(isTaskDueWithinThreeDays("2025-03-26"));
    EXPECT_EQ(promoteTaskUrgencyByDue("low", "2025-03-31"), "low");
  }
  env.unset("TZ");
  // Without this second read, Berlin time could stay in force for tests that run later in the same
  // process.
  tzset();
}
