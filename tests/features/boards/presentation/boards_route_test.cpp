#include "features/boards/presentation/boards_route_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include "core/time/clock.h"
#include "features/boards/application/boards_queries.h"
#include "features/boards/application/workspace_controller_boards.h"
#include "features/boards/domain/quadrant_order.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "features/boards/presentation/boards_dialogs.h"
#include "features/boards/presentation/boards_page.h"
#include "features/boards/presentation/boards_quadrant_view.h"
#include "features/boards/presentation/boards_workspace_pane.h"
#include "features/boards/presentation/task_editor_dialog.h"
#include "shell/api/selection_tiles.h"
#include "shell/api/shell_elements.h"
#include "support/shell_test_support.h"

using testing_support::ShellHarness;

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TaskItem item(const QString& id, bool done = false, const QString& priority = "medium") {
  TaskItem t;
  t.id = id;
  t.title = id;
  t.status = done ? "done" : "planned";
  t.completed = done;
  t.priority = priority;
  t.importance = "high";
  t.urgency = "low";
  t.createdAt = "2026-01-01 09:00";
  return t;
}

// Tasks "t000", "t001", ... in that order.
std::vector<TaskItem> numberedTasks(int count) {
  std::vector<TaskItem> tasks;
  for (int i = 0; i < count; ++i) tasks.push_back(item(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0'))));
  return tasks;
}

// A change of size travels up one layout level per pass of the event loop:
// passes until the scroll area's content keeps its size.
void settleLayouts(QAbstractScrollArea* area) {
  for (int pass = 0; pass < 20; ++pass) {
    const QSize before = area->viewport()->childrenRect().size();
    settle();
    if (area->viewport()->childrenRect().size() == before) return;
  }
}

// Turns the mouse wheel over a scroll area until it shows its end.
void wheelToTheEnd(QAbstractScrollArea* area) {
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  for (int turns = 0; bar->value() < bar->maximum() && turns < 2000; ++turns) {
    const QPointF at = QRectF(area->viewport()->rect()).center();
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
  }
  ASSERT_EQ(bar->value(), bar->maximum());
  settle();
}

// The pointer moved to `at` of `widget` with the left button held.
void moveHolding(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// The widget a click at `inRow` of a column's row lands on, and that point
// in the widget's own coordinates; none when the row is out of the view.
std::pair<QWidget*, QPoint> underRow(QAbstractScrollArea* area, TaskCardColumn* column, int row, QPoint inRow) {
  const QPoint inView = column->mapTo(area->viewport(), column->rowRect(row).topLeft() + inRow);
  if (!area->viewport()->rect().contains(inView)) return {nullptr, {}};
  QWidget* hit = area->viewport()->childAt(inView);
  return {hit, hit ? hit->mapFrom(area->viewport(), inView) : QPoint()};
}

// The task card under a row's place.
TaskCardWidget* cardUnderRow(QAbstractScrollArea* area, TaskCardColumn* column, int row) {
  const auto [hit, at] = underRow(area, column, row, QPoint(80, column->rowRect(row).height() / 2));
  return qobject_cast<TaskCardWidget*>(hit);
}

TaskBoard board(const QString& id, std::vector<TaskItem> tasks) {
  TaskBoard b;
  b.id = id;
  b.name = id;
  b.tasks = std::move(tasks);
  return b;
}

// Boards "<prefix>0", "<prefix>1", ... of `tasks` numbered tasks each, every
// one in a lane of its own.
void addBoardsInLanesOfTheirOwn(std::vector<TaskBoard>& boards, std::vector<QStringList>& lanes, const QString& prefix,
                                int count, int tasks) {
  for (int i = 0; i < count; ++i) {
    const QString id = prefix + QString::number(i);
    boards.push_back(board(id, numberedTasks(tasks)));
    lanes.push_back({id});
  }
}

TaskWorkspace workspace(const QString& id, std::vector<TaskBoard> boards, std::vector<QStringList> lanes = {}) {
  TaskWorkspace w;
  w.id = id;
  w.name = id;
  w.boards = std::move(boards);
  w.boardColumns = std::move(lanes);
  return w;
}

WorkspaceState boardsState(std::vector<TaskWorkspace> workspaces, std::vector<ScheduleEvent> events = {}) {
  WorkspaceState state = WorkspaceSeed::build();
  state.route = WorkspaceRoute::boards;
  state.workspaces = makeSharedList(std::move(workspaces));
  state.events = makeSharedList(std::move(events));
  state.activeWorkspaceId = state.workspaces->empty() ? QString() : state.workspaces->front().id;
  state.activeBoardId = state.workspaces->empty() || state.workspaces->front().boards.empty()
                            ? QString()
                            : state.workspaces->front().boards.front().id;
  return state;
}

const TaskItem* findTask(const WorkspaceState& state, const QString& id) {
  for (const TaskWorkspace& w : *state.workspaces) {
    for (const TaskBoard& b : w.boards) {
      for (const TaskItem& t : b.tasks) {
        if (t.id == id) return &t;
      }
    }
  }
  return nullptr;
}

QStringList taskIds(const WorkspaceState& state, const QString& workspaceId, const QString& boardId) {
  QStringList out;
  for (const TaskWorkspace& w : *state.workspaces) {
    if (w.id != workspaceId) continue;
    for (const TaskBoard& b : w.boards) {
      if (b.id != boardId) continue;
      for (const TaskItem& t : b.tasks) out << t.id;
    }
  }
  return out;
}

std::unique_ptr<QMimeData> taskMime(const QString& workspaceId, const QString& boardId, const QString& taskId,
                                    std::optional<int> sourceIndex = std::nullopt) {
  return std::unique_ptr<QMimeData>(
      boards_drag::encode(boards_drag::DraggedTask{workspaceId, boardId, taskId, sourceIndex, {}}));
}

std::unique_ptr<QMimeData> boardMime(const QString& workspaceId, const QString& boardId) {
  return std::unique_ptr<QMimeData>(boards_drag::encode(boards_drag::DraggedBoard{workspaceId, boardId, {}}));
}

// Dialog answers for the boards prompts: each records what was asked.
class FakeBoardsPrompts final : public BoardsPrompts {
 public:
  std::optional<TaskEditorResult> editTask(QWidget*, const TaskEditorRequest& request) override {
    editorRequests.push_back(request);
    return editor ? editor(request) : std::nullopt;
  }
  std::optional<QString> askBoardName(QWidget*, const BoardNameForm& form) override {
    nameForms.push_back(form);
    return boardName;
  }
  std::optional<WorkspaceFormResult> askWorkspace(QWidget*, const WorkspaceForm& form) override {
    workspaceForms.push_back(form);
    return workspaceAnswer;
  }
  bool confirm(QWidget*, const BoardsConfirmForm& form) override {
    confirms.push_back(form);
    return confirmAnswer;
  }
  std::function<std::optional<TaskEditorResult>(const TaskEditorRequest&)> editor;
  std::vector<TaskEditorRequest> editorRequests;
  std::optional<QString> boardName;
  std::vector<BoardNameForm> nameForms;
  std::optional<WorkspaceFormResult> workspaceAnswer;
  std::vector<WorkspaceForm> workspaceForms;
  bool confirmAnswer = true;
  std::vector<BoardsConfirmForm> confirms;
};

// The boards route of a shell with the program's modules, shown, with
// dialogs answered by FakeBoardsPrompts.
class BoardsRouteTest : public ::testing::Test {
 protected:
  void open(WorkspaceState state, const std::function<void(DesktopShell&)>& configure = {}) {
    harness_ = std::make_unique<ShellHarness>(std::move(state), configure);
    prompts_ = std::make_shared<FakeBoardsPrompts>();
    session()->setPrompts(prompts_);
    harness_->shell().show();
    settle();
  }
  void TearDown() override { harness_.reset(); }

  DesktopShellState& shell() { return harness_->shell(); }
  WorkspaceController& controller() { return harness_->controller(); }
  const WorkspaceState& state() { return harness_->state(); }
  BoardsRouteSession* session() { return BoardsRouteSession::of(harness_->shell()); }
  BoardsPage* page() { return qobject_cast<BoardsPage*>(shell().currentRouteContent()); }
  BoardsWorkspacePane* pane() { return qobject_cast<BoardsWorkspacePane*>(shell().currentMiddlePane()); }
  int writes() {
    controller().persistChain().waitForFinished();
    return harness_->gateway().writes;
  }
  BoardCardWidget* card(const QString& boardId) { return page()->lanes()->cardOf(boardId); }
  TaskCardWidget* taskCard(const QString& boardId, const QString& taskId) {
    for (TaskCardWidget* c : card(boardId)->taskCards()) {
      if (c->model().task.id == taskId) return c;
    }
    return nullptr;
  }
  BoardCardSlot* slotOf(const QString& boardId) { return qobject_cast<BoardCardSlot*>(card(boardId)->parentWidget()); }

  std::unique_ptr<ShellHarness> harness_;
  std::shared_ptr<FakeBoardsPrompts> prompts_;
};

}  // namespace

TEST_F(BoardsRouteTest, TheRouteShowsThePageAndPaneOfTheCurrentWorkspace) {
  TaskBoard ops = board("ops", {item("a"), item("b", true)});
  ops.team = " Ops ";
  ops.focus = "本周聚焦";
  TaskWorkspace w = workspace("w1", {ops, board("b2", {})});
  w.description = "  描述  ";
  open(boardsState({w, workspace("w2", {})}));
  ASSERT_NE(page(), nullptr);
  ASSERT_NE(pane(), nullptr);
  EXPECT_EQ(shell().currentMiddlePane()->width(), 232);
  EXPECT_EQ(page()->bodyKind(), "lanes");
  EXPECT_EQ(page()->titleLabel()->toolTip(), "w1");
  EXPECT_EQ(page()->descriptionLabel()->toolTip(), "描述");
  EXPECT_EQ(card("ops")->metaLabel()->text(), "Ops / 2 个任务");
  EXPECT_EQ(card("ops")->focusLabel()->text(), "本周聚焦");
  EXPECT_EQ(card("ops")->taskCards().size(), 2u);
  EXPECT_TRUE(card("b2")->dropArea()->isEmptyCard());
  EXPECT_EQ(card("b2")->dropArea()->text(), "把任务拖到这里，或先创建一个任务");
  // Two occupied lanes and at least one empty lane.
  EXPECT_EQ(page()->lanes()->occupiedLanes().size(), 2u);
  EXPECT_GE(page()->lanes()->emptyLanes().size(), 1u);
  EXPECT_EQ(page()->completedToggle()->text(), "显示已完成");
  EXPECT_EQ(page()->scopeToggle()->text(), "当前空间");
  // The pane: count, rows with their board counts, the selected row.
  EXPECT_EQ(pane()->countLabel()->text(), "2 个空间");
  ASSERT_EQ(pane()->rows().size(), 2u);
  EXPECT_TRUE(pane()->rows()[0]->tile()->isSelected());
  EXPECT_EQ(pane()->rows()[1]->tile()->findChild<QLabel*>("tileSubtitle")->text(), "0 个看板");

  // A tap on a row selects that workspace; its empty page shows in both views.
  pane()->rows()[1]->tile()->chooseMenuAction(WorkspaceMenuAction::rename);
  EXPECT_EQ(prompts_->workspaceForms.back().title, "重命名空间");
  QTest::mouseClick(pane()->rows()[1]->tile(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 20));
  settle();
  EXPECT_EQ(state().activeWorkspaceId, "w2");
  EXPECT_EQ(page()->bodyKind(), "empty");
  EXPECT_FALSE(page()->createTaskButton()->isEnabled());
  page()->quadrantViewButton()->click();
  EXPECT_EQ(page()->bodyKind(), "empty");
  EXPECT_EQ(page()->emptyWorkspaceCard()->findChild<QLabel*>("emptyTitle")->text(), "这个工作区还没有任何看板。");
}

TEST_F(BoardsRouteTest, HiddenCompletedTasksLeaveAHintAndTheClearEntry) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(9, 0))));
  ScheduleEvent linked;
  linked.id = "e1";
  linked.title = "e1";
  linked.date = "2026-04-02";
  linked.linkedTaskId = "d1";
  open(boardsState({workspace("w", {board("done", {item("d1", true), item("d2", true), item("d3", true)}),
                                    board("mixed", {item("o1"), item("o2"), item("m3", true)})})},
                   {linked}));
  page()->completedToggle()->click();
  settle();
  EXPECT_EQ(page()->completedToggle()->text(), "隐藏已完成");
  EXPECT_TRUE(card("done")->hiddenHint()->isVisible());
  EXPECT_EQ(card("done")->hiddenHint()->text(), "已隐藏 3 个已完成任务");
  EXPECT_TRUE(card("done")->dropArea()->isEmptyCard());
  EXPECT_TRUE(card("done")->menuLabels().contains("清空已完成"));
  EXPECT_EQ(card("mixed")->taskCards().size(), 2u);
  EXPECT_FALSE(card("mixed")->hiddenHint()->isVisible());

  // Clearing: the dialog names the board and the count; the toast follows.
  session()->highlightTask("d2");
  card("done")->chooseMenuEntry(BoardMenuAction::clearCompleted);
  ASSERT_EQ(prompts_->confirms.size(), 1u);
  EXPECT_EQ(prompts_->confirms[0].text,
            "确定清空“done”中的 3 个已完成任务吗？\n关联的日程截止项也会一并移除。");
  EXPECT_EQ(prompts_->confirms[0].confirmText, "清空");
  EXPECT_EQ(shell().visiblePlanMessage(), "已清空 3 个已完成任务。");
  EXPECT_TRUE(taskIds(state(), "w", "done").isEmpty());
  EXPECT_TRUE(state().events->empty());
  EXPECT_FALSE(session()->pageState().highlightedTaskId.has_value());
  EXPECT_FALSE(card("done")->menuLabels().contains("清空已完成"));
  // Without completed tasks there is no dialog.
  card("done")->chooseMenuEntry(BoardMenuAction::clearCompleted);
  EXPECT_EQ(prompts_->confirms.size(), 1u);
}

