/*
 * Checks the rules that turn boards and tasks into lanes, labels, quadrant lists and drop
 * positions, and then the task editor's state. Small builders make the records, and the tests
 * compare returned values, often through tables of inputs and expected results. The page-rule
 * tests build their own data and don't depend on each other. The main editor test instead passes
 * one state through open, the choose and type calls and save, so later steps start from what
 * earlier ones left behind.
 */
#include "features/boards/domain/boards_page_rules.h"

#include <gtest/gtest.h>

#include "core/time/clock.h"
#include "features/boards/domain/task_editor_rules.h"

using namespace boards_page;

namespace {

// Status and completed are set together, so a rule reading either one gets the same answer. The
// title repeats the id, which lets a text result be traced to its task.
TaskItem item(const QString& id, bool done = false) {
  TaskItem t;
  t.id = id;
  t.title = id;
  t.status = done ? QStringLiteral("done") : QStringLiteral("planned");
  t.completed = done;
  return t;
}

TaskBoard board(const QString& id, int tasks = 0) {
  TaskBoard b;
  b.id = id;
  b.name = id;
  for (int i = 0; i < tasks; ++i) b.tasks.push_back(item(id + QString::number(i)));
  return b;
}

}  // namespace

TEST(BoardsPageRules, LaneGeometryFillsTheWidthWithAtLeastOneEmptyLane) {
  struct Case {
    double width;
    int resolved;
    int lanes;
    double laneWidth;
    double rowWidth;
  };
  // The numbers fit a usable width of the input less 8, gaps of 10 and a lane minimum of 288. At
  // 1000 three lanes fit, and (992 - 20) / 3 gives 324. Five used lanes need a sixth as the empty
  // one, so the row grows to 6 * 288 + 50 = 1778, wider than the page. At 200 and 0 the lane
  // minimum still holds.
  const std::vector<Case> cases{
      {1000, 1, 3, 324, 992},
      {1000, 5, 6, 288, 1778},
      {1000, 0, 3, 324, 992},
      {200, 0, 1, 288, 288},
      {0, 2, 3, 288, 884},
  };
  for (const Case& c : cases) {
    const LaneGeometry g = laneGeometry(c.width, 600, c.resolved);
    EXPECT_EQ(g.laneCount, c.lanes) << c.width << "/" << c.resolved;
    EXPECT_DOUBLE_EQ(g.laneWidth, c.laneWidth) << c.width << "/" << c.resolved;
    EXPECT_DOUBLE_EQ(g.rowWidth, c.rowWidth) << c.width << "/" << c.resolved;
    EXPECT_DOUBLE_EQ(g.laneHeight, 596);
  }
}

TEST(BoardsPageRules, LanesResolveAgainstTheBoards) {
  TaskWorkspace w;
  w.boards = {board("b1"), board("b2"), board("b3")};
  auto names = [](const std::vector<std::vector<TaskBoard>>& lanes) {
    std::vector<QStringList> out;
    for (const auto& lane : lanes) {
      QStringList ids;
      for (const TaskBoard& b : lane) ids << b.id;
      out.push_back(ids);
    }
    return out;
  };
  // b9 names no board and is dropped. b3 is in no column and gets its own lane at the end, so a
  // board can't vanish because the stored columns are outdated.
  w.boardColumns = {{"b9", "b1"}, {"b2"}};
  EXPECT_EQ(names(resolveBoardColumns(w)), (std::vector<QStringList>{{"b1"}, {"b2"}, {"b3"}}));
  w.boardColumns = {};
  EXPECT_EQ(names(resolveBoardColumns(w)), (std::vector<QStringList>{{"b1"}, {"b2"}, {"b3"}}));
  // Repeated ids are kept as they stand. Lanes without a known board disappear, here the empty one
  // and the one with zz, and b2 is then appended.
  w.boardColumns = {{"b3", "b1", "b3"}, {}, {"zz"}};
  EXPECT_EQ(names(resolveBoardColumns(w)), (std::vector<QStringList>{{"b3", "b1", "b3"}, {"b2"}}));
}

