// The stickies route in the real shell with the program's modules: the
// page, its cards and editors, the confirmations (answered by a fake) and
// the debounced saves (fake timers), down to what the controller persists.

#include "features/stickies/presentation/stickies_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "features/stickies/application/workspace_controller_stickies.h"
#include "features/stickies/presentation/stickies_module.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/shell_test_support.h"

using testing_support::ShellHarness;
using Rules = StickiesPageContentState;

namespace {

StickyNote sticky(const QString& id, double x, double y, std::int64_t z, const QString& text = QString()) {
  StickyNote n;
  n.id = id;
  n.x = x;
  n.y = y;
  n.zIndex = z;
  n.text = text;
  n.createdAt = n.updatedAt = QStringLiteral("2026-01-01 09:00");
  return n;
}

// Answers every confirmation with `answer`, or keeps it for later.
class FakeStickiesPrompts final : public StickiesPrompts {
 public:
  void confirm(QWidget*, const StickyConfirmDialog& dialog, std::function<void(bool)> done) override {
    asked.push_back(dialog);
    if (answer) {
      done(*answer);
    } else {
      later = std::move(done);
    }
  }
  std::optional<bool> answer;
  std::vector<StickyConfirmDialog> asked;
  std::function<void(bool)> later;
};

// Types at the end of a sticky's body.
void typeAtEnd(StickyTextEditor* editor, const QString& text) {
  editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor, text);
}

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class StickiesPageTest : public ::testing::Test {
 protected:
  void open(std::vector<StickyNote> notes, StickyViewport viewport = {},
            WorkspaceRoute route = WorkspaceRoute::stickies) {
    WorkspaceState state = WorkspaceSeed::build().copyWith({.route = route,
                                                            .stickyNotes = makeSharedList<StickyNote>(std::move(notes)),
                                                            .stickyViewport = viewport});
    harness = std::make_unique<ShellHarness>(state);
    shell().show();
    QApplication::setActiveWindow(&shell());
    settle();
    StickiesRouteSession::of(shell())->setPrompts(prompts);
  }
  void TearDown() override {
    harness.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  DesktopShellState& shell() { return harness->shell(); }
  WorkspaceController& controller() { return harness->controller(); }
  StickiesPageContent* page() { return qobject_cast<StickiesPageContent*>(shell().currentRouteContent()); }
  const StickyNote* stored(const QString& id) {
    for (const StickyNote& n : *controller().state().stickyNotes) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }
  // The view point over a point of a card (card pixels).
  QPoint onCard(const QString& id, const QPointF& at) {
    StickyBoardView* view = page()->boardView();
    return view->mapFromScene(page()->proxyFor(id)->mapToScene(at));
  }
  // What the controller persisted last.
  std::optional<WorkspaceState> persisted() {
    controller().persistChain().waitForFinished();
    std::lock_guard lock(harness->gateway().mutex);
    return harness->gateway().stored;
  }
  int writes() {
    controller().persistChain().waitForFinished();
    std::lock_guard lock(harness->gateway().mutex);
    return harness->gateway().writes;
  }
  testing_support::FakeShellTimer* editTimer() { return harness->timers.lastWithInterval(Rules::kEditSaveDelayMs); }

  std::shared_ptr<FakeStickiesPrompts> prompts = std::make_shared<FakeStickiesPrompts>();
  std::unique_ptr<ShellHarness> harness;
};

}  // namespace

TEST_F(StickiesPageTest, AnEmptyBoardShowsTheHintAndTheToolbarCreatesInTheViewCentre) {
  open({});
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(shell().currentMiddlePane(), nullptr);  // no middle pane
  StickyToolbar* toolbar = page()->toolbar();
  EXPECT_EQ(toolbar->countLabel()->text(), "0 张便签");
  EXPECT_FALSE(toolbar->clearButton()->isEnabled());
  EXPECT_TRUE(page()->emptyHintProxy()->isVisible());
  EXPECT_EQ(page()->emptyHint()->text(), "点击上方“新建”开始记录便签");
  // The default view shows the scene's top-left part: the hint lies in the
  // middle of what is on screen, wholly inside it.
  auto hintOnScreen = [this] {
    return page()->boardView()->mapFromScene(page()->emptyHintProxy()->sceneBoundingRect()).boundingRect();
  };
  const QRect visible = page()->boardView()->viewport()->rect();
  EXPECT_TRUE(visible.contains(hintOnScreen()));
  EXPECT_LE((hintOnScreen().center() - visible.center()).manhattanLength(), 2);
  EXPECT_EQ(toolbar->zoomOutButton()->toolTip(), "缩小");
  EXPECT_EQ(toolbar->zoomInButton()->toolTip(), "放大");

  // "100%" centres the scene at scale 1 and is saved at once.
  QTest::mouseClick(toolbar->resetButton(), Qt::LeftButton);
  const QSize box = page()->boardView()->viewport()->size();
  EXPECT_EQ(controller().state().stickyViewport,
            (StickyViewport{1, box.width() / 2.0 - 1800, box.height() / 2.0 - 1200}));
  // The hint follows the view while the board is empty.
  EXPECT_LE((hintOnScreen().center() - visible.center()).manhattanLength(), 2);
  QTest::mouseClick(toolbar->createButton(), Qt::LeftButton);
  ASSERT_EQ(controller().state().stickyNotes->size(), 1u);
  const StickyNote note = controller().state().stickyNotes->front();
  EXPECT_EQ(QPointF(note.x, note.y), QPointF(1680, 1110));
  EXPECT_EQ(note.zIndex, 1);
  EXPECT_EQ(toolbar->countLabel()->text(), "1 张便签");
  EXPECT_TRUE(toolbar->clearButton()->isEnabled());
  EXPECT_FALSE(page()->emptyHintProxy()->isVisible());
  ASSERT_NE(page()->cardFor(note.id), nullptr);
  EXPECT_EQ(page()->cardFor(note.id)->objectName(), "sticky-card-" + note.id);
  EXPECT_EQ(page()->proxyFor(note.id)->geometry(), QRectF(1680, 1110, 240, 180));
  EXPECT_EQ(persisted()->stickyNotes->size(), 1u);

  // The zoom buttons step by 0.1 about the view centre.
  QTest::mouseClick(toolbar->zoomInButton(), Qt::LeftButton);
  EXPECT_NEAR(controller().state().stickyViewport.scale, 1.1, 1e-9);
  EXPECT_NEAR(page()->boardState().viewportCenterInScene().x(), 1800, 1e-6);
  QTest::mouseClick(toolbar->zoomOutButton(), Qt::LeftButton);
  QTest::mouseClick(toolbar->zoomOutButton(), Qt::LeftButton);
  EXPECT_NEAR(controller().state().stickyViewport.scale, 0.9, 1e-9);
  // The view shows the stored transform.
  EXPECT_TRUE(Rules::matrixEquals(page()->boardView()->root()->transform(),
                                  Rules::matrixForViewport(controller().state().stickyViewport)));
}

