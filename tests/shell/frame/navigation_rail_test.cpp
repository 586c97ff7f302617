// The rail's buttons in the real shell, clicked as a user clicks them: the
// pinned settings button stays on every route, whatever redraws the shell
// and whenever (the rail hidden, a dialog's own event loop).

#include "shell/frame/navigation_rail_pane.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "shell/frame/desktop_shell_state.h"
#include "support/shell_test_support.h"

using namespace testing_support;

namespace {

void click(DesktopShellState& shell, WorkspaceRoute route) {
  RailButton* button = shell.rail()->buttonFor(route);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible()) << workspaceRouteName(route).toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
  // Whatever the click left queued (shows, deletions) runs now.
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The settings button can be seen and clicked, and is highlighted only on
// the settings route.
void expectSettingsButtonUsable(ShellHarness& h) {
  RailButton* settings = h.shell().rail()->settingsButton();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  EXPECT_FALSE(settings->isSelected());
  const QPoint centre = settings->mapTo(h.shell().window(), settings->rect().center());
  EXPECT_EQ(h.shell().window()->childAt(centre), settings);
  click(h.shell(), WorkspaceRoute::settings);
  EXPECT_EQ(h.state().route, WorkspaceRoute::settings);
  EXPECT_TRUE(h.shell().rail()->settingsButton()->isSelected());
}

}  // namespace

TEST(NavigationRail, TheSettingsButtonStaysAfterVisitingSettingsAndOtherRoutes) {
  struct Case {
    const char* name;
    // Runs between the route changes: how the shell is redrawn meanwhile.
    std::function<void(ShellHarness&)> between;
  };
  const std::vector<Case> cases = {
      {"plain clicks", [](ShellHarness&) {}},
      {"redrawn while the window is hidden",
       [](ShellHarness& h) {
         h.shell().hide();
         h.controller().setRoute(WorkspaceRoute::boards);
         h.controller().setRoute(WorkspaceRoute::settings);
         h.controller().setRoute(WorkspaceRoute::overview);
         h.shell().show();
         QApplication::processEvents();
       }},
      {"redrawn inside a dialog",
       [](ShellHarness& h) {
         QDialog dialog(&h.shell());
         QTimer::singleShot(0, &dialog, [&] {
           h.controller().setRoute(WorkspaceRoute::settings);
           h.controller().setRoute(WorkspaceRoute::notes);
           QTimer::singleShot(0, &dialog, &QDialog::accept);
         });
         dialog.exec();
       }},
      {"redrawn twice before the event loop runs",
       [](ShellHarness& h) {
         h.controller().setRoute(WorkspaceRoute::settings);
         h.controller().setRoute(WorkspaceRoute::stickies);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellHarness h;
    h.shell().show();
    QApplication::processEvents();
    click(h.shell(), WorkspaceRoute::settings);
    click(h.shell(), WorkspaceRoute::boards);
    c.between(h);
    click(h.shell(), WorkspaceRoute::notes);
    click(h.shell(), WorkspaceRoute::stickies);
    expectSettingsButtonUsable(h);
  }
}