TEST_F(BoardsRouteTest, SwitchingToQuadrantsPromotesDueTasksOnce) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 10), QTime(9, 0))));
  std::vector<TaskItem> tasks;
  for (const char* id : {"a", "b", "c"}) {
    TaskItem t = item(id);
    t.due = "2026-04-12";
    tasks.push_back(t);
  }
  open(boardsState({workspace("w", {board("b", tasks)})}));
  const int before = writes();
  page()->quadrantViewButton()->click();
  settle();
  EXPECT_EQ(page()->bodyKind(), "quadrant");
  EXPECT_EQ(shell().visiblePlanMessage(), "有 3 条任务因临近截止，已自动调整为“紧急”。");
  auto* toastTimer = harness_->timers.lastWithInterval(1800);
  ASSERT_NE(toastTimer, nullptr);
  EXPECT_TRUE(toastTimer->isActive());
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(findTask(state(), id)->urgency, "high");
  EXPECT_EQ(writes(), before + 1);
  EXPECT_EQ(page()->quadrants()->section("importantUrgent")->cards().size(), 3u);
  toastTimer->fire();
  EXPECT_EQ(shell().visiblePlanMessage(), "");
  // Back and forth: nothing left to promote, no toast, no write.
  page()->boardsViewButton()->click();
  page()->quadrantViewButton()->click();
  settle();
  EXPECT_EQ(shell().visiblePlanMessage(), "");
  // Choosing the shown view runs nothing.
  page()->quadrantViewButton()->click();
  EXPECT_EQ(page()->bodyKind(), "quadrant");
}

