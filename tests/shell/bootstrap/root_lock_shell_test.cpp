// A data root through the real bootstrap, store, modules and shell: the
// root's lock file is no module's data and goes when the window closes; a
// switch from the settings page to a root another program holds says why
// and keeps the shell; the notes scan of a root stops when the workspace
// leaves that root (a switch, the window closing).

#include <gtest/gtest.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include "features/it_tools/presentation/it_tools_session.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/switch_root_dialog.h"
#include "shell/api/module_registry.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/problem_bar.h"
#include "support/platform_fakes.h"
#include "support/program_support.h"
#include "support/test_support.h"
#include "workspace/data_root_lock.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// The files below a root, one "digest  path" line each, sorted; of
// schedule/events.json only its presence (a session's reminder scan marks
// the reminders it delivered there).
std::string digests(const QString& root) {
  QStringList lines;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QStringLiteral("/schedule/events.json"))) {
      lines << QStringLiteral("schedule/events.json");
      continue;
    }
    lines << QString::fromLatin1(QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex()) +
                 QStringLiteral("  ") + QDir(root).relativeFilePath(path);
  }
  lines.sort();
  return lines.join(QLatin1Char('\n')).toStdString();
}

// What the notes read of the load did for one root: it waits (at most 20 s)
// for the load's cancellation before it runs the real scan.
struct HeldScan {
  std::atomic<bool> started{false};
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> ended{false};
};

// The program's modules; the notes read of `heldRoot` is held as above.
struct Modules {
  ModuleRegistry registry;
  std::shared_ptr<HeldScan> held = std::make_shared<HeldScan>();

  explicit Modules(const QString& heldRoot = QString()) {
    for (ModuleDescriptor module : ModuleRegistry::global().modules()) {
      if (module.name == QStringLiteral("notes") && !heldRoot.isEmpty()) {
        auto read = module.deferredLoadReload.read;
        const QString key = WorkspaceStore::normalizeRootPath(heldRoot);
        module.deferredLoadReload.read = [read, key, held = held](const WorkspaceState& state,
                                                                  const ReadCancellation& cancel) {
          if (state.storage.path != key) return read(state, cancel);
          held->started = true;
          QDeadlineTimer deadline(20000);
          while (!cancel.isCancelled() && !deadline.hasExpired()) QThread::msleep(5);
          held->sawCancel = cancel.isCancelled();
          try {
            WorkspaceState scanned = read(state, cancel);
            held->ended = true;
            return scanned;
          } catch (...) {
            held->ended = true;
            throw;
          }
        };
      }
      registry.add(std::move(module));
    }
  }
};

using Program = ProgramUnderTest;

QStringList idsOf(const auto& list) {
  QStringList ids;
  for (const auto& item : list) ids << item.id;
  return ids;
}

}  // namespace

TEST(RootLockShell, TheLockFileIsReadByNoModuleAndGoesWhenTheWindowCloses) {
  Program program;
  const QString root = program.dir.file("root");
  WorkspaceStore::configureRoot(root);
  Modules modules;
  // Every module has read its files (the notes scan, the tool tabs file).
  auto everythingRead = [&] {
    return !program.shell()->controller().deferredLoadPending() &&
           !ItToolsRouteSession::of(*program.shell())->restoring();
  };
  // A first session lays out the seed and the samples.
  program.open(modules.registry);
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  ASSERT_TRUE(waitUntil(everythingRead));
  const WorkspaceState first = program.shell()->controller().state();
  program.close();
  EXPECT_FALSE(QFileInfo::exists(DataRootLock::filePath(root)));
  const auto stored = digests(root);

  // The second session holds the lock; every module reads what it read
  // without it.
  program.open(modules.registry);
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  ASSERT_TRUE(waitUntil(everythingRead));
  const auto holder = DataRootLock::readHolder(root);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->pid, QCoreApplication::applicationPid());
  EXPECT_TRUE(entries(root).contains(QString::fromLatin1(DataRootLock::kFileName)));
  const WorkspaceState second = program.shell()->controller().state();
  EXPECT_EQ(idsOf(*second.notes), idsOf(*first.notes));
  EXPECT_EQ(idsOf(*second.folders), idsOf(*first.folders));
  EXPECT_EQ(idsOf(*second.workspaces), idsOf(*first.workspaces));
  EXPECT_EQ(idsOf(*second.canvasWorkspaces), idsOf(*first.canvasWorkspaces));
  EXPECT_EQ(idsOf(*second.navSpaces), idsOf(*first.navSpaces));
  EXPECT_EQ(idsOf(*second.stickyNotes), idsOf(*first.stickyNotes));

  // Closed, the root holds exactly the bytes it held before.
  program.close();
  EXPECT_EQ(digests(root), stored);
}

