/*
 * Exercises the board, task and quadrant actions that turn a WorkspaceState into a
 * BoardsActionResult, which holds the new state, a changed flag and, for some actions, a count.
 * Most tests build a small state, compute a result from the controller's current state and apply
 * it through ControllerFixture, which waits for the write and lets the gateway count it. Unchanged
 * results must cause no write, and lists that nothing touched must stay the same object, so both
 * are compared directly. The cascade tests look at results without a controller, and one test uses
 * a real data folder to see what reaches the disk.
 */
#include "features/boards/application/workspace_controller_boards.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/boards/domain/quadrant_order.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_store.h"

using Actions = WorkspaceControllerBoardsActions;
using testing_support::MemoryGateway;

namespace {

// All tasks start as "planned" with the same creation time, so an order expected by a test comes
// from the action under test and not from differing dates. An empty title falls back to the id.
TaskItem task(const QString& id, const QString& title = {}) {
  TaskItem t;
  t.id = id;
  t.title = title.isEmpty() ? id : title;
  t.status = QStringLiteral("planned");
  t.createdAt = QStringLiteral("2026-01-01 09:00");
  return t;
}

// The quadrant follows from the two signals: high/high is importantUrgent, high/low
// importantNotUrgent, low/high notImportantUrgent and low/low notImportantNotUrgent. An order of
// nullopt stands for a task that has no number in its quadrant yet.
TaskItem quadrantTask(const QString& id, const QString& importance, const QString& urgency,
                      std::optional<std::int64_t> order) {
  TaskItem t = task(id);
  t.importance = importance;
  t.urgency = urgency;
  t.quadrantOrder = order;
  return t;
}

TaskBoard board(const QString& id, std::vector<TaskItem> tasks = {}) {
  TaskBoard b;
  b.id = id;
  b.name = id;
  b.tasks = std::move(tasks);
  return b;
}

// Lanes are lists of board ids and are taken as given: nothing here checks that they name the
// boards, so a test can leave them empty or leave a board out.
TaskWorkspace workspace(const QString& id, std::vector<TaskBoard> boards, std::vector<QStringList> lanes = {}) {
  TaskWorkspace w;
  w.id = id;
  w.name = id;
  w.boards = std::move(boards);
  w.boardColumns = std::move(lanes);
  return w;
}

// Makes the first workspace and its first board the active ones, which the tests on selection rely
// on. If the first workspace has no boards, the active board id keeps its default value even when
// a later workspace has some.
WorkspaceState stateWith(std::vector<TaskWorkspace> workspaces, std::vector<ScheduleEvent> events = {}) {
  WorkspaceState state;
  state.workspaces = makeSharedList(std::move(workspaces));
  state.events = makeSharedList(std::move(events));
  if (!state.workspaces->empty()) {
    state.activeWorkspaceId = state.workspaces->front().id;
    if (!state.workspaces->front().boards.empty()) state.activeBoardId = state.workspaces->front().boards.front().id;
  }
  return state;
}

// Returns a reference into the state's shared list, so it must not be used after an action has
// replaced that list. An unknown id throws, which fails the test at the lookup instead of letting
// it go on with a wrong object.
const TaskWorkspace& ws(const WorkspaceState& state, const QString& id) {
  for (const TaskWorkspace& w : *state.workspaces) {
    if (w.id == id) return w;
  }
  throw std::runtime_error("no workspace " + id.toStdString());
}

const TaskBoard& bd(const WorkspaceState& state, const QString& workspaceId, const QString& boardId) {
  for (const TaskBoard& b : ws(state, workspaceId).boards) {
    if (b.id == boardId) return b;
  }
  throw std::runtime_error("no board " + boardId.toStdString());
}

// Keeps the stored order, so comparing the outcome checks the order of the tasks as well as which
// ones are present.
QStringList ids(const std::vector<TaskItem>& tasks) {
  QStringList out;
  for (const TaskItem& t : tasks) out << t.id;
  return out;
}

// Searches every board of every workspace and returns the first match, so tests that use it need
// task ids that are unique across the whole state.
const TaskItem& findTask(const WorkspaceState& state, const QString& taskId) {
  for (const TaskWorkspace& w : *state.workspaces) {
    for (const TaskBoard& b : w.boards) {
      for (const TaskItem& t : b.tasks) {
        if (t.id == taskId) return t;
      }
    }
  }
  throw std::runtime_error("no task " + taskId.toStdString());
}

// The link is stored exactly as passed, spaces included, which lets a test check that links are
// trimmed when they are compared.
ScheduleEvent linkedEvent(const QString& id, const QString& linked, const QString& date = "2026-04-01") {
  ScheduleEvent e;
  e.id = id;
  e.title = id;
  e.date = date;
  e.linkedTaskId = linked;
  return e;
}

// Sorted as text, so comparisons see which events are left but not their schedule order. Text
// order puts "e10" before "e2", and expected lists must be written that way.
QStringList eventIds(const WorkspaceState& state) {
  QStringList out;
  for (const ScheduleEvent& e : *state.events) out << e.id;
  out.sort();
  return out;
}

// A controller over an in-memory gateway that counts the writes.
struct ControllerFixture {
  // Puts the state straight into the controller without loading anything. This does not count as a
  // write, so a test can expect exact totals from zero on.
  explicit ControllerFixture(WorkspaceState state) : controller(gateway) {
    testing_support::setControllerState(controller, std::move(state));
  }
  // Applies the result and waits for the persist it started.
  BoardsActionResult run(const BoardsActionResult& result) {
    // Waiting for the persist chain here makes the gateway's write count final when run returns.
    // Without it, an assertion on writes could be reached before the write had happened.
    Actions::apply(controller, result);
    controller.persistChain().waitForFinished();
    return result;
  }
  // Must stay declared before controller: members are initialised in declaration order, and the
  // controller is constructed from this pointer.
  std::shared_ptr<MemoryGateway> gateway = std::make_shared<MemoryGateway>();
  WorkspaceController controller;
};

// Waits up to 30 seconds while processing events, so work queued to this thread can run; a plain
// blocking wait would hold it up. A failed ASSERT here only leaves this helper, not the calling
// test, so a caller that depends on the outcome has to check it itself.
void waitFor(const QFuture<void>& future) {
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(future.isFinished());
}

}  // namespace

