/*
 * Checks the desktop shell as a whole: its rail, header, middle pane, route pages, shortcuts,
 * toasts, timers and the hooks that modules plug in. Most tests build a ShellHarness, change the
 * state through the controller or a real widget, and then read the widgets back, so a pass means
 * the change travelled through a redraw. UnstartedShell serves the cases that must act before
 * start(), and ProbeModule counts the calls a module gets. Shell timers are fired by hand, and
 * work left to the event loop is pumped before it is checked. Registries and probes are declared
 * before the shell that points at them, so they outlive it.
 */
#include "shell/frame/desktop_shell_state.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "core/time/clock.h"
#include "shell/frame/navigation_rail_pane.h"
#include "shell/frame/workspace_header.h"
#include "shell/app_modules.h"
#include "support/shell_test_support.h"

using namespace testing_support;

namespace {

// Reads the labels from the live rail widget, so a comparison covers the redraw as well as the
// state. The settings button is not among them.
QStringList railLabels(DesktopShellState& shell) { return shell.rail()->routeLabels(); }

// A shell on an in-memory controller holding the seed, with fake timers and
// no update source, made but not started: the test starts it.
struct UnstartedShell {
  // The profile is isolated before the controller and the shell are built. The shell gets plain
  // pointers to the controller and the registry, so the registry passed in must outlive this
  // object.
  explicit UnstartedShell(const ModuleRegistry& modules) {
    isolateProfile(env, dir.path());
    controller = std::make_unique<WorkspaceController>(std::make_shared<MemoryGateway>());
    testing_support::setControllerState(*controller, WorkspaceSeed::build());
    DesktopShell config;
    config.controller = controller.get();
    config.modules = &modules;
    // With an empty default manifest address the update controller reports itself as unconfigured,
    // which the start test relies on.
    config.updateOptions.defaultManifestUrl = QString();
    config.timerFactory = timers.factory();
    shell = std::make_unique<DesktopShellState>(config);
  }
  // The shell goes first because it holds a plain pointer to the controller. Waiting for the
  // persist chain then lets queued writes end while the controller, the environment guard and the
  // folder still exist.
  ~UnstartedShell() {
    shell.reset();
    controller->persistChain().waitForFinished();
  }
  // The order of these members matters: they are destroyed from the bottom up, so the folder goes
  // last, after everything that may still use it.
  TempDir dir;
  EnvGuard env;
  FakeTimerFactory timers;
  std::unique_ptr<WorkspaceController> controller;
  std::unique_ptr<DesktopShellState> shell;
};

// The rail order of the seed state. Positions count from 0, so 笔记 is at 2, which is the index the
// reorder test moves.
const QStringList kDefaultLabels = {"概览", "看板", "笔记", "便签", "日程", "导航", "工具", "密码", "画布", "资源"};

// The seed with its workspaces replaced by a single one holding three boards. Tasks 0 to 4 are
// planned and task 5 is done, all on board A, so the overview must count 1 space, 3 boards and 5
// open tasks.
WorkspaceState stateWithTasks() {
  std::vector<TaskItem> tasks;
  for (int i = 0; i < 6; ++i) {
    TaskItem t;
    t.id = QStringLiteral("task-%1").arg(i);
    t.status = i == 5 ? QStringLiteral("done") : QStringLiteral("planned");
    tasks.push_back(t);
  }
  TaskWorkspace workspace{.id = "workspace-default", .name = "个人空间",
                          .boards = {TaskBoard{.id = "b1", .name = "A", .tasks = tasks},
                                     TaskBoard{.id = "b2", .name = "B"}, TaskBoard{.id = "b3", .name = "C"}}};
  // Only the workspaces are set here, so every other part of the state is left as the seed has it.
  WorkspaceStateChanges changes;
  changes.workspaces = makeSharedList<TaskWorkspace>({workspace});
  return WorkspaceSeed::build().copyWith(changes);
}

// Key events and focus checks need an active window. A failed ASSERT returns from this helper
// only: the failure is recorded, but the calling test goes on.
void showActive(QWidget& widget) {
  widget.show();
  widget.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// What a module may plug into the shell, each step counted or recorded:
// the program's modules plus this one.
struct ProbeModule {
  // Raised both by the periodic tick and by the hook after the first frame, so the expected number
  // is one more than the ticks fired.
  int reminderScans = 0;
  int passwordRefreshes = 0;
  int flushes = 0;
  // Optional extra step for a flush. It runs after the counter is raised, so a flush that throws
  // is still counted.
  std::function<void()> onFlush;
  ModuleRegistry registry;
  // The hooks capture this, so the probe must stay at its address and outlive the shell: do not
  // copy or move it once it is built.
  ProbeModule() {
    registerAppModules(registry);
    ModuleDescriptor probe;
    probe.name = QStringLiteral("probe");
    // The period is in milliseconds. A test finds the timer by this number, so a change here must
    // be made there too.
    probe.ticks.push_back({15000, [this](ShellContext&) { ++reminderScans; }});
    probe.afterFirstFrame = [this](ShellContext&) {
      ++reminderScans;
      ++passwordRefreshes;
    };
    probe.flush = [this](ShellContext&) {
      ++flushes;
      if (onFlush) onFlush();
    };
    // Added after the program's modules, which makes the probe's tick the last one among those
    // with the same period.
    registry.add(probe);
  }
  // Returns a step for the harness to run on the shell's configuration. It stores the address of
  // this probe's registry, so declare the probe before the harness.
  std::function<void(DesktopShell&)> configure() {
    return [this](DesktopShell& config) { config.modules = &registry; };
  }
};

}  // namespace

// Hiding, showing and reordering go through the controller, and the rail is read right after each
// call, with no event loop turn between: the redraw must happen within the call.
TEST(DesktopShellState, RailShowsVisibleRoutesInUserOrderWithSettingsPinned) {
  ShellHarness h;
  EXPECT_EQ(railLabels(h.shell()), kDefaultLabels);
  ASSERT_NE(h.shell().rail()->settingsButton(), nullptr);
  EXPECT_EQ(h.shell().rail()->settingsButton()->label(), "设置");
  EXPECT_TRUE(h.shell().rail()->buttonFor(WorkspaceRoute::overview)->isSelected());

  h.controller().setPrimaryRouteVisibility(WorkspaceRoute::notes, false);
  QStringList withoutNotes = kDefaultLabels;
  withoutNotes.removeAll("笔记");
  EXPECT_EQ(railLabels(h.shell()), withoutNotes);

  h.controller().setPrimaryRouteVisibility(WorkspaceRoute::notes, true);
  // Moves the entry at index 2, 笔记, to index 0. The others shift down by one and none is lost, so
  // the count stays at 10.
  h.controller().reorderPrimaryRoutes(2, 0);
  EXPECT_EQ(railLabels(h.shell()).first(), "笔记");
  EXPECT_EQ(railLabels(h.shell()).size(), 10);

  // A tap on a rail button changes the route.
  h.shell().rail()->buttonFor(WorkspaceRoute::boards)->click();
  EXPECT_EQ(h.state().route, WorkspaceRoute::boards);
  EXPECT_TRUE(h.shell().rail()->buttonFor(WorkspaceRoute::boards)->isSelected());
  // The settings route has a button of its own outside the route list, so its selection is checked
  // apart from buttonFor().
  h.shell().rail()->settingsButton()->click();
  EXPECT_EQ(h.state().route, WorkspaceRoute::settings);
  EXPECT_TRUE(h.shell().rail()->settingsButton()->isSelected());
}

// Walks one shell through every row in turn, so each row also checks that nothing is left over
// from the route before it.
TEST(DesktopShellState, FrameFollowsTheDispatchTable) {
  ShellHarness h;
  // isVisible() is true only when all the ancestors are shown too, so without this the header and
  // button checks would fail for every route.
  h.shell().show();
  struct Case {
    WorkspaceRoute route;
    // No value means the route has no middle pane at all, which is not the same as a pane of width
    // 0.
    std::optional<int> paneWidth;
    bool header;
    bool quickCreate;
  };
  // One row for each of the ten rail routes plus settings. Widths are the defaults in pixels, and
  // they hold here only because nothing has dragged the notes pane.
  const Case cases[] = {
      {WorkspaceRoute::overview, std::nullopt, true, true},
      {WorkspaceRoute::boards, 232, false, false},
      {WorkspaceRoute::notes, 248, false, false},
      {WorkspaceRoute::stickies, std::nullopt, false, false},
      {WorkspaceRoute::schedule, 248, false, false},
      {WorkspaceRoute::navigator, 248, false, false},
      {WorkspaceRoute::itTools, 272, false, false},
      {WorkspaceRoute::passwords, 248, false, false},
      {WorkspaceRoute::canvases, 296, false, false},
      {WorkspaceRoute::resources, 232, false, false},
      {WorkspaceRoute::settings, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(workspaceRouteName(c.route).toStdString());
    h.controller().setRoute(c.route);
    QWidget* pane = h.shell().currentMiddlePane();
    EXPECT_EQ(pane != nullptr, c.paneWidth.has_value());
    // The width belongs to the pane's parent, the frame around it, so that is what is measured.
    // The check is skipped when either side is missing, since the line above has already reported
    // a mismatch.
    if (pane && c.paneWidth) {
      EXPECT_EQ(pane->parentWidget()->width(), *c.paneWidth);
    }
    EXPECT_EQ(h.shell().header()->isVisible(), c.header);
    EXPECT_EQ(h.shell().header()->quickCreateButton()->isVisible(), c.quickCreate);
    // The handle stays in the widget tree on every route and is only hidden, so findChild() is
    // expected to find it each time.
    EXPECT_EQ(h.shell().findChild<QWidget*>("notesPaneDragHandle")->isVisible(), c.route == WorkspaceRoute::notes);
    QWidget* content = h.shell().currentRouteContent();
    ASSERT_NE(content, nullptr);
    if (c.route == WorkspaceRoute::resources) {
      EXPECT_EQ(content->objectName(), QStringLiteral("ResourcePageContent"));
    } else if (c.route == WorkspaceRoute::stickies) {
      EXPECT_EQ(content->objectName(), "stickiesPage");
    } else if (c.route == WorkspaceRoute::schedule) {
      EXPECT_EQ(content->objectName(), "schedulePage");
    } else if (c.route == WorkspaceRoute::navigator) {
      EXPECT_EQ(content->objectName(), "navigatorPage");
    } else if (c.route == WorkspaceRoute::itTools) {
      EXPECT_EQ(content->objectName(), "itToolsPage");
    } else if (c.route == WorkspaceRoute::canvases) {
      EXPECT_EQ(content->objectName(), "canvasesPage");
    } else if (c.route == WorkspaceRoute::boards) {
      EXPECT_EQ(content->objectName(), "boardsPage");
    } else if (c.route != WorkspaceRoute::overview && c.route != WorkspaceRoute::settings &&
               c.route != WorkspaceRoute::notes && c.route != WorkspaceRoute::passwords) {
      // Modules not plugged in show a placeholder with the route's label.
      auto* label = content->findChild<QLabel*>("placeholderLabel");
      ASSERT_NE(label, nullptr);
    }
  }
  h.controller().setRoute(WorkspaceRoute::overview);
  EXPECT_EQ(h.shell().header()->titleLabel()->text(), "概览");
  EXPECT_FALSE(h.shell().header()->eyebrowLabel()->isVisible());
  EXPECT_EQ(h.shell().header()->descriptionLabel()->text(), "聚合看板、导航、笔记、日程四类信息，作为工作区总览入口。");
  EXPECT_EQ(h.shell().header()->quickCreateButton()->accessibleName(), "快速创建");
  EXPECT_EQ(h.shell().header()->quickCreateButton()->text(), "快速创建");
  EXPECT_FALSE(h.shell().header()->quickCreateButton()->icon().isNull());
  h.controller().setRoute(WorkspaceRoute::settings);
  EXPECT_EQ(h.shell().header()->eyebrowLabel()->text(), "设置");
  EXPECT_TRUE(h.shell().header()->eyebrowLabel()->isVisible());
  EXPECT_EQ(h.shell().header()->titleLabel()->text(), "设置");
  EXPECT_EQ(h.shell().header()->descriptionLabel()->text(), "管理应用更新、数据根目录和导航入口显示。");
}

// The width starts at 248 and a drag adds its distance to the current width, held between 160 and
// 480. The schedule pane follows the dragged width, while the boards pane keeps its own 232.
TEST(DesktopShellState, NotesPaneDragIsClampedAndSharedWithOtherPanes) {
  ShellHarness h;
  h.shell().show();
  h.controller().setRoute(WorkspaceRoute::notes);
  auto* handle = h.shell().findChild<QWidget*>("notesPaneDragHandle");
  ASSERT_NE(handle, nullptr);
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(0, 100));
  // In Qt a move event has no button that caused it, and the held one is passed in the buttons
  // argument. The pointer goes from x 0 to x 40, so the pane grows from 248 to 288.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 100), handle->mapToGlobal(QPointF(40, 100)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  EXPECT_DOUBLE_EQ(h.shell().notesPaneWidth(), 288);
  // 288 - 1000 is far below the lower limit, so the width stops at 160. The next drag starts from
  // there: 160 + 1000 stops at 480.
  h.shell().dragNotesPane(-1000);
  EXPECT_DOUBLE_EQ(h.shell().notesPaneWidth(), 160);
  h.shell().dragNotesPane(1000);
  EXPECT_DOUBLE_EQ(h.shell().notesPaneWidth(), 480);
  h.controller().setRoute(WorkspaceRoute::schedule);
  EXPECT_EQ(h.shell().currentMiddlePane()->parentWidget()->width(), 480);
  h.controller().setRoute(WorkspaceRoute::boards);
  EXPECT_EQ(h.shell().currentMiddlePane()->parentWidget()->width(), 232);
}

// Covers the numbers on the cards, the search filter and the order of steps behind a card's
// button. The probe is there for the last part, to record when the flush comes.
TEST(DesktopShellState, OverviewShowsCardsCountsAndSearchFilter) {
  ProbeModule probe;
  ShellHarness h(stateWithTasks(), probe.configure());
  h.shell().show();
  auto* dashboard = h.shell().currentRouteContent();
  auto* boardsCard = dashboard->findChild<QWidget*>("overviewCard_boards");
  ASSERT_NE(boardsCard, nullptr);
  EXPECT_EQ(boardsCard->findChild<QLabel*>("stat0")->text(), "1 个空间");
  EXPECT_EQ(boardsCard->findChild<QLabel*>("stat1")->text(), "3 个看板");
  EXPECT_EQ(boardsCard->findChild<QLabel*>("stat2")->text(), "5 个进行中任务");
  EXPECT_EQ(boardsCard->findChild<QPushButton*>("enterButton")->text().endsWith("进入看板"), true);
  for (const char* name : {"overviewCard_notes", "overviewCard_schedule", "overviewCard_navigator"}) {
    EXPECT_NE(dashboard->findChild<QWidget*>(name), nullptr) << name;
  }

  // The notes search text filters the overview too.
  h.controller().setRoute(WorkspaceRoute::notes);
  // The spaces around the word are deliberate: the boards card must still match, so the filter has
  // to ignore them.
  h.shell().searchField()->setText(QStringLiteral("  任务 "));
  h.controller().setRoute(WorkspaceRoute::overview);
  // Widgets dropped with deleteLater() go away only when this event is delivered. Without it
  // findChild() could still meet a card that is already on its way out.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  dashboard = h.shell().currentRouteContent();
  EXPECT_NE(dashboard->findChild<QWidget*>("overviewCard_boards"), nullptr);
  EXPECT_EQ(dashboard->findChild<QWidget*>("overviewCard_notes"), nullptr);

  // A text that matches no card. The same dashboard pointer is used afterwards, so the page must
  // survive a new search and change only its content.
  h.shell().searchField()->setText(QStringLiteral("没有这个词"));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* empty = dashboard->findChild<QLabel*>("overviewEmpty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), "当前搜索没有匹配到看板、笔记、日程或导航。");
  EXPECT_EQ(dashboard->findChild<QWidget*>("overviewCard_boards"), nullptr);

  // A card's button writes the pending note draft before it changes the route.
  h.shell().searchField()->clear();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QStringList order;
  // Records the route at the moment of the flush. The entry "flush:overview" therefore proves that
  // the draft was written before the route became notes.
  probe.onFlush = [&] { order.append(QStringLiteral("flush:") + workspaceRouteName(h.state().route)); };
  QObject listener;
  QObject::connect(&h.controller(), &WorkspaceController::changed, &listener, [&] { order.append(workspaceRouteName(h.state().route)); });
  dashboard->findChild<QWidget*>("overviewCard_notes")->findChild<QPushButton*>("enterButton")->click();
  EXPECT_EQ(order, (QStringList{"flush:overview", "notes"}));
  // The step captures the local list by reference, and that list is destroyed before the shell.
  // Tearing down the shell flushes again, so the step must be gone by then.
  probe.onFlush = nullptr;
}

// Ctrl or Meta alone triggers a shortcut, and adding Shift turns it off. The route and the
// recorded window calls show which keys got through.
TEST(DesktopShellState, ShortcutsNeedExactlyOneModifierAndStopWhileTheSwitchPromptIsOpen) {
  ShellHarness h;
  showActive(h.shell());
  QTest::keyClick(&h.shell(), Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(h.state().route, WorkspaceRoute::overview);
  QTest::keyClick(&h.shell(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(h.state().route, WorkspaceRoute::settings);
  QTest::keyClick(&h.shell(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(h.windowControlCalls, QStringList{"closeMainWindow"});

  // Ctrl+F only acts on the notes route.
  h.controller().setRoute(WorkspaceRoute::boards);
  QTest::keyClick(&h.shell(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(h.state().route, WorkspaceRoute::boards);
  h.controller().setRoute(WorkspaceRoute::notes);
  h.shell().searchField()->setText(QStringLiteral("abc"));
  // Clears the selection first, so the text found selected later can only come from the shortcut.
  h.shell().searchField()->deselect();
  int notifications = 0;
  QObject listener;
  // Connected after the route was set to notes, so the count covers only what the shortcut itself
  // causes.
  QObject::connect(&h.controller(), &WorkspaceController::changed, &listener, [&] { ++notifications; });
  QTest::keyClick(&h.shell(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(notifications, 1);  // the notes route is set (and persisted) again
  EXPECT_EQ(h.shell().searchField()->selectedText(), "abc");
  EXPECT_TRUE(h.shell().searchField()->hasFocus());

  h.controller().setRoute(WorkspaceRoute::overview);
  // While the prompt is open neither the Ctrl nor the Meta variant may act: the route stays on
  // overview and the window calls stay at the 1 recorded above.
  h.shell().setSwitchRootPromptOpen(true);
  QTest::keyClick(&h.shell(), Qt::Key_Comma, Qt::ControlModifier);
  QTest::keyClick(&h.shell(), Qt::Key_W, Qt::ControlModifier);
  QTest::keyClick(&h.shell(), Qt::Key_Comma, Qt::MetaModifier);
  EXPECT_EQ(h.state().route, WorkspaceRoute::overview);
  EXPECT_EQ(h.windowControlCalls.size(), 1);
  h.shell().setSwitchRootPromptOpen(false);
  // Works again once the prompt is closed, and through Meta this time, which takes the count from
  // 1 to 2.
  QTest::keyClick(&h.shell(), Qt::Key_W, Qt::MetaModifier);
  EXPECT_EQ(h.windowControlCalls.size(), 2);
}

TEST(DesktopShellState, CloseShortcutSurvivesAMissingHostHandler) {
  ShellHarness h;
  // An empty handler takes the place of the harness's recorder on the window channel, so the call
  // finds nobody to answer it.
  h.registry.setHostHandler(QString::fromLatin1(channel_names::kWindowControl), {});
  EXPECT_NO_THROW(h.shell().closeMainWindowIntent());
}

// One timer object serves every toast, so the test keeps a single pointer to it and watches its
// interval and its number of starts.
TEST(DesktopShellState, ToastIsTrimmedReplacesTheOldOneAndEndsWithItsOwnTimer) {
  ShellHarness h;
  h.shell().show();
  DesktopShellState& shell = h.shell();
  shell.showPlanMessage(&shell, QStringLiteral("  已保存。 "));
  EXPECT_EQ(shell.visiblePlanMessage(), "已保存。");
  // Found by the default duration of 1100 ms. The pointer remains valid after the interval
  // changes, because the timer is reused and not replaced.
  FakeShellTimer* timer = h.timers.withInterval(1100);
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(timer->isPeriodic);
  auto* entry = shell.window()->findChild<QLabel*>("planMessageToast");
  ASSERT_NE(entry, nullptr);
  // Clicks pass through the toast to whatever lies under it.
  EXPECT_TRUE(entry->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_LE(entry->width(), 420);

  // The toast stays centred when the window changes size.
  shell.window()->resize(1400, 900);
  QApplication::processEvents();
  // Half of 1400 is 700. The tolerance of 1 allows for QRect::center() rounding to whole pixels.
  EXPECT_NEAR(entry->geometry().center().x(), 700, 1);
  shell.window()->resize(700, 500);
  QApplication::processEvents();
  EXPECT_NEAR(entry->geometry().center().x(), 350, 1);
  EXPECT_NEAR(entry->geometry().center().y(), 250, 1);

  // A blank message keeps the visible toast and its timer.
  shell.showPlanMessage(&shell, QStringLiteral("   "));
  EXPECT_EQ(shell.visiblePlanMessage(), "已保存。");
  // Still one start: a blank message must not extend the countdown that is already running.
  EXPECT_EQ(timer->starts, 1);

  // A new toast replaces the old one at once with its own duration; the
  // earlier countdown no longer ends anything.
  shell.showMessageBar(QStringLiteral("bar"));
  shell.showPlanMessage(&shell, QStringLiteral("第二条"), 1800);
  EXPECT_EQ(shell.visiblePlanMessage(), "第二条");
  EXPECT_TRUE(shell.visibleMessageBarText().isEmpty());  // the message bar went first
  EXPECT_EQ(timer->interval, 1800);
  // Fires the only countdown there is, now the second toast's 1800 ms, and the toast ends with it.
  timer->fire();
  EXPECT_FALSE(shell.isPlanMessageVisible());

  // No context: nothing.
  shell.showPlanMessage(nullptr, QStringLiteral("x"));
  EXPECT_FALSE(shell.isPlanMessageVisible());
  // Shows a toast again, so that the teardown has something visible and a running timer to clear.
  shell.showPlanMessage(&shell, QStringLiteral("teardown"));
  shell.teardown();
  EXPECT_FALSE(shell.isPlanMessageVisible());
  EXPECT_FALSE(timer->isActive());
  // After the teardown a valid context and text are no longer enough: a late caller gets no toast
  // and no error.
  shell.showPlanMessage(&shell, QStringLiteral("after"));
  EXPECT_FALSE(shell.isPlanMessageVisible());
}

// Follows the timers through the shell's life: created by the start, fired by hand, stopped by the
// teardown. The clock is replaced before the harness is built, so the shell reads the manual one
// from its first moment.
TEST(DesktopShellState, TimersStartAsTheStartUpStepsSayAndStopOnTeardown) {
  auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 7), QTime(9, 5)));
  ScopedClock scoped(clock);
  ProbeModule probe;
  ShellHarness h(WorkspaceSeed::build(), probe.configure());
  int& reminderScans = probe.reminderScans;
  int& passwordRefreshes = probe.passwordRefreshes;
  int& flushes = probe.flushes;
  // The probe counts a flush before it runs this step, so the flush is still seen as 1 below
  // although it throws.
  probe.onFlush = [] { throw std::runtime_error("disk full"); };  // swallowed by the teardown
  FakeShellTimer* clockTimer = h.timers.withInterval(1000);
  // The probe's tick is the last one with the reminder period.
  FakeShellTimer* reminderTimer = h.timers.lastWithInterval(15000);
  ASSERT_NE(clockTimer, nullptr);
  ASSERT_NE(reminderTimer, nullptr);
  EXPECT_TRUE(clockTimer->isPeriodic);
  EXPECT_TRUE(reminderTimer->isPeriodic);
  // After the first frame: one reminder scan, then the password status.
  QCoreApplication::processEvents();
  EXPECT_EQ(reminderScans, 1);
  EXPECT_EQ(passwordRefreshes, 1);
  reminderTimer->fire();
  reminderTimer->fire();
  // One scan from the first frame plus two from the fired ticks.
  EXPECT_EQ(reminderScans, 3);
  // Moving the manual clock tells nobody. The shell takes the new time only when its timer fires:
  // 09:05:00 plus 61 s gives 09:06:01.
  clock->advanceMs(61000);
  clockTimer->fire();
  EXPECT_EQ(h.shell().clockNotifier()->value().time(), QTime(9, 6, 1));
  ASSERT_NE(h.shell().appUpdateController(), nullptr);

  h.shell().teardown();
  EXPECT_FALSE(clockTimer->isActive());
  EXPECT_FALSE(reminderTimer->isActive());
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(h.shell().appUpdateController(), nullptr);
  EXPECT_FALSE(h.shell().isMounted());
  // A state change after the teardown no longer reaches the shell.
  h.controller().setRoute(WorkspaceRoute::boards);
  // The state is on boards now, but the rail still marks overview, the last route it drew.
  EXPECT_TRUE(h.shell().rail()->buttonFor(WorkspaceRoute::overview)->isSelected());
}

// Two ways out are recorded: what goes to the desktop's handler and what is started as a program.
// A program or desktop entry is started only when the call says it comes from a navigator program
// item.
TEST(DesktopShellState, OpenPathGoesToTheDesktopHandlerAndStartsOnlyNavigatorPrograms) {
  ShellHarness h;
  auto launcher = std::make_shared<RecordingFileLauncher>();
  // The launcher is shared by the whole process and is cleared by the last line. Keep to EXPECT in
  // this test: a failed ASSERT would return early and leave the recorder in place for the tests
  // that follow.
  SystemFileLauncher::setCurrent(launcher);
  QStringList started;
  h.shell().setProgramStarter([&](const QString& program, const QStringList& arguments) {
    // Joins program and arguments with spaces, so each start can be compared as one line.
    started.append(program + (arguments.isEmpty() ? QString() : QStringLiteral(" ") + arguments.join(' ')));
  });
  h.shell().setDesktopEntryLauncher(QStringLiteral("/opt/gio"));
  const QString entry = h.dir.file("gimp.desktop");
  writeText(entry, QStringLiteral("[Desktop Entry]\nExec=gimp\n"));
  const QString program = h.dir.file("tool.EXE");
  writeText(program, QStringLiteral("#!/bin/sh\n"));
  // Adds the execute bit to the permissions the file already has, leaving the others as they are.
  QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
  const QString document = h.dir.file("report.pdf");
  writeText(document, QStringLiteral("%PDF"));

  // Outer spaces are cut off, while the query with its & must reach the handler unchanged.
  h.shell().openPathInSystem(QStringLiteral("  https://example.org/?a=1&b=2  "));
  h.shell().openPathInSystem(document);
  h.shell().openPathInSystem(h.dir.path());
  h.shell().openPathInSystem(program);  // not from a program item: opened, never run
  // Blank after trimming, so it adds nothing to either list.
  h.shell().openPathInSystem(QStringLiteral("   "));
  h.shell().openPathInSystem(program, OpenPathOrigin::navigatorProgramItem);
  // The origin alone does not make a file a program: the PDF still goes to the handler.
  h.shell().openPathInSystem(document, OpenPathOrigin::navigatorProgramItem);
  h.shell().openPathInSystem(entry, OpenPathOrigin::navigatorProgramItem);
  h.shell().openPathInSystem(entry);  // not from a program item: opened, never run
  h.shell().setDesktopEntryLauncher(QString());
  h.shell().openPathInSystem(entry, OpenPathOrigin::navigatorProgramItem);  // no gio: the handler
  // Nine of the eleven calls pass a usable target to one side or the other: seven are opened, in
  // call order, and two are started, the tool directly and the entry through gio.
  EXPECT_EQ(launcher->opened,
            (std::vector<QString>{"https://example.org/?a=1&b=2", document, h.dir.path(), program, document, entry, entry}));
  EXPECT_EQ(started, (QStringList{program, "/opt/gio launch " + entry}));

  launcher->failWith = QStringLiteral("no handler");
  // A failure in the handler must reach the caller, who can then tell the user.
  EXPECT_ANY_THROW(h.shell().openPathInSystem(document));

  // A file that does not exist is still passed on to be revealed, while the blank path is dropped.
  h.shell().revealPathInSystem(h.dir.file("missing.txt"));
  h.shell().revealPathInSystem(QStringLiteral("  "));
  EXPECT_EQ(launcher->revealed, std::vector<QString>{h.dir.file("missing.txt")});
  SystemFileLauncher::setCurrent(nullptr);
}

// Covers two small calculations: joining a stored relative path to the storage root, and turning a
// click point into the margins of a menu.
TEST(DesktopShellState, StoragePathAndMenuPosition) {
  WorkspaceState state = WorkspaceSeed::build();
  StorageProfile storage = state.storage;
  // A root in a temporary folder: modules write files of their own there.
  testing_support::TempDir root;
  const QString r = root.path();
  storage.path = r;
  ShellHarness h(state.copyWith({.storage = storage}));
  EXPECT_EQ(h.shell().storageAbsolutePath(QStringLiteral("canvases/a/b.excalidraw")), r + "/canvases/a/b.excalidraw");
  // Backslashes in a stored path become forward slashes, so both spellings lead to the same file.
  EXPECT_EQ(h.shell().storageAbsolutePath(QStringLiteral("canvases\\a")), r + "/canvases/a");
  // A leading slash is kept and not read as an absolute path: root, separator and "/x" give the
  // double slash.
  EXPECT_EQ(h.shell().storageAbsolutePath(QStringLiteral("/x")), r + "//x");
  h.shell().resize(1400, 860);
  // Left and top are the point itself. Right and bottom are what remains of the size beyond that
  // one pixel: 1400 - 100 - 1 = 1299 and 860 - 50 - 1 = 809.
  EXPECT_EQ(h.shell().menuPosition(&h.shell(), QPoint(100, 50)), QMargins(100, 50, 1299, 809));
}

// A registry with one module and one route is enough to start a shell. The page must be built on
// the first visit and kept when the route is left.
TEST(DesktopShellState, RegisteredPagesReplaceThePlaceholder) {
  ModuleRegistry registry;
  int builds = 0;
  ModuleDescriptor stickies;
  stickies.name = QStringLiteral("stickies");
  RouteDescriptor route;
  route.route = WorkspaceRoute::stickies;
  // The page is created under the parent it is given, so Qt deletes it together with that parent.
  route.page = [&](ShellContext&, QWidget* parent) -> QWidget* {
    ++builds;
    auto* page = new QLabel(QStringLiteral("board"), parent);
    page->setObjectName(QStringLiteral("stickyBoard"));
    return page;
  };
  stickies.routes.push_back(route);
  registry.add(stickies);
  UnstartedShell made(registry);
  DesktopShellState& shell = *made.shell;
  WorkspaceController& controller = *made.controller;
  shell.start();
  controller.setRoute(WorkspaceRoute::stickies);
  EXPECT_EQ(shell.currentRouteContent()->objectName(), "stickyBoard");
  controller.setRoute(WorkspaceRoute::overview);
  controller.setRoute(WorkspaceRoute::stickies);
  // Two visits but one build: the second visit shows the kept page again, with whatever state it
  // had.
  EXPECT_EQ(builds, 1);
}

// The start draws the shell once: the update controller's first status is
// drawn by the start's own redraw. The overview keeps its cards through a
// redraw that changes none and builds them anew when the matching cards
// change.
TEST(DesktopShellState, TheStartDrawsOnceAndTheOverviewRebuildsOnlyChangedCards) {
  UnstartedShell made(appModuleRegistry());
  DesktopShellState& shell = *made.shell;
  // Must be connected before start(), otherwise the redraw made by the start itself would be
  // missed. This is why the shell is made unstarted here.
  QSignalSpy redraws(&shell, &DesktopShellState::redrawn);
  shell.start();
  EXPECT_EQ(redraws.count(), 1);
  EXPECT_EQ(shell.appUpdateController()->snapshot().status, AppUpdateStatus::unconfigured);
  auto card = [&](const char* name) { return shell.findChild<QWidget*>(QString::fromLatin1(name)); };
  // A QPointer becomes null when its widget is deleted. A plain pointer would dangle, and could
  // even equal a new card placed at the same address.
  const QPointer<QWidget> boards = card("overviewCard_boards");
  ASSERT_NE(boards, nullptr);
  shell.redraw();
  // The same widget as before, since a redraw without a change in the matching cards must not
  // rebuild them.
  EXPECT_EQ(card("overviewCard_boards"), boards.data());
  // The word matches the boards card and not the notes card. The set of cards changes, so the
  // boards card is built anew even though it was and stays visible.
  shell.searchField()->setText(QStringLiteral("看板"));
  EXPECT_NE(card("overviewCard_boards"), nullptr);
  EXPECT_NE(card("overviewCard_boards"), boards.data());
  EXPECT_EQ(card("overviewCard_notes"), nullptr);
}

// The badge on the settings button follows the unread flag of the update controller, and visiting
// the settings route is what clears that flag.
TEST(DesktopShellState, UpdateDotShowsUntilTheSettingsPageWasShown) {
  TempDir manifestDir;
  const QString manifest = manifestDir.file("update.json");
  writeText(manifest, QStringLiteral(R"({"platforms": {"linux-x64": {"version": "9.0.0", "notes": ["n"]}}})"));
  ShellHarness h(WorkspaceSeed::build(), [&](DesktopShell& config) {
    // A file address keeps the check on the local disk, so no network is needed.
    config.updateManifestUrl = QUrl::fromLocalFile(manifest).toString();
  });
  AppUpdateController* updates = h.shell().appUpdateController();
  bool done = false;
  updates->checkForUpdates(true, [&](std::exception_ptr) { done = true; });
  // The check ends through a callback, so the event loop runs until it is called, for 10 s at
  // most.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  ASSERT_TRUE(updates->hasUnreadUpdate());
  EXPECT_TRUE(h.shell().rail()->settingsButton()->hasBadge());
  // Gives the event loop a short while, so a flag cleared by a delayed step on the wrong route
  // would show up.
  QTest::qWait(20);
  EXPECT_TRUE(updates->hasUnreadUpdate());  // not on the settings route yet

  h.controller().setRoute(WorkspaceRoute::settings);
  // The flag may be cleared some time after the route change, so the test waits for it. The badge
  // is read only after that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !updates->hasUnreadUpdate(); }, 10000));
  EXPECT_FALSE(h.shell().rail()->settingsButton()->hasBadge());
}

namespace {

// The header is as tall as what it shows: the description as tall as its
// lines at its width, the header ending its bottom margin below the lowest
// of the texts and the button.
void expectHeaderHugsItsContent(const WorkspaceHeader& header) {
  const QLabel* description = header.descriptionLabel();
  // Compares the area left for the text with the height its wrapped lines need: too small cuts
  // lines off, too large leaves a gap.
  EXPECT_EQ(description->contentsRect().height(), wrappedTextHeight(*description));
  // Mapped into the header's coordinates, since the label's own position may be relative to a
  // widget in between. The point at height() lies just below the label.
  const int textsBottom = description->mapTo(&header, QPoint(0, description->height())).y();
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the same kind of
  // edge as textsBottom.
  const int buttonBottom = header.quickCreateButton()->geometry().bottom() + 1;
  // The lower edge decides, whichever layout is in use. With texts ending at 100 and the button at
  // 80, the header must be 118 high.
  EXPECT_EQ(header.height(), std::max(textsBottom, buttonBottom) + 18);
}

}  // namespace

// Uses the header alone, without a shell. Widths of 300 and 700 lie below the limit and 900 above
// it, and the last step goes from wide back to narrow, so both directions of the switch are
// covered.
TEST(DesktopShellState, QuickCreateButtonMovesBelowTheTextsUnder760) {
  ThemeGuard theme;
  // In a column that gives the header the height it asks for at its width,
  // first narrow (the description on several lines), then wide.
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 0, 0, 0);
  // Created without a parent. Adding it to the layout puts it under the column, which then deletes
  // it.
  auto* header = new WorkspaceHeader([](QWidget*) {});
  layout->addWidget(header);
  // The stretch takes up the spare height. Without it the header would fill all 600 pixels and its
  // own height could not be checked.
  layout->addStretch(1);
  // This show() takes a route and fills in the texts. It is not the one from QWidget that makes a
  // widget visible.
  header->show(WorkspaceRoute::overview);
  column.resize(300, 600);
  column.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(header->isWideLayout());
  // At least two lines high, which proves that the text really wraps at 300 and that the height
  // check below is not a trivial one.
  EXPECT_GE(header->descriptionLabel()->height(), 2 * header->descriptionLabel()->fontMetrics().height());
  expectHeaderHugsItsContent(*header);

  column.resize(900, 600);
  QCoreApplication::processEvents();
  EXPECT_TRUE(header->isWideLayout());
  // Beside the texts: the button begins more than 200 pixels to the right of where the title
  // begins.
  EXPECT_GT(header->quickCreateButton()->geometry().left(),
            header->titleLabel()->mapTo(header, QPoint(0, 0)).x() + 200);
  expectHeaderHugsItsContent(*header);

  column.resize(700, 600);
  QCoreApplication::processEvents();
  EXPECT_FALSE(header->isWideLayout());
  // Below the texts: the button's top is at or under the lower edge of the description. The 1
  // makes touching edges acceptable.
  EXPECT_GT(header->quickCreateButton()->geometry().top(),
            header->descriptionLabel()->mapTo(header, QPoint(0, header->descriptionLabel()->height())).y() - 1);
  expectHeaderHugsItsContent(*header);
}

// The registry holds only the probe, so any command or dialog step seen here comes from it and not
// from the program's modules.
TEST(DesktopShellState, ModulesOfferCommandsAndHearManagedDialogs) {
  ModuleRegistry registry;
  std::vector<bool> dialogSteps;
  ModuleDescriptor probe;
  probe.name = QStringLiteral("probe");
  // The command hands back its argument, so the 7 passed in must come out again, wrapped in an
  // optional.
  probe.commands[QStringLiteral("probe.echo")] = [](ShellContext&, QWidget* context, const QVariantMap& arguments) {
    EXPECT_NE(context, nullptr);
    return arguments.value(QStringLiteral("x"));
  };
  probe.aroundModalDialog = [&](ShellContext&, bool opening) { dialogSteps.push_back(opening); };
  registry.add(probe);
  ShellHarness h(WorkspaceSeed::build(), [&](DesktopShell& config) { config.modules = &registry; });

  EXPECT_EQ(h.shell().runModuleCommand(QStringLiteral("probe.echo"), &h.shell(), {{QStringLiteral("x"), 7}}),
            std::optional<QVariant>(7));
  // No module in this registry offers that command. The answer is an empty optional, which a
  // caller can tell apart from a command that returned an empty value.
  EXPECT_FALSE(h.shell().runModuleCommand(QStringLiteral("boards.openTask"), &h.shell()).has_value());

  // A page that draws above every widget hides while a managed dialog is open.
  const int result = h.shell().showDialogWithManagedTextControllers(&h.shell(), [&](QWidget* parent) {
    auto* dialog = new QDialog(parent);
    // The call that shows the dialog blocks until it closes, so the closing is queued beforehand
    // and runs inside the dialog's own event loop. The dialog pointer is captured by value because
    // the local variable is gone by then.
    QTimer::singleShot(0, dialog, [&, dialog] {
      // Only the opening step has been heard at this point. The closing one must come after the
      // dialog has ended.
      EXPECT_EQ(dialogSteps, std::vector<bool>{true});
      dialog->accept();
    });
    return dialog;
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialogSteps, (std::vector<bool>{true, false}));
}

// A change made while the shell is drawing must be neither lost nor drawn by a nested redraw. It
// is left for one further pass of the same redraw.
TEST(DesktopShellState, AChangeRaisedDuringARedrawIsDrawnByOneMorePass) {
  // A page that, the first time it is drawn, changes the state (as a draft
  // written on a page switch does) and records what each pass showed.
  struct Page : QLabel, ShellRouteView {
    Page(ShellContext& shell, QWidget* parent) : QLabel(parent), shell_(shell) {}
    void syncWithState(const WorkspaceState& state) override {
      // Noted before the change is applied, so the first entry shows the old note and the second
      // the new one.
      seen.append(state.activeNoteId);
      if (!changed_) {
        // Set before apply(), so even a call that came straight back here could not apply the
        // change again. Without the flag every pass would raise another change and the redraw
        // would never settle.
        changed_ = true;
        shell_.controller().apply(state.copyWith({.activeNoteId = QStringLiteral("written-during-redraw")}),
                                  ApplyMode::notify);
      }
    }
    ShellContext& shell_;
    bool changed_ = false;
    QStringList seen;
  };
  Page* page = nullptr;
  ModuleRegistry registry;
  ModuleDescriptor module;
  module.name = QStringLiteral("probe");
  RouteDescriptor route;
  route.route = WorkspaceRoute::stickies;
  // Keeps a pointer to the page so the test can read its record. The widget belongs to its parent,
  // and the shell destroys it.
  route.page = [&](ShellContext& shell, QWidget* parent) -> QWidget* { return page = new Page(shell, parent); };
  module.routes.push_back(route);
  registry.add(module);
  ShellHarness h(WorkspaceSeed::build(), [&](DesktopShell& config) { config.modules = &registry; });
  // Connected after the harness has started the shell, so only redraws from the route change below
  // are counted.
  QSignalSpy redraws(&h.shell(), &DesktopShellState::redrawn);
  h.controller().setRoute(WorkspaceRoute::stickies);
  ASSERT_NE(page, nullptr);
  // The route change causes the first pass. The change made in it causes the second, in which the
  // page changes nothing, so it ends there.
  EXPECT_EQ(page->seen.size(), 2);
  EXPECT_EQ(page->seen.last(), "written-during-redraw");
  EXPECT_EQ(redraws.count(), 1);  // one redraw of two passes
}
