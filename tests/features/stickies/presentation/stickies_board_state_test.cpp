/*
 * Drives the board's rules directly, without widgets, and compares what they report with
 * worked-out numbers. Stickies and a viewport go in through show, gesture and edit calls change
 * the rules' local state, and callbacks append whatever gets reported to vectors on the fixture.
 * Time passes only when a test advances or flushes the fake timers, so delayed saves are exact. A
 * viewport maps a scene point to the view as point times scale plus offset, and the expected
 * values rest on a 3600 by 2400 scene.
 */
#include "features/stickies/presentation/stickies_board_state.h"

#include <gtest/gtest.h>

#include "support/fake_timers.h"

using testing_support::FakeTimerFactory;
using Rules = StickiesPageContentState;

namespace {

// The defaults matter to the expected numbers: a 240 by 180 sticky can sit no further than 3360,
// 2220. Stickies made with the same z and creation time tie on both sort keys.
StickyNote sticky(const QString& id, double x, double y, double w = 240, double h = 180, std::int64_t z = 1,
                  const QString& created = QStringLiteral("2026-01-01 09:00")) {
  StickyNote n;
  n.id = id;
  n.x = x;
  n.y = y;
  n.width = w;
  n.height = h;
  n.zIndex = z;
  n.createdAt = n.updatedAt = created;
  return n;
}

// The rules with callbacks that record what reaches the workspace.
class BoardRulesTest : public ::testing::Test {
 protected:
  BoardRulesTest() : rules(callbacks(), timers.factory()) {}

  StickiesPageCallbacks callbacks() {
    StickiesPageCallbacks c;
    c.create = [this](double x, double y) { created.emplace_back(x, y); };
    c.move = [this](const QString& id, double x, double y) { moves.push_back({id, QPointF(x, y)}); };
    c.resize = [this](const QString& id, double w, double h) { resizes.push_back({id, QSizeF(w, h)}); };
    c.textChanged = [this](const QString& id, const QString& text) { texts.push_back({id, text}); };
    c.titleChanged = [this](const QString& id, const QString& title) { titles.push_back({id, title}); };
    c.bringToFront = [this](const QString& id) { raised.push_back(id); };
    c.viewportChanged = [this](const StickyViewport& v) { viewports.push_back(v); };
    return c;
  }
  // Drops the removed ids that setInputs returns; a test that needs them calls setInputs itself.
  // The default viewport is scale 1 with no offset.
  void show(std::vector<StickyNote> notes, StickyViewport viewport = {}) {
    rules.setInputs(makeSharedList<StickyNote>(std::move(notes)), viewport);
  }

  FakeTimerFactory timers;
  std::vector<QPointF> created;
  std::vector<std::pair<QString, QPointF>> moves;
  std::vector<std::pair<QString, QSizeF>> resizes;
  std::vector<std::pair<QString, QString>> texts;
  std::vector<std::pair<QString, QString>> titles;
  std::vector<QString> raised;
  std::vector<StickyViewport> viewports;
  // Declared after the timers and the vectors, because members are built in this order: the
  // constructor takes the factory from a finished timers object, and the rules are destroyed
  // before anything their callbacks write to.
  Rules rules;
};

}  // namespace

TEST_F(BoardRulesTest, NewStickiesGoToTheViewCentreOrTheDoubleTapAndStayInsideTheScene) {
  // Before the board is laid out the scene centre serves.
  rules.handleCreateSticky();
  rules.setBoardSize(QSizeF(1000, 600));
  rules.setViewport(rules.centeredViewportForScale(1));
  rules.handleCreateSticky();
  // A double tap gives the sticky's top-left corner, not its centre: 3500, 2300 is only clamped to
  // 3360, 2220, and -20, 30 becomes 0, 30. A sticky made at the view centre is shifted by half its
  // size instead, so 1800, 1200 gives 1680, 1110.
  rules.handleCanvasDoubleTap({3500, 2300});
  rules.handleCanvasDoubleTap({-20, 30});
  // The view centred on the scene's bottom-right corner.
  rules.setViewport({1, 500 - 3600, 300 - 2400});
  rules.handleCreateSticky();
  ASSERT_EQ(created.size(), 5u);
  EXPECT_EQ(created[0], QPointF(1680, 1110));
  EXPECT_EQ(created[1], QPointF(1680, 1110));
  EXPECT_EQ(created[2], QPointF(3360, 2220));
  EXPECT_EQ(created[3], QPointF(0, 30));
  EXPECT_EQ(created[4], QPointF(3360, 2220));
}