TEST_F(StickiesPageTest, DoubleClickingEmptyBoardCreatesThereAndOnACardCreatesNothing) {
  // Scene point (3500, 2300) lies at view point (500, 300).
  open({sticky("a", 3000, 1900, 1)}, {1, -3000, -2000});
  StickyBoardView* view = page()->boardView();
  EXPECT_EQ(view->boardPointAt(QPoint(500, 300)), QPointF(3500, 2300));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
  ASSERT_EQ(controller().state().stickyNotes->size(), 2u);
  const StickyNote& made = controller().state().stickyNotes->back();
  EXPECT_EQ(QPointF(made.x, made.y), QPointF(3360, 2220));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onCard("a", QPointF(120, 100)));
  EXPECT_EQ(controller().state().stickyNotes->size(), 2u);
}

// 新建 leaves the keyboard with the new sticky's title: a space typed next
// is the title's, not a second press. New stickies made at the same spot
// step aside, so none hides another.
TEST_F(StickiesPageTest, ANewStickyTakesTheKeyboardAndNewOnesNeverHideEachOther) {
  open({});
  shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
  QPushButton* create = page()->toolbar()->createButton();
  QTest::mouseClick(create, Qt::LeftButton);
  ASSERT_EQ(controller().state().stickyNotes->size(), 1u);
  const QString first = controller().state().stickyNotes->front().id;
  EXPECT_TRUE(page()->titleEditor(first)->hasFocus());
  // Typed into the window: the board passes the keys to the title.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" milk"));
  EXPECT_EQ(controller().state().stickyNotes->size(), 1u);
  EXPECT_EQ(page()->titleEditor(first)->text(), QStringLiteral(" milk"));

  // Twice more at the same view centre (the toolbar, then Space on the
  // button reached by Tab): each lands one step further.
  QTest::mouseClick(create, Qt::LeftButton);
  create->setFocus(Qt::TabFocusReason);
  QTest::keyClick(create, Qt::Key_Space);
  ASSERT_EQ(controller().state().stickyNotes->size(), 3u);
  const auto& notes = *controller().state().stickyNotes;
  const QPointF step(Rules::kStackOffset, Rules::kStackOffset);
  EXPECT_EQ(QPointF(notes[1].x, notes[1].y), QPointF(notes[0].x, notes[0].y) + step);
  EXPECT_EQ(QPointF(notes[2].x, notes[2].y), QPointF(notes[0].x, notes[0].y) + 2 * step);
  EXPECT_TRUE(page()->titleEditor(notes[2].id)->hasFocus());
}

TEST(StickyPlacement, ANewStickyStepsAsideFromOnesAtItsSpotAndStaysInsideTheScene) {
  struct Case {
    const char* name;
    std::vector<QPointF> taken;
    QPointF wanted;
    QPointF placed;
  };
  const Case cases[] = {
      {"free spot", {{100, 100}}, {500, 500}, {500, 500}},
      {"one step", {{500, 500}}, {500, 500}, {524, 524}},
      {"two steps", {{500, 500}, {524, 524}}, {500, 500}, {548, 548}},
      {"clamped first", {}, {5000, 5000}, {3360, 2220}},
      // At the scene's bottom-right corner the steps go up and left.
      {"corner", {{3360, 2220}}, {5000, 5000}, {3336, 2196}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StickyNote> notes;
    for (const QPointF& at : c.taken) notes.push_back(sticky(QStringLiteral("s%1").arg(notes.size()), at.x(), at.y(), 1));
    EXPECT_EQ(Rules::freeStickyPosition(notes, {240, 180}, c.wanted), c.placed);
  }
}

TEST_F(StickiesPageTest, DraggingAHeaderFollowsThePointerAndStoresOneMoveAtTheEnd) {
  open({sticky("a", 100, 100, 1), sticky("b", 3000, 100, 2)}, {2, 0, 0});
  QWidget* viewport = page()->boardView()->viewport();
  const QPoint grab = onCard("a", QPointF(3, 17));  // header, left of the check box
  const int before = writes();
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(viewport, grab + QPoint(60, 0));
  QTest::mouseMove(viewport, grab + QPoint(100, 0));
  // Live: the card moved 50 units, nothing reached the state yet.
  EXPECT_EQ(page()->proxyFor("a")->pos(), QPointF(150, 100));
  EXPECT_EQ(stored("a")->x, 100);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, grab + QPoint(100, 0));
  EXPECT_EQ(QPointF(stored("a")->x, stored("a")->y), QPointF(150, 100));
  // The drag's start raised it: one raise and one move.
  EXPECT_EQ(stored("a")->zIndex, 3);
  EXPECT_EQ(writes() - before, 2);
  EXPECT_EQ(page()->proxyFor("a")->pos(), QPointF(150, 100));

  // A 240-wide sticky stops at the right edge.
  const QPoint grabB = onCard("b", QPointF(3, 17));
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grabB);
  QTest::mouseMove(viewport, grabB + QPoint(1000, 0));
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, grabB + QPoint(1000, 0));
  EXPECT_EQ(stored("b")->x, 3360);
}

