// The keyboard focus ring in the real shell: Tab shows it around the control
// it reaches, a click takes it away, a table's ring marks the current row and
// follows the arrow keys, fields show their focus by their own border.

#include "shell/api/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/shell_test_support.h"

using namespace testing_support;

namespace {

void showActive(QWidget& widget) {
  widget.show();
  widget.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// Presses Tab until `reached` holds for the focus widget (at most 80 times).
template <class Predicate>
QWidget* tabUntil(QWidget& window, Predicate reached) {
  for (int i = 0; i < 80; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (focus && reached(focus)) return focus;
  }
  return nullptr;
}

}  // namespace

TEST(FocusRing, TabShowsItAroundTheControlAndAClickTakesItAway) {
  ShellHarness h;
  showActive(h.shell());
  RailButton* overview = h.shell().rail()->buttonFor(WorkspaceRoute::overview);
  overview->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(FocusRing::frame(), nullptr);  // the pointer's focus shows no ring

  QWidget* reached = tabUntil(h.shell(), [](QWidget* w) { return qobject_cast<RailButton*>(w) != nullptr; });
  ASSERT_NE(reached, nullptr);
  QApplication::processEvents();
  QWidget* frame = FocusRing::frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(FocusRing::target(), reached);
  EXPECT_EQ(frame->parentWidget(), reached);
  EXPECT_EQ(frame->geometry(), reached->rect());
  EXPECT_TRUE(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The ring is painted: its pixels carry the accent colour at the edge.
  const QImage shot = reached->grab().toImage();
  EXPECT_EQ(shot.pixelColor(reached->width() / 2, 1).rgb() & 0xFFFFFF, QColor(0x2D68C4).rgb() & 0xFFFFFF);

  // Tab on: the ring moves with the focus.
  QWidget* next = tabUntil(h.shell(), [reached](QWidget* w) { return w != reached && qobject_cast<QAbstractButton*>(w); });
  ASSERT_NE(next, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(FocusRing::target(), next);

  // A click anywhere takes it away.
  QTest::mouseClick(h.shell().rail()->settingsButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(FocusRing::frame(), nullptr);
}

TEST(FocusRing, AListsRingMarksTheCurrentRowAndFollowsTheArrowKeys) {
  ShellHarness h(WorkspaceSeed::build().copyWith({.route = WorkspaceRoute::canvases}));
  showActive(h.shell());
  auto* list = h.shell().findChild<QListWidget*>(QStringLiteral("canvasList"));
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->count(), 2);
  QWidget* reached = tabUntil(h.shell(), [list](QWidget* w) { return w == list; });
  ASSERT_EQ(reached, list);
  list->setCurrentRow(0);
  QApplication::processEvents();
  QWidget* frame = FocusRing::frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->parentWidget(), list->viewport());
  EXPECT_EQ(frame->geometry(), list->visualRect(list->currentIndex()));

  QTest::keyClick(list, Qt::Key_Down);
  QApplication::processEvents();
  ASSERT_EQ(list->currentRow(), 1);
  EXPECT_EQ(frame->geometry(), list->visualRect(list->currentIndex()));
}

TEST(FocusRing, FieldsShowTheirFocusByTheirBorderNotByARing) {
  ShellHarness h(WorkspaceSeed::build().copyWith({.route = WorkspaceRoute::notes}));
  showActive(h.shell());
  // Ctrl+F: the search field by the keyboard.
  QTest::keyClick(&h.shell(), Qt::Key_F, Qt::ControlModifier);
  QLineEdit* search = h.shell().searchField();
  ASSERT_TRUE(search->hasFocus());
  QApplication::processEvents();
  EXPECT_EQ(FocusRing::frame(), nullptr);
  // The style sheet's focused border: two pixels of the accent colour.
  const QImage shot = search->grab().toImage();
  const int y = search->height() / 2;
  for (int x : {0, 1}) EXPECT_EQ(shot.pixelColor(x, y).rgb() & 0xFFFFFF, QColor(0x2D68C4).rgb() & 0xFFFFFF) << x;
}

// A control that goes away when it is clicked (hidden or disabled by what
// the click started) has Qt pass the focus on as if by Tab: that shows no
// ring; a real Tab afterwards does.
TEST(FocusRing, TheFocusPassedOnAfterAClickShowsNoRing) {
  FocusRing::install();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* hides = new QPushButton(QStringLiteral("hides"), &window);
  auto* disables = new QPushButton(QStringLiteral("disables"), &window);
  auto* next = new QPushButton(QStringLiteral("next"), &window);
  auto* last = new QPushButton(QStringLiteral("last"), &window);
  for (QPushButton* button : {hides, disables, next, last}) layout->addWidget(button);
  QObject::connect(hides, &QPushButton::clicked, hides, &QWidget::hide);
  QObject::connect(disables, &QPushButton::clicked, disables, [disables] { disables->setEnabled(false); });
  showActive(window);
  for (QPushButton* clicked : {hides, disables}) {
    SCOPED_TRACE(clicked->text().toStdString());
    QTest::mouseClick(clicked, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), clicked);
    EXPECT_EQ(FocusRing::frame(), nullptr);
  }
  ASSERT_EQ(QApplication::focusWidget(), next);
  QTest::keyClick(next, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), last);
  EXPECT_EQ(FocusRing::target(), last);
  EXPECT_NE(FocusRing::frame(), nullptr);
}
