// The time tool in the real workbench, opened as the user opens it (a click
// on its row in the tools pane): the window keeps the size it has, and its
// cards are as tall as their contents, stacked or side by side.

#include "it_tools_shell_fixture.h"
#include "shell/api/shell_elements.h"

using namespace it_tools_testing;

namespace {

class TimeToolLayoutTest : public ItToolsShellTest {
 protected:
  SectionCard* card(const QString& title) {
    for (auto* section : page()->findChildren<SectionCard*>()) {
      if (section->isVisible() && section->titleLabel()->text() == title) return section;
    }
    return nullptr;
  }
  // The height a widget's contents take at its width.
  static int naturalHeight(QWidget* widget) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : widget->sizeHint().height();
  }
  void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  testing_support::ThemeGuard theme;
};

}  // namespace

TEST_F(TimeToolLayoutTest, OpeningItFromThePaneKeepsTheWindowsSizeAndLeavesNoBlankBand) {
  open();
  shell().resize(1280, 720);
  settle();
  ASSERT_EQ(shell().size(), QSize(1280, 720));
  // The general category, then the time tool's row, clicked.
  QTest::mouseClick(pane()->findChildren<QToolButton*>(QStringLiteral("itToolsChevron"))[0], Qt::LeftButton);
  settle();
  QWidget* row = nullptr;
  for (QWidget* item : pane()->findChildren<QWidget*>(QStringLiteral("itToolsToolItem"))) {
    if (item->isVisible() && item->property("toolId").toString() == QStringLiteral("tool-time")) row = item;
  }
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(14, 10));
  settle();
  ASSERT_EQ(harness->state().activeItToolId, QStringLiteral("tool-time"));
  ASSERT_NE(shell().findChild<QWidget*>(QStringLiteral("timeToolCard")), nullptr);

  // The window keeps its size, and nothing it holds asks for more.
  EXPECT_EQ(shell().size(), QSize(1280, 720));
  EXPECT_LE(shell().minimumSize().height(), 720);
  EXPECT_LE(shell().minimumSizeHint().height(), 720);

  // Each working card is as tall as its contents at its width: no blank
  // band below the six fields, stacked (as at 1280 x 720) or side by side
  // in a larger window, and after going back.
  for (const QSize size : {QSize(1280, 720), QSize(1600, 1000), QSize(1280, 900), QSize(1280, 720)}) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    shell().resize(size);
    settle();
    EXPECT_EQ(shell().size(), size);
    for (const char* title : {"自动解析输入", "手动调整"}) {
      SectionCard* section = card(QString::fromUtf8(title));
      ASSERT_NE(section, nullptr) << title;
      EXPECT_EQ(section->height(), naturalHeight(section)) << title;
    }
    // The fields are whole inside the page.
    auto* second = shell().findChild<QWidget*>(QStringLiteral("timeSecondField"));
    ASSERT_NE(second, nullptr);
    const QRect field(second->mapTo(page(), QPoint(0, 0)), second->size());
    EXPECT_TRUE(page()->rect().contains(field));
    auto* output = shell().findChild<QWidget*>(QStringLiteral("timeOutputField"));
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(page()->rect().contains(QRect(output->mapTo(page(), QPoint(0, 0)), output->size())));
  }
}