TEST_F(BoardRulesTest, ZoomButtonsKeepTheViewCentreAndStayWithinTheRange) {
  rules.zoomBy(0.1);  // not laid out: nothing
  EXPECT_TRUE(viewports.empty());
  rules.setBoardSize(QSizeF(1000, 600));
  struct Case {
    double from, step, want;
  };
  // The first two cases would overshoot, 2.45 to 2.55 and 0.55 to 0.45, and are clamped to 2.5 and
  // 0.5. The last one starts on the limit and does not change the scale.
  for (const Case c : {Case{2.45, 0.1, 2.5}, Case{0.55, -0.1, 0.5}, Case{1, 0.1, 1.1}, Case{2.5, 0.1, 2.5}}) {
    rules.applyViewport(rules.centeredViewportForScale(c.from));
    // Look at scene point (1000, 700) in the middle of the view.
    rules.applyViewport({c.from, 500 - 1000 * c.from, 300 - 700 * c.from});
    // Forgets anything recorded while the view was being set up, so the count below covers the
    // zoom step alone.
    viewports.clear();
    rules.zoomBy(c.step);
    ASSERT_EQ(viewports.size(), 1u) << c.from;  // reported at once, even at the limit
    EXPECT_NEAR(viewports[0].scale, c.want, 1e-9);
    EXPECT_NEAR(rules.viewportCenterInScene().x(), 1000, 1e-6);
    EXPECT_NEAR(rules.viewportCenterInScene().y(), 700, 1e-6);
  }
  viewports.clear();
  rules.resetViewport();
  EXPECT_EQ(viewports.back(), (StickyViewport{1, 500 - 1800, 300 - 1200}));
  rules.applyViewport({2, 0, 0});
  // Centring keeps the scale, so the scene centre lies at 1800 * 2 = 3600 and 1200 * 2 = 2400
  // before the offset.
  rules.centerViewport();
  EXPECT_EQ(viewports.back(), (StickyViewport{2, 500 - 3600, 300 - 2400}));
}

TEST_F(BoardRulesTest, PansAreSavedOnceAfterAPauseAndSurviveRedrawsWithTheSameInput) {
  rules.setBoardSize(QSizeF(1000, 600));
  const StickyViewport stored{1, -100, -50};
  show({}, stored);
  // These deltas are subtracted from the offset: two steps of 30, 10 take -100, -50 to -160, -70.
  // panByGesture adds its delta instead.
  rules.panViewportBy(30, 10);
  rules.panViewportBy(30, 10);
  show({}, stored);  // a redraw before the save: the pan stays
  EXPECT_EQ(rules.currentViewport(), (StickyViewport{1, -160, -70}));
  EXPECT_TRUE(viewports.empty());
  timers.lastWithInterval(140)->advance(140);
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0], (StickyViewport{1, -160, -70}));
  // A new input is applied.
  show({}, {2, 5, 6});
  EXPECT_EQ(rules.currentViewport(), (StickyViewport{2, 5, 6}));
}