TEST_F(StickiesPageTest, TheGripResizesLiveAndStoresOnceWithinTheScene) {
  open({sticky("a", 3400, 100, 1)}, {1, -3000, 0});
  QWidget* viewport = page()->boardView()->viewport();
  StickyCard* card = page()->cardFor("a");
  ASSERT_NE(card->grip(), nullptr);
  EXPECT_EQ(card->grip()->objectName(), "sticky-resize-a");
  EXPECT_EQ(card->grip()->cursor().shape(), Qt::SizeFDiagCursor);
  EXPECT_EQ(card->grip()->geometry(), QRect(240 - 23, 180 - 23, 22, 22));
  const QPoint grab = onCard("a", QPointF(240 - 12, 180 - 12));
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(viewport, grab + QPoint(300, 40));
  EXPECT_EQ(page()->proxyFor("a")->size(), QSizeF(200, 220));
  EXPECT_EQ(stored("a")->width, 240);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, grab + QPoint(300, 40));
  EXPECT_EQ(QSizeF(stored("a")->width, stored("a")->height), QSizeF(200, 220));
}

TEST_F(StickiesPageTest, TypingIsSavedOnceAfterAPauseAndRedrawsKeepTextAndCaret) {
  open({sticky("a", 100, 100, 1, "note")});
  StickyTextEditor* editor = page()->textEditor("a");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "note");
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(2);
  editor->setTextCursor(cursor);
  const int before = writes();
  QTest::keyClick(editor, Qt::Key_X);
  editTimer()->advance(100);
  controller().notify();  // a redraw in between
  QTest::keyClick(editor, Qt::Key_Y);
  editTimer()->advance(100);
  QTest::keyClick(editor, Qt::Key_Z);
  EXPECT_EQ(editor->text(), "noxyzte");
  EXPECT_EQ(editor->textCursor().position(), 5);
  EXPECT_EQ(stored("a")->text, "note");
  editTimer()->advance(180);
  EXPECT_EQ(stored("a")->text, "noxyzte");
  EXPECT_EQ(writes() - before, 1);
  EXPECT_EQ(persisted()->stickyNotes->front().text, "noxyzte");
  EXPECT_EQ(editor->textCursor().position(), 5);
  // The same editor object stayed through every redraw.
  EXPECT_EQ(page()->textEditor("a"), editor);
}

TEST_F(StickiesPageTest, TitlesShowTheirResolvedFormOnceSavedButNotWhileBeingTyped) {
  open({sticky("a", 100, 100, 1, "first line\nsecond")});
  StickyTitleEditor* title = page()->titleEditor("a");
  EXPECT_EQ(title->text(), "first line");  // no title: the start of the text
  EXPECT_EQ(title->placeholderText(), "标题");
  title->selectAll();
  QTest::keyClicks(title, "Plan ");
  editTimer()->advance(180);
  EXPECT_EQ(stored("a")->title, "Plan ");
  EXPECT_EQ(title->text(), "Plan");
  title->selectAll();
  QTest::keyClick(title, Qt::Key_Backspace);
  editTimer()->advance(180);
  EXPECT_EQ(stored("a")->title, "");
  EXPECT_EQ(title->text(), "first line");

  // While the field has the keyboard focus, a saved trailing space stays
  // until typing goes on or the field is left.
  title->setFocus();
  ASSERT_TRUE(title->hasFocus());
  title->selectAll();
  QTest::keyClicks(title, "Plan ");
  editTimer()->advance(180);
  EXPECT_EQ(stored("a")->title, "Plan ");
  EXPECT_EQ(title->text(), "Plan ");
  QTest::keyClicks(title, "B");
  editTimer()->advance(180);
  EXPECT_EQ(stored("a")->title, "Plan B");
  page()->textEditor("a")->setFocus();
  title->selectAll();
  QTest::keyClick(title, Qt::Key_Backspace);
  editTimer()->advance(180);
  EXPECT_EQ(title->text(), "first line");
}

TEST_F(StickiesPageTest, DeletingAStickyWithAPendingEditDropsTheEdit) {
  open({sticky("a", 100, 100, 1, "keep"), sticky("b", 500, 100, 2)});
  prompts->answer = true;
  QTest::keyClicks(page()->textEditor("a"), "!");
  QTest::mouseClick(page()->cardFor("a")->deleteButton(), Qt::LeftButton);
  ASSERT_EQ(prompts->asked.size(), 1u);
  EXPECT_EQ(prompts->asked[0].title, "删除便签");
  EXPECT_EQ(prompts->asked[0].text, "删除这张便签？删除后无法恢复。");
  EXPECT_EQ(prompts->asked[0].confirmText, "删除");
  EXPECT_EQ(stored("a"), nullptr);
  EXPECT_EQ(shell().visiblePlanMessage(), "便签已删除。");
  for (auto* t : harness->timers.timers) t->advance(1000);
  shell().flushModules();
  EXPECT_EQ(stored("a"), nullptr);
  EXPECT_EQ(controller().state().stickyNotes->size(), 1u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page()->cardFor("a"), nullptr);
  EXPECT_EQ(page()->textEditor("a"), nullptr);
}

