// The navigator pane's space rows in the real shell: whatever the names and
// descriptions, every row and its "…" button stay inside the pane, and a
// name that does not fit is cut with "…" to the room the row has.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "features/navigation/presentation/navigator_pane.h"
#include "support/shell_test_support.h"

using testing_support::ShellHarness;

namespace {

const QString kSixCharacters = QStringLiteral("研发环境配置");
const QString kLongName = QStringLiteral("一个名字很长很长很长的导航空间");
const QString kEllipsis = QString(QChar(0x2026));

WorkspaceState spaces() {
  return WorkspaceSeed::build().copyWith({
      .route = WorkspaceRoute::navigator,
      .activeNavSpaceId = QStringLiteral("navigation/研发环境配置"),
      .navSpaces = makeSharedList<NavSpace>({
          {"navigation/研发环境配置", kSixCharacters, QStringLiteral("日常开发使用的链接和文档"), {}},
          {"navigation/测试", QStringLiteral("测试"), QString(), {}},
          {"navigation/长", kLongName, QString(), {}},
      }),
  });
}

class NavigatorPaneRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness = std::make_unique<ShellHarness>(spaces());
    shell().resize(1280, 720);
    shell().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell()));
  }
  DesktopShellState& shell() { return harness->shell(); }
  NavigatorPane* pane() { return qobject_cast<NavigatorPane*>(shell().currentMiddlePane()); }
  // The part of the pane the list shows: its scroll area's viewport, in
  // the shell's coordinates.
  QRect listArea() {
    auto* scroll = pane()->findChild<QScrollArea*>();
    QWidget* viewport = scroll->viewport();
    return QRect(viewport->mapTo(&shell(), QPoint(0, 0)), viewport->size());
  }
  QRect inShell(QWidget* widget) { return QRect(widget->mapTo(&shell(), QPoint(0, 0)), widget->size()); }

  testing_support::ThemeGuard theme;
  std::unique_ptr<ShellHarness> harness;
};

}  // namespace

TEST_F(NavigatorPaneRowsTest, LongNamesAreCutInsideThePaneAndEveryMenuButtonStaysWhole) {
  // The pane at its usual width, then dragged (on the notes route) to its
  // narrowest: the navigator takes the same width.
  for (const int width : {248, 160}) {
    SCOPED_TRACE(width);
    shell().dragNotesPane(width - shell().notesPaneWidth());
    QCoreApplication::processEvents();
    ASSERT_NE(pane(), nullptr);
    ASSERT_EQ(shell().middlePaneWidth(WorkspaceRoute::navigator).value_or(0), width);
    ASSERT_EQ(pane()->rows().size(), 3u);
    auto* scroll = pane()->findChild<QScrollArea*>();
    // The list is no wider than the pane shows it.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    const QRect area = listArea();
    for (NavSpaceSelectionTile* row : pane()->rows()) {
      SCOPED_TRACE(row->space().name.toStdString());
      EXPECT_TRUE(area.contains(inShell(row))) << inShell(row).right() << " > " << area.right();
      // The "…" button is whole, and a click at its centre reaches it.
      QToolButton* menu = row->menuButton();
      EXPECT_TRUE(area.contains(inShell(menu)));
      const QPoint centre = inShell(menu).center();
      EXPECT_EQ(shell().childAt(centre), menu);
      // The name fits its line or is cut with "…"; the whole name is its
      // tooltip.
      auto* name = row->findChild<QLabel*>(QStringLiteral("navSpaceName"));
      ASSERT_NE(name, nullptr);
      EXPECT_TRUE(inShell(row).contains(inShell(name)));
      EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
      EXPECT_TRUE(name->text() == row->space().name ||
                  (name->text().endsWith(kEllipsis) && row->space().name.startsWith(name->text().chopped(1))))
          << name->text().toStdString();
      EXPECT_EQ(name->toolTip(), row->space().name);
      auto* stats = row->findChild<QLabel*>(QStringLiteral("navSpaceStats"));
      ASSERT_NE(stats, nullptr);
      EXPECT_TRUE(inShell(row).contains(inShell(stats)));
    }
  }
  // At the usual width the six characters show whole: the name goes before
  // its description, which takes what is left.
  shell().dragNotesPane(248 - shell().notesPaneWidth());
  QCoreApplication::processEvents();
  NavSpaceSelectionTile* first = pane()->rows()[0];
  EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("navSpaceName"))->text(), kSixCharacters);
  auto* description = first->findChild<QLabel*>(QStringLiteral("navSpaceDescription"));
  ASSERT_NE(description, nullptr);
  if (description->isVisible()) {
    EXPECT_TRUE(inShell(first).contains(inShell(description)));
    EXPECT_NE(description->text(), QStringLiteral("日常开发使用的链接和文档"));
    EXPECT_TRUE(description->text().endsWith(kEllipsis)) << description->text().toStdString();
  }
  EXPECT_TRUE(pane()->rows()[2]->findChild<QLabel*>(QStringLiteral("navSpaceName"))->text().endsWith(kEllipsis));
  // The rows still take a click: the middle one becomes the current space.
  QTest::mouseClick(pane()->rows()[1], Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(harness->state().activeNavSpaceId, QStringLiteral("navigation/测试"));
}