TEST(BoardsPageRules, TextsOfBoardsAndCards) {
  TaskBoard ops = board("ops", 2);
  ops.team = " Ops ";
  EXPECT_EQ(boardMetaLine(ops), "Ops / 2 个任务");
  // A team of "local" in any case counts as no team, and the separator goes with it.
  ops.team = "LOCAL";
  EXPECT_EQ(boardMetaLine(ops), "2 个任务");
  ops.focus = " 本地看板 ";
  EXPECT_FALSE(visibleBoardFocus(ops));
  ops.focus = " 聚焦 ";
  EXPECT_EQ(visibleBoardFocus(ops), "聚焦");
  TaskWorkspace w;
  for (const char* hidden : {"", "  ", "Local task workspace", "本地任务工作区"}) {
    w.description = hidden;
    EXPECT_FALSE(visibleWorkspaceDescription(w)) << hidden;
  }

  TaskItem t;
  t.createdAt = "2026-01-02 03:04";
  EXPECT_EQ(boardTaskTooltipMessage(t, boardTaskDescriptionText(t)), "创建时间：2026-01-02 03:04");
  t.title = " T ";
  t.description = " Local task placeholder ";
  EXPECT_FALSE(boardTaskDescriptionText(t));
  t.description = " 说明 ";
  EXPECT_EQ(boardTaskTooltipMessage(t, boardTaskDescriptionText(t)), "T\n\n说明\n\n创建时间：2026-01-02 03:04");
  t.tags = {" local ", "", "设计"};
  EXPECT_EQ(boardVisibleTaskTags(t), QStringList({"设计"}));
  // Whether a card has a tag row follows the same rule.
  const std::pair<QStringList, bool> tagRows[] = {
      {{}, false}, {{" LOCAL ", "  "}, false}, {{"Local", "x"}, true}, {{" 设计 "}, true}, {{"locale"}, true}};
  // "locale" keeps its row because the whole trimmed tag is compared, not its beginning. The
  // second check ties the yes-or-no answer to the filtered list, so the two can't drift apart.
  for (const auto& [tags, shown] : tagRows) {
    t.tags = tags;
    EXPECT_EQ(boardHasVisibleTaskTags(t), shown) << tags.join('|').toStdString();
    EXPECT_EQ(boardHasVisibleTaskTags(t), !boardVisibleTaskTags(t).isEmpty());
  }

  struct PillCase {
    QString priority;
    bool done;
    QString text;
    QString tone;
  };
  // Completion outranks priority, so a finished high task gets the finished pill. An unknown
  // priority falls back to the medium text and colour.
  for (const PillCase& c : std::vector<PillCase>{{"high", false, "高优先", "#C16455"},
                                                 {"low", false, "低优先", "#2D68C4"},
                                                 {"odd", false, "中优先", "#C48A2D"},
                                                 {"high", true, "已完成", "#7B8794"}}) {
    TaskItem p = item("p", c.done);
    p.priority = c.priority;
    EXPECT_EQ(taskPill(p).text, c.text);
    EXPECT_EQ(taskPill(p).colorHex, c.tone);
  }
  EXPECT_EQ(hiddenCompletedHint(3), "已隐藏 3 个已完成任务");
  EXPECT_EQ(workspaceCountLabel(0), "0 个空间");
  EXPECT_EQ(boardCountLabel(0), "0 个看板");
  EXPECT_EQ(quadrantPendingLabel(4), "4 项待办");
}

TEST(BoardsPageRules, QuadrantEntriesAndTheirHoverText) {
  TaskWorkspace w;
  w.id = "w";
  w.name = " 空间 ";
  TaskItem open = item("open");
  open.title = " 开放 ";
  open.importance = "high";
  open.urgency = "high";
  open.priority = "high";
  open.due = "2026-04-30";
  open.createdAt = "2026-04-01 08:00";
  open.description = " 第一行 ";
  TaskItem done = item("done", true);
  done.importance = "high";
  done.urgency = "high";
  done.quadrantOrder = 0;
  TaskBoard b = board("b");
  b.name = "看板";
  b.tasks = {done, open};
  w.boards = {b};
  const auto hidden = quadrantEntriesForWorkspaces({w}, "importantUrgent", false);
  ASSERT_EQ(hidden.size(), 1u);
  const auto shown = quadrantEntriesForWorkspaces({w}, "importantUrgent", true);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back().task.id, "done");  // completed last whatever its number
  EXPECT_EQ(quadrantTaskTooltipMessage(shown.front(), boardTaskDescriptionText(shown.front().task)),
            "开放\n\n第一行\n\n优先级：高优先\n\n创建时间：2026-04-01 08:00\n\n截止时间：2026-04-30\n\n"
            "所属空间：空间\n\n所属看板：看板");
  // Parts without text are left out together with their blank line. The priority line stays, and
  // an unset priority reads as medium.
  const QuadrantTaskEntry bare{"w", "", "b", "", item("x")};
  EXPECT_EQ(quadrantTaskTooltipMessage(bare, std::nullopt), "x\n\n优先级：中优先");
  // Equal tasks of two workspaces: the workspace name decides.
  QuadrantTaskEntry left{"1", "A", "b", "B", item("same")};
  QuadrantTaskEntry right{"2", "B", "b", "A", item("same")};
  // The fourth values run the other way, B against A, so a comparison that looked at them first
  // would return the opposite sign.
  EXPECT_LT(compareQuadrantTaskEntries(left, right), 0);
}

