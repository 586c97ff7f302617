/*
 * Drives the settings page through a complete shell: each test builds a ShellHarness, opens the
 * settings route and works the real widgets with clicks, key presses or hand-made mouse events.
 * Results are then read back from the workspace state, the navigation rail, the message texts or
 * the requests the harness recorded. Widgets dropped by a change may linger until their deferred
 * deletes are delivered, so several tests flush those before looking at the page again. The file
 * launcher and the diagnostic log are process-wide, and the tests that set them up put them back
 * before they end.
 */
#include "features/settings/presentation/settings_page.h"

#include <QApplication>
#include "shell/api/shell_elements.h"
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/diagnostics/diagnostic_log.h"
#include "shell/api/focus_ring.h"

#include "workspace/workspace_store.h"
#include "shell/frame/navigation_rail_pane.h"
#include "features/settings/presentation/switch_root_dialog.h"
#include "support/shell_test_support.h"

using namespace testing_support;

namespace {

// Shows the shell before switching the route, then delivers pending deferred deletes explicitly,
// because processEvents alone does not deliver them outside a running event loop. When the route
// content is not a SettingsPage the cast gives null; the expectation records that but null is
// still returned, so a caller that must stop there asserts again.
SettingsPage* openSettings(ShellHarness& h) {
  h.shell().show();
  h.controller().setRoute(WorkspaceRoute::settings);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  auto* page = qobject_cast<SettingsPage*>(h.shell().currentRouteContent());
  EXPECT_NE(page, nullptr);
  return page;
}

// Takes the point in the list's coordinates and maps it through the screen to the receiving
// widget, so a drag can be described by row geometry while the handle gets the events. sendEvent
// delivers synchronously, so the effect can be checked on the next line.
void sendMouse(QWidget* target, QEvent::Type type, QWidget* listSpace, QPoint listPoint, Qt::MouseButtons buttons) {
  const QPoint global = listSpace->mapToGlobal(listPoint);
  const QPointF local = target->mapFromGlobal(QPointF(global));
  // A move reports no button as its cause; the button held during the drag travels in `buttons`,
  // which is why the release passes NoButton there.
  QMouseEvent event(type, local, QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Runs `step` on the switch-root dialog as soon as it is open.
void onSwitchDialog(std::function<void(SwitchRootDialog*)> step) {
  // Must be called before the click that opens the dialog: the zero timer waits in the queue and
  // fires from the event loop running while the dialog is up. The click returns after the dialog
  // has closed, so steps may capture the test's locals by reference.
  QTimer::singleShot(0, [step] {
    auto* dialog = qobject_cast<SwitchRootDialog*>(QApplication::activeModalWidget());
    // A failed assertion leaves just this lambda, which keeps a null dialog away from the step;
    // the test body itself carries on.
    ASSERT_NE(dialog, nullptr);
    step(dialog);
  });
}

}  // namespace

TEST(SettingsPage, RouteSwitchHidesTheRouteAndShowsHidden) {
  ShellHarness h;
  SettingsPage* page = openSettings(h);
  ASSERT_NE(page, nullptr);
  auto tiles = page->routeOrderList()->tiles();
  // Guards the index below: the row at index 2 is the notes route in the default order.
  ASSERT_EQ(tiles.size(), 10u);
  SettingsRouteOrderTile* notes = tiles[2];
  // The label names the present state while the tooltip names what a click would do, so the two
  // texts are opposites and swap together.
  EXPECT_EQ(notes->stateLabel()->text(), "显示");
  EXPECT_EQ(notes->visibilitySwitch()->toolTip(), "隐藏该入口");
  notes->visibilitySwitch()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(h.shell().rail()->routeLabels().contains("笔记"));
  // The rows are fetched again after the flush, so the checks read the list as it stands now
  // rather than pointers taken before the click.
  tiles = page->routeOrderList()->tiles();
  ASSERT_EQ(tiles.size(), 10u);  // hidden routes keep their row
  EXPECT_EQ(tiles[2]->stateLabel()->text(), "隐藏");
  EXPECT_FALSE(tiles[2]->visibilitySwitch()->isChecked());
  EXPECT_EQ(tiles[2]->visibilitySwitch()->toolTip(), "显示该入口");
  tiles[2]->visibilitySwitch()->click();
  EXPECT_TRUE(h.shell().rail()->routeLabels().contains("笔记"));
}

// 显示/隐藏 changes the row where it is: at 1280 x 720 with the page scrolled
// to its end, the clicked switch stays under the pointer, the page keeps its
// scroll position, and the focus stays on the switch (never on the rail,
// and no keyboard ring after a click).
TEST(SettingsPage, TheVisibilitySwitchLeavesItsRowUnderThePointerAndTheFocusOnIt) {
  ThemeGuard theme;
  ShellHarness h;
  h.shell().resize(1280, 720);
  SettingsPage* page = openSettings(h);
  ASSERT_NE(page, nullptr);
  // focusWidget() is null while no window of the application is active, so the focus checks below
  // need the shell activated first.
  h.shell().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.shell()));
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("ShellScroll"));
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  // The range appears once the page is laid out. With a maximum of 0 the bar could not leave 0,
  // and the scroll checks below would hold without testing anything.
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  const int scrolled = bar->value();
  struct Step {
    int row;
    const char* label;
    bool visibleAfter;
  };
  // The steps share one page and build on each other: notes is hidden first and shown again by the
  // third step, while the password route stays hidden in between. Changing their order changes the
  // expected visibility.
  for (const Step& step : {Step{2, "笔记", false}, Step{7, "密码", false}, Step{2, "笔记", true}, Step{9, "资源", false}}) {
    SCOPED_TRACE(step.label);
    SettingsRouteOrderTile* tile = page->routeOrderList()->tiles()[static_cast<std::size_t>(step.row)];
    ToggleSwitch* toggle = tile->visibilitySwitch();
    // The position is taken in screen coordinates before the click, so comparing it afterwards
    // catches a shift of the row as well as a scroll of the page.
    const QPoint under = toggle->mapToGlobal(toggle->rect().center());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Flushes deferred deletes and queued layout work before the checks, so a late rebuild or
    // scroll would show up here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.shell().rail()->routeLabels().contains(QString::fromUtf8(step.label)), step.visibleAfter);
    // The same tile object must still stand in the row. Replacing it would destroy the switch that
    // holds the focus, and `tile` and `toggle` are used again below.
    EXPECT_EQ(page->routeOrderList()->tiles()[static_cast<std::size_t>(step.row)], tile);
    EXPECT_EQ(tile->stateLabel()->text(), step.visibleAfter ? "显示" : "隐藏");
    EXPECT_EQ(toggle->isChecked(), step.visibleAfter);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(toggle->mapToGlobal(toggle->rect().center()), under);
    EXPECT_EQ(QApplication::focusWidget(), toggle);
    EXPECT_EQ(FocusRing::frame(), nullptr);
  }
}