TEST(RootLockShell, ASwitchToALockedRootFromTheSettingsPageSaysWhyAndKeepsTheShell) {
  Program program;
  const QString first = program.dir.file("first");
  const QString shared = program.dir.file("shared");
  WorkspaceStore::configureRoot(first);
  WorkspaceStore::ensureRootStructure(shared);
  const DataRootLockHolder other{QStringLiteral("other-desk"), QStringLiteral("wu"), 4242, QString()};
  placeDataRootLock(shared, dataRootLockContent(other.host, other.user, other.pid));
  const auto sharedBefore = digests(shared);
  Modules modules;
  program.open(modules.registry);
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  QPointer<DesktopShellState> shell = program.shell();

  program.switchFromSettings(shared);
  const QString expected = QStringLiteral("无法打开该数据根目录：") + DataRootLockedError::messageFor(other);
  ASSERT_TRUE(waitUntil([&] { return shell && shell->problemBar()->shownText() == expected; }))
      << (shell ? shell->problemBar()->shownText().toStdString() : "shell gone");
  // The folder behind "详情".
  EXPECT_TRUE(shell->problemBar()->detailsText().contains(QDir::toNativeSeparators(WorkspaceStore::normalizeRootPath(shared))))
      << shell->problemBar()->detailsText().toStdString();
  EXPECT_EQ(program.bootstrap->shell(), shell.data());
  EXPECT_TRUE(shell->isVisible());
  EXPECT_EQ(shell->controller().state().route, WorkspaceRoute::settings);
  EXPECT_EQ(shell->controller().state().storage.path, WorkspaceStore::normalizeRootPath(first));
  EXPECT_EQ(WorkspaceStore::configuredRootPath(), WorkspaceStore::normalizeRootPath(first));
  EXPECT_EQ(digests(shared), sharedBefore);
  // The current root still saves.
  shell->controller().setRoute(WorkspaceRoute::stickies);
  shell->controller().persistChain().waitForFinished();
  EXPECT_TRUE(readText(first + "/settings/ui_state.json").contains(QStringLiteral("\"route\": \"stickies\"")));
}

// The notes scan belongs to its root: a switch to another root stops it
// before the new root is shown.
TEST(RootLockShell, SwitchingAwayDuringTheNotesScanStopsIt) {
  Program program;
  const QString first = program.dir.file("first");
  const QString second = program.dir.file("second");
  WorkspaceStore::configureRoot(first);
  Modules modules(first);
  program.open(modules.registry);
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  ASSERT_TRUE(waitUntil([&] { return modules.held->started.load(); }));
  WorkspaceController* old = &program.shell()->controller();
  EXPECT_TRUE(old->deferredLoadPending());

  program.switchFromSettings(second);
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace() && program.bootstrap->controller() != old; }));
  EXPECT_TRUE(modules.held->sawCancel.load());
  EXPECT_TRUE(modules.held->ended.load());
  EXPECT_EQ(program.shell()->controller().state().storage.path, WorkspaceStore::normalizeRootPath(second));
  EXPECT_EQ(WorkspaceStore::configuredRootPath(), WorkspaceStore::normalizeRootPath(second));
  // The new root's own scan runs to its end.
  ASSERT_TRUE(waitUntil([&] { return !program.shell()->controller().deferredLoadPending(); }));
  EXPECT_FALSE(program.shell()->controller().state().notes->empty());
  EXPECT_FALSE(program.shell()->visibleMessageBarText().contains(QStringLiteral("cancel")));
}

// Closing the window while the scan runs stops and waits for it: nothing of
// the workspace is left running, and the root's lock is gone.
TEST(RootLockShell, ClosingTheWindowDuringTheNotesScanStopsIt) {
  Program program;
  const QString root = program.dir.file("root");
  WorkspaceStore::configureRoot(root);
  Modules modules(root);
  program.open(modules.registry);
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  ASSERT_TRUE(waitUntil([&] { return modules.held->started.load(); }));
  program.close();
  EXPECT_TRUE(modules.held->sawCancel.load());
  EXPECT_TRUE(modules.held->ended.load());
  EXPECT_FALSE(QFileInfo::exists(DataRootLock::filePath(root)));
}