TEST_F(BoardRulesTest, ViewGesturesKeepTheSceneWithinItsMargin) {
  rules.setBoardSize(QSizeF(1000, 600));
  rules.applyViewport({1, 0, 0});
  // The margin is 400 units around the scene. At scale 1 the offset is at most 400, and at least
  // the view size less the scene and its margin: 1000 - 4000 and 600 - 2800.
  rules.panByGesture({5000, 5000});
  EXPECT_EQ(rules.currentViewport(), (StickyViewport{1, 400, 400}));
  rules.panByGesture({-90000, -90000});
  EXPECT_EQ(rules.currentViewport(), (StickyViewport{1, 1000 - 4000, 600 - 2800}));
  // A wheel step zooms about the pointer, then moves the board.
  rules.applyViewport({1, -1000, -1000});
  // The scale grows by exp(200 * ln 2 / 200) = 2. The pointer is over scene point 1200, 1100,
  // which the zoom holds in place; the step is then subtracted from the offset, adding about 138.6
  // to y.
  rules.wheelAt({200, 100}, {0, -200 * std::log(2.0)}, true);
  const StickyViewport v = rules.currentViewport();
  EXPECT_NEAR(v.scale, 2, 1e-9);
  EXPECT_NEAR(v.offsetX, 200 - 1200 * 2, 1e-6);
  EXPECT_NEAR(v.offsetY, 100 - 1100 * 2 + 200 * std::log(2.0), 1e-6);
  EXPECT_TRUE(timers.lastWithInterval(140)->isActive());
}

TEST_F(BoardRulesTest, DraggingFollowsThePointerAtEveryScaleAndReportsOneMove) {
  show({sticky("a", 100, 100), sticky("b", 3000, 500)}, {2, 0, 0});
  rules.startDragging("a");
  // Updates are increments in view pixels. They add up to 100, 20, which at scale 2 is 50, 10 in
  // the scene.
  rules.updateDragging("a", {60, 20});
  rules.updateDragging("a", {40, 0});
  EXPECT_EQ(rules.dragPosition("a"), QPointF(150, 110));
  EXPECT_EQ(rules.displayedRect(*rules.note("a")), QRectF(150, 110, 240, 180));
  EXPECT_TRUE(moves.empty());
  rules.endDragging("a");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], std::make_pair(QString("a"), QPointF(150, 110)));
  EXPECT_FALSE(rules.dragPosition("a"));
  EXPECT_EQ(raised, std::vector<QString>{"a"});

  rules.startDragging("b");
  rules.updateDragging("b", {5000, -5000});
  rules.endDragging("b");
  // 3000 + 2500 and 500 - 2500 both leave the scene, so x stops at 3600 - 240 and y at 0.
  EXPECT_EQ(moves.back().second, QPointF(3360, 0));
}

TEST_F(BoardRulesTest, ResizingStopsAtTheMinimumAndTheSceneEdge) {
  show({sticky("a", 3400, 100), sticky("b", 100, 100)}, {1, 0, 0});
  rules.startResizing("a");
  rules.updateResizing("a", {300, 40});
  // The edge wins over the pointer: from x = 3400 only 200 units remain, so the width ends below
  // its starting 240 while the height grows by the full 40.
  EXPECT_EQ(rules.resizeSize("a"), QSizeF(200, 220));
  rules.endResizing("a");
  rules.startResizing("b");
  rules.updateResizing("b", {-500, -500});
  rules.endResizing("b");
  ASSERT_EQ(resizes.size(), 2u);
  EXPECT_EQ(resizes[0].second, QSizeF(200, 220));
  // The smallest size is 180 by 130, reached on both axes here.
  EXPECT_EQ(resizes[1].second, QSizeF(180, 130));
}

TEST_F(BoardRulesTest, EditsAreReportedOncePerPausePerStickyAndField) {
  show({sticky("a", 0, 0), sticky("b", 0, 0)});
  rules.scheduleTextSave("a", "x");
  rules.scheduleTitleSave("a", "T");
  for (auto* t : timers.timers) t->advance(100);
  // Typing restarts the 180 ms wait for this text. The title, last edited at 0 ms, is due before
  // the check at 300 ms; the texts, last edited at 200 ms, are due at 380 ms.
  rules.scheduleTextSave("a", "xy");
  for (auto* t : timers.timers) t->advance(100);
  rules.scheduleTextSave("a", "xyz");
  rules.scheduleTextSave("b", "other");
  // While a save is waiting, the typed text takes precedence over the note's stored one.
  EXPECT_EQ(rules.wantedText(*rules.note("a")), "xyz");
  for (auto* t : timers.timers) t->advance(100);
  EXPECT_TRUE(texts.empty());
  ASSERT_EQ(titles.size(), 1u);  // its own timer, not held up by the text
  for (auto* t : timers.timers) t->advance(80);
  EXPECT_EQ(texts, (std::vector<std::pair<QString, QString>>{{"a", "xyz"}, {"b", "other"}}));
  EXPECT_FALSE(rules.pendingText("a"));
}