TEST_F(StickiesPageTest, ConfirmationsActOnlyOnYes) {
  open({sticky("a", 0, 0, 1), sticky("b", 300, 0, 2), sticky("c", 600, 0, 3)});
  StickiesRouteSession* session = StickiesRouteSession::of(shell());
  // "取消" and dismissal both answer no.
  prompts->answer = false;
  QTest::mouseClick(page()->cardFor("b")->deleteButton(), Qt::LeftButton);
  QTest::mouseClick(page()->toolbar()->clearButton(), Qt::LeftButton);
  ASSERT_EQ(prompts->asked.size(), 2u);
  EXPECT_EQ(prompts->asked[1].title, "清空便签");
  EXPECT_EQ(prompts->asked[1].text, "删除当前全部 3 张便签？删除后无法恢复。");
  EXPECT_EQ(prompts->asked[1].confirmText, "清空");
  EXPECT_EQ(controller().state().stickyNotes->size(), 3u);
  EXPECT_FALSE(shell().isPlanMessageVisible());
  // An id the page does not show asks nothing.
  session->confirmDeleteStickyNote(page(), page()->shownNotes(), "nobody");
  EXPECT_EQ(prompts->asked.size(), 2u);

  prompts->answer = true;
  QTest::mouseClick(page()->toolbar()->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(controller().state().stickyNotes->empty());
  EXPECT_EQ(shell().visiblePlanMessage(), "便签已清空。");
  EXPECT_FALSE(page()->toolbar()->clearButton()->isEnabled());
  EXPECT_TRUE(page()->emptyHintProxy()->isVisible());
  // An empty board asks nothing.
  session->confirmClearStickyNotes(page(), page()->shownNotes());
  EXPECT_EQ(prompts->asked.size(), 3u);
}

TEST_F(StickiesPageTest, TheEnlargedStickySharesItsEditorsAndCollapsesByButtonEscapeAndDelete) {
  open({sticky("a", 100, 100, 1, "body"), sticky("b", 500, 100, 2)});
  StickyCard* card = page()->cardFor("a");
  StickyTextEditor* text = page()->textEditor("a");
  typeAtEnd(text, "!");  // pending when enlarged
  QTest::mouseClick(card->expandButton(), Qt::LeftButton);
  StickyCard* enlarged = page()->focusedCard();
  ASSERT_NE(enlarged, nullptr);
  EXPECT_EQ(enlarged->objectName(), "sticky-focused-a");
  EXPECT_TRUE(page()->focusedLayer()->isVisible());
  EXPECT_FALSE(page()->proxyFor("a")->isVisible());
  EXPECT_EQ(enlarged->textEditor(), text);
  EXPECT_EQ(enlarged->grip(), nullptr);
  EXPECT_EQ(enlarged->collapseButton()->toolTip(), "收起");
  EXPECT_EQ(enlarged->header()->cursor().shape(), Qt::ArrowCursor);
  const QRect box = page()->boardBox()->rect();
  EXPECT_EQ(enlarged->geometry(), box.adjusted(18, 14, -18, -18));
  EXPECT_EQ(text->text(), "body!");
  editTimer()->advance(180);
  EXPECT_EQ(stored("a")->text, "body!");
  // The backdrop takes the pointer: a double click there creates nothing.
  QTest::mouseDClick(page()->focusedLayer(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(controller().state().stickyNotes->size(), 2u);

  // Esc while the focus is in the page.
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Escape);
  EXPECT_EQ(page()->focusedCard(), nullptr);
  EXPECT_FALSE(page()->focusedLayer()->isVisible());
  EXPECT_TRUE(page()->proxyFor("a")->isVisible());
  EXPECT_EQ(card->textEditor(), text);
  QTest::keyClick(text, Qt::Key_Escape);  // nothing enlarged: nothing

  // The collapse button.
  QTest::mouseClick(card->expandButton(), Qt::LeftButton);
  QTest::mouseClick(page()->focusedCard()->collapseButton(), Qt::LeftButton);
  EXPECT_EQ(page()->focusedCard(), nullptr);

  // Delete, then "取消": back on the board, no longer enlarged.
  prompts->answer = false;
  QTest::mouseClick(card->expandButton(), Qt::LeftButton);
  QTest::mouseClick(page()->focusedCard()->deleteButton(), Qt::LeftButton);
  EXPECT_EQ(prompts->asked.size(), 1u);
  EXPECT_EQ(page()->focusedCard(), nullptr);
  EXPECT_NE(stored("a"), nullptr);
  EXPECT_TRUE(page()->proxyFor("a")->isVisible());

  // Clearing the board closes the enlarged view.
  prompts->answer = true;
  QTest::mouseClick(card->expandButton(), Qt::LeftButton);
  QTest::mouseClick(page()->toolbar()->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(controller().state().stickyNotes->empty());
  EXPECT_EQ(page()->focusedCard(), nullptr);
  EXPECT_FALSE(page()->focusedLayer()->isVisible());
}

TEST_F(StickiesPageTest, TappingRaisesAndTheCheckBoxStrikesTheTextsThrough) {
  open({sticky("a", 100, 100, 1), sticky("b", 150, 150, 2)});
  EXPECT_LT(page()->proxyFor("a")->zValue(), page()->proxyFor("b")->zValue());
  QTest::mouseClick(page()->textEditor("a")->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(stored("a")->zIndex, 3);
  EXPECT_GT(page()->proxyFor("a")->zValue(), page()->proxyFor("b")->zValue());
  const int before = writes();
  QTest::mouseClick(page()->titleEditor("a"), Qt::LeftButton);  // already on top: nothing
  EXPECT_EQ(writes(), before);

  QCheckBox* box = page()->cardFor("a")->checkBox();
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
  EXPECT_TRUE(stored("a")->checked);
  EXPECT_TRUE(page()->titleEditor("a")->font().strikeOut());
  EXPECT_TRUE(page()->textEditor("a")->font().strikeOut());
  EXPECT_TRUE(box->isChecked());
}

TEST_F(StickiesPageTest, PendingEditsAndPansAreWrittenByTheShellTeardown) {
  open({sticky("a", 100, 100, 1, "draft"), sticky("gone", 500, 100, 2)});
  page()->boardState().setBoardSize(QSizeF(800, 600));
  typeAtEnd(page()->textEditor("a"), "!");
  page()->titleEditor("a")->selectAll();
  QTest::keyClicks(page()->titleEditor("a"), "T");
  page()->boardState().panViewportBy(40, 20);
  // The page stays alive on another route; its save timers are still due.
  controller().setRoute(WorkspaceRoute::notes);
  ASSERT_TRUE(editTimer()->isActive());
  shell().prepareForDisposal();
  const std::optional<WorkspaceState> saved = persisted();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->stickyNotes->front().text, "draft!");
  EXPECT_EQ(saved->stickyNotes->front().title, "T");
  EXPECT_EQ(saved->stickyViewport, (StickyViewport{1, -40, -20}));
}

TEST_F(StickiesPageTest, PanningAndWheelZoomOnTheBoardAreSavedOnceAfterAPause) {
  open({sticky("a", 1700, 1100, 1)}, {1, -1000, -800});
  StickyBoardView* view = page()->boardView();
  QWidget* viewport = view->viewport();
  const QPoint from(600, 100);  // empty board
  ASSERT_FALSE(view->cardAt(from));
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(viewport, from + QPoint(-30, -20));
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + QPoint(-30, -20));
  EXPECT_EQ(page()->boardState().currentViewport(), (StickyViewport{1, -1030, -820}));
  EXPECT_EQ(controller().state().stickyViewport, (StickyViewport{1, -1000, -800}));
  controller().notify();  // a redraw with the old input keeps the pan
  EXPECT_EQ(page()->boardState().currentViewport(), (StickyViewport{1, -1030, -820}));
  harness->timers.lastWithInterval(Rules::kViewportSaveDelayMs)->fire();
  EXPECT_EQ(controller().state().stickyViewport, (StickyViewport{1, -1030, -820}));
  EXPECT_TRUE(Rules::matrixEquals(view->root()->transform(), Rules::matrixForViewport({1, -1030, -820})));

  // A wheel step up over empty board zooms in about the pointer and moves
  // the board against the step.
  const QPointF pointer(600, 100);
  const QPointF under = view->boardPointAt(pointer.toPoint());
  QWheelEvent wheel(pointer, viewport->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  const StickyViewport zoomed = page()->boardState().currentViewport();
  EXPECT_GT(zoomed.scale, 1);
  EXPECT_NEAR(zoomed.offsetX, pointer.x() - under.x() * zoomed.scale, 1e-6);
  EXPECT_NEAR(zoomed.offsetY, pointer.y() - under.y() * zoomed.scale + 50, 1e-6);
  harness->timers.lastWithInterval(Rules::kViewportSaveDelayMs)->fire();
  EXPECT_EQ(persisted()->stickyViewport, zoomed);

  // A touchpad pinch zooms about the pointer and is saved once it ends.
  const QPointF beneath = view->boardPointAt(pointer.toPoint());
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pointer, pointer,
                            viewport->mapToGlobal(pointer), 0.25, QPointF(), 1);
  QApplication::sendEvent(viewport, &pinch);
  const StickyViewport pinched = page()->boardState().currentViewport();
  EXPECT_NEAR(pinched.scale, zoomed.scale * 1.25, 1e-9);
  EXPECT_NEAR(pinched.offsetX, pointer.x() - beneath.x() * pinched.scale, 1e-6);
  EXPECT_EQ(controller().state().stickyViewport, zoomed);
  QNativeGestureEvent end(Qt::EndNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pointer, pointer,
                          viewport->mapToGlobal(pointer), 0, QPointF(), 1);
  QApplication::sendEvent(viewport, &end);
  harness->timers.lastWithInterval(Rules::kViewportSaveDelayMs)->fire();
  EXPECT_EQ(controller().state().stickyViewport, pinched);
}

TEST_F(StickiesPageTest, ABoardOfManyStickiesMakesTheCardsInViewAndMoreAsItPans) {
  // 13 by 11 places over the whole board, 270 by 210 apart (30 units free
  // between cards), at scale 1 from the top-left corner.
  std::vector<StickyNote> notes;
  for (int n = 0; n < 143; ++n) {
    notes.push_back(sticky(QStringLiteral("s%1").arg(n), 20 + (n % 13) * 270, 20 + (n / 13) * 210, n + 1,
                           QStringLiteral("text %1").arg(n)));
  }
  open(notes);
  StickyBoardView* view = page()->boardView();
  const QRect shown = view->viewport()->rect();
  ASSERT_LT(shown.width(), 3000);
  // Where a sticky's centre is on screen (its card is not asked for).
  auto centreOnScreen = [&](int n) {
    return view->mapFromScene(view->root()->mapToScene(QPointF(20 + (n % 13) * 270 + 120, 20 + (n / 13) * 210 + 90)));
  };
  auto checkShown = [&] {
    for (int n = 0; n < 143; ++n) {
      const QPoint at = centreOnScreen(n);
      if (!shown.contains(at)) continue;
      EXPECT_EQ(view->cardAt(at), QStringLiteral("s%1").arg(n)) << "sticky " << n << " at " << at.x() << "," << at.y();
    }
  };
  checkShown();
  const std::size_t first = page()->madeCardCount();
  EXPECT_LT(first, 143u);

  // A drag on the free space between cards pans the board to the left: the
  // stickies that come into view get their cards.
  const QPoint gap = view->mapFromScene(view->root()->mapToScene(QPointF(20 + 255, 20 + 195)));
  ASSERT_FALSE(view->cardAt(gap).has_value());
  QWidget* viewport = view->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, gap);
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(viewport, gap - QPoint(step * 150, 0));
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, gap - QPoint(600, 0));
  settle();
  EXPECT_LT(page()->boardState().transform().dx(), -500);
  checkShown();
  EXPECT_GT(page()->madeCardCount(), first);

  // A card that came into view works like any other: its check box is
  // stored, and so is text typed into it.
  int target = -1;
  for (int n = 0; n < 143 && target < 0; ++n) {
    if (shown.contains(centreOnScreen(n)) && !shown.contains(centreOnScreen(n) + QPoint(-600, 0))) target = n;
  }
  ASSERT_GE(target, 0);
  const QString id = QStringLiteral("s%1").arg(target);
  QCheckBox* box = page()->cardFor(id)->checkBox();
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
  EXPECT_TRUE(stored(id)->checked);
  typeAtEnd(page()->textEditor(id), "!");
  ASSERT_NE(editTimer(), nullptr);
  editTimer()->fire();
  EXPECT_EQ(stored(id)->text, QStringLiteral("text %1!").arg(target));
  // Every sticky is still on the board and counted.
  EXPECT_EQ(page()->toolbar()->countLabel()->text(), "143 张便签");
}