TEST(SettingsPage, HidingEveryRouteLeavesSettings) {
  ShellHarness h;
  SettingsPage* page = openSettings(h);
  // Leaves settings first; otherwise the route would already be settings and the fallback would go
  // untested. Boards is itself among the routes hidden next.
  h.controller().setRoute(WorkspaceRoute::boards);
  for (WorkspaceRoute route : primaryWorkspaceRoutes()) h.controller().setPrimaryRouteVisibility(route, false);
  EXPECT_EQ(h.state().route, WorkspaceRoute::settings);
  EXPECT_TRUE(h.shell().rail()->routeLabels().isEmpty());
  // Compares pointers: the page opened at the start is expected back, not a new one built for the
  // return.
  EXPECT_EQ(h.shell().currentRouteContent(), page);
}

TEST(SettingsPage, DraggingTheFirstRowBelowTheSecondSwapsThem) {
  ShellHarness h;
  SettingsPage* page = openSettings(h);
  auto* list = page->routeOrderList();
  // The rows are laid out by the time a user can drag one: the points below
  // are read from their geometry.
  ASSERT_TRUE(testing_support::waitUntil([&] {
    const auto rows = list->tiles();
    // Ready means the first row has at least its minimum height and the second starts beneath it.
    // Before that the rows may still overlap, and the drag points would be meaningless.
    return rows.size() > 1 && rows[0]->height() >= rows[0]->minimumSizeHint().height() &&
           rows[1]->geometry().top() > rows[0]->geometry().bottom();
  }));
  auto tiles = list->tiles();
  QWidget* handle = tiles[0]->dragHandle();
  const QPoint start = tiles[0]->geometry().center();
  // Four pixels past the middle of the second row, so the drop lands in its lower half and the
  // dragged row goes after it.
  const QPoint below = QPoint(start.x(), tiles[1]->geometry().center().y() + 4);
  sendMouse(handle, QEvent::MouseButtonPress, list, start, Qt::LeftButton);
  sendMouse(handle, QEvent::MouseMove, list, below, Qt::LeftButton);
  // Checked between move and release, since the drag exists only while the button is down.
  EXPECT_TRUE(list->isDragging());
  sendMouse(handle, QEvent::MouseButtonRelease, list, below, Qt::NoButton);
  // The new order has to reach both the stored route order and, below, the labels of the rail.
  EXPECT_EQ((*h.state().routeOrder)[0], WorkspaceRoute::boards);
  EXPECT_EQ((*h.state().routeOrder)[1], WorkspaceRoute::overview);
  EXPECT_EQ(h.shell().rail()->routeLabels().mid(0, 2), (QStringList{"看板", "概览"}));

  // A row dropped where it was changes nothing.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  tiles = list->tiles();
  // Copies the order itself and not the pointer to it, so the comparison at the end is by value.
  const auto before = *h.state().routeOrder;
  const QPoint same = tiles[3]->geometry().center();
  sendMouse(tiles[3]->dragHandle(), QEvent::MouseButtonPress, list, same, Qt::LeftButton);
  // Two pixels keep the pointer within the same row, so the order must come out equal whether or
  // not so small a move counts as a drag.
  sendMouse(tiles[3]->dragHandle(), QEvent::MouseMove, list, same + QPoint(0, 2), Qt::LeftButton);
  sendMouse(tiles[3]->dragHandle(), QEvent::MouseButtonRelease, list, same + QPoint(0, 2), Qt::NoButton);
  EXPECT_EQ(*h.state().routeOrder, before);
}