TEST_F(BoardsRouteTest, QuadrantCardsDropTickAndPreview) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(9, 0))));
  TaskItem urgent = item("u");
  urgent.urgency = "high";
  urgent.description = "细节";
  ScheduleEvent linked;
  linked.id = "e";
  linked.title = "e";
  linked.date = "2026-04-02";
  linked.linkedTaskId = "u";
  open(boardsState({workspace("w", {board("b", {urgent, item("n")})})}, {linked}));
  page()->quadrantViewButton()->click();
  settle();
  BoardsQuadrantView* view = page()->quadrants();
  QuadrantSectionCard* low = view->section("notImportantNotUrgent");
  EXPECT_TRUE(low->emptyArea()->isVisible());
  EXPECT_EQ(low->emptyArea()->text(), "拖到这里放入当前象限");
  EXPECT_EQ(low->pill()->text(), "0 项待办");
  // A drop on an empty section gives the task that section's signals.
  ASSERT_TRUE(low->emptyArea()->handleDrop(taskMime("w", "b", "n", 0).get()));
  settle();
  EXPECT_EQ(findTask(state(), "n")->importance, "low");
  EXPECT_EQ(findTask(state(), "n")->urgency, "low");
  EXPECT_EQ(findTask(state(), "n")->quadrantOrder, 0);
  EXPECT_EQ(low->pill()->text(), "1 项待办");

  // The preview waits for 120 ms of rest.
  TaskCardWidget* card = view->section("importantUrgent")->cards().front();
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(card, &enter);
  auto* timer = harness_->timers.lastWithInterval(120);
  ASSERT_NE(timer, nullptr);
  timer->advance(119);
  EXPECT_EQ(card->hoverPreview()->preview(), nullptr);
  timer->advance(1);
  ASSERT_NE(card->hoverPreview()->preview(), nullptr);
  EXPECT_EQ(card->hoverPreview()->preview()->text(),
            "u\n\n细节\n\n优先级：中优先\n\n创建时间：2026-01-01 09:00\n\n所属空间：w\n\n所属看板：b");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  EXPECT_EQ(card->hoverPreview()->preview(), nullptr);

  // Ticking completes the task and its linked event.
  QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, card->checkBoxRect().center());
  settle();
  EXPECT_TRUE(isTaskCompleted(*findTask(state(), "u")));
  EXPECT_TRUE(state().events->front().done);

  // A tap opens the task in the lanes, highlighted and selected.
  session()->openTask("w", "b", "u");
  settle();
  EXPECT_EQ(page()->bodyKind(), "lanes");
  EXPECT_EQ(session()->pageState().highlightedTaskId, "u");
}

TEST_F(BoardsRouteTest, AllWorkspacesDropsNumberTheTasksOwnWorkspace) {
  auto quad = [](const QString& id, std::int64_t order) {
    TaskItem t = item(id);
    t.urgency = "high";
    t.quadrantOrder = order;
    return t;
  };
  TaskItem x = item("x");  // importantNotUrgent
  open(boardsState({workspace("A", {board("ab", {quad("a0", 0), quad("a1", 1), quad("a2", 2), x})}),
                    workspace("B", {board("bb", {quad("b0", 0), quad("b1", 1), quad("b2", 2)})})}));
  page()->scopeToggle()->click();
  page()->quadrantViewButton()->click();
  settle();
  QuadrantSectionCard* section = page()->quadrants()->section("importantUrgent");
  ASSERT_EQ(section->cards().size(), 6u);
  // x dropped above b1 (display position 3).
  TaskCardWidget* b1 = section->cards()[3];
  ASSERT_EQ(b1->model().task.id, "b1");
  ASSERT_TRUE(b1->handleDrop(taskMime("A", "ab", "x", 0).get(), QPointF(0, 4)));
  settle();
  EXPECT_EQ(findTask(state(), "a0")->quadrantOrder, 0);
  EXPECT_EQ(findTask(state(), "a1")->quadrantOrder, 1);
  EXPECT_EQ(findTask(state(), "x")->quadrantOrder, 2);
  EXPECT_EQ(findTask(state(), "a2")->quadrantOrder, 3);
  EXPECT_EQ(findTask(state(), "b1")->quadrantOrder, 1);
}

TEST_F(BoardsRouteTest, TaskDropsOnBoardCards) {
  open(boardsState({workspace("w", {board("abc", {item("A"), item("B"), item("C")}),
                                    board("mix", {item("P"), item("Q", true), item("R"), item("S", true)}),
                                    board("done", {item("D1", true)}), board("src", {item("X1"), item("X2")})})}));
  // A onto the lower half of C: B, C, A, and A highlighted.
  TaskCardWidget* c = taskCard("abc", "C");
  ASSERT_TRUE(c->handleDrop(taskMime("w", "abc", "A").get(), QPointF(0, c->height() - 8)));
  settle();
  EXPECT_EQ(taskIds(state(), "w", "abc"), QStringList({"B", "C", "A"}));
  EXPECT_EQ(session()->pageState().highlightedTaskId, "A");
  EXPECT_TRUE(taskCard("abc", "A")->model().highlighted);

  // With completed tasks hidden: above R (the upper half) lands between Q and R,
  // the drop area after S's place, an all-completed board in front.
  page()->completedToggle()->click();
  settle();
  TaskCardWidget* r = taskCard("mix", "R");
  ASSERT_TRUE(r->handleDrop(taskMime("w", "src", "X1").get(), QPointF(0, 6)));
  settle();
  EXPECT_EQ(taskIds(state(), "w", "mix"), QStringList({"P", "Q", "X1", "R", "S"}));
  ASSERT_TRUE(card("mix")->dropArea()->handleDrop(taskMime("w", "src", "X2").get()));
  settle();
  EXPECT_EQ(taskIds(state(), "w", "mix"), QStringList({"P", "Q", "X1", "R", "X2", "S"}));
  ASSERT_TRUE(card("done")->dropArea()->handleDrop(taskMime("w", "abc", "B").get()));
  settle();
  EXPECT_EQ(taskIds(state(), "w", "done"), QStringList({"B", "D1"}));

  // A task over a board's header, a lane, an empty lane or a workspace row:
  // nothing takes it.
  const auto before = state().workspaces;
  const int persisted = writes();
  auto mime = taskMime("w", "abc", "C");
  EXPECT_FALSE(slotOf("abc")->handleDrop(mime.get(), QPointF(20, 10)));
  EXPECT_FALSE(page()->lanes()->occupiedLanes().front()->handleDrop(mime.get(), QPointF(10, 900)));
  EXPECT_FALSE(page()->lanes()->emptyLanes().front()->handleDrop(mime.get()));
  EXPECT_FALSE(pane()->rows().front()->handleDrop(mime.get()));
  EXPECT_EQ(state().workspaces, before);
  EXPECT_EQ(writes(), persisted);
}