namespace {

// The view point over a point of the board (board units).
QPoint onBoard(StickyBoardView* view, const QPointF& at) { return view->mapFromScene(view->root()->mapToScene(at)); }

}  // namespace

TEST_F(StickiesPageTest, EveryGestureWorksOnADrawnCardFromItsFirstPress) {
  // "a" at 100,100 lies under "b" at 150,150 (both 240 x 180, scale 1):
  // a's header and left part of its body show, b shows whole. Nothing has
  // been touched, so both are drawn; each gesture starts on a drawn card.
  struct Case {
    const char* name;
    std::function<void(QWidget* viewport)> gesture;
    std::function<void()> check;
  };
  int caret = -1;
  const std::vector<Case> cases = {
      {"drag by the header",
       [&](QWidget* viewport) {
         const QPoint grab = onBoard(page()->boardView(), QPointF(103, 117));
         QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grab);
         QTest::mouseMove(viewport, grab + QPoint(30, 0));
         QTest::mouseMove(viewport, grab + QPoint(50, 10));
         QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, grab + QPoint(50, 10));
       },
       [&] {
         EXPECT_EQ(QPointF(stored("a")->x, stored("a")->y), QPointF(150, 110));
         EXPECT_EQ(stored("a")->zIndex, 3);  // raised by the drag's start
       }},
      {"resize by the grip",
       [&](QWidget* viewport) {
         const QPoint grab = onBoard(page()->boardView(), QPointF(150 + 240 - 12, 150 + 180 - 12));
         QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grab);
         QTest::mouseMove(viewport, grab + QPoint(30, 40));
         QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, grab + QPoint(30, 40));
       },
       [&] { EXPECT_EQ(QSizeF(stored("b")->width, stored("b")->height), QSizeF(270, 220)); }},
      {"click into the body and type",
       [&](QWidget* viewport) {
         const QPoint click = onBoard(page()->boardView(), QPointF(127, 150));
         QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, click);
         StickyTextEditor* editor = page()->textEditor("a");
         ASSERT_TRUE(editor->hasFocus());
         // The caret went where the click was.
         const QPoint inEditor = editor->viewport()->mapFromGlobal(viewport->mapToGlobal(click));
         caret = editor->textCursor().position();
         EXPECT_EQ(caret, editor->cursorForPosition(inEditor).position());
         EXPECT_GT(caret, 0);
         QTest::keyClicks(QApplication::focusWidget(), "Q");
       },
       [&] {
         QString wanted = QStringLiteral("note");
         wanted.insert(caret, QLatin1Char('Q'));
         ASSERT_NE(editTimer(), nullptr);
         editTimer()->fire();
         EXPECT_EQ(stored("a")->text, wanted);
         EXPECT_EQ(stored("a")->zIndex, 3);  // the tap raised it
       }},
      {"click into the title and type",
       [&](QWidget* viewport) {
         QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onBoard(page()->boardView(), QPointF(220, 117)));
         QTest::keyClicks(QApplication::focusWidget(), "Z");
       },
       [&] {
         EXPECT_TRUE(page()->titleEditor("a")->hasFocus());
         ASSERT_NE(editTimer(), nullptr);
         editTimer()->fire();
         EXPECT_TRUE(stored("a")->title.endsWith("Z")) << stored("a")->title.toStdString();
       }},
      {"tick the check box",
       [&](QWidget* viewport) {
         StickySketchStyle style;
         const QPointF box = style.partsFor(QSize(240, 180), false).checkBox.center();
         QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                           onBoard(page()->boardView(), QPointF(100, 100) + box));
       },
       [&] {
         EXPECT_TRUE(stored("a")->checked);
         EXPECT_TRUE(page()->titleEditor("a")->font().strikeOut());
       }},
      {"delete by its button",
       [&](QWidget* viewport) {
         StickySketchStyle style;
         const QPointF remove = style.partsFor(QSize(240, 180), false).remove.center();
         QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                           onBoard(page()->boardView(), QPointF(150, 150) + remove));
       },
       [&] {
         EXPECT_EQ(stored("b"), nullptr);
         EXPECT_EQ(page()->toolbar()->countLabel()->text(), "1 张便签");
       }},
      {"enlarge by its button",
       [&](QWidget* viewport) {
         StickySketchStyle style;
         const QPointF expand = style.partsFor(QSize(240, 180), false).expand.center();
         QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                           onBoard(page()->boardView(), QPointF(150, 150) + expand));
       },
       [&] {
         ASSERT_NE(page()->focusedCard(), nullptr);
         EXPECT_EQ(page()->focusedCard()->objectName(), "sticky-focused-b");
         EXPECT_TRUE(page()->textEditor("b")->hasFocus());
       }},
      {"double click creates nothing",
       [&](QWidget* viewport) {
         QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, onBoard(page()->boardView(), QPointF(300, 250)));
       },
       [&] { EXPECT_EQ(controller().state().stickyNotes->size(), 2u); }},
      {"a wheel step pans the board and does not zoom",
       [&](QWidget* viewport) {
         const QPointF at = onBoard(page()->boardView(), QPointF(300, 250));
         QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(viewport, &wheel);
       },
       [&] {
         const StickyViewport now = page()->boardState().currentViewport();
         EXPECT_EQ(now.scale, 1);
         EXPECT_NE(now.offsetY, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    prompts->answer = true;
    open({sticky("a", 100, 100, 1, "note"), sticky("b", 150, 150, 2, "top")});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
    ASSERT_NE(page()->sketchFor("a"), nullptr);
    ASSERT_NE(page()->sketchFor("b"), nullptr);
    ASSERT_EQ(page()->fullCardCount(), 0u);
    c.gesture(page()->boardView()->viewport());
    settle();
    c.check();
  }
}

TEST_F(StickiesPageTest, StackedStickiesAreDrawnAndOnlyTheTouchedOnesGetFullCards) {
  // Four places, five rounds each 12 units lower and to the right (each
  // round on top of the one before), and one small sticky hidden whole
  // under the top card of the first place.
  auto at = [](int place, int round) { return QPointF(20 + place * 270 + round * 12, 20 + round * 12); };
  auto idOf = [](int place, int round) { return QStringLiteral("p%1r%2").arg(place).arg(round); };
  std::vector<StickyNote> notes;
  StickyNote under = sticky("under", 90, 90, 0, "hidden");
  under.width = 180;
  under.height = 130;
  notes.push_back(under);
  for (int round = 0; round < 5; ++round) {
    for (int place = 0; place < 4; ++place) {
      notes.push_back(sticky(idOf(place, round), at(place, round).x(), at(place, round).y(), round * 4 + place + 1,
                             QStringLiteral("text %1").arg(round)));
    }
  }
  open(notes);
  StickyBoardView* view = page()->boardView();
  QWidget* viewport = view->viewport();
  EXPECT_EQ(page()->madeCardCount(), notes.size());
  EXPECT_EQ(page()->fullCardCount(), 0u);
  // Only the top round shows its body; the others show a strip of their
  // header and left edge; the small one shows nothing.
  for (int round = 0; round < 5; ++round) {
    for (int place = 0; place < 4; ++place) {
      SCOPED_TRACE(idOf(place, round).toStdString());
      StickySketch* sketch = page()->sketchFor(idOf(place, round));
      ASSERT_NE(sketch, nullptr);
      EXPECT_TRUE(sketch->isVisible());
      EXPECT_EQ(sketch->textShown(), round == 4);
      EXPECT_EQ(sketch->textLaidOut(), round == 4);
    }
  }
  EXPECT_FALSE(page()->sketchFor("under")->isVisible());

  // The pointer passing over the cards makes a full card for each it
  // reaches, and keeps only the latest few.
  std::vector<QString> passed;
  for (int round = 4; round >= 2; --round) {
    for (int place = 0; place < 4; ++place) {
      // The left edge strip of a buried card, the middle of a top one.
      const QPointF point = round == 4 ? at(place, round) + QPointF(120, 90) : at(place, round) + QPointF(5, 100);
      QTest::mouseMove(viewport, onBoard(view, point));
      passed.push_back(idOf(place, round));
      EXPECT_EQ(page()->sketchFor(passed.back()), nullptr) << passed.back().toStdString();
      EXPECT_LE(page()->fullCardCount(), StickiesPageContent::kKeptFullCards);
    }
  }
  EXPECT_EQ(page()->madeCardCount(), notes.size());
  EXPECT_NE(page()->sketchFor(passed.front()), nullptr);

  // A card being typed in stays a full card however far the pointer goes.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onBoard(view, at(1, 4) + QPointF(120, 90)));
  StickyTextEditor* typing = page()->textEditor(idOf(1, 4));
  ASSERT_TRUE(typing->hasFocus());
  QTest::keyClicks(typing, "!");
  for (int round = 3; round >= 0; --round) {
    for (int place = 0; place < 4; ++place) QTest::mouseMove(viewport, onBoard(view, at(place, round) + QPointF(5, 100)));
  }
  EXPECT_EQ(page()->sketchFor(idOf(1, 4)), nullptr);
  EXPECT_EQ(page()->textEditor(idOf(1, 4)), typing);
  editTimer()->fire();
  EXPECT_TRUE(stored(idOf(1, 4))->text.endsWith("!"));
}

TEST_F(StickiesPageTest, ADrawnCardLooksLikeItsFullCard) {
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    harness.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StickyNote note = sticky("a", 100, 100, 1,
                             QStringLiteral("买牛奶 and bread, then call the plumber about the kitchen tap\nsecond line"));
    note.title = QStringLiteral("周末计划");
    note.checked = checked;
    open({note, sticky("empty", 400, 100, 2)});
    StickyBoardView* view = page()->boardView();
    ASSERT_NE(page()->sketchFor("a"), nullptr);
    const QRect area = QRect(onBoard(view, QPointF(90, 90)), onBoard(view, QPointF(660, 300)));
    const QImage drawn = view->viewport()->grab(area).toImage();
    page()->cardFor("a");
    page()->cardFor("empty");
    settle();
    ASSERT_EQ(page()->sketchFor("a"), nullptr);
    const QImage full = view->viewport()->grab(area).toImage();
    ASSERT_EQ(drawn.size(), full.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor a = drawn.pixelColor(x, y);
        const QColor b = full.pixelColor(x, y);
        const int delta = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
        if (delta > 64) ++differing;
      }
    }
    // A few edge pixels of glyphs may differ; nothing drawn elsewhere.
    EXPECT_LT(differing, drawn.width() * drawn.height() / 200)
        << differing << " of " << drawn.width() * drawn.height();
  }
}

