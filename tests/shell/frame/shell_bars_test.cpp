// The messages of the shell frame as the user sees them: the toast sized to
// its text, the bottom bars taking their room from the page and not from the
// rail, and the lasting problem bar with its details.

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <gtest/gtest.h>

#include "core/storage/storage_fs.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "shell/frame/problem_bar.h"
#include "support/shell_test_support.h"

using namespace testing_support;

namespace {

QLabel* toastOf(DesktopShellState& shell) { return shell.window()->findChild<QLabel*>("planMessageToast"); }

// Lines the label's text takes at the width it was given.
int linesShown(const QLabel& label) {
  const QFontMetrics metrics(label.font());
  const QRect inner = label.contentsRect();
  const QRect needed = metrics.boundingRect(QRect(0, 0, inner.width(), 100000),
                                            Qt::TextWordWrap | static_cast<int>(label.alignment()), label.text());
  const int lines = qRound(needed.height() / static_cast<double>(metrics.lineSpacing()));
  EXPECT_GE(inner.height(), (lines - 1) * metrics.lineSpacing() + metrics.height())
      << label.text().toStdString() << ": cut off";
  return lines;
}

}  // namespace

TEST(ShellToast, ShortMessagesStayOnOneLineAndLongOnesWrapWithinTheMaximum) {
  ShellHarness h;
  h.shell().show();
  struct Case {
    QString text;
    bool oneLine;
  };
  const Case cases[] = {
      {QStringLiteral("无法打开这个链接。"), true},
      {QStringLiteral("已保存。"), true},
      {QStringLiteral("已导出并在浏览器中打开，共 128 个链接。"), true},
      {QStringLiteral("这是一条很长的提示：文件已经复制到目标文件夹，但其中有几个文件因为名称过长而被改名，"
                      "请在文件夹中检查改名后的文件是否还能被其他程序找到。"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    h.shell().showPlanMessage(&h.shell(), c.text);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QLabel* toast = toastOf(h.shell());
    ASSERT_NE(toast, nullptr);
    EXPECT_LE(toast->width(), 420);
    const int lines = linesShown(*toast);
    if (c.oneLine) {
      EXPECT_EQ(lines, 1);
    } else {
      EXPECT_GT(lines, 1);
      EXPECT_EQ(toast->width(), 420);
    }
  }
}

TEST(ShellBars, TheMessageBarTakesItsRoomFromThePageNotFromTheRail) {
  ShellHarness h;
  // The program's window: the rail just fits 720 pixels.
  h.shell().resize(1280, 720);
  h.shell().show();
  QApplication::processEvents();
  NavigationRailPane* rail = h.shell().rail();
  RailButton* last = rail->buttonFor(WorkspaceRoute::resources);
  ASSERT_NE(last, nullptr);
  auto railBottomShown = [&] {
    // The last label is shown whole: its button lies inside the visible
    // part of the rail's list.
    auto* scroll = rail->findChild<QScrollArea*>("railScroll");
    const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    return scroll->viewport()->rect().contains(inViewport);
  };
  ASSERT_TRUE(railBottomShown());
  const int railHeight = rail->height();
  const int pageHeight = h.shell().currentRouteContent()->height();

  h.shell().showMessageBar(QStringLiteral("已分配端口 10100"));
  QApplication::processEvents();
  EXPECT_EQ(h.shell().visibleMessageBarText(), QStringLiteral("已分配端口 10100"));
  EXPECT_EQ(rail->height(), railHeight);
  EXPECT_TRUE(railBottomShown());
  EXPECT_LT(h.shell().currentRouteContent()->height(), pageHeight);

  h.shell().reportProblem(QStringLiteral("probe"), QStringLiteral("保存失败，更改尚未写入磁盘：磁盘已满"), QString());
  QApplication::processEvents();
  EXPECT_EQ(rail->height(), railHeight);
  EXPECT_TRUE(railBottomShown());
}

TEST(ShellProblemBar, AFailedWriteStaysWithChineseWordsAndDetailsUntilItsKeyIsResolved) {
  ShellHarness h;
  h.shell().show();
  DesktopShellState& shell = h.shell();
  // Two failures at once: the newest shows, both are in the details.
  shell.reportWriteFailure(QStringLiteral("workspace.persist"),
                           WriteFailure::of(FileSystemError(
                               QStringLiteral("Cannot open file (OS Error: Read-only file system, errno = 30)"),
                               QStringLiteral("/data/schedule/events.json"), EROFS)));
  shell.reportWriteFailure(QStringLiteral("notes.write:notes/A.note"),
                           WriteFailure::of(FileSystemError(QStringLiteral("Cannot write file (OS Error: No space left "
                                                                           "on device, errno = 28)"),
                                                            QStringLiteral("/data/notes/A.note"), ENOSPC)));
  QApplication::processEvents();
  EXPECT_EQ(shell.visibleProblemText(), QStringLiteral("保存失败，更改尚未写入磁盘：磁盘已满（另有 1 个问题，见详情）"));
  // A toast does not take it away.
  shell.showPlanMessage(&shell, QStringLiteral("已复制。"));
  EXPECT_FALSE(shell.visibleProblemText().isEmpty());

  QTest::mouseClick(shell.problemBar()->detailsButton(), Qt::LeftButton);
  QDialog* details = shell.problemBar()->detailsDialog();
  ASSERT_NE(details, nullptr);
  const QString text = details->findChild<QPlainTextEdit*>("problemDetailsText")->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("/data/notes/A.note")));
  EXPECT_TRUE(text.contains(QStringLiteral("No space left on device")));
  EXPECT_TRUE(text.contains(QStringLiteral("数据目录只读")));
  EXPECT_TRUE(text.contains(QStringLiteral("/data/schedule/events.json")));
  EXPECT_LT(text.indexOf(QStringLiteral("磁盘已满")), text.indexOf(QStringLiteral("数据目录只读")));

  // Closed by the user: the same failure again keeps it closed, a new
  // failure shows it again.
  QTest::mouseClick(shell.problemBar()->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(shell.visibleProblemText().isEmpty());
  shell.reportWriteFailure(QStringLiteral("notes.write:notes/A.note"),
                           WriteFailure::fromText(QStringLiteral("Cannot write file (OS Error: No space left on device, "
                                                                 "errno = 28), path = '/data/notes/A.note'")));
  EXPECT_TRUE(shell.visibleProblemText().isEmpty());
  shell.reportWriteFailure(QStringLiteral("it_tools.runtime_write"),
                           WriteFailure::fromText(QStringLiteral("Permission denied, errno = 13")));
  EXPECT_TRUE(shell.visibleProblemText().startsWith(QStringLiteral("保存失败，更改尚未写入磁盘：没有写入权限")));

  // Each key goes with its own success; the last one takes the bar away.
  shell.resolveProblem(QStringLiteral("it_tools.runtime_write"));
  shell.resolveProblem(QStringLiteral("notes.write:notes/A.note"));
  EXPECT_EQ(shell.visibleProblemText(), QStringLiteral("保存失败，更改尚未写入磁盘：数据目录只读"));
  shell.resolveProblem(QStringLiteral("workspace.persist"));
  EXPECT_TRUE(shell.visibleProblemText().isEmpty());
  QApplication::processEvents();
  EXPECT_EQ(shell.problemBar()->detailsDialog(), nullptr);
}