TEST_F(BoardsRouteTest, BoardDropsOnCardsLanesAndWorkspaces) {
  testing_support::TempDir dir;
  open(boardsState({workspace("w", {board("A", {item("a")}), board("B", {item("b")}), board("C", {item("c")})},
                              {{"A", "C"}, {"B"}}),
                    workspace("v", {board("V", {})}, {{"V"}})}));
  BoardsModuleStorage::write(dir.path(), *state().workspaces);
  // B (lane 1) on the left band of A (lane 0): a new lane in front.
  BoardCardSlot* a = slotOf("A");
  ASSERT_TRUE(a->handleDrop(boardMime("w", "B").get(), QPointF(10, a->card()->height() / 2.0)));
  settle();
  EXPECT_EQ(state().workspaces->front().boardColumns, (std::vector<QStringList>{{"B"}, {"A", "C"}}));
  EXPECT_EQ(state().activeBoardId, "B");
  // A on any empty lane: a new lane after the last occupied one.
  ASSERT_GE(page()->lanes()->emptyLanes().size(), 1u);
  ASSERT_TRUE(page()->lanes()->emptyLanes().back()->handleDrop(boardMime("w", "A").get()));
  settle();
  EXPECT_EQ(state().workspaces->front().boardColumns, (std::vector<QStringList>{{"B"}, {"C"}, {"A"}}));
  // Into the free space of a lane below its cards: the lane's end.
  BoardLaneWidget* lane0 = page()->lanes()->occupiedLanes()[0];
  ASSERT_TRUE(lane0->handleDrop(boardMime("w", "C").get(), QPointF(10, lane0->height() - 2)));
  settle();
  EXPECT_EQ(state().workspaces->front().boardColumns, (std::vector<QStringList>{{"B", "C"}, {"A"}}));

  // A board on its own workspace's row is refused; on another's it moves
  // there, to the end of its last lane, folder and tasks with it.
  EXPECT_FALSE(pane()->rows()[0]->handleDrop(boardMime("w", "A").get()));
  ASSERT_TRUE(pane()->rows()[1]->handleDrop(boardMime("w", "A").get()));
  settle();
  EXPECT_EQ((*state().workspaces)[1].boardColumns, (std::vector<QStringList>{{"V", "A"}}));
  BoardsModuleStorage::write(dir.path(), *state().workspaces);
  const QString boards = dir.path() + "/boards";
  EXPECT_TRUE(QDir(boards + "/v/A/a").exists());
  EXPECT_FALSE(QDir(boards + "/w/A").exists());
}

TEST_F(BoardsRouteTest, DropsWaitForTheRunningDragAndNeverActAfterTeardown) {
  open(boardsState({workspace("w", {board("b", {item("A"), item("B")})})}));
  session()->beginDrag();
  TaskCardWidget* b = taskCard("b", "B");
  ASSERT_TRUE(b->handleDrop(taskMime("w", "b", "A").get(), QPointF(0, b->height() - 8)));
  EXPECT_EQ(taskIds(state(), "w", "b"), QStringList({"A", "B"}));
  session()->endDrag();
  settle();
  EXPECT_EQ(taskIds(state(), "w", "b"), QStringList({"B", "A"}));

  TaskCardWidget* first = taskCard("b", "B");
  const int persisted = writes();
  shell().teardown();
  first->handleDrop(taskMime("w", "b", "A").get(), QPointF(0, 6));
  EXPECT_EQ(taskIds(state(), "w", "b"), QStringList({"B", "A"}));
  EXPECT_EQ(writes(), persisted);
}

TEST_F(BoardsRouteTest, ConfirmationsAndTheHighlight) {
  open(boardsState({workspace("w", {board("b1", {item("t1"), item("t2")}), board("b2", {item("t3")})})}));
  taskCard("b1", "t1")->onTap(taskCard("b1", "t1"));
  EXPECT_EQ(session()->pageState().highlightedTaskId, "t1");
  // Deleting another task keeps the highlight.
  taskCard("b1", "t2")->chooseMenuEntry(TaskMenuAction::del);
  EXPECT_EQ(prompts_->confirms.back().text, "删除“t2”后将无法恢复。");
  EXPECT_EQ(prompts_->confirms.back().fillHex, "#B5483A");
  EXPECT_EQ(session()->pageState().highlightedTaskId, "t1");
  EXPECT_EQ(taskIds(state(), "w", "b1"), QStringList({"t1"}));
  // Cancelled: nothing happens.
  prompts_->confirmAnswer = false;
  taskCard("b1", "t1")->chooseMenuEntry(TaskMenuAction::del);
  EXPECT_EQ(taskIds(state(), "w", "b1"), QStringList({"t1"}));
  prompts_->confirmAnswer = true;
  // Deleting any board clears it, here another board.
  card("b2")->chooseMenuEntry(BoardMenuAction::del);
  EXPECT_EQ(prompts_->confirms.back().text, "删除“b2”后，其中的任务也会一起移除。");
  EXPECT_FALSE(session()->pageState().highlightedTaskId.has_value());
  // Deleting the highlighted task clears it.
  session()->highlightTask("t1");
  taskCard("b1", "t1")->chooseMenuEntry(TaskMenuAction::del);
  EXPECT_FALSE(session()->pageState().highlightedTaskId.has_value());

  // Rename: blanks change nothing; a name is stored trimmed.
  prompts_->boardName = QStringLiteral("  ");
  card("b1")->chooseMenuEntry(BoardMenuAction::rename);
  EXPECT_EQ(prompts_->nameForms.back().initialValue, "b1");
  EXPECT_EQ(state().workspaces->front().boards.front().name, "b1");
  prompts_->boardName = QStringLiteral("  Next  ");
  card("b1")->chooseMenuEntry(BoardMenuAction::rename);
  EXPECT_EQ(state().workspaces->front().boards.front().name, "Next");
  page()->createBoardButton()->click();
  EXPECT_EQ(prompts_->nameForms.back().title, "新建看板");
  EXPECT_EQ(state().workspaces->front().boards.back().name, "Next");
}