TEST(SettingsPage, SwitchDialogWithAnEmptyFieldChangesNothing) {
  ShellHarness h;
  SettingsPage* page = openSettings(h);
  bool flagWhileOpen = false;
  onSwitchDialog([&](SwitchRootDialog* dialog) {
    flagWhileOpen = h.shell().switchRootPromptOpen();
    // Shortcuts are off while the prompt is open.
    h.shell().openSettingsIntent();
    dialog->field()->clear();
    // Return on the cleared field has to end the dialog without a request; the click that opened
    // it would not come back otherwise.
    QTest::keyClick(dialog->field(), Qt::Key_Return);
  });
  page->findChild<QPushButton*>("switchDataRootButton")->click();
  // Also proves that the step ran: had no dialog opened, the flag would still be false while the
  // two checks below would pass.
  EXPECT_TRUE(flagWhileOpen);
  EXPECT_FALSE(h.shell().switchRootPromptOpen());
  EXPECT_TRUE(h.switchRequests.empty());
}

TEST(SettingsPage, SwitchDialogConfirmsATrimmedPathWithoutBookmark) {
  ShellHarness h;
  SettingsPage* page = openSettings(h);
  // The name contains a space on purpose: trimming may remove the blanks around the path but not
  // the one inside it.
  const QString target = h.dir.file("other root");
  QString initialText;
  onSwitchDialog([&](SwitchRootDialog* dialog) {
    initialText = dialog->field()->text();
    dialog->findChild<QPushButton*>("suggestedPathButton")->click();
    // The suggestion replaces the field's text at once; the padded path then overwrites it, so the
    // request below must carry the typed path.
    EXPECT_EQ(dialog->field()->text(), WorkspaceStore::suggestedRootPath());
    dialog->field()->setText(QStringLiteral("  ") + target + QStringLiteral(" "));
    dialog->findChild<QPushButton*>("confirmButton")->click();
  });
  page->findChild<QPushButton*>("switchDataRootButton")->click();
  EXPECT_EQ(initialText, WorkspaceStore::sanitizeRootPathForPrompt(h.state().storage.path));
  ASSERT_EQ(h.switchRequests.size(), 1u);
  EXPECT_EQ(h.switchRequests[0].first, target);
  // The second part of a request is optional and stays empty for a path typed by hand.
  EXPECT_FALSE(h.switchRequests[0].second.has_value());

  // Cancel changes nothing.
  onSwitchDialog([](SwitchRootDialog* dialog) { dialog->findChild<QPushButton*>("cancelButton")->click(); });
  page->findChild<QPushButton*>("switchDataRootButton")->click();
  // Still the one request from the confirmed dialog, so cancelling added none.
  EXPECT_EQ(h.switchRequests.size(), 1u);
}