TEST(BoardsActionsSelection, SelectingAWorkspaceTakesItsFirstBoardAndUnknownIdsChangeNothing) {
  ControllerFixture f(stateWith({workspace("w1", {board("b1"), board("b2")}), workspace("w2", {board("b3")}),
                                 workspace("w3", {})}));
  f.run(Actions::selectWorkspace(f.controller.state(), "w2"));
  EXPECT_EQ(f.controller.state().activeWorkspaceId, "w2");
  EXPECT_EQ(f.controller.state().activeBoardId, "b3");
  // A workspace without boards keeps the board.
  f.run(Actions::selectWorkspace(f.controller.state(), "w3"));
  EXPECT_EQ(f.controller.state().activeWorkspaceId, "w3");
  EXPECT_EQ(f.controller.state().activeBoardId, "b3");
  // selectBoard is unchecked.
  f.run(Actions::selectBoard(f.controller.state(), "nowhere"));
  EXPECT_EQ(f.controller.state().activeBoardId, "nowhere");
  // One write for each of the three selections, including the one that names a board which does
  // not exist.
  EXPECT_EQ(f.gateway->writes, 3);

  // Unknown workspace ids: no throw, no change, no write.
  const auto before = f.controller.state().workspaces;
  // All three results are computed from the same state before the first is applied. Applying an
  // unchanged result must leave the list object and the write count alone.
  for (const auto& result : {Actions::selectWorkspace(f.controller.state(), "gone"),
                             Actions::createBoard(f.controller.state(), "gone", "B"),
                             Actions::deleteBoard(f.controller.state(), "gone", "b1")}) {
    EXPECT_FALSE(result.changed);
    f.run(result);
  }
  EXPECT_EQ(f.controller.state().workspaces, before);
  EXPECT_EQ(f.gateway->writes, 3);
}

// Follows one state through create, rename and two deletions, so each step depends on what the one
// before it left active. Reordering then uses a second controller with three empty workspaces.
TEST(BoardsActionsWorkspaces, CreateRenameDeleteAndReorder) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(9, 0))));
  ControllerFixture f(stateWith({workspace("w0", {board("b0")}), workspace("w1", {board("b1")}),
                                 workspace("w2", {})}));
  // Blank names are ignored.
  EXPECT_FALSE(Actions::createWorkspace(f.controller.state(), "   ", "x").changed);
  EXPECT_FALSE(Actions::renameWorkspace(f.controller.state(), "w0", " ", "x").changed);

  f.run(Actions::createWorkspace(f.controller.state(), "  New  ", "  about  "));
  // A reference into the current list, good only until the next action replaces it. That is why
  // the id is copied below before the rename runs.
  const TaskWorkspace& created = f.controller.state().workspaces->back();
  EXPECT_TRUE(created.id.startsWith("workspace-"));
  EXPECT_EQ(created.name, "New");
  EXPECT_EQ(created.description, "about");
  EXPECT_EQ(f.controller.state().activeWorkspaceId, created.id);
  EXPECT_EQ(f.controller.state().activeBoardId, "b0");  // kept
  const QString createdId = created.id;

  f.run(Actions::renameWorkspace(f.controller.state(), "w1", " Renamed ", "   "));
  EXPECT_EQ(ws(f.controller.state(), "w1").name, "Renamed");
  // A description of blanks is trimmed to an empty one, while a blank name makes the whole rename
  // a no-op.
  EXPECT_EQ(ws(f.controller.state(), "w1").description, "");

  // Deleting a workspace that is not active keeps the active one and moves
  // the board to its first board (kept when it has none: here "b0" stays).
  f.run(Actions::deleteWorkspace(f.controller.state(), "w1"));
  // Three were set up and one was created, so four less w1 leaves three. The active workspace is
  // the created one, which has no boards to switch to.
  EXPECT_EQ(f.controller.state().workspaces->size(), 3u);
  EXPECT_EQ(f.controller.state().activeWorkspaceId, createdId);
  EXPECT_EQ(f.controller.state().activeBoardId, "b0");
  // Deleting the active one: the first remaining becomes active.
  f.run(Actions::deleteWorkspace(f.controller.state(), createdId));
  EXPECT_EQ(f.controller.state().activeWorkspaceId, "w0");
  EXPECT_EQ(f.controller.state().activeBoardId, "b0");

  // Reorder: newIndex counts positions before the removal.
  ControllerFixture r(stateWith({workspace("W0", {}), workspace("W1", {}), workspace("W2", {})}));
  // Taking W0 out of slot 0 shifts the later slots down by one, so target 3 becomes slot 2, the
  // end of the list.
  r.run(Actions::reorderWorkspaces(r.controller.state(), 0, 3));
  QStringList order;
  for (const auto& w : *r.controller.state().workspaces) order << w.id;
  EXPECT_EQ(order, QStringList({"W1", "W2", "W0"}));
  // Moving towards the front needs no such shift: W0 goes from slot 2 straight to slot 0.
  r.run(Actions::reorderWorkspaces(r.controller.state(), 2, 0));
  order.clear();
  for (const auto& w : *r.controller.state().workspaces) order << w.id;
  EXPECT_EQ(order, QStringList({"W0", "W1", "W2"}));
  const int writes = r.gateway->writes;
  // With three workspaces, the first four pairs are out of range: source -1 or 3, target 4 or -1.
  // The last two leave the item in place: 1 to 1 directly, and 1 to 2 because 2 becomes 1 once the
  // item is taken out.
  for (auto [from, to] : std::vector<std::pair<int, int>>{{-1, 0}, {3, 0}, {0, 4}, {1, -1}, {1, 1}, {1, 2}}) {
    EXPECT_FALSE(Actions::reorderWorkspaces(r.controller.state(), from, to).changed) << from << "->" << to;
  }
  EXPECT_EQ(r.gateway->writes, writes);
}