TEST_F(BoardsRouteTest, WorkspaceDialogsAndTheLastWorkspace) {
  open(boardsState({workspace("only", {board("b", {})})}));
  const int persisted = writes();
  pane()->rows().front()->tile()->chooseMenuAction(WorkspaceMenuAction::del);
  ASSERT_EQ(prompts_->confirms.size(), 1u);
  EXPECT_EQ(prompts_->confirms[0].title, "删除空间");
  EXPECT_EQ(shell().visiblePlanMessage(), "至少需要保留一个空间。");
  EXPECT_EQ(state().workspaces->size(), 1u);
  EXPECT_EQ(writes(), persisted);

  prompts_->workspaceAnswer = WorkspaceFormResult{"  New  ", "  about "};
  pane()->createButton()->click();
  settle();
  ASSERT_EQ(state().workspaces->size(), 2u);
  EXPECT_EQ(state().workspaces->back().name, "New");
  EXPECT_EQ(state().workspaces->back().description, "about");
  EXPECT_EQ(state().activeWorkspaceId, state().workspaces->back().id);
  EXPECT_EQ(pane()->countLabel()->text(), "2 个空间");

  // The dialog itself: the name trimmed, Enter in the description confirms.
  WorkspaceDialog dialog(WorkspaceForm::create());
  dialog.show();
  dialog.nameField()->setText("  Space  ");
  QTest::keyClick(dialog.descriptionField(), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_TRUE(dialog.value());
  EXPECT_EQ(dialog.value()->name, "Space");
  WorkspaceDialog blank(WorkspaceForm::create());
  blank.show();
  QTest::keyClick(blank.descriptionField(), Qt::Key_Return);
  EXPECT_TRUE(blank.isVisible());
  BoardNameDialog name(BoardNameForm::rename("Old"));
  name.show();
  EXPECT_EQ(name.field()->selectedText(), "Old");
  name.field()->setText("   ");
  name.confirmButton()->click();
  EXPECT_TRUE(name.isVisible());
}

TEST_F(BoardsRouteTest, ThePaneReordersByHandle) {
  open(boardsState({workspace("W0", {}), workspace("W1", {}), workspace("W2", {})}));
  WorkspaceRowList* list = pane()->list();
  ASSERT_TRUE(list->handleDrop(std::unique_ptr<QMimeData>(boards_drag::encodeWorkspaceRow(0)).get(),
                               QPointF(10, list->height() - 2)));
  settle();
  QStringList order;
  for (const TaskWorkspace& w : *state().workspaces) order << w.id;
  EXPECT_EQ(order, QStringList({"W1", "W2", "W0"}));
  QStringList rows;
  for (WorkspaceRowWidget* row : pane()->rows()) rows << row->workspaceId();
  EXPECT_EQ(rows, order);
}

TEST_F(BoardsRouteTest, WithoutAnyWorkspaceBothViewsDraw) {
  open(boardsState({}));
  EXPECT_EQ(page()->bodyKind(), "noWorkspace");
  EXPECT_EQ(page()->noWorkspaceCard()->findChild<QLabel*>("emptyTitle")->text(), "还没有任何空间。");
  EXPECT_EQ(pane()->countLabel()->text(), "0 个空间");
  page()->quadrantViewButton()->click();
  settle();
  EXPECT_EQ(page()->bodyKind(), "noWorkspace");
  // The quick-create prompts refuse with a message.
  session()->promptCreateTask(page(), std::nullopt);
  EXPECT_EQ(shell().visiblePlanMessage(), "请先在当前空间中创建一个看板。");
  session()->promptCreateBoard(page(), std::nullopt);
  EXPECT_EQ(shell().visiblePlanMessage(), "还没有任何空间。");
  prompts_->workspaceAnswer = WorkspaceFormResult{"First", ""};
  page()->noWorkspaceCard()->findChild<QPushButton*>("emptyAction")->click();
  settle();
  EXPECT_EQ(page()->bodyKind(), "empty");
}

TEST_F(BoardsRouteTest, TaskPromptsOfferTheirWorkspacesAndCreate) {
  open(boardsState({workspace("empty", {}), workspace("full", {board("f1", {}), board("f2", {})})}));
  // The current workspace has no board: refused.
  session()->promptCreateTask(page(), *currentWorkspace(state()));
  EXPECT_EQ(shell().visiblePlanMessage(), "请先在当前空间中创建一个看板。");
  EXPECT_TRUE(prompts_->editorRequests.empty());
  session()->promptCreateTaskForQuadrant(page(), *currentWorkspace(state()), "importantUrgent");
  EXPECT_EQ(shell().visiblePlanMessage(), "请先在可见空间中创建一个看板。");
  // All workspaces: the first one with boards, every workspace offered.
  page()->scopeToggle()->click();
  prompts_->editor = [](const TaskEditorRequest& request) {
    TaskEditorResult result;
    result.workspaceId = request.workspaceId;
    result.boardId = request.boardId;
    result.title = "Made";
    result.priority = "high";
    result.importance = request.initialImportance;
    result.urgency = request.initialUrgency;
    return result;
  };
  session()->promptCreateTask(page(), *currentWorkspace(state()));
  ASSERT_EQ(prompts_->editorRequests.size(), 1u);
  EXPECT_EQ(prompts_->editorRequests[0].workspaceId, "full");
  EXPECT_EQ(prompts_->editorRequests[0].boardId, "f1");
  EXPECT_EQ(prompts_->editorRequests[0].candidates.size(), 2u);
  EXPECT_EQ(taskIds(state(), "full", "f1").size(), 1);
  // From a quadrant: its signals, and the active board when it belongs.
  controller().apply(state().copyWith({.activeBoardId = QStringLiteral("f2")}));
  session()->promptCreateTaskForQuadrant(page(), *currentWorkspace(state()), "importantNotUrgent");
  EXPECT_EQ(prompts_->editorRequests.back().initialImportance, "high");
  EXPECT_EQ(prompts_->editorRequests.back().initialUrgency, "low");
  EXPECT_EQ(prompts_->editorRequests.back().boardId, "f2");
}

TEST_F(BoardsRouteTest, EditingMovesATaskWhereTheEditorSays) {
  open(boardsState({workspace("w", {board("b1", {item("t")}), board("b2", {})})}));
  prompts_->editor = [](const TaskEditorRequest& request) {
    TaskEditorResult result;
    result.workspaceId = request.workspaceId;
    result.boardId = "b2";
    result.title = request.initialTitle + " edited";
    result.priority = request.initialPriority;
    result.importance = request.initialImportance;
    result.urgency = request.initialUrgency;
    result.colorHex = "#10AC84";
    return result;
  };
  taskCard("b1", "t")->chooseMenuEntry(TaskMenuAction::edit);
  EXPECT_EQ(prompts_->editorRequests.back().title, "编辑任务");
  EXPECT_EQ(prompts_->editorRequests.back().confirmText, "保存");
  EXPECT_EQ(taskIds(state(), "w", "b2"), QStringList({"t"}));
  EXPECT_EQ(findTask(state(), "t")->title, "t edited");
  EXPECT_EQ(findTask(state(), "t")->colorHex, "#10AC84");
}

TEST_F(BoardsRouteTest, TheEditorDialogFollowsItsRules) {
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 6, 15), QTime(9, 0))));
  TaskEditorRequest request;
  request.title = "编辑任务";
  request.confirmText = "保存";
  request.workspaceId = "w";
  request.boardId = "b";
  request.candidates = {workspace("w", {board("b", {})}), workspace("none", {})};
  request.initialTitle = "T";
  request.initialDue = "2026/04/30";
  std::optional<QString> pickedWith;
  TaskEditorDialog dialog(request, [&](QWidget*, const QString& due) {
    pickedWith = due;
    return std::optional<QDate>(QDate(2026, 7, 1));
  });
  EXPECT_EQ(dialog.colorField()->text(), "#6F95E8");
  dialog.priorityCombo()->setCurrentIndex(dialog.priorityCombo()->findData("high"));
  EXPECT_EQ(dialog.colorField()->text(), "#E78B7D");
  dialog.swatches()[2]->click();
  EXPECT_EQ(dialog.colorField()->text(), "#10AC84");
  dialog.priorityCombo()->setCurrentIndex(dialog.priorityCombo()->findData("low"));
  EXPECT_EQ(dialog.colorField()->text(), "#10AC84");
  EXPECT_EQ(dialog.previewLabel()->text(), "预览：低优先 / 普通 / 不紧急");

  // A due date written with slashes is refused; clearing it lets Save pass.
  dialog.save();
  EXPECT_EQ(dialog.dueError()->text(), "请输入 YYYY-MM-DD 格式的截止时间。");
  EXPECT_TRUE(dialog.clearDueButton()->isVisibleTo(&dialog));
  dialog.clearDueButton()->click();
  EXPECT_FALSE(dialog.dueError()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.clearDueButton()->isVisibleTo(&dialog));
  dialog.colorField()->setText("abc");
  dialog.pickDue();
  EXPECT_EQ(pickedWith, "");
  EXPECT_EQ(dialog.dueField()->text(), "2026-07-01");
  // A workspace without boards: the list is disabled and Save refuses.
  dialog.workspaceCombo()->setCurrentIndex(1);
  EXPECT_FALSE(dialog.boardCombo()->isEnabled());
  EXPECT_TRUE(dialog.noBoardHint()->isVisibleTo(&dialog));
  dialog.save();
  EXPECT_EQ(dialog.titleError()->text(), "请先选择所属看板。");
  dialog.workspaceCombo()->setCurrentIndex(0);
  dialog.save();
  ASSERT_TRUE(dialog.editorResult());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.editorResult()->colorHex, "#68BFA1");  // "abc": the low default
  EXPECT_EQ(dialog.editorResult()->due, "2026-07-01");
  EXPECT_EQ(dialog.editorResult()->boardId, "b");

  // The picker spans five years back to ten ahead; later dates open at its end.
  const QDate today(2026, 6, 15);
  DueDatePickerDialog picker(task_editor::duePickerRange("2050-06-01", today), today);
  EXPECT_EQ(picker.calendar()->minimumDate(), QDate(2021, 1, 1));
  EXPECT_EQ(picker.calendar()->maximumDate(), QDate(2036, 12, 31));
  EXPECT_EQ(picker.calendar()->selectedDate(), QDate(2036, 12, 31));
  EXPECT_EQ(picker.windowTitle(), "选择截止时间");
}

