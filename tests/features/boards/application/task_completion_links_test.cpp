/*
 * Checks how completing or reopening a task reaches the workspace list and the schedule events
 * linked to it. Both functions take a list and hand back a list: the same object when nothing
 * matches, otherwise a new one, so the tests compare the lists themselves as well as their
 * contents. Each later step starts from a list kept from an earlier one, which works because the
 * input list is left as it was.
 */
#include <gtest/gtest.h>

#include "core/time/clock.h"
#include "features/boards/application/workspace_controller_boards.h"
#include "support/test_support.h"

using Actions = WorkspaceControllerBoardsActions;

namespace {

TaskItem task(const QString& id, const QString& status, const QString& created) {
  TaskItem t;
  t.id = id;
  t.title = id;
  t.status = status;
  t.createdAt = created;
  return t;
}

ScheduleEvent event(const QString& id, const QString& date, const QString& linked) {
  ScheduleEvent e;
  e.id = id;
  e.title = id;
  e.date = date;
  e.linkedTaskId = linked;
  return e;
}

}  // namespace

TEST(TaskCompletionLinks, CompletingAndReopeningATaskAcrossWorkspaces) {
  TaskWorkspace w1{.id = "w1", .name = "W1",
                   .boards = {TaskBoard{.id = "b1", .name = "B1",
                                        .tasks = {task("t1", "planned", "2026-01-01 09:00"),
                                                  task("t2", "doing", "2026-01-02 09:00")}},
                              TaskBoard{.id = "b2", .name = "B2", .tasks = {task("t3", "doing", "2026-01-03 09:00")}}}};
  auto list = makeSharedList<TaskWorkspace>({w1});

  // Blank or unknown ids: the same list object.
  EXPECT_EQ(Actions::applyTaskCompletionToWorkspaces(list, true, "   "), list);
  // The list holds t1, t2 and t3, so "t10" must not match t1 by its prefix.
  EXPECT_EQ(Actions::applyTaskCompletionToWorkspaces(list, true, "t10"), list);

  // The padded id still finds t1, since ids are trimmed before comparing.
  auto done = Actions::applyTaskCompletionToWorkspaces(list, true, " t1 ");
  ASSERT_NE(done, list);
  const TaskItem* t1 = nullptr;
  for (const TaskItem& t : done->front().boards.front().tasks) {
    if (t.id == "t1") t1 = &t;
  }
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->status, "done");
  EXPECT_EQ(t1->completed, true);
  EXPECT_EQ(t1->importance, list->front().boards.front().tasks.front().importance);

  // Reopening: "done" goes back to "planned", any other status stays.
  auto reopened = Actions::applyTaskCompletionToWorkspaces(done, false, "t1");
  // Starts from the first list, where t3 is "doing" and was never completed.
  auto doing = Actions::applyTaskCompletionToWorkspaces(list, false, "t3");
  for (const TaskItem& t : reopened->front().boards.front().tasks) {
    if (t.id == "t1") {
      EXPECT_EQ(t.status, "planned");
    }
  }
  EXPECT_EQ(doing->front().boards[1].tasks.front().status, "doing");
  EXPECT_EQ(doing->front().boards[1].tasks.front().completed, false);
}

TEST(TaskCompletionLinks, LinkedEventsFollowTheirTaskAndStayInScheduleOrder) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(10, 0))));
  // The input is out of date order and one link is written " t1 ". The result runs e3 (April 1),
  // e1 (April 2), e2 (April 3), so indexes 1 and 2 are the linked ones.
  auto events = makeSharedList<ScheduleEvent>(
      {event("e2", "2026-04-03", " t1 "), event("e1", "2026-04-02", "t1"), event("e3", "2026-04-01", "t10")});
  EXPECT_EQ(Actions::applyTaskCompletionToEvents(events, true, "  "), events);
  auto done = Actions::applyTaskCompletionToEvents(events, true, "t1");
  ASSERT_EQ(done->size(), 3u);
  EXPECT_EQ((*done)[0].id, "e3");  // by date
  EXPECT_FALSE((*done)[0].done);   // linked to another task
  EXPECT_TRUE((*done)[1].done);
  EXPECT_TRUE((*done)[2].done);
  EXPECT_EQ((*done)[1].updatedAt, "2026-04-01 10:00");
}