TEST_F(BoardRulesTest, AStickyThatLeavesTheBoardDropsItsPendingEditsAndItsFocus) {
  show({sticky("a", 0, 0), sticky("b", 0, 0)});
  rules.focusSticky("a");
  rules.scheduleTextSave("a", "lost");
  rules.scheduleTitleSave("a", "lost");
  rules.scheduleTextSave("b", "kept");
  const std::vector<QString> removed = rules.setInputs(makeSharedList<StickyNote>({sticky("b", 0, 0)}), {});
  EXPECT_EQ(removed, std::vector<QString>{"a"});
  EXPECT_FALSE(rules.focusedId());
  for (auto* t : timers.timers) t->advance(500);
  // The flush must neither revive the dropped edits of "a" nor repeat the text of "b", which its
  // timer has already reported.
  rules.flushPendingSaves();
  EXPECT_EQ(texts, (std::vector<std::pair<QString, QString>>{{"b", "kept"}}));
  EXPECT_TRUE(titles.empty());
}

TEST_F(BoardRulesTest, FlushReportsEveryPendingSaveAtOnce) {
  rules.setBoardSize(QSizeF(800, 600));
  show({sticky("a", 0, 0)});
  rules.scheduleTextSave("a", "text");
  rules.scheduleTitleSave("a", "title");
  rules.panViewportBy(10, 0);
  rules.flushPendingSaves();
  EXPECT_EQ(texts.size(), 1u);
  EXPECT_EQ(titles.size(), 1u);
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0], (StickyViewport{1, -10, 0}));
  // Nothing is reported twice.
  for (auto* t : timers.timers) t->advance(500);
  rules.flushPendingSaves();
  // One text, one title and one viewport: the flush also has to cancel the waiting timers, or the
  // 500 ms would report them again.
  EXPECT_EQ(texts.size() + titles.size() + viewports.size(), 3u);
}

TEST_F(BoardRulesTest, OrderTitlesAndTransforms) {
  // Passed in reverse of the expected order. The z index decides first, so "c" comes last despite
  // its early date; "a" and "b" share z 1 and fall back to the creation time.
  const auto ordered = Rules::orderedNotes({sticky("c", 0, 0, 240, 180, 2, "2026-01-01 09:00"),
                                            sticky("b", 0, 0, 240, 180, 1, "2026-01-02 09:00"),
                                            sticky("a", 0, 0, 240, 180, 1, "2026-01-01 09:00")});
  EXPECT_EQ(ordered[0].id, "a");
  EXPECT_EQ(ordered[1].id, "b");
  EXPECT_EQ(ordered[2].id, "c");

  StickyNote s = sticky("s", 0, 0);
  s.title = " ";
  s.text = "\n  first   line  \nsecond";
  show({s});
  // A blank title falls back to the first non-blank line of the text, with its runs of spaces
  // collapsed. A title still waiting to be saved is returned exactly as typed, or its trailing
  // space would vanish under the user.
  EXPECT_EQ(rules.wantedTitle(s), "first line");
  rules.scheduleTitleSave("s", "typed ");
  EXPECT_EQ(rules.wantedTitle(s), "typed ");

  EXPECT_EQ(Rules::matrixForViewport({2, 30, 40}), QTransform(2, 0, 0, 2, 30, 40));
  // Differences of 0.00005 and 0.00009 count as equal, 0.001 does not.
  EXPECT_TRUE(Rules::matrixEquals(QTransform(2, 0, 0, 2, 30, 40), QTransform(2.00005, 0, 0, 2, 30.00009, 40)));
  EXPECT_FALSE(Rules::matrixEquals(QTransform(2, 0, 0, 2, 30, 40), QTransform(2, 0, 0, 2, 30.001, 40)));
  // The arguments are the old caret and the new text length: a caret past the end moves to the
  // end, any other stays.
  EXPECT_EQ(Rules::caretAfterReplace(8, 5), 5);
  EXPECT_EQ(Rules::caretAfterReplace(2, 5), 2);
}
