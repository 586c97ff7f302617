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

// A wrapped label is as tall as its lines at the width it ends up with, not
// at a narrower one it had on the way (the page laid out before the window
// had its size): the settings cards' one-line hints at 1280 x 720 sit in no
// blank band, and the same page made at a narrow width and widened after.
TEST(WrappedLabels, TheSettingsHintsAreAsTallAsTheirLinesAtTheirFinalWidth) {
  ThemeGuard theme;
  for (const int startWidth : {1280, 520}) {
    SCOPED_TRACE(startWidth);
    ShellHarness h(WorkspaceSeed::build().copyWith({.route = WorkspaceRoute::settings}));
    h.shell().resize(startWidth, 720);
    h.shell().show();
    QApplication::processEvents();
    h.shell().resize(1280, 720);
    QWidget* page = h.shell().currentRouteContent();
    ASSERT_NE(page, nullptr);
    for (const char* card : {"SettingsSectionCard_root", "SettingsSectionCard_diagnostics", "SettingsSectionCard_routes"}) {
      SCOPED_TRACE(card);
      auto* section = page->findChild<QWidget*>(QLatin1String(card));
      ASSERT_NE(section, nullptr);
      QLabel* hint = nullptr;
      for (QLabel* label : section->findChildren<QLabel*>()) {
        if (label->property("muted").toBool()) hint = label;
      }
      ASSERT_NE(hint, nullptr);
      ASSERT_TRUE(waitUntil([&] { return hint->isVisible() && hint->width() > 600; }));
      QApplication::processEvents();
      expectWhole(*hint);
      // No band: the label's box is its text's lines (its own height for a
      // width never goes below the minimum height it was given).
      EXPECT_LE(hint->contentsRect().height(), wrappedTextHeight(*hint) + 1) << hint->text().toStdString();
    }
  }
}
