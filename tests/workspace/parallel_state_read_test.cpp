// The load reads the modules side by side, starts the ahead reads on the
// settings' state beside the store read and the deferred reads after it.

#include <gtest/gtest.h>

#include <QSemaphore>
#include <atomic>
#include <memory>
#include <stdexcept>

#include <unistd.h>

#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "shell/api/module_registry.h"
#include "support/heap_mappings.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// A root a first start wrote, configured as the profile's root.
QString firstStartRoot(const TempDir& dir, EnvGuard& env) {
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  const QString root = dir.file("root");
  WorkspaceStore::configureRoot(root);
  startOnce(root);
  return root;
}

const QByteArray kUiState = R"({
  "route": "schedule",
  "activeNoteId": "notes/a/x.note",
  "activeFolderId": "notes/a",
  "openFolders": ["notes/a", "notes/b"]
})";

// The real gateway of a root, every call passed on; the tests' gateways
// below change the calls they watch.
class StoreGateway : public WorkspaceStateGateway {
 public:
  explicit StoreGateway(const QString& root) : inner_(std::make_shared<StoreStateGateway>(root)) {}
  QFuture<std::optional<WorkspaceState>> read() override { return inner_->read(); }
  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope& scope) override {
    return inner_->write(state, scope);
  }
  std::optional<WorkspaceState> settingsState() override { return inner_->settingsState(); }

 protected:
  // The real store read, waited for on the load's thread.
  std::optional<WorkspaceState> readNow() { return awaitFuture(inner_->read()); }

 private:
  std::shared_ptr<StoreStateGateway> inner_;
};

// The real gateway, whose store read waits (up to `wait`) until the
// ahead read has started, and tells whether it had.
class OverlapGateway final : public StoreGateway {
 public:
  OverlapGateway(const QString& root, std::chrono::milliseconds wait) : StoreGateway(root), wait_(wait) {}
  QFuture<std::optional<WorkspaceState>> read() override {
    overlapped = started->tryAcquire(1, int(wait_.count()));
    return StoreGateway::read();
  }
  std::optional<WorkspaceState> settingsState() override {
    if (failSettings) throw std::runtime_error("settings unreadable");
    return StoreGateway::settingsState();
  }

  std::shared_ptr<QSemaphore> started = std::make_shared<QSemaphore>(0);
  std::atomic<bool> overlapped = false;
  bool failSettings = false;

 private:
  std::chrono::milliseconds wait_;
};

// The real gateway, which notes when its store read has ended and whether
// the settings' state was asked for.
class StoreReadMarkGateway final : public StoreGateway {
 public:
  using StoreGateway::StoreGateway;
  QFuture<std::optional<WorkspaceState>> read() override {
    std::optional<WorkspaceState> state = readNow();
    storeReadDone = true;
    return QtFuture::makeReadyFuture(std::move(state));
  }
  std::optional<WorkspaceState> settingsState() override {
    settingsAsked = true;
    return StoreGateway::settingsState();
  }

  std::atomic<bool> storeReadDone = false;
  std::atomic<bool> settingsAsked = false;
};

struct Received {
  std::mutex mutex;
  bool afterStoreRead = false;
  std::optional<QString> activeNoteId;
  QStringList openFolders;
};

WorkspaceController::DeferredLoadReloader recordingReload(const std::shared_ptr<StoreReadMarkGateway>& gateway,
                                                          const std::shared_ptr<Received>& received) {
  WorkspaceController::DeferredLoadReloader reload;
  reload.module = QStringLiteral("recorded");
  reload.pending = [](const WorkspaceState& state) { return state; };
  reload.read = [gateway, received](const WorkspaceState& state, const ReadCancellation&) {
    std::lock_guard lock(received->mutex);
    received->afterStoreRead = gateway->storeReadDone.load();
    received->activeNoteId = state.activeNoteId;
    received->openFolders = QStringList(state.openFolders->begin(), state.openFolders->end());
    return state;
  };
  reload.merge = [](const WorkspaceState& current, const WorkspaceState&) { return current; };
  return reload;
}

QStringList keptCopiesIn(const QString& folder) {
  QStringList out;
  for (const QString& name : entries(folder)) {
    if (name.contains(QStringLiteral(".unreadable-"))) out << name;
  }
  return out;
}

}  // namespace