// The refusal shows only as an unchanged result: the list object stays the same and nothing is
// written. The message text is compared as well, so changing its wording means changing this test.
TEST(BoardsActionsWorkspaces, TheLastWorkspaceCannotBeDeleted) {
  ControllerFixture f(stateWith({workspace("w0", {board("b0", {task("t")})})}));
  const auto before = f.controller.state().workspaces;
  const BoardsActionResult result = f.run(Actions::deleteWorkspace(f.controller.state(), "w0"));
  EXPECT_FALSE(result.changed);
  EXPECT_EQ(f.controller.state().workspaces, before);
  EXPECT_EQ(f.gateway->writes, 0);
  EXPECT_EQ(BoardsMessages::keepOneWorkspace, QStringLiteral("至少需要保留一个空间。"));
}

TEST(BoardsActionsBoards, CreateRenameAndDeleteKeepTheLanesInStep) {
  ControllerFixture f(stateWith({workspace("w", {board("a"), board("b")}, {{"a", "b"}}), workspace("v", {})}));
  f.run(Actions::createBoard(f.controller.state(), "w", "  Ops "));
  // Belongs to the list as it is after the creation, so it is read only until the rename below.
  // Later checks look the workspace up again, and the new board's id is copied for the same
  // reason.
  const TaskWorkspace& w = ws(f.controller.state(), "w");
  ASSERT_EQ(w.boards.size(), 3u);
  const QString created = w.boards.back().id;
  EXPECT_TRUE(created.startsWith("board-"));
  EXPECT_EQ(w.boards.back().name, "  Ops ");  // as given; the dialog trims
  // The new board gets a lane of its own after the existing ones and does not join the lane of a
  // and b.
  EXPECT_EQ(w.boardColumns, (std::vector<QStringList>{{"a", "b"}, {created}}));
  EXPECT_EQ(f.controller.state().activeBoardId, created);

  EXPECT_FALSE(Actions::renameBoard(f.controller.state(), "w", "a", "  ").changed);
  f.run(Actions::renameBoard(f.controller.state(), "w", "a", " Alpha "));
  EXPECT_EQ(bd(f.controller.state(), "w", "a").name, "Alpha");
  // Renaming also selects: the created board was active until now.
  EXPECT_EQ(f.controller.state().activeBoardId, "a");

  f.run(Actions::deleteBoard(f.controller.state(), "w", created));
  // Removing the only board of a lane removes the lane too, so no empty list is left behind.
  EXPECT_EQ(ws(f.controller.state(), "w").boardColumns, (std::vector<QStringList>{{"a", "b"}}));
  EXPECT_EQ(f.controller.state().activeBoardId, "a");
  f.run(Actions::deleteBoard(f.controller.state(), "w", "a"));
  // Once the last board is gone, there are no lanes left and the active board id is empty.
  // Selecting a workspace without boards behaves differently: it keeps the earlier board id.
  f.run(Actions::deleteBoard(f.controller.state(), "w", "b"));
  EXPECT_TRUE(ws(f.controller.state(), "w").boardColumns.empty());
  EXPECT_EQ(f.controller.state().activeBoardId, "");
}