TEST(BoardsPageRules, QuadrantColumnsGetCompactAndNarrow) {
  struct Case {
    double width;
    double column;
    bool compact;
    bool narrow;
  };
  // Four columns share the width less 12: (1000 - 12) / 4 = 247 and (850 - 12) / 4 = 209.5. Width
  // 0 gives a column of 0, not a negative one.
  for (const Case& c : std::vector<Case>{{1000, 247, true, false}, {850, 209.5, true, true}, {1100, 272, false, false},
                                         {0, 0, true, true}}) {
    const QuadrantLayout layout = quadrantLayout(c.width);
    EXPECT_DOUBLE_EQ(layout.columnWidth, c.column) << c.width;
    EXPECT_EQ(layout.compact, c.compact) << c.width;
    EXPECT_EQ(layout.narrow, c.narrow) << c.width;
  }
}

TEST(BoardsPageRules, BoardPlacementBands) {
  using P = BoardDropPlacement;
  struct Case {
    QSizeF size;
    QPointF at;
    P expected;
  };
  const QSizeF card(300, 100);
  // The top and bottom bands win over the sides: (10, 10) is before although it lies near the left
  // edge, while (66, 40) is low enough to be left. In the middle of the card half the height
  // decides, so 50 of 100 is before and 51 is after. On the 200-high card y = 37 is already below
  // the top band.
  const std::vector<Case> cases{
      {card, {150, 32}, P::before},  {card, {150, 68}, P::after},  {card, {66, 40}, P::left},
      {card, {234, 60}, P::right},   {card, {150, 51}, P::after},  {card, {150, 50}, P::before},
      {card, {10, 10}, P::before},   {card, {290, 95}, P::after},  {QSizeF(300, 200), {50, 37}, P::left},
      {QSizeF(300, 200), {150, 36}, P::before}, {QSizeF(300, 200), {150, 101}, P::after},
  };
  for (const Case& c : cases) {
    const auto placement = boardDropPlacement(c.size, c.at);
    ASSERT_TRUE(placement);
    EXPECT_EQ(*placement, c.expected) << c.at.x() << "," << c.at.y() << " in " << c.size.height();
  }
  // An empty size has no bands, so the result holds no value and has to be tested before it is
  // read.
  EXPECT_FALSE(boardDropPlacement(QSizeF(), QPointF(1, 1)));
  EXPECT_EQ(taskDropPlacement(40, 21), TaskDropPlacement::after);
  EXPECT_EQ(taskDropPlacement(40, 20), TaskDropPlacement::before);
  // The result is the index of the first known value beyond the position. The entry without a
  // value is skipped but keeps its index, so 50 stops at 90 and gives 2, not 1. Past the last
  // value the result is the list's length.
  EXPECT_EQ(laneInsertIndex({10.0, std::nullopt, 90.0}, 50), 2);
  EXPECT_EQ(laneInsertIndex({10.0, 50.0}, 5), 0);
  EXPECT_EQ(laneInsertIndex({10.0, 50.0}, 60), 2);
}

TEST(BoardsPageRules, ShownPositionsBecomePositionsInTheFullList) {
  // A, B✓, C, D✓ with completed tasks hidden: the card shows A and C.
  const std::vector<TaskItem> tasks{item("A"), item("B", true), item("C"), item("D", true)};
  EXPECT_EQ(resolveActualTaskIndex(tasks, false, 0), 0);
  EXPECT_EQ(resolveActualTaskIndex(tasks, false, 1), 2);  // above C
  // One past the last shown card means directly behind C, at 2 + 1, and not behind the hidden D.
  EXPECT_EQ(resolveActualTaskIndex(tasks, false, 2), 3);  // the drop area
  EXPECT_EQ(resolveActualTaskIndex(tasks, true, 2), 2);
  const std::vector<TaskItem> allDone{item("X", true), item("Y", true)};
  // With no shown card to anchor on, the drop goes to the front, ahead of the hidden tasks.
  EXPECT_EQ(resolveActualTaskIndex(allDone, false, 0), 0);
  EXPECT_EQ(resolveActualTaskIndex({}, false, 0), 0);
}