// The settings' state is what the full read makes of the settings files,
// read without keeping anything aside; a file that does not read cleanly
// gives none (the full read keeps it aside and decides).
TEST(SettingsState, IsTheReadsSettingsAndKeepsNothingAside) {
  struct Case {
    const char* name;
    std::optional<QByteArray> ui;
    std::optional<QByteArray> preferences;
    bool given;
  };
  const std::vector<Case> cases = {
      {"selections and folders", kUiState, std::nullopt, true},
      {"no settings files", QByteArray(), QByteArray(), true},
      {"a value of the wrong type in ui_state", R"({"activeNoteId": 5, "openFolders": "notes/a"})", std::nullopt, true},
      {"ui_state not JSON", "{oops", std::nullopt, false},
      {"ui_state a list", "[]", std::nullopt, false},
      {"a preference of the wrong type", kUiState, R"({"desktopNotify": "yes"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EnvGuard env;
    const QString root = firstStartRoot(dir, env);
    const QString settings = root + QStringLiteral("/settings");
    if (c.ui) {
      if (c.ui->isEmpty()) {
        QFile::remove(WorkspaceStore::uiStateFile(root));
      } else {
        writeBytes(WorkspaceStore::uiStateFile(root), *c.ui);
      }
    }
    if (c.preferences) {
      if (c.preferences->isEmpty()) {
        QFile::remove(WorkspaceStore::preferencesFile(root));
      } else {
        writeBytes(WorkspaceStore::preferencesFile(root), *c.preferences);
      }
    }
    const QStringList before = entries(settings);
    const std::optional<WorkspaceState> early = WorkspaceStore::settingsStateOf(root);
    EXPECT_EQ(entries(settings), before);
    ASSERT_EQ(early.has_value(), c.given);
    if (!early) continue;
    const WorkspaceState full = WorkspaceStore::readRoot(root);
    EXPECT_EQ(early->route, full.route);
    EXPECT_EQ(early->activeNoteId, full.activeNoteId);
    EXPECT_EQ(early->activeFolderId, full.activeFolderId);
    EXPECT_EQ(*early->openFolders, *full.openFolders);
    EXPECT_EQ(early->storage.path, full.storage.path);
  }
}

// The deferred read starts once the store read has ended, on the loaded
// state and so on the selections of ui_state, whether or not the settings
// read cleanly; a load without ahead reads asks for no settings' state, and
// an unreadable file is kept aside once, by the store read.
TEST(ParallelLoad, TheDeferredReadStartsAfterTheStoreReadOnTheLoadedState) {
  struct Case {
    const char* name;
    QByteArray ui;
    int keptAside;
  };
  for (const Case& c : {Case{"ui_state readable", kUiState, 0}, Case{"ui_state unreadable", "{oops", 1}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EnvGuard env;
    const QString root = firstStartRoot(dir, env);
    writeBytes(WorkspaceStore::uiStateFile(root), c.ui);
    auto gateway = std::make_shared<StoreReadMarkGateway>(root);
    auto received = std::make_shared<Received>();
    WorkspaceController controller(gateway);
    controller.addDeferredLoadReloader(recordingReload(gateway, received));
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
    EXPECT_FALSE(gateway->settingsAsked.load());
    std::lock_guard lock(received->mutex);
    EXPECT_TRUE(received->afterStoreRead);
    EXPECT_EQ(received->activeNoteId, controller.state().activeNoteId);
    if (c.ui == kUiState) {
      EXPECT_EQ(received->activeNoteId, QStringLiteral("notes/a/x.note"));
      EXPECT_EQ(received->openFolders, QStringList({"notes/a", "notes/b"}));
    }
    EXPECT_EQ(keptCopiesIn(root + QStringLiteral("/settings")).size(), c.keptAside);
  }
}

// Once the load settled, the events it read count as the list the file was
// written from (their text built once, off the window's thread): the first
// save after the load builds no events text for an unchanged schedule.
TEST(ParallelLoad, AfterTheLoadTheEventsReadCountAsWritten) {
  TempDir dir;
  EnvGuard env;
  const QString root = firstStartRoot(dir, env);
  // A start that read the first start's files and saved them (the seed's
  // events are stored as a read normalises them from then on).
  startOnce(root);
  ::usleep(20000);  // the files are older than the file system's time granule
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  ModuleRegistry::global().installLoadReloaders(controller);
  controller.load();
  ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
  EXPECT_FALSE(controller.state().events->empty());
  // Upkeep a moment after the load (StoreStateGateway::kUpkeepDelayMs).
  EXPECT_TRUE(waitUntil([&] { return ScheduleModuleStorage::writtenFrom(root, controller.state().events); }));
}

namespace {

// The real gateway, which notes, once its store read is done (the load
// still running), the heaps that asked for large pages by then.
class LargePagesGateway final : public StoreGateway {
 public:
  using StoreGateway::StoreGateway;
  QFuture<std::optional<WorkspaceState>> read() override {
    std::optional<WorkspaceState> state = readNow();
    askedDuringTheLoad = heapSpansFlagged(QStringLiteral("hg"));
    return QtFuture::makeReadyFuture(std::move(state));
  }
  QSet<std::uintptr_t> askedDuringTheLoad;
};

}  // namespace

// While the load runs, the heaps of the threads reading the modules ask for
// large pages (the load's own and those of the module reads beside it);
// once it is done, every request is withdrawn.
TEST(ParallelLoad, TheReadingThreadsHeapsAskForLargePagesOnlyWhileTheLoadRuns) {
  if (const auto reason = largePagesUntestable()) GTEST_SKIP() << reason->toStdString();
  TempDir dir;
  EnvGuard env;
  const QString root = firstStartRoot(dir, env);
  auto gateway = std::make_shared<LargePagesGateway>(root);
  WorkspaceController controller(gateway);
  ModuleRegistry::global().installLoadReloaders(controller);
  controller.load();
  ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
  // The load's own thread and those of the module reads beside it.
  EXPECT_GE(gateway->askedDuringTheLoad.size(), 3);
  EXPECT_TRUE(heapSpansFlagged(QStringLiteral("hg")).isEmpty());
  EXPECT_TRUE(heapSpansFlagged(QStringLiteral("nh")).contains(gateway->askedDuringTheLoad));
}

namespace {

// Plain reloaders and an ahead reloader that each leave a mark in the
// selected space's id, so the order their steps ran in shows.
WorkspaceController::LoadReloader marking(const QString& mark) {
  return [mark](const WorkspaceState& state) {
    return state.copyWith({.activeNavSpaceId = state.activeNavSpaceId + mark});
  };
}

struct AheadSeen {
  std::mutex mutex;
  std::optional<QString> activeNoteId;
};

WorkspaceController::AheadLoadReloader markingAhead(const std::shared_ptr<QSemaphore>& started,
                                                    const std::shared_ptr<AheadSeen>& seen, bool fail) {
  return [started, seen, fail](const WorkspaceState& settings) -> WorkspaceController::LoadReloader {
    {
      std::lock_guard lock(seen->mutex);
      seen->activeNoteId = settings.activeNoteId;
    }
    started->release(1);
    if (fail) throw std::runtime_error("navigation unreadable");
    return marking(QStringLiteral("+ahead"));
  };
}

}  // namespace

// With the settings' state at hand an ahead read starts before the store
// read (which waits for it here), on the selections of ui_state; without it
// (ui_state unreadable, or the settings' state failing), on the loaded state
// at its place. Either way its step lands in its place between the plain
// reloads, and a read that fails fails the load there.
TEST(ParallelLoad, AnAheadReadStartsBesideTheStoreReadAndItsStepLandsInItsPlace) {
  struct Case {
    const char* name;
    QByteArray ui;
    bool fail;
    bool overlapped;
    bool failSettings = false;
  };
  for (const Case& c :
       {Case{"ui_state readable", kUiState, false, true}, Case{"ui_state unreadable", "{oops", false, false},
        Case{"the settings state fails", kUiState, false, false, true}, Case{"the read fails", kUiState, true, true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EnvGuard env;
    const QString root = firstStartRoot(dir, env);
    writeBytes(WorkspaceStore::uiStateFile(root), c.ui);
    auto gateway = std::make_shared<OverlapGateway>(root, std::chrono::milliseconds(c.overlapped ? 10000 : 300));
    gateway->failSettings = c.failSettings;
    auto seen = std::make_shared<AheadSeen>();
    WorkspaceController controller(gateway);
    controller.addLoadReloader(marking(QStringLiteral("+before")));
    controller.addAheadLoadReloader(markingAhead(gateway->started, seen, c.fail));
    controller.addLoadReloader(marking(QStringLiteral("+after")));
    const QFuture<void> load = controller.load();
    ASSERT_TRUE(waitUntil([&] { return load.isFinished(); }));
    EXPECT_EQ(gateway->overlapped.load(), c.overlapped);
    if (c.fail) {
      EXPECT_FALSE(controller.loadSucceeded());
      continue;
    }
    ASSERT_TRUE(controller.loadSucceeded());
    EXPECT_TRUE(controller.state().activeNavSpaceId.endsWith(QStringLiteral("+before+ahead+after")))
        << controller.state().activeNavSpaceId.toStdString();
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->activeNoteId, controller.state().activeNoteId);
  }
}

// The program's navigation reload, read ahead, gives what reading the files
// at its place gives: the spaces, the categories, the selected space, and
// what it kept aside, told once with the load.
TEST(ParallelLoad, TheNavigationReadAheadGivesWhatItsReloadGives) {
  TempDir dir;
  EnvGuard env;
  const QString root = firstStartRoot(dir, env);
  const QString meta = NavigationModuleStorage::metadataFile(root);
  writeBytes(meta, R"({"schemaVersion": "one"})");
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  ModuleRegistry::global().installLoadReloaders(controller);
  controller.load();
  ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
  const WorkspaceState& loaded = controller.state();
  int told = 0;
  for (const auto& notice : *loaded.loadNotices) {
    if (QFileInfo(notice.path).fileName() == QFileInfo(meta).fileName()) ++told;
  }
  EXPECT_EQ(told, 1);
  // Read again at its place (the file now holds what the read kept).
  const WorkspaceState again = WorkspaceController::reloadNavigationFromStorage(loaded);
  EXPECT_FALSE(loaded.navSpaces->empty());
  EXPECT_EQ(*again.navSpaces, *loaded.navSpaces);
  EXPECT_EQ(*again.navCategories, *loaded.navCategories);
  EXPECT_EQ(again.activeNavSpaceId, loaded.activeNavSpaceId);
}

namespace {

// The real gateway, except that its store read fails.
class FailingReadGateway final : public StoreGateway {
 public:
  using StoreGateway::StoreGateway;
  QFuture<std::optional<WorkspaceState>> read() override { throw std::runtime_error("the store read failed"); }
};

}  // namespace

// A load that fails before the navigation step still tells what the
// navigation read ahead kept aside: it is queued for the window.
TEST(ParallelLoad, WhatTheNavigationReadAheadKeptIsToldWhenTheLoadFailsFirst) {
  TempDir dir;
  EnvGuard env;
  const QString root = firstStartRoot(dir, env);
  const QString meta = NavigationModuleStorage::metadataFile(root);
  writeBytes(meta, R"({"schemaVersion": "one"})");
  unreadable_file::takeNewCopies();
  {
    WorkspaceController controller(std::make_shared<FailingReadGateway>(root));
    controller.addAheadLoadReloader(&WorkspaceController::readNavigationAhead);
    const QFuture<void> load = controller.load();
    ASSERT_TRUE(waitUntil([&] { return load.isFinished(); }));
    EXPECT_FALSE(controller.loadSucceeded());
  }
  std::vector<unreadable_file::KeptCopy> told;
  EXPECT_TRUE(waitUntil([&] {
    for (auto& copy : unreadable_file::takeNewCopies()) told.push_back(copy);
    return !told.empty();
  }));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(QFileInfo(told.front().path).fileName(), QFileInfo(meta).fileName());
}

// An ahead read stands for a reload that queued on the root's queue: it
// begins only once the jobs the queue held before the load have ended (a
// write of the workspace that had the root before), never among them.
TEST(ParallelLoad, AnAheadReadBeginsAfterWhatTheRootQueueHeldBeforeTheLoad) {
  TempDir dir;
  EnvGuard env;
  const QString root = firstStartRoot(dir, env);
  auto release = std::make_shared<QSemaphore>(0);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  WorkspaceStore::enqueueRootIo([release, ended] {
    release->acquire(1);
    ended->store(true);
  });
  // -1: not begun; 0: begun while the job ran; 1: begun after it.
  auto begun = std::make_shared<std::atomic<int>>(-1);
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  controller.addAheadLoadReloader([ended, begun](const WorkspaceState&) -> WorkspaceController::LoadReloader {
    begun->store(ended->load() ? 1 : 0);
    return [](const WorkspaceState& state) { return state; };
  });
  const QFuture<void> load = controller.load();
  EXPECT_FALSE(waitUntil([&] { return begun->load() != -1; }, 300));
  release->release(1);
  ASSERT_TRUE(waitUntil([&] { return load.isFinished(); }));
  EXPECT_TRUE(controller.loadSucceeded());
  EXPECT_EQ(begun->load(), 1);
}