TEST_F(StickiesPageTest, TheBoardReachedFromOtherRoutesMakesOnlyTheCardsInView) {
  // The board first shown after other routes (the notes route has a middle
  // pane, the boards route none): clicked on the rail, it draws the
  // stickies in view and makes none out of sight.
  std::vector<StickyNote> notes;
  for (int n = 0; n < 143; ++n) {
    notes.push_back(sticky(QStringLiteral("s%1").arg(n), 20 + (n % 13) * 270, 20 + (n / 13) * 210, n + 1));
  }
  open(notes, {}, WorkspaceRoute::boards);
  for (WorkspaceRoute route : {WorkspaceRoute::notes, WorkspaceRoute::stickies}) {
    RailButton* button = shell().rail()->buttonFor(route);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
  ASSERT_NE(page(), nullptr);
  StickyBoardView* view = page()->boardView();
  view->viewport()->repaint();
  const QRectF shown = view->root()->mapFromScene(view->mapToScene(view->viewport()->rect())).boundingRect();
  std::size_t inView = 0;
  for (int n = 0; n < 143; ++n) {
    const QString id = QStringLiteral("s%1").arg(n);
    const bool visible = QRectF(20 + (n % 13) * 270, 20 + (n / 13) * 210, 240, 180).intersects(shown);
    inView += visible ? 1 : 0;
    EXPECT_EQ(page()->sketchFor(id) != nullptr, visible) << id.toStdString();
  }
  EXPECT_GT(inView, 0u);
  EXPECT_EQ(page()->madeCardCount(), inView);
  EXPECT_EQ(page()->fullCardCount(), 0u);
}

TEST_F(StickiesPageTest, DragsUncoverAndCoverDrawnCardsAsAFreshBoardWouldShowThem) {
  // "small" lies whole under "top"; "free" stands alone; p0..p2 are a pile
  // 12 units apart, so only p2 shows its body. Each drag grabs a header
  // (the first press makes the full card of a drawn one).
  auto sized = [](StickyNote note, double width, double height) {
    note.width = width;
    note.height = height;
    return note;
  };
  open({sized(sticky("small", 100, 100, 1, "under"), 180, 130), sized(sticky("free", 450, 130, 2, "alone"), 180, 130),
        sticky("top", 80, 80, 3, "top"), sticky("p0", 80, 400, 4, "pile 0"), sticky("p1", 92, 412, 5, "pile 1"),
        sticky("p2", 104, 424, 6, "pile 2")});
  StickyBoardView* view = page()->boardView();
  QWidget* viewport = view->viewport();
  struct Shown {
    const char* id;
    bool visible;
    bool body;
  };
  struct Drag {
    const char* name;
    QPointF header;  // a board point on the dragged card's header
    QPoint by;
    std::vector<Shown> then;
  };
  const std::vector<Drag> drags = {
      {"top off small and onto free",
       {83, 97},
       {340, 20},
       {{"small", true, true}, {"free", false, false}, {"p0", true, false}, {"p1", true, false}}},
      {"the pile's top away from the pile", {107, 441}, {250, 0}, {{"p0", true, false}, {"p1", true, true}}},
      {"top back onto small", {423, 117}, {-340, -20}, {{"small", false, false}, {"free", true, true}}},
      {"the pile's top back", {357, 441}, {-250, 0}, {{"p0", true, false}, {"p1", true, false}}},
      // Raised from the bottom by its press: the pile now lies beneath it.
      {"the pile's bottom over free", {83, 417}, {360, -280}, {{"p1", true, false}, {"free", false, false}}},
  };
  for (const Drag& drag : drags) {
    SCOPED_TRACE(drag.name);
    const QPoint grab = onBoard(view, drag.header);
    // A nudge, then one long step (a quick hand): the card's old and new
    // places do not meet.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(viewport, grab + QPoint(2, 2));
    QTest::mouseMove(viewport, grab + drag.by);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, grab + drag.by);
    settle();
    for (const Shown& shown : drag.then) {
      SCOPED_TRACE(shown.id);
      StickySketch* sketch = page()->sketchFor(QString::fromLatin1(shown.id));
      ASSERT_NE(sketch, nullptr);
      EXPECT_EQ(sketch->isVisible(), shown.visible);
      EXPECT_EQ(sketch->textShown(), shown.body);
    }
  }
  EXPECT_EQ(QPointF(stored("top")->x, stored("top")->y), QPointF(80, 80));
  EXPECT_EQ(QPointF(stored("p2")->x, stored("p2")->y), QPointF(104, 424));
  EXPECT_EQ(QPointF(stored("p0")->x, stored("p0")->y), QPointF(440, 120));

  // The cards stack as the stored stickies do.
  std::vector<StickyNote> byZ = *controller().state().stickyNotes;
  std::sort(byZ.begin(), byZ.end(), [](const StickyNote& a, const StickyNote& b) { return a.zIndex < b.zIndex; });
  std::vector<QString> stored;
  for (const StickyNote& note : byZ) stored.push_back(note.id);
  const auto zOf = [this](const QString& id) {
    StickySketch* sketch = page()->sketchFor(id);
    return sketch ? sketch->zValue() : page()->proxyFor(id)->zValue();
  };
  std::vector<QString> drawn = stored;
  std::sort(drawn.begin(), drawn.end(), [&](const QString& a, const QString& b) { return zOf(a) < zOf(b); });
  EXPECT_EQ(drawn, stored);

  // Every drawn card shows what a board opened on the stored stickies shows.
  std::map<QString, std::pair<bool, bool>> dragged;
  for (const StickyNote& note : *controller().state().stickyNotes) {
    if (StickySketch* sketch = page()->sketchFor(note.id)) dragged[note.id] = {sketch->isVisible(), sketch->textShown()};
  }
  EXPECT_GE(dragged.size(), 3u);
  const std::vector<StickyNote> board = *controller().state().stickyNotes;
  harness.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  open(board);
  for (const auto& [id, shown] : dragged) {
    SCOPED_TRACE(id.toStdString());
    StickySketch* sketch = page()->sketchFor(id);
    ASSERT_NE(sketch, nullptr);
    EXPECT_EQ(std::make_pair(sketch->isVisible(), sketch->textShown()), shown);
  }
}

TEST_F(StickiesPageTest, AViewportSetFromTheStateDrawsTheStickiesItBringsIntoView) {
  // The same stickies, another stored viewport (as a reload or another
  // window's save brings): the cards now in view are drawn.
  open({sticky("near", 40, 40, 1, "near"), sticky("far", 3000, 2000, 2, "far")});
  ASSERT_NE(page()->sketchFor("near"), nullptr);
  ASSERT_EQ(page()->sketchFor("far"), nullptr);
  WorkspaceControllerStickiesActions::apply(
      controller(), WorkspaceControllerStickiesActions::updateStickyViewport(controller().state(), {1, -2900, -1900}));
  settle();
  StickySketch* far = page()->sketchFor("far");
  ASSERT_NE(far, nullptr);
  EXPECT_TRUE(far->isVisible());
  EXPECT_TRUE(far->textShown());
}