TEST(BoardsActionsBoards, MoveBoardLaneAlgebra) {
  // Both lane and position count slots as they were before the board is lifted out, and a position
  // of nullopt means the end of the lane. With asNewLane, lane is the slot where the new lane goes
  // in.
  struct Case {
    const char* name;
    std::vector<QStringList> lanes;
    QString board;
    int lane;
    bool asNewLane;
    std::optional<int> position;
    std::vector<QStringList> expected;
  };
  // Lifting the board out shifts what follows it. In the first case A leaves slot 0, so position 2
  // becomes 1 and gives B, A, C. In the third, A's lane vanishes, so new lane 2 becomes 1. In
  // "past its emptied source", lane 1 becomes 0 and position 3 is cut to the two boards left, so A
  // goes last. With no lanes, A, B and C first get one each, and then C joins A's lane at its
  // front.
  const std::vector<Case> cases{
      {"within a lane", {{"A", "B", "C"}}, "A", 0, false, 2, {{"B", "A", "C"}}},
      {"to the end of a lane", {{"A", "B", "C"}}, "A", 0, false, std::nullopt, {{"B", "C", "A"}}},
      {"new lane after its emptied one", {{"A"}, {"B"}}, "A", 2, true, std::nullopt, {{"B"}, {"A"}}},
      {"new lane in front", {{"A"}, {"B", "C"}}, "C", 0, true, std::nullopt, {{"C"}, {"A"}, {"B"}}},
      {"between lanes", {{"A"}, {"B", "C"}}, "C", 1, true, std::nullopt, {{"A"}, {"C"}, {"B"}}},
      {"into another lane", {{"A", "B"}, {"C"}}, "A", 1, false, 0, {{"B"}, {"A", "C"}}},
      {"into a lane past its emptied source", {{"A"}, {"B", "C"}}, "A", 1, false, 3, {{"B", "C", "A"}}},
      {"lane index clamped", {{"A"}, {"B"}}, "B", 9, false, std::nullopt, {{"A", "B"}}},
      {"no lanes: one per board first", {}, "C", 0, false, 0, {{"C", "A"}, {"B"}}},
      {"unlisted board: lanes kept", {{"A"}, {"B"}}, "C", 0, false, 0, {{"A"}, {"B"}}},
  };
  for (const Case& c : cases) {
    // A fresh controller for each case, so a write count of 1 belongs to this move alone.
    ControllerFixture f(stateWith({workspace("w", {board("A"), board("B"), board("C")}, c.lanes)}));
    const auto before = f.controller.state().workspaces;
    const BoardsActionResult result =
        f.run(Actions::moveBoard(f.controller.state(), "w", c.board, c.lane, c.asNewLane, c.position));
    EXPECT_EQ(ws(f.controller.state(), "w").boardColumns, c.expected) << c.name;
    // Always selected and persisted, even when the board is in no lane.
    EXPECT_TRUE(result.changed) << c.name;
    EXPECT_EQ(f.controller.state().activeBoardId, c.board) << c.name;
    EXPECT_EQ(f.gateway->writes, 1) << c.name;
    // Only the case of the unlisted board expects the lanes it started with. There the list object
    // itself must be kept, although the board is still selected and written.
    if (c.expected == c.lanes) {
      EXPECT_EQ(f.controller.state().workspaces, before) << c.name;
    }
  }
}

TEST(BoardsActionsBoards, MoveBoardToAnotherWorkspace) {
  // Each block starts from its own copy, with s and its board b1 active. The target t has one lane
  // and e has neither boards nor lanes.
  auto make = [] {
    return stateWith({workspace("s", {board("b1", {task("t1")}), board("b2")}, {{"b1", "b2"}}),
                      workspace("t", {board("x")}, {{"x"}}), workspace("e", {})});
  };
  {
    ControllerFixture f(make());
    f.run(Actions::moveBoardToWorkspace(f.controller.state(), "b1", "s", "t"));
    // The moved board joins the existing lane at its end, and its id leaves the source's lanes in
    // the same step. Its tasks travel with it.
    EXPECT_EQ(ws(f.controller.state(), "t").boardColumns, (std::vector<QStringList>{{"x", "b1"}}));
    EXPECT_EQ(ws(f.controller.state(), "s").boardColumns, (std::vector<QStringList>{{"b2"}}));
    EXPECT_EQ(ids(bd(f.controller.state(), "t", "b1").tasks), QStringList({"t1"}));
    // The moved board was active: the source's first remaining board.
    EXPECT_EQ(f.controller.state().activeWorkspaceId, "s");
    EXPECT_EQ(f.controller.state().activeBoardId, "b2");
    // Into a workspace without lanes: a lane of its own.
    f.run(Actions::moveBoardToWorkspace(f.controller.state(), "b2", "s", "e"));
    EXPECT_EQ(ws(f.controller.state(), "e").boardColumns, (std::vector<QStringList>{{"b2"}}));
    EXPECT_EQ(f.controller.state().activeBoardId, "b2");  // not the active board: untouched
  }
  {
    // Same workspace, unknown board, unknown target: nothing happens (the
    // board must not leave for a workspace that does not exist).
    ControllerFixture f(make());
    const auto before = f.controller.state().workspaces;
    // The results are only inspected and not applied, so each stands for a move from the same
    // untouched state.
    for (const auto& result : {Actions::moveBoardToWorkspace(f.controller.state(), "b1", "s", "s"),
                               Actions::moveBoardToWorkspace(f.controller.state(), "zz", "s", "t"),
                               Actions::moveBoardToWorkspace(f.controller.state(), "b1", "s", "gone")}) {
      EXPECT_FALSE(result.changed);
      EXPECT_EQ(result.state.workspaces, before);
    }
  }
}