TEST_F(BoardsRouteTest, OpeningALinkedTaskFromAnotherModule) {
  WorkspaceState initial = boardsState({workspace("w1", {board("b1", {item("t1")})}),
                                        workspace("w2", {board("x", {}), board("b2", {item("t2")})})});
  initial.route = WorkspaceRoute::notes;
  open(initial);
  session()->setViewMode(nullptr, BoardsPageViewMode::quadrant);
  const auto found = shell().runModuleCommand("boards.openLinkedTask", nullptr, {{"taskId", " t2 "}});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->toBool());
  settle();
  EXPECT_EQ(harness_->state().route, WorkspaceRoute::boards);
  EXPECT_EQ(harness_->state().activeWorkspaceId, "w2");
  EXPECT_EQ(harness_->state().activeBoardId, "b2");
  EXPECT_EQ(session()->pageState().viewMode, BoardsPageViewMode::boards);
  EXPECT_EQ(session()->pageState().highlightedTaskId, "t2");
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(page()->bodyKind(), "lanes");
  EXPECT_TRUE(taskCard("b2", "t2")->model().highlighted);
  EXPECT_FALSE(shell().runModuleCommand("boards.openLinkedTask", nullptr, {{"taskId", "gone"}})->toBool());
}

TEST_F(BoardsRouteTest, SchedulingATaskAsksTheScheduleModule) {
  // The program's modules without a schedule prompt: our own message.
  static ModuleRegistry withoutSchedule;
  withoutSchedule = ModuleRegistry();
  for (ModuleDescriptor module : testing_support::appModuleRegistry().modules()) {
    module.commands.erase("schedule.promptScheduleTask");
    withoutSchedule.add(module);
  }
  open(boardsState({workspace("w", {board("b", {item("t")})})}),
       [](DesktopShell& config) { config.modules = &withoutSchedule; });
  taskCard("b", "t")->chooseMenuEntry(TaskMenuAction::schedule);
  EXPECT_EQ(shell().visiblePlanMessage(), "日程模块尚未就绪。");
  harness_.reset();

  // With one: it gets the workspace, board and task.
  static ModuleRegistry withSchedule;
  static QVariantMap asked;
  withSchedule = ModuleRegistry();
  for (const ModuleDescriptor& module : testing_support::appModuleRegistry().modules()) withSchedule.add(module);
  // Stands in for the schedule module (same name: it replaces it).
  ModuleDescriptor schedule;
  schedule.name = "schedule";
  schedule.commands["schedule.promptScheduleTask"] = [](ShellContext&, QWidget*, const QVariantMap& arguments) {
    asked = arguments;
    return QVariant(true);
  };
  withSchedule.add(schedule);
  open(boardsState({workspace("w", {board("b", {item("t")})})}),
       [](DesktopShell& config) { config.modules = &withSchedule; });
  taskCard("b", "t")->chooseMenuEntry(TaskMenuAction::schedule);
  EXPECT_EQ(asked.value("workspaceId").toString(), "w");
  EXPECT_EQ(asked.value("boardId").toString(), "b");
  EXPECT_EQ(asked.value("taskId").toString(), "t");
  EXPECT_EQ(shell().visiblePlanMessage(), "");
}

TEST_F(BoardsRouteTest, QuickCreateTilesOpenTheBoardsPrompts) {
  WorkspaceState initial = boardsState({workspace("w", {board("b", {})})});
  initial.route = WorkspaceRoute::overview;
  open(initial);
  const auto tiles = shell().modules().quickCreateTiles();
  const QuickCreateTileDescriptor* taskTile = nullptr;
  const QuickCreateTileDescriptor* boardTile = nullptr;
  for (const auto& tile : tiles) {
    if (tile.title == "新建任务") taskTile = &tile;
    if (tile.title == "新建看板") boardTile = &tile;
  }
  ASSERT_NE(taskTile, nullptr);
  ASSERT_NE(boardTile, nullptr);
  EXPECT_EQ(taskTile->subtitle(state()), "w");
  EXPECT_EQ(boardTile->subtitle(state()), "w");
  prompts_->editor = [](const TaskEditorRequest& request) {
    TaskEditorResult result;
    result.workspaceId = request.workspaceId;
    result.boardId = request.boardId;
    result.title = "Quick";
    result.priority = "medium";
    return result;
  };
  taskTile->action(shell(), &shell(), state());
  EXPECT_EQ(taskIds(state(), "w", "b").size(), 1);
  prompts_->boardName = QStringLiteral("Fresh");
  boardTile->action(shell(), &shell(), state());
  EXPECT_EQ(state().workspaces->front().boards.back().name, "Fresh");
  EXPECT_EQ(state().route, WorkspaceRoute::overview);
  WorkspaceState bare = state().copyWith({.workspaces = makeSharedList<TaskWorkspace>({workspace("e", {})})});
  EXPECT_EQ(taskTile->subtitle(bare), "当前空间还没有看板");
}

// A long board's cards are made as they come into view: after the wheel
// has scrolled to its end, the card at each task's place is that task's
// and takes its tap, its checkbox and drops; a grab of the board (a drag's
// image) shows far tasks as their cards look once made.
TEST_F(BoardsRouteTest, LongBoardsMakeTheirCardsAsTheyScrollIntoView) {
  open(boardsState({workspace("w", {board("long", numberedTasks(200)), board("short", {item("s")})})}));
  BoardLanesView* lanes = page()->lanes();
  TaskCardColumn* column = card("long")->taskColumn();
  ASSERT_EQ(column->rowCount(), 200);
  const QImage grabbed = card("long")->grab().toImage();
  const QRect far = column->rowRect(190).translated(column->mapTo(card("long"), QPoint(0, 0)));
  const QImage drawnFar = grabbed.copy(far);

  wheelToTheEnd(lanes);
  TaskCardWidget* last = cardUnderRow(lanes, column, 199);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->model().task.id, "t199");
  TaskCardWidget* made = cardUnderRow(lanes, column, 190);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->model().task.id, "t190");
  const QImage madeImage = made->grab().toImage().convertToFormat(drawnFar.format());
  ASSERT_EQ(madeImage.size(), drawnFar.size());
  const QRect inside = QRect(QPoint(0, 0), drawnFar.size()).adjusted(10, 10, -10, -10);
  EXPECT_EQ(madeImage.copy(inside), drawnFar.copy(inside));

  // A tap on the last card highlights its task; its checkbox completes it.
  QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, QPoint(80, last->height() / 2));
  EXPECT_EQ(session()->pageState().highlightedTaskId, "t199");
  TaskCardWidget* ticked = cardUnderRow(lanes, column, 195);
  ASSERT_NE(ticked, nullptr);
  const auto [box, inBox] = underRow(lanes, column, 195, ticked->checkBoxRect().center());
  ASSERT_EQ(box, ticked);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, inBox);
  settle();
  EXPECT_TRUE(isTaskCompleted(*findTask(state(), "t195")));
  EXPECT_FALSE(isTaskCompleted(*findTask(state(), "t194")));

  // A task dropped on the upper half of a card far down lands at its place.
  TaskCardWidget* target = cardUnderRow(lanes, column, 193);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->model().task.id, "t193");
  ASSERT_TRUE(target->handleDrop(taskMime("w", "short", "s").get(), QPointF(0, 6)));
  settle();
  EXPECT_EQ(taskIds(state(), "w", "long").indexOf("s"), 193);
}

// When the shown tasks change under a scrolled view, every place shows the
// task the list now has there.
TEST_F(BoardsRouteTest, ScrolledCardsFollowTheShownTasks) {
  std::vector<TaskItem> tasks = numberedTasks(160);
  for (int i = 0; i < 160; i += 3) {
    tasks[static_cast<std::size_t>(i)].status = "done";
    tasks[static_cast<std::size_t>(i)].completed = true;
  }
  open(boardsState({workspace("w", {board("long", tasks)})}));
  BoardLanesView* lanes = page()->lanes();
  TaskCardColumn* column = card("long")->taskColumn();
  wheelToTheEnd(lanes);
  page()->completedToggle()->click();
  settle();
  settleLayouts(lanes);
  QStringList openIds;
  for (const TaskItem& task : tasks) {
    if (!isTaskCompleted(task)) openIds << task.id;
  }
  ASSERT_EQ(column->rowCount(), openIds.size());
  int checked = 0;
  for (int row = 0; row < column->rowCount(); ++row) {
    TaskCardWidget* shown = cardUnderRow(lanes, column, row);
    if (!shown) continue;
    EXPECT_EQ(shown->model().task.id, openIds[row]) << "row " << row;
    ++checked;
  }
  EXPECT_GT(checked, 0);
  // Back to the top: the first places show the first open tasks.
  lanes->verticalScrollBar()->setValue(0);
  settle();
  TaskCardWidget* first = cardUnderRow(lanes, column, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->model().task.id, openIds[0]);
}