TEST(TaskEditorRules, OpeningChoosingAndSaving) {
  TaskWorkspace w1;
  w1.id = "w1";
  w1.boards = {board("b1"), board("b2")};
  TaskWorkspace w2;
  w2.id = "w2";
  w2.boards = {board("b2"), board("c1")};
  TaskWorkspace empty;
  empty.id = "w3";
  TaskEditorRequest request;
  request.boards = w1.boards;
  request.boardId = "b2";
  request.workspaceId = " w1 ";
  request.candidates = {w1, w2, empty};
  task_editor::State state = task_editor::open(request);
  EXPECT_EQ(state.workspaceId, "w1");
  EXPECT_EQ(state.boardId, "b2");
  EXPECT_EQ(state.color, "#6F95E8");
  EXPECT_EQ(state.importance, "low");

  // The board stays when the new workspace has it, else its first.
  task_editor::chooseWorkspace(state, "w2");
  EXPECT_EQ(state.boardId, "b2");
  task_editor::chooseWorkspace(state, "w1");
  EXPECT_EQ(state.boardId, "b2");
  task_editor::chooseBoard(state, "b1");
  task_editor::chooseWorkspace(state, "w2");
  EXPECT_EQ(state.boardId, "b2");
  // A workspace without boards leaves the board id empty, and save must refuse that even though a
  // title is present.
  task_editor::chooseWorkspace(state, "w3");
  EXPECT_EQ(state.boardId, "");
  task_editor::typeTitle(state, " T ");
  EXPECT_FALSE(task_editor::save(state));
  EXPECT_EQ(state.titleError, task_editor::kBoardRequired);
  // Returning to w1 selects its first board again. The successful save further down depends on
  // this step.
  task_editor::chooseWorkspace(state, "w1");

  // Priority: a default colour follows, a chosen one stays.
  task_editor::choosePriority(state, "high");
  EXPECT_EQ(state.colorText, "#E78B7D");
  task_editor::chooseSwatch(state, "#10AC84");
  task_editor::choosePriority(state, "low");
  EXPECT_EQ(state.colorText, "#10AC84");
  // Text that is no full colour makes the effective colour fall back to the default of the current
  // priority, here low. The swatch chosen before is not kept.
  task_editor::typeColor(state, "abc");
  EXPECT_EQ(state.color, "#68BFA1");
  EXPECT_EQ(task_editor::colorPresets("low").front(), "#68BFA1");
  EXPECT_EQ(task_editor::colorPresets("medium").size(), 8);

  // Slashes fail the format check. Clearing the text is enough to save again, because an empty due
  // date is accepted.
  state.dueText = "2026/04/30";
  EXPECT_FALSE(task_editor::save(state));
  EXPECT_EQ(state.dueError, task_editor::kDueFormat);
  task_editor::clearDue(state);
  const auto result = task_editor::save(state);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->title, "T");
  EXPECT_EQ(result->due, "");
  EXPECT_EQ(result->colorHex, "#68BFA1");  // "abc" saves the default
  EXPECT_EQ(result->workspaceId, "w1");

  task_editor::typeTitle(state, "  ");
  EXPECT_FALSE(task_editor::save(state));
  EXPECT_EQ(state.titleError, task_editor::kTitleRequired);
  // Typing a title removes the error at once, without another save.
  task_editor::typeTitle(state, "x");
  EXPECT_FALSE(state.titleError);
  EXPECT_EQ(task_editor::previewText("high", "high", "high"), "预览：高优先 / 重要 / 紧急");
  EXPECT_EQ(task_editor::previewText("x", "low", "low"), "预览：中优先 / 普通 / 不紧急");

  // Without candidates: one implicit workspace with the boards passed in.
  TaskEditorRequest bare;
  bare.boards = {board("only")};
  const task_editor::State implicit = task_editor::open(bare);
  EXPECT_EQ(implicit.workspaceId, task_editor::kImplicitWorkspaceId);
  EXPECT_EQ(implicit.boardId, "only");
}

TEST(TaskEditorRules, DuePickerRangeAroundTheYear) {
  const QDate today(2026, 6, 15);
  // The range runs from January 1 five years back to December 31 ten years ahead, so 2026 gives
  // 2021 to 2036.
  const auto range = task_editor::duePickerRange("", today);
  EXPECT_EQ(range.first, QDate(2021, 1, 1));
  EXPECT_EQ(range.last, QDate(2036, 12, 31));
  EXPECT_EQ(range.initial, today);
  // Dates outside the range move to the nearer end, while text that can't be read as a date opens
  // at today.
  EXPECT_EQ(task_editor::duePickerRange("2050-06-01", today).initial, QDate(2036, 12, 31));
  EXPECT_EQ(task_editor::duePickerRange("1999-06-01", today).initial, QDate(2021, 1, 1));
  EXPECT_EQ(task_editor::duePickerRange("2026/04/30", today).initial, today);
  EXPECT_EQ(task_editor::duePickerRange(" 2027-02-03 ", today).initial, QDate(2027, 2, 3));
}