// Covers three creations: one with an unknown spelling of the priority, one with a near due date
// and one with high priority. The later ones also depend on the tasks that the earlier ones left
// on the boards.
TEST(BoardsActionsTasks, CreateNormalisesAndNumbersTheQuadrant) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 10), QTime(9, 30))));
  // importantNotUrgent holds tasks numbered 0, 4 and none.
  ControllerFixture f(stateWith({workspace(
      "w", {board("b", {quadrantTask("n0", "high", "low", 0), quadrantTask("n4", "high", "low", 4),
                        quadrantTask("nn", "high", "low", std::nullopt)}),
            board("c", {quadrantTask("u1", "low", "low", std::nullopt), quadrantTask("u2", "low", "low", std::nullopt),
                        quadrantTask("u3", "low", "low", std::nullopt)})})}));
  // The next number is one past the highest used, so 0 and 4 give 5 although the quadrant holds
  // three tasks. Three tasks without numbers give 3, not 0, and an empty quadrant starts at 0.
  EXPECT_EQ(nextQuadrantOrder(ws(f.controller.state(), "w"), "importantNotUrgent"), 5);
  EXPECT_EQ(nextQuadrantOrder(ws(f.controller.state(), "w"), "notImportantNotUrgent"), 3);
  EXPECT_EQ(nextQuadrantOrder(ws(f.controller.state(), "w"), "importantUrgent"), 0);

  TaskInput input;
  input.title = "Caps";
  // Priorities are matched by exact spelling: the uppercase form is not recognised and ends up as
  // "medium". The task lands in importantNotUrgent and so takes the 5 computed above.
  input.priority = "HIGH";
  f.run(Actions::createTask(f.controller.state(), "w", "b", input));
  const TaskItem& caps = bd(f.controller.state(), "w", "b").tasks.back();
  EXPECT_EQ(caps.priority, "medium");
  EXPECT_EQ(caps.importance, "high");
  EXPECT_EQ(caps.urgency, "low");
  EXPECT_EQ(caps.colorHex, "#6F95E8");
  EXPECT_EQ(caps.status, "planned");
  EXPECT_FALSE(caps.completed.has_value());
  EXPECT_EQ(caps.quadrantOrder, 5);
  // One microsecond value gives the id and the creation time (ids never
  // repeat, so it is the clock's time or just after the last id handed out).
  ASSERT_TRUE(caps.id.startsWith("task-"));
  // Skips the five characters of "task-" to read the microseconds behind it. The comparison below
  // allows a later value than the fixed clock, because ids already handed out can push it forward.
  const std::int64_t micros = caps.id.mid(5).toLongLong();
  EXPECT_GE(micros, Clock::current().nowMicros());
  EXPECT_EQ(caps.createdAt, formatTaskTimestamp(localDateTimeFromMicros(micros)));

  TaskInput soon;
  soon.title = "Soon";
  soon.priority = "low";
  // The fixed date is April 10, so this is one day ahead. The spaces check that the stored due
  // date is trimmed.
  soon.due = " 2026-04-11 ";
  f.run(Actions::createTask(f.controller.state(), "w", "c", soon));
  // Low priority: sorted after the board's medium tasks.
  ASSERT_EQ(bd(f.controller.state(), "w", "c").tasks.size(), 4u);
  const TaskItem& created = bd(f.controller.state(), "w", "c").tasks.back();
  EXPECT_EQ(created.title, "Soon");
  EXPECT_EQ(created.urgency, "high");  // due tomorrow
  EXPECT_EQ(created.due, "2026-04-11");
  EXPECT_EQ(created.quadrantOrder, 0);  // first of notImportantUrgent

  // The board is re-sorted: a high-priority task goes before medium ones.
  TaskInput high;
  high.title = "High";
  high.priority = "high";
  f.run(Actions::createTask(f.controller.state(), "w", "b", high));
  EXPECT_EQ(bd(f.controller.state(), "w", "b").tasks.front().title, "High");

  // Into a missing board: nothing added, still selected and persisted.
  const auto before = f.controller.state().workspaces;
  const int writes = f.gateway->writes;
  // The active board id takes the missing board's name, as selectBoard also allows. Editing or
  // moving a task to a missing board is treated differently: those results are unchanged and are
  // not written.
  f.run(Actions::createTask(f.controller.state(), "w", "gone", high));
  EXPECT_EQ(f.controller.state().workspaces, before);
  EXPECT_EQ(f.controller.state().activeBoardId, "gone");
  EXPECT_EQ(f.gateway->writes, writes + 1);
}

TEST(BoardsActionsTasks, UpdateKeepsOrMovesTheQuadrantPlace) {
  // The quadrant importantNotUrgent holds a, x and c as 0, 1 and 2, and u is alone in
  // importantUrgent on the other board. Quadrant numbers run across the boards of a workspace.
  auto make = [] {
    return stateWith({workspace("w", {board("b", {quadrantTask("a", "high", "low", 0), quadrantTask("x", "high", "low", 1),
                                                  quadrantTask("c", "high", "low", 2)}),
                                      board("d", {quadrantTask("u", "high", "high", 0)})})});
  };
  TaskInput input;
  input.importance = "high";
  input.urgency = "low";
  {
    // Title only: keeps its number, goes last on its board.
    ControllerFixture f(make());
    input.title = "X2";
    // Empty target ids mean that the task stays in its present workspace and board.
    f.run(Actions::updateTask(f.controller.state(), "w", "b", "x", "", "", input));
    EXPECT_EQ(ids(bd(f.controller.state(), "w", "b").tasks), QStringList({"a", "c", "x"}));
    EXPECT_EQ(findTask(f.controller.state(), "x").title, "X2");
    EXPECT_EQ(findTask(f.controller.state(), "a").quadrantOrder, 0);
    EXPECT_EQ(findTask(f.controller.state(), "x").quadrantOrder, 1);
    EXPECT_EQ(findTask(f.controller.state(), "c").quadrantOrder, 2);
  }
  {
    // Into another quadrant and board: the old quadrant closes up, the task
    // is last in the new one.
    ControllerFixture f(make());
    input.urgency = "high";
    // The target ids are trimmed. x leaves number 1, so c moves from 2 to 1, and x follows u as
    // number 1 of importantUrgent.
    f.run(Actions::updateTask(f.controller.state(), "w", "b", "x", " w ", " d ", input));
    EXPECT_EQ(ids(bd(f.controller.state(), "w", "d").tasks), QStringList({"u", "x"}));
    EXPECT_EQ(findTask(f.controller.state(), "a").quadrantOrder, 0);
    EXPECT_EQ(findTask(f.controller.state(), "c").quadrantOrder, 1);
    EXPECT_EQ(findTask(f.controller.state(), "u").quadrantOrder, 0);
    EXPECT_EQ(findTask(f.controller.state(), "x").quadrantOrder, 1);
    EXPECT_EQ(f.controller.state().activeBoardId, "d");
    input.urgency = "low";
  }
}