// A long quadrant section: scrolled to its end with the wheel, a tap on the
// last card opens that task in the lanes.
TEST_F(BoardsRouteTest, ALongQuadrantSectionScrollsToItsLastCard) {
  open(boardsState({workspace("w", {board("b", numberedTasks(120))})}));
  page()->quadrantViewButton()->click();
  settle();
  BoardsQuadrantView* view = page()->quadrants();
  TaskCardColumn* column = view->section("importantNotUrgent")->taskColumn();
  ASSERT_EQ(column->rowCount(), 120);
  wheelToTheEnd(view);
  TaskCardWidget* last = cardUnderRow(view, column, 119);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->model().task.id, "t119");
  QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, QPoint(80, last->height() / 2));
  settle();
  EXPECT_EQ(page()->bodyKind(), "lanes");
  EXPECT_EQ(session()->pageState().highlightedTaskId, "t119");
}

// The preview keeps away from the card's "…": resting on the card's body
// shows it, moving onto the button takes it away (the button's tooltip
// "任务操作" shows there), moving back waits again, and coming straight
// onto the button from outside the card starts no preview at all.
TEST_F(BoardsRouteTest, TheCardPreviewKeepsAwayFromTheMenuButton) {
  open(boardsState({workspace("w", {board("b", {item("t1"), item("t2")})})}));
  harness_->shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&harness_->shell()));
  TaskCardWidget* card = taskCard("b", "t2");
  ASSERT_NE(card, nullptr);
  PassiveHoverPreview* hover = card->hoverPreview();
  const QPoint body(60, card->height() / 2);
  const QPoint menu = card->menuButtonRect().center();
  auto rest = [&] {
    testing_support::FakeShellTimer* timer = harness_->timers.lastWithInterval(120);
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(hover->timerPending());
    timer->fire();
  };

  QTest::mouseMove(card, body);
  rest();
  ASSERT_NE(hover->preview(), nullptr);
  QTest::mouseMove(card, menu);
  EXPECT_EQ(hover->preview(), nullptr);
  EXPECT_FALSE(hover->timerPending());
  QHelpEvent help(QEvent::ToolTip, menu, card->mapToGlobal(menu));
  QApplication::sendEvent(card, &help);
  EXPECT_EQ(QToolTip::text(), "任务操作");
  QTest::mouseMove(card, body);
  rest();
  EXPECT_NE(hover->preview(), nullptr);

  // Away from the card, then straight onto its button.
  QWidget* away = page()->lanes();
  QTest::mouseMove(away, QPoint(away->width() - 4, away->height() - 4));
  EXPECT_EQ(hover->preview(), nullptr);
  QTest::mouseMove(card, menu);
  EXPECT_FALSE(hover->timerPending());
  EXPECT_EQ(hover->preview(), nullptr);
}

// The card's "…" is a button of its own: its tooltip names it, and a click
// opens the task menu, whose "编辑" opens the editor for that task.
TEST_F(BoardsRouteTest, TheTaskMenuButtonOpensTheTaskMenu) {
  open(boardsState({workspace("w", {board("b", {item("t1"), item("t2")})})}));
  TaskCardWidget* second = taskCard("b", "t2");
  ASSERT_NE(second, nullptr);
  const QRect button = second->menuButtonRect();
  QHelpEvent help(QEvent::ToolTip, button.center(), second->mapToGlobal(button.center()));
  QApplication::sendEvent(second, &help);
  EXPECT_EQ(QToolTip::text(), "任务操作");

  QStringList shown;
  QTimer::singleShot(0, [&shown] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions()) shown << action->text();
    for (QAction* action : menu->actions()) {
      if (action->text() == "编辑") action->trigger();
    }
    menu->close();
  });
  QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, button.center());
  EXPECT_EQ(shown, QStringList({"排入日程", "编辑", "删除"}));
  ASSERT_EQ(prompts_->editorRequests.size(), 1u);
  EXPECT_EQ(prompts_->editorRequests[0].title, "编辑任务");
  EXPECT_EQ(prompts_->editorRequests[0].initialTitle, "t2");
  // A press on the button that is released elsewhere opens nothing.
  QTest::mousePress(second, Qt::LeftButton, Qt::NoModifier, button.center());
  QTest::mouseRelease(second, Qt::LeftButton, Qt::NoModifier, QPoint(60, second->height() / 2));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(prompts_->editorRequests.size(), 1u);
}

// A card made after the wheel scrolled is dragged with the mouse: pressed
// and moved past the drag distance, its drag is carried over the upper
// half of a card further up (found where it is drawn) and dropped; the
// task lands at that card's place, and every place then shows the task the
// board has there. (The offscreen platform ends a drag at once, so the
// drag's events are delivered here as the window system would.)
TEST_F(BoardsRouteTest, AScrolledCardIsDraggedOntoAnotherWithTheMouse) {
  open(boardsState({workspace("w", {board("long", numberedTasks(200))})}));
  BoardLanesView* lanes = page()->lanes();
  TaskCardColumn* column = card("long")->taskColumn();
  wheelToTheEnd(lanes);
  TaskCardWidget* source = cardUnderRow(lanes, column, 198);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->model().task.id, "t198");
  const QPoint grab(80, source->height() / 2);
  QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, grab);
  moveHolding(source, grab + QPoint(0, QApplication::startDragDistance() + 4));
  auto* drag = source->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  const auto payload = boards_drag::decodeTask(drag->mimeData());
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(payload->taskId, "t198");
  EXPECT_EQ(payload->grabOffset, QPointF(grab));

  // The pointer over the target card, the image's top-left just above its
  // middle: the insert marker shows before it; the drop puts the task there.
  const auto [hit, at] =
      underRow(lanes, column, 193, QPoint(grab.x(), column->rowRect(193).height() / 2 + grab.y() - 4));
  auto* target = qobject_cast<TaskCardWidget*>(hit);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->model().task.id, "t193");
  QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  EXPECT_TRUE(move.isAccepted());
  EXPECT_EQ(target->hoverPlacement(), boards_page::TaskDropPlacement::before);
  QDropEvent drop(QPointF(at), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  settle();
  QStringList expected;
  for (int i = 0; i < 200; ++i) {
    if (i != 198) expected << QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0'));
  }
  expected.insert(193, "t198");
  EXPECT_EQ(taskIds(state(), "w", "long"), expected);
  settleLayouts(lanes);
  for (int row = 190; row < 200; ++row) {
    TaskCardWidget* shown = cardUnderRow(lanes, column, row);
    ASSERT_NE(shown, nullptr) << "row " << row;
    EXPECT_EQ(shown->model().task.id, expected[row]) << "row " << row;
  }
}

