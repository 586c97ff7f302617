// Pages whose workers end while the pages go: through the real bootstrap,
// store, modules and shell, every page is opened from the rail (each starts
// its reads on the root's queue), and then the workspace switches roots from
// the settings page or the window closes, while those reads end. The queue
// is held while the pages open and let go at a different moment each round,
// so the reads end before, during and after the teardown. A read's
// continuation that reached a page already deleted fails the sanitizer
// build; the shell that follows works and writes its root.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "features/notes/presentation/notes_explorer_pane.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/switch_root_dialog.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/platform_fakes.h"
#include "support/program_support.h"
#include "support/test_support.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// The program, every page of which the tests open before the switch or the
// close; what its workers still run ends before it goes.
struct Program : ProgramUnderTest {
  ~Program() {
    close();
    drainWorkers();
  }

  // Every page opened from the rail, as a user clicks through it.
  void openEveryPage() {
    DesktopShellState* s = shell();
    for (WorkspaceRoute route : s->controller().state().visibleRouteOrder()) {
      RailButton* button = s->rail()->buttonFor(route);
      ASSERT_NE(button, nullptr) << workspaceRouteName(route).toStdString();
      QTest::mouseClick(button, Qt::LeftButton);
      QCoreApplication::processEvents();
    }
    QTest::mouseClick(s->rail()->settingsButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
  }

  // What the root's queue and the pool still run ends, and what it posted lands.
  static void drainWorkers() {
    WorkspaceStore::enqueueRootIo([] {}).waitForFinished();
    QThreadPool::globalInstance()->waitForDone(20000);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// Holds the root's queue until `letGo`, which lets it go from another
// thread after `delay`: the reads queued meanwhile end from then on.
class HeldRootQueue {
 public:
  HeldRootQueue() {
    auto gate = gate_;
    WorkspaceStore::enqueueRootIo([gate] { gate->tryAcquire(1, 20000); });
  }
  ~HeldRootQueue() {
    if (!releaser_.joinable()) gate_->release();
    if (releaser_.joinable()) releaser_.join();
  }
  void letGo(std::chrono::microseconds delay) {
    auto gate = gate_;
    releaser_ = std::thread([gate, delay] {
      std::this_thread::sleep_for(delay);
      gate->release();
    });
  }

 private:
  std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>(0);
  std::thread releaser_;
};

// When the queue is let go, counted from the start of the teardown.
std::chrono::microseconds delayOf(int round) {
  static const int delays[] = {0, 200, 1000, 3000, 10000, 30000};
  return std::chrono::microseconds(delays[round % 6]);
}

}  // namespace

TEST(PagesGoneWhileWorkersEnd, SwitchingRootsWhileEveryPagesReadsEnd) {
  Program program;
  const QString roots[] = {program.dir.file("first"), program.dir.file("second")};
  WorkspaceStore::configureRoot(roots[0]);
  program.open();
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const QString target = roots[(round + 1) % 2];
    WorkspaceController* before = &program.shell()->controller();
    {
      HeldRootQueue held;
      program.openEveryPage();
      program.switchFromSettings(target);
      held.letGo(delayOf(round));
      ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace() && &program.shell()->controller() != before; }));
    }
    EXPECT_EQ(program.rootPath(), WorkspaceStore::normalizeRootPath(target));
    Program::drainWorkers();
  }
  // The last shell still works: a route change is written to its root.
  program.shell()->controller().setRoute(WorkspaceRoute::stickies);
  program.shell()->controller().persistChain().waitForFinished();
  EXPECT_TRUE(readText(roots[0] + "/settings/ui_state.json").contains(QStringLiteral("\"route\": \"stickies\"")));
}

TEST(PagesGoneWhileWorkersEnd, ClosingTheWindowWhileEveryPagesReadsEnd) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Program program;
    const QString root = program.dir.file("root");
    WorkspaceStore::configureRoot(root);
    program.open();
    ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
    {
      HeldRootQueue held;
      program.openEveryPage();
      held.letGo(delayOf(round));
      program.close();
    }
    Program::drainWorkers();
    // The root was left whole: the next start opens it.
    program.open();
    ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
    EXPECT_EQ(program.rootPath(), WorkspaceStore::normalizeRootPath(root));
  }
}

// What a page leaves queued as it goes (the notes pane's search texts being
// built, then freed) still runs when the window closes; the close waits for
// it, so none of it outlives the application object and the process's
// statics, which those jobs use. The pane's queue is held until a while
// after the pane went.
TEST(PagesGoneWhileWorkersEnd, ClosingTheWindowWaitsForWhatThePagesLeftQueued) {
  Program program;
  WorkspaceStore::configureRoot(program.dir.file("root"));
  program.open();
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  program.openEveryPage();
  QTest::mouseClick(program.shell()->rail()->buttonFor(WorkspaceRoute::notes), Qt::LeftButton);
  QCoreApplication::processEvents();
  auto* pane = program.shell()->findChild<NotesExplorerPane*>();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->isVisible());

  auto gate = std::make_shared<QSemaphore>(0);
  auto ended = std::make_shared<std::atomic_bool>(false);
  pane->searchQueue().enqueue([gate, ended] {
    gate->tryAcquire(1, 20000);
    ended->store(true);
  });
  std::thread releaser;
  QObject::connect(pane, &QObject::destroyed, [&releaser, gate] {
    releaser = std::thread([gate] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      gate->release();
    });
  });
  program.close();
  const bool endedBeforeCloseReturned = ended->load();
  if (releaser.joinable()) releaser.join();
  EXPECT_TRUE(endedBeforeCloseReturned);
  Program::drainWorkers();
}