TEST(BoardsActionsTasks, MoveTaskPlacesExactly) {
  ControllerFixture f(stateWith({workspace("w", {board("b", {task("T0"), task("T1"), task("T2"), task("T3")}),
                                                 board("c", {task("C0")})})}));
  // The index counts slots before the removal: T0 leaves slot 0, so 3 becomes 2 and the task ends
  // up just before T3.
  f.run(Actions::moveTask(f.controller.state(), "w", "b", "b", 3, "T0"));
  EXPECT_EQ(ids(bd(f.controller.state(), "w", "b").tasks), QStringList({"T1", "T2", "T0", "T3"}));
  f.run(Actions::moveTask(f.controller.state(), "w", "b", "c", 0, "T3"));
  EXPECT_EQ(ids(bd(f.controller.state(), "w", "c").tasks), QStringList({"T3", "C0"}));
  EXPECT_EQ(f.controller.state().activeBoardId, "c");
  // A task that is not there: no change, but selected and persisted.
  const auto before = f.controller.state().workspaces;
  const int writes = f.gateway->writes;
  f.run(Actions::moveTask(f.controller.state(), "w", "b", "b", 0, "gone"));
  EXPECT_EQ(f.controller.state().workspaces, before);
  EXPECT_EQ(f.controller.state().activeBoardId, "b");
  EXPECT_EQ(f.gateway->writes, writes + 1);
}

TEST(BoardsActionsTasks, ToAMissingBoardNothingIsRemovedOrWritten) {
  TaskInput input;
  input.title = "edited";
  ControllerFixture f(stateWith({workspace("w", {board("b", {task("t")})}), workspace("v", {board("vb")})}));
  const auto before = f.controller.state().workspaces;
  // A target needs both an existing workspace and a board inside that workspace. In the second
  // case b does exist, but in w and not in v; in the third the board is real but its workspace is
  // not. The task must not be taken off its old board before the target has been found.
  for (const auto& result : {Actions::updateTask(f.controller.state(), "w", "b", "t", "w", "gone", input),
                             Actions::updateTask(f.controller.state(), "w", "b", "t", "v", "b", input),
                             Actions::updateTask(f.controller.state(), "w", "b", "t", "gone", "vb", input),
                             Actions::moveTask(f.controller.state(), "w", "b", "gone", 0, "t")}) {
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.state.workspaces, before);
    f.run(result);
  }
  EXPECT_EQ(f.gateway->writes, 0);
}

// Repeats the missing-board case on a real data folder, because a task lost from the state would
// show on disk only with a later write. The profile is isolated and the root configured before the
// controller loads.
TEST(BoardsActionsTasks, ATaskFolderSurvivesAnEditIntoAMissingBoard) {
  testing_support::TempDir dir;
  testing_support::EnvGuard env;
  testing_support::isolateProfile(env, dir.path());
  const QString root = dir.file("data");
  WorkspaceStore::configureRoot(root);
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  waitFor(controller.load());
  ASSERT_TRUE(controller.loadSucceeded());
  const TaskWorkspace& first = controller.state().workspaces->front();
  const TaskBoard& firstBoard = first.boards.front();
  // Copied, as are the two ids below, because the references above point into a list that a later
  // action may replace.
  const TaskItem kept = firstBoard.tasks.front();
  const QString workspaceId = first.id;
  const QString boardId = firstBoard.id;
  // Walks boards/workspace/board/task under the root and collects the names of the innermost
  // folders. The search covers all boards, and the task's folder is expected to be named after its
  // title.
  auto taskFolders = [&] {
    QStringList found;
    QDir boards(root + "/boards");
    for (const QString& w : boards.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      for (const QString& b : QDir(boards.filePath(w)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& t : QDir(boards.filePath(w + "/" + b)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
          found << t;
        }
      }
    }
    return found;
  };
  ASSERT_TRUE(taskFolders().contains(kept.title));

  TaskInput input;
  // Keeping the title the same means the folder name to look for stays the same whatever the edit
  // does.
  input.title = kept.title;
  Actions::apply(controller, Actions::updateTask(controller.state(), workspaceId, boardId, kept.id, workspaceId,
                                                 "board-gone", input));
  Actions::apply(controller, Actions::moveTask(controller.state(), workspaceId, boardId, "board-gone", 0, kept.id));
  // The next persist (of anything) still finds the task.
  controller.setRoute(WorkspaceRoute::boards);
  waitFor(controller.persistChain());
  EXPECT_TRUE(taskFolders().contains(kept.title));
}

TEST(BoardsActionsTasks, ToggleAndClearCompleted) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(9, 0))));
  TaskItem doing = task("doing");
  doing.status = "doing";
  TaskItem done = task("done");
  done.status = "done";
  done.completed = true;
  ControllerFixture f(stateWith({workspace("w", {board("b", {doing, done, task("open")})})}));
  // Marking an unfinished task as not completed leaves "doing" alone; only a status of "done"
  // falls back to "planned", as the next toggle shows.
  f.run(Actions::toggleTaskCompleted(f.controller.state(), "w", "b", "doing", false));
  EXPECT_EQ(findTask(f.controller.state(), "doing").status, "doing");
  f.run(Actions::toggleTaskCompleted(f.controller.state(), "w", "b", "done", false));
  EXPECT_EQ(findTask(f.controller.state(), "done").status, "planned");
  f.run(Actions::toggleTaskCompleted(f.controller.state(), "w", "b", "open", true));
  f.run(Actions::toggleTaskCompleted(f.controller.state(), "w", "b", "doing", true));
  // The task with the id "done" was reopened above, so it is now the only open one and comes
  // first. The two completed ones follow in their earlier relative order.
  EXPECT_EQ(ids(bd(f.controller.state(), "w", "b").tasks), QStringList({"done", "doing", "open"}));

  const BoardsActionResult cleared = f.run(Actions::clearCompletedTasks(f.controller.state(), "w", "b"));
  // Counts doing and open, which were completed above. What stays is the reopened task, despite
  // its id.
  EXPECT_EQ(cleared.count, 2);
  EXPECT_EQ(ids(bd(f.controller.state(), "w", "b").tasks), QStringList({"done"}));
  EXPECT_EQ(BoardsMessages::clearedCompleted(cleared.count), QStringLiteral("已清空 2 个已完成任务。"));
  // Nothing completed: 0, no persist.
  const int writes = f.gateway->writes;
  const BoardsActionResult none = f.run(Actions::clearCompletedTasks(f.controller.state(), "w", "b"));
  EXPECT_EQ(none.count, 0);
  EXPECT_FALSE(none.changed);
  EXPECT_EQ(f.gateway->writes, writes);
}

