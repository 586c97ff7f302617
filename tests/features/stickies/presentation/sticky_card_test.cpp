/*
 * Checks the sticky card, its painters and the confirm dialog by geometry, signals and texts. The
 * card tests build a CardFixture, which shows a card with its editors adopted, then send mouse
 * events to its child widgets and read the outcome from signal spies. The painter test needs no
 * widget, since those functions turn a size into lines or a path. The prompt test opens dialogs
 * under one parent, finds them by object name and must clear out a closed one before it searches
 * again.
 */
#include "features/stickies/presentation/sticky_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "features/stickies/presentation/stickies_prompts.h"

namespace {

// The id stays the same, so a second setSticky stands for the same sticky coming back with a new
// checked state.
StickyNote note(bool checked) {
  StickyNote n;
  n.id = QStringLiteral("s1");
  n.checked = checked;
  return n;
}

// A card with its own editors, as the page gives them.
struct CardFixture {
  explicit CardFixture(bool enlarged, bool withExpand) : card(enlarged, withExpand) {
    card.setSticky(note(false));
    card.adoptEditors(new StickyTitleEditor(), new StickyTextEditor());
    card.resize(240, 180);
    card.show();
  }
  StickyCard card;
};

}  // namespace

TEST(StickyPainters, GripStrokesGridLinesAndTheBodyClip) {
  const std::vector<QLineF> strokes = stickyGripStrokes(QSizeF(22, 22));
  // On a 22 x 22 grip the strokes end 3 short of the right and bottom edges, at 19, and start at
  // 4, 9 and 14. Being at 45 degrees, both ends of a stroke have the same x + y, such as 4 + 19 =
  // 19 + 4.
  EXPECT_EQ(strokes, (std::vector<QLineF>{QLineF(4, 19, 19, 4), QLineF(9, 19, 19, 9), QLineF(14, 19, 19, 14)}));

  const std::vector<QLineF> grid = stickyGridLines(QSizeF(3600, 2400));
  // A spacing of 40 gives 3600 / 40 + 1 = 91 vertical lines, then 2400 / 40 + 1 = 61 horizontal
  // ones, both edges included.
  ASSERT_EQ(grid.size(), 91u + 61u);
  EXPECT_EQ(grid[0], QLineF(0, 0, 0, 2400));
  EXPECT_EQ(grid[90], QLineF(3600, 0, 3600, 2400));
  EXPECT_EQ(grid[91], QLineF(0, 0, 3600, 0));
  EXPECT_EQ(grid.back(), QLineF(0, 2400, 3600, 2400));

  const QPainterPath clip = stickyEditorClipPath(QSizeF(200, 100));
  // Square top corners; at the bottom ones a quadratic curve with its
  // control point in the corner (kept by the path as a cubic).
  ASSERT_EQ(clip.elementCount(), 11);
  // A curve takes three elements, two control points and its end, so the corner begun at 2 ends at
  // 5 and the one begun at 6 ends at 9.
  auto at = [&clip](int i) { return QPointF(clip.elementAt(i)); };
  EXPECT_EQ(at(0), QPointF(0, 0));
  EXPECT_EQ(at(1), QPointF(200, 0));
  EXPECT_EQ(at(2), QPointF(200, 90));
  EXPECT_EQ(at(5), QPointF(190, 100));
  EXPECT_EQ(at(6), QPointF(10, 100));
  EXPECT_EQ(at(9), QPointF(0, 90));
  EXPECT_EQ(at(10), QPointF(0, 0));
  // A quadratic turned cubic has its first control point two thirds of the way to the corner, and
  // 1.5 undoes that: from (200, 90) to (200, 96.67) leads back to (200, 100).
  auto control = [&](int from, int first) { return at(from) + (at(first) - at(from)) * 1.5; };
  const QPointF right = control(2, 3);
  const QPointF left = control(6, 7);
  EXPECT_NEAR(right.x(), 200, 1e-9);
  EXPECT_NEAR(right.y(), 100, 1e-9);
  EXPECT_NEAR(left.x(), 0, 1e-9);
  EXPECT_NEAR(left.y(), 100, 1e-9);
  EXPECT_TRUE(clip.contains(QPointF(1, 1)));
  EXPECT_FALSE(clip.contains(QPointF(1, 99)));
}