// The checkbox a card draws follows its task and the press: ticked by a
// click it looks as the checkbox of a done task does, held down it looks
// pressed, and let go elsewhere it looks as it did.
TEST_F(BoardsRouteTest, TheDrawnCheckboxFollowsItsTaskAndThePress) {
  open(boardsState({workspace("w", {board("b", {item("a"), item("d", true), item("c")})})}));
  auto boxOf = [this](const QString& taskId) {
    TaskCardWidget* shown = taskCard("b", taskId);
    return shown ? shown->grab(shown->checkBoxRect()).toImage() : QImage();
  };
  const QImage open = boxOf("a");
  const QImage done = boxOf("d");
  ASSERT_FALSE(open.isNull());
  EXPECT_EQ(boxOf("c"), open);
  EXPECT_NE(done, open);

  TaskCardWidget* a = taskCard("b", "a");
  QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, a->checkBoxRect().center());
  settle();
  ASSERT_TRUE(isTaskCompleted(*findTask(state(), "a")));
  EXPECT_EQ(boxOf("a"), done);

  TaskCardWidget* c = taskCard("b", "c");
  QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, c->checkBoxRect().center());
  EXPECT_NE(boxOf("c"), open);
  moveHolding(c, QPoint(c->width() / 2, c->height() / 2));
  EXPECT_EQ(boxOf("c"), open);
  QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, QPoint(c->width() / 2, c->height() / 2));
  settle();
  EXPECT_FALSE(isTaskCompleted(*findTask(state(), "c")));
  EXPECT_EQ(boxOf("c"), open);
}

// A workspace wider than the view: the cards of the lanes beyond it are
// made as the lanes scroll there, and until then their slots stand at the
// height the card takes once made (so the lanes' scroll range holds).
TEST_F(BoardsRouteTest, CardsBeyondTheViewAreMadeAsTheLanesScrollThere) {
  std::vector<TaskBoard> boards;
  std::vector<QStringList> lanes;
  addBoardsInLanesOfTheirOwn(boards, lanes, "near", 5, 3);
  // Far lanes, each card of another shape: a long wrapped focus line, a
  // team and long titles with tags; no task; only completed tasks; two
  // cards in one lane.
  TaskBoard focused = board("focused", numberedTasks(40));
  focused.focus = QStringLiteral(
      "本周聚焦：把发布前的所有回归问题清零，并在周五之前完成性能复测与文档更新，确保每个看板都有负责人。");
  focused.team = "Ops";
  for (std::size_t i = 0; i < focused.tasks.size(); i += 3) {
    focused.tasks[i].title = QStringLiteral("一个很长很长的任务标题，需要换行才能放得下，看看高度是否一致 %1").arg(i);
    focused.tasks[i].tags = {"发布", "性能"};
  }
  TaskBoard done = board("done", {item("d1", true), item("d2", true)});
  boards.push_back(focused);
  boards.push_back(board("empty", {}));
  boards.push_back(done);
  boards.push_back(board("upper", numberedTasks(6)));
  boards.push_back(board("lower", numberedTasks(2)));
  lanes.push_back({"focused"});
  lanes.push_back({"empty"});
  lanes.push_back({"done"});
  lanes.push_back({"upper", "lower"});
  open(boardsState({workspace("w", boards, lanes)}));
  // Completed tasks hidden: the "done" card shows its hint instead.
  page()->completedToggle()->click();
  settle();
  BoardLanesView* view = page()->lanes();
  settleLayouts(view);
  ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);

  const QStringList far{"focused", "empty", "done", "upper", "lower"};
  EXPECT_TRUE(view->slotOf("near0")->cardMade());
  QHash<QString, int> heights;
  for (const QString& id : far) {
    BoardCardSlot* slot = view->slotOf(id);
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->cardMade()) << id.toStdString();
    heights.insert(id, slot->height());
  }
  const int rowHeight = view->widget()->height();

  // Turned to the right with the wheel: every far card is made, at the
  // height its slot stood at.
  QScrollBar* bar = view->horizontalScrollBar();
  for (int turns = 0; bar->value() < bar->maximum() && turns < 200; ++turns) {
    const QPointF at = QRectF(view->viewport()->rect()).center();
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
  }
  ASSERT_EQ(bar->value(), bar->maximum());
  settleLayouts(view);
  for (const QString& id : far) {
    BoardCardSlot* slot = view->slotOf(id);
    ASSERT_TRUE(slot->cardMade()) << id.toStdString();
    EXPECT_EQ(slot->height(), heights.value(id)) << id.toStdString();
  }
  EXPECT_EQ(view->widget()->height(), rowHeight);
  EXPECT_TRUE(card("done")->hiddenHint()->isVisible());
  EXPECT_EQ(card("focused")->metaLabel()->text(), "Ops / 40 个任务");

  // The made card works: its "+" asks for a task on its board.
  QToolButton* add = card("lower")->addButton();
  ASSERT_TRUE(add->isVisible());
  QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
  settle();
  ASSERT_EQ(prompts_->editorRequests.size(), 1u);
  EXPECT_EQ(prompts_->editorRequests[0].boardId, "lower");
}

// The focus line keeps its height for its text: when the board's focus
// changes, the line and the card take the new text's wrapped height (as a
// plain wrapped QLabel of the same font measures it), and shrink again.
TEST_F(BoardsRouteTest, TheFocusLineTakesTheHeightOfItsNewText) {
  const QString shortFocus = QStringLiteral("本周聚焦");
  const QString longFocus = QStringLiteral(
      "本周聚焦：把发布前的所有回归问题清零，并在周五之前完成性能复测与文档更新，确保每个看板都有负责人，"
      "再把下周的排期和每个负责人对齐一遍。");
  auto withFocus = [](const QString& focus) {
    TaskBoard ops = board("ops", numberedTasks(3));
    ops.focus = focus;
    return boardsState({workspace("w", {ops, board("b2", numberedTasks(2))})});
  };
  auto wrappedHeight = [](const QLabel* shown) {
    QLabel reference(shown->text());
    reference.setWordWrap(true);
    reference.setFont(shown->font());
    return reference.heightForWidth(shown->width());
  };
  open(withFocus(shortFocus));
  settleLayouts(page()->lanes());
  QLabel* focus = card("ops")->focusLabel();
  const int oneLine = focus->height();
  EXPECT_EQ(oneLine, wrappedHeight(focus));
  const int shortCard = card("ops")->height();

  controller().apply(withFocus(longFocus));
  settleLayouts(page()->lanes());
  ASSERT_EQ(card("ops")->focusLabel(), focus);
  EXPECT_EQ(focus->text(), longFocus);
  EXPECT_GE(focus->height(), 3 * oneLine);
  EXPECT_EQ(focus->height(), wrappedHeight(focus));
  EXPECT_EQ(card("ops")->height(), shortCard + focus->height() - oneLine);

  // The window made narrower and wider again: the line is as high as its
  // text at each new width.
  const QSize size = shell().size();
  for (const int width : {size.width() - 240, size.width()}) {
    shell().resize(width, size.height());
    settleLayouts(page()->lanes());
    EXPECT_EQ(focus->height(), wrappedHeight(focus)) << width;
  }

  controller().apply(withFocus(shortFocus));
  settleLayouts(page()->lanes());
  EXPECT_EQ(focus->height(), oneLine);
  EXPECT_EQ(card("ops")->height(), shortCard);
}

// Tab moves through the cards of lanes not scrolled to yet: they are made
// once the focus moves among the cards.
TEST_F(BoardsRouteTest, TabReachesCardsBeyondTheView) {
  std::vector<TaskBoard> boards;
  std::vector<QStringList> lanes;
  addBoardsInLanesOfTheirOwn(boards, lanes, "b", 9, 2);
  open(boardsState({workspace("w", boards, lanes)}));
  BoardLanesView* view = page()->lanes();
  settleLayouts(view);
  ASSERT_FALSE(view->slotOf("b8")->cardMade());
  QToolButton* first = card("b0")->addButton();
  first->setFocus(Qt::TabFocusReason);
  QTest::keyClick(first, Qt::Key_Tab);
  settle();
  EXPECT_TRUE(view->slotOf("b8")->cardMade());
  // On through the cards to the last one's "+", which scrolls into view.
  QToolButton* last = card("b8")->addButton();
  for (int presses = 0; QApplication::focusWidget() != last && presses < 200; ++presses) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_EQ(QApplication::focusWidget(), last);
  settle();
  const QRect shown(last->mapTo(view->viewport(), QPoint(0, 0)), last->size());
  EXPECT_TRUE(view->viewport()->rect().contains(shown));
}