// W1/B1 holds t1 (linked from a weekly master and two of its occurrences,
// one link written " t1 "), W1/B2 holds t2 (one linked event), W2 holds t3;
// one event is linked to "t10".
class BoardsCascadeTest : public ::testing::Test {
 protected:
  // Builds a new state on each call, so a case can remove things without affecting another. The
  // "t10" link catches matching by prefix, and the event without a link catches blank ids that
  // match blank links. The events are deliberately not in date order.
  static WorkspaceState fixture() {
    TaskItem t1 = task("t1");
    t1.status = "doing";
    std::vector<ScheduleEvent> events{linkedEvent("master", "t1", "2026-04-06"),
                                      linkedEvent("occ1", " t1 ", "2026-04-13"),
                                      linkedEvent("occ2", "t1", "2026-04-20"), linkedEvent("e2", "t2", "2026-04-02"),
                                      linkedEvent("e10", "t10", "2026-04-01"), linkedEvent("free", "", "2026-04-03")};
    events[0].repeat = "weekly";
    events[1].seriesId = "master";
    events[1].generated = true;
    events[2].seriesId = "master";
    events[2].generated = true;
    return stateWith({workspace("W1", {board("B1", {t1}), board("B2", {task("t2")})}),
                      workspace("W2", {board("B3", {task("t3")})})},
                     events);
  }
};

TEST_F(BoardsCascadeTest, RemovalsTakeEveryLinkedEventAndNoOther) {
  const QStringList all{"e10", "e2", "free", "master", "occ1", "occ2"};
  const QStringList withoutT1{"e10", "e2", "free"};
  const QStringList withoutW1{"e10", "free"};
  // Clearing takes only completed tasks, so t1 has to be completed first. The toggle keeps all six
  // events and only marks the linked ones.
  WorkspaceState completedT1 = fixture();
  completedT1 = Actions::toggleTaskCompleted(completedT1, "W1", "B1", "t1", true).state;
  struct Case {
    const char* name;
    BoardsActionResult result;
    QStringList expected;
  };
  // Each removal has to collect the ids of all tasks it takes away: deleting W1 drops t1 and t2
  // and so leaves only e10 and free. Nothing links to t3, so removing it or its workspace W2 keeps
  // all six events while the result still counts as changed.
  const std::vector<Case> cases{
      {"delete t1", Actions::deleteTask(fixture(), "W1", "B1", "t1"), withoutT1},
      {"delete B1", Actions::deleteBoard(fixture(), "W1", "B1"), withoutT1},
      {"clear t1 completed", Actions::clearCompletedTasks(completedT1, "W1", "B1"), withoutT1},
      {"delete W1", Actions::deleteWorkspace(fixture(), "W1"), withoutW1},
      {"delete W2", Actions::deleteWorkspace(fixture(), "W2"), all},
      {"delete t3", Actions::deleteTask(fixture(), "W2", "B3", "t3"), all},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.result.changed) << c.name;
    EXPECT_EQ(eventIds(c.result.state), c.expected) << c.name;
  }
  // Blank ids link nothing: the same list object.
  const WorkspaceState state = fixture();
  // If blank ids were compared as they stand, the event "free" with its empty link would be
  // removed here.
  EXPECT_EQ(Actions::removeLinkedTaskEvents(state.events, {"  ", ""}), state.events);
}

TEST_F(BoardsCascadeTest, CompletionMarksLinkedEventsAndResorts) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(10, 0))));
  const WorkspaceState state = fixture();
  const WorkspaceState done = Actions::toggleTaskCompleted(state, "W1", "B1", "t1", true).state;
  for (const ScheduleEvent& e : *done.events) {
    // Trimmed because occ1 is linked as " t1 ". The master and both occurrences are marked, since
    // each carries the link itself.
    const bool linked = e.linkedTaskId.trimmed() == "t1";
    EXPECT_EQ(e.done, linked) << e.id.toStdString();
    if (linked) {
      EXPECT_EQ(e.updatedAt, "2026-04-01 10:00");
    }
  }
  // Schedule order: by date.
  QStringList order;
  for (const ScheduleEvent& e : *done.events) order << e.id;
  // e10 has the earliest date, April 1, but stood fifth in the fixture, so finding it first shows
  // that the list was sorted again.
  EXPECT_EQ(order.first(), "e10");
  EXPECT_EQ(findTask(done, "t1").status, "done");
  // Reopening a "doing" task that was never done keeps its status.
  const WorkspaceState reopened = Actions::toggleTaskCompleted(state, "W1", "B1", "t1", false).state;
  EXPECT_EQ(findTask(reopened, "t1").status, "doing");
  // A blank task id: neither tasks nor events change.
  const BoardsActionResult blank = Actions::toggleTaskCompleted(state, "W1", "B1", "   ", true);
  EXPECT_EQ(blank.state.workspaces, state.workspaces);
  EXPECT_EQ(blank.state.events, state.events);
}