TEST(StickyCardTest, TheHeaderOfABoardCardAndOfAnEnlargedOne) {
  CardFixture plain(false, false);
  EXPECT_EQ(plain.card.expandButton(), nullptr);
  EXPECT_EQ(plain.card.collapseButton(), nullptr);
  EXPECT_EQ(plain.card.deleteButton()->toolTip(), "删除便签");
  EXPECT_NE(plain.card.grip(), nullptr);
  EXPECT_EQ(plain.card.header()->height(), 34);
  EXPECT_EQ(plain.card.header()->cursor().shape(), Qt::OpenHandCursor);
  EXPECT_EQ(plain.card.textEditor()->placeholderText(), "临时记一笔...");

  CardFixture board(false, true);
  EXPECT_EQ(board.card.expandButton()->toolTip(), "放大编辑");
  CardFixture enlarged(true, false);
  EXPECT_EQ(enlarged.card.collapseButton()->toolTip(), "收起");
  EXPECT_EQ(enlarged.card.grip(), nullptr);
  // Enlarged, the header takes no pans.
  QSignalSpy drags(enlarged.card.header(), &StickyCardHeader::dragStarted);
  QTest::mousePress(enlarged.card.header(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 10));
  QTest::mouseMove(enlarged.card.header(), QPoint(60, 10));
  QTest::mouseRelease(enlarged.card.header(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
  EXPECT_EQ(drags.count(), 0);
}

TEST(StickyCardTest, CheckBoxAndButtonsDoNotStartADragAndTickingReportsOnce) {
  CardFixture fixture(false, true);
  StickyCard& card = fixture.card;
  QSignalSpy drags(card.header(), &StickyCardHeader::dragStarted);
  QSignalSpy checks(&card, &StickyCard::checkedChanged);
  QSignalSpy taps(&card, &StickyCard::tapped);
  QCheckBox* box = card.checkBox();
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
  QTest::mouseMove(box, box->rect().center() + QPoint(40, 0));
  QTest::mouseMove(box, box->rect().center());
  // The pointer is back over the box at release, so this still counts as one click and ticks it.
  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
  QToolButton* remove = card.deleteButton();
  QTest::mousePress(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
  QTest::mouseMove(remove, remove->rect().center() + QPoint(-40, 0));
  // Released 40 to the left, outside the button, so no click results and only the drag is tested.
  QTest::mouseRelease(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center() + QPoint(-40, 0));
  EXPECT_EQ(drags.count(), 0);
  ASSERT_EQ(checks.count(), 1);
  EXPECT_TRUE(checks[0][0].toBool());
  EXPECT_EQ(taps.count(), 0);
  // The stored value comes back with the redraw: grey and struck through.
  card.setSticky(note(true));
  EXPECT_TRUE(card.titleEditor()->font().strikeOut());
  EXPECT_TRUE(card.textEditor()->font().strikeOut());
  // A press into a field taps the card.
  QTest::mouseClick(card.textEditor()->viewport(), Qt::LeftButton);
  EXPECT_EQ(taps.count(), 1);
}

TEST(StickyPrompts, TheDialogAnswersYesOnlyForItsConfirmButton) {
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  DesktopStickiesPrompts prompts;
  struct Case {
    const char* button;  // null: closed without an answer
    bool want;
  };
  for (const Case c : {Case{"stickyConfirmButton", true}, Case{"stickyConfirmCancel", false}, Case{nullptr, false}}) {
    // Stays empty until the callback runs, which tells a missing answer from a "no".
    std::optional<bool> answer;
    prompts.confirm(&parent, StickyConfirmDialog::clearStickies(3), [&](bool yes) { answer = yes; });
    auto* dialog = parent.findChild<QDialog*>(QStringLiteral("stickyConfirmDialog"));
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("清空便签"));
    EXPECT_TRUE(texts.contains("删除当前全部 3 张便签？删除后无法恢复。"));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("stickyConfirmButton"));
    EXPECT_EQ(confirm->text(), "清空");
    EXPECT_TRUE(confirm->styleSheet().contains(QStringLiteral("#b5483a")));
    if (c.button) {
      dialog->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
    } else {
      dialog->close();
    }
    // Deferred deletions wait for an event loop, which this test does not run. Delivered here,
    // they let a closed dialog go before the next round searches for the same name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answer, std::optional<bool>(c.want)) << (c.button ? c.button : "closed");
  }
  EXPECT_EQ(StickyConfirmDialog::deleteSticky().text, "删除这张便签？删除后无法恢复。");
}