TEST(SettingsPage, DataRootAndDiagnosticsCards) {
  ShellHarness h;
  auto launcher = std::make_shared<RecordingFileLauncher>();
  // Replaces the process-wide launcher, so the button records a path instead of opening a window
  // on the machine running the tests.
  SystemFileLauncher::setCurrent(launcher);
  SettingsPage* page = openSettings(h);
  EXPECT_EQ(page->rootPathLabel()->text(), h.state().storage.path);
  page->findChild<QPushButton*>("openDataRootButton")->click();
  EXPECT_EQ(launcher->opened, std::vector<QString>{h.state().storage.path});
  page->findChild<QPushButton*>("exportDiagnosticsButton")->click();
  EXPECT_FALSE(h.shell().visibleMessageBarText().isEmpty());
  // The launcher is shared by the whole process; leaving it set would carry the recording one into
  // later tests.
  SystemFileLauncher::setCurrent(nullptr);
}

// Nothing opened is said, with the path, instead of passing for success.
TEST(SettingsPage, OpeningThatFailsIsToldWithThePath) {
  ShellHarness h;
  auto launcher = std::make_shared<RecordingFileLauncher>();
  launcher->failWith = QStringLiteral("no handler");
  SystemFileLauncher::setCurrent(launcher);
  SettingsPage* page = openSettings(h);
  h.shell().show();
  page->findChild<QPushButton*>("openDataRootButton")->click();
  EXPECT_TRUE(h.shell().visiblePlanMessage().contains(h.state().storage.path)) << h.shell().visiblePlanMessage().toStdString();
  // Points the log into the harness's temporary directory and writes a few lines to it, so the
  // export has a known folder and the failing step is the launcher.
  DiagnosticLog::configure(h.dir.file("diagnostics"), false);
  DiagnosticLog::event(QStringLiteral("test.line"));
  DiagnosticLog::state(QStringLiteral("test.line"));
  DiagnosticLog::flush();
  page->findChild<QPushButton*>("exportDiagnosticsButton")->click();
  const QString bar = h.shell().visibleMessageBarText();
  EXPECT_TRUE(bar.startsWith(QStringLiteral("导出失败："))) << bar.toStdString();
  EXPECT_TRUE(bar.contains(h.dir.file("diagnostics"))) << bar.toStdString();
  // Closed before the harness goes out of scope, because the log's folder lies in the harness's
  // temporary directory.
  DiagnosticLog::close();
  SystemFileLauncher::setCurrent(nullptr);
}

TEST(SettingsPage, SavingTheManifestAddressStoresItAndShowsTheToast) {
  ShellHarness h;
  SettingsPage* page = openSettings(h);
  auto* field = page->findChild<QLineEdit*>("manifestUrl");
  ASSERT_NE(field, nullptr);
  h.shell().show();
  // The page's card is the one save path; the harness stores nothing.
  page->findChild<QPushButton*>("clearManifestUrl")->click();
  // Clearing and saving answer with different messages, so the later check cannot pass on a
  // message left over from this click.
  EXPECT_EQ(h.shell().visiblePlanMessage(), "已清空升级检测地址；当前包未内置默认升级地址。");
  field->setText(QStringLiteral("https://updates.example/ombrix/update.json"));
  page->findChild<QPushButton*>("saveManifestUrl")->click();
  EXPECT_EQ(h.shell().visiblePlanMessage(), "升级检测地址已保存。");
  // An unset address turns into an empty string here, so a save that stored nothing shows up as a
  // plain mismatch.
  EXPECT_EQ(h.shell().appUpdateController()->configuredManifestUrl().value_or(QString()),
            "https://updates.example/ombrix/update.json");
}