TEST(BoardsActionsQuadrants, DropsRenumberTheQuadrantsOfTheTasksWorkspace) {
  // Three tasks numbered 0 to 2 in importantUrgent and a single one in notImportantNotUrgent, all
  // on one board, so that board order and quadrant order can be told apart.
  auto make = [] {
    return stateWith({workspace("w", {board("b", {quadrantTask("q0", "high", "high", 0),
                                                  quadrantTask("q1", "high", "high", 1),
                                                  quadrantTask("q2", "high", "high", 2),
                                                  quadrantTask("o0", "low", "low", 0)})})});
  };
  {
    // The first of three dropped on the lower half of the third (3).
    ControllerFixture f(make());
    // The target 3 counts places before the removal: without q0 it becomes 2, so q1 and q2 move up
    // to 0 and 1.
    f.run(Actions::moveTaskInQuadrant(f.controller.state(), "w", "b", "q0", 0, 3, "importantUrgent"));
    EXPECT_EQ(findTask(f.controller.state(), "q1").quadrantOrder, 0);
    EXPECT_EQ(findTask(f.controller.state(), "q2").quadrantOrder, 1);
    EXPECT_EQ(findTask(f.controller.state(), "q0").quadrantOrder, 2);
  }
  {
    // Into another quadrant at its front: its signals, both renumbered.
    ControllerFixture f(make());
    // q1 takes number 0 of its new quadrant and pushes o0 to 1, while q2 closes the gap it left
    // and goes from 2 to 1.
    f.run(Actions::moveTaskInQuadrant(f.controller.state(), "w", "b", "q1", 1, 0, "notImportantNotUrgent"));
    const TaskItem& moved = findTask(f.controller.state(), "q1");
    EXPECT_EQ(moved.importance, "low");
    EXPECT_EQ(moved.urgency, "low");
    EXPECT_EQ(moved.quadrantOrder, 0);
    EXPECT_EQ(findTask(f.controller.state(), "o0").quadrantOrder, 1);
    EXPECT_EQ(findTask(f.controller.state(), "q0").quadrantOrder, 0);
    EXPECT_EQ(findTask(f.controller.state(), "q2").quadrantOrder, 1);
    // Only the quadrant numbers and signals change; the tasks keep their places on the board.
    EXPECT_EQ(ids(bd(f.controller.state(), "w", "b").tasks), QStringList({"q0", "q1", "q2", "o0"}));
  }
  {
    // Not found: unchanged lists, yet selected and persisted.
    ControllerFixture f(make());
    const auto before = f.controller.state().workspaces;
    f.run(Actions::moveTaskInQuadrant(f.controller.state(), "w", "b", "gone", 0, 1, "importantUrgent"));
    EXPECT_EQ(f.controller.state().workspaces, before);
    EXPECT_EQ(f.gateway->writes, 1);
  }
}

TEST(BoardsActionsQuadrants, PromotionCountsOnceAndThenFindsNothing) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 10), QTime(9, 0))));
  // With the date fixed at April 10, a and b are due the next day and later is due in four days. b
  // is completed and in another workspace, so the expected count of 2 shows that neither keeps a
  // task from being promoted.
  TaskItem a = quadrantTask("a", "high", "low", 3);
  a.due = "2026-04-11";
  TaskItem b = quadrantTask("b", "low", "low", std::nullopt);
  b.due = "2026-04-11";
  b.completed = true;
  TaskItem later = quadrantTask("later", "high", "low", 0);
  later.due = "2026-04-14";
  ControllerFixture f(stateWith({workspace("w", {board("x", {a, later})}), workspace("v", {board("y", {b})})}));
  const BoardsActionResult first = f.run(Actions::promoteUpcomingTaskUrgency(f.controller.state()));
  EXPECT_EQ(first.count, 2);
  EXPECT_EQ(findTask(f.controller.state(), "a").urgency, "high");
  EXPECT_EQ(findTask(f.controller.state(), "a").quadrantOrder, 3);  // carried into its new quadrant
  EXPECT_EQ(findTask(f.controller.state(), "b").urgency, "high");
  EXPECT_EQ(findTask(f.controller.state(), "later").urgency, "low");
  EXPECT_EQ(f.gateway->writes, 1);
  // The promoted tasks already have high urgency, so a repeated run finds nothing to change and
  // causes no further write.
  const BoardsActionResult second = f.run(Actions::promoteUpcomingTaskUrgency(f.controller.state()));
  EXPECT_EQ(second.count, 0);
  EXPECT_FALSE(second.changed);
  EXPECT_EQ(f.gateway->writes, 1);
  EXPECT_EQ(BoardsMessages::urgencyPromoted(2), QStringLiteral("有 2 条任务因临近截止，已自动调整为“紧急”。"));
}
