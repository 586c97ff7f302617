// Word-wrapped labels in boxes that do not grow by themselves show their
// whole text: the empty-state hints of the five resource tables in the real
// shell, read for every section clicked in the pane (the passwords page's
// card: PasswordsRouteTest.SetUpAndImport).

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/frame/desktop_shell_state.h"
#include "support/shell_test_support.h"

using namespace testing_support;

namespace {

// The label is tall enough for all its lines at its width, and a text that
// fits the label's cap stays on one line.
void expectWhole(const QLabel& label) {
  ASSERT_FALSE(label.text().isEmpty());
  EXPECT_GE(label.height(), label.heightForWidth(label.width())) << label.text().toStdString();
  const QFontMetrics metrics(label.font());
  const int oneLine = metrics.horizontalAdvance(label.text());
  if (label.maximumWidth() < QWIDGETSIZE_MAX && oneLine < label.maximumWidth() - 8) {
    EXPECT_GE(label.contentsRect().width(), oneLine) << label.text().toStdString() << ": wrapped although it fits";
  }
}

}  // namespace

TEST(WrappedLabels, EveryResourceTablesEmptyHintShowsItsWholeText) {
  ShellHarness h(WorkspaceSeed::build().copyWith({.route = WorkspaceRoute::resources}));
  h.shell().resize(1280, 720);
  h.shell().show();
  QApplication::processEvents();
  for (const char* section : {"hosts", "portPlans", "redisDatabasePlans", "ports", "redisDatabaseUsages"}) {
    SCOPED_TRACE(section);
    auto* item = h.shell().findChild<QAbstractButton*>(QStringLiteral("resourceSection_") + QLatin1String(section));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton);
    QApplication::processEvents();
    auto* hint = h.shell().currentRouteContent()->findChild<QLabel*>(QStringLiteral("resourceEmptyHint"));
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->isVisible());
    expectWhole(*hint);
  }
}
