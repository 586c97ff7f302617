// A module read after the workspace is shown holds stand-in lists until its
// read is merged: a save requested meanwhile must leave the module's files
// alone (they would be written from the stand-ins), on a real root through
// the real store. Once the read was merged the module saves again; after a
// failed read it never does.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QSemaphore>
#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>

#include "shell/api/module_registry.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"
#include "core/storage/storage_fs.h"
#include "features/stickies/infrastructure/stickies_module_storage.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Every file under `folder` (relative path → bytes).
std::map<QString, QByteArray> filesUnder(const QString& folder) {
  std::map<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[path.mid(folder.size())] = readBytes(path);
  }
  return files;
}

// The stickies as a module read after the workspace is shown: until the
// gate opens the state has no stickies; then they are read from the root's
// files (as a deferred read does: it may start before the store read ended);
// `fail` makes the read throw.
WorkspaceController::DeferredLoadReloader heldStickies(const std::shared_ptr<QSemaphore>& gate, bool fail) {
  WorkspaceController::DeferredLoadReloader reload;
  reload.module = QStringLiteral("stickies");
  reload.pending = [](const WorkspaceState& state) {
    return state.copyWith({.stickyNotes = makeSharedList(std::vector<StickyNote>())});
  };
  reload.read = [gate, fail](const WorkspaceState& state, const ReadCancellation& cancel) {
    while (!gate->tryAcquire(1, 10)) cancel.throwIfCancelled();
    if (fail) throw std::runtime_error("stickies folder unreadable");
    StickiesSnapshot read = StickiesModuleStorage::read(state.storage.path, {}, state.stickyViewport);
    return state.copyWith({.stickyNotes = makeSharedList(std::move(read.notes))});
  };
  reload.merge = [](const WorkspaceState& current, const WorkspaceState& read) {
    return current.copyWith({.stickyNotes = read.stickyNotes});
  };
  reload.leaveUnwritten = [](WorkspaceWriteScope& scope) { scope.stickies = false; };
  return reload;
}

// The state with one sticky of its own in place of the module's list.
WorkspaceState withOneSticky(const WorkspaceState& state, const QString& text) {
  StickyNote note;
  note.id = QStringLiteral("sticky-typed-while-loading");
  note.text = text;
  note.createdAt = note.updatedAt = QStringLiteral("2026-12-15T09:00:00.000Z");
  return state.copyWith({.stickyNotes = makeSharedList(std::vector<StickyNote>{note})});
}

// A root a first start wrote, with one sticky ("stored before").
QString rootWithASticky(const TempDir& dir, EnvGuard& env) {
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  const QString root = dir.file("root");
  WorkspaceStore::configureRoot(root);
  startOnce(root, [](const WorkspaceState& state) { return withOneSticky(state, QStringLiteral("stored before")); });
  return root;
}

struct HookGuard {
  ~HookGuard() { StorageFs::setBeforeWriteHook(nullptr); }
};

}  // namespace

TEST(DeferredModuleWrites, ASaveWhileTheModuleIsReadWritesNothingOfItAndAfterwardsOnlyAReadModuleSaves) {
  struct Case {
    const char* name;
    bool readFails;
    bool savesAfterwards;
  };
  for (const Case& c : {Case{"read merged", false, true}, Case{"read failed", true, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EnvGuard env;
    const QString root = rootWithASticky(dir, env);
    const std::map<QString, QByteArray> stored = filesUnder(root + QStringLiteral("/stickies"));
    ASSERT_TRUE(readText(root + QStringLiteral("/stickies/state.json")).contains("stored before"));

    auto gate = std::make_shared<QSemaphore>(0);
    WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
    ModuleRegistry::global().installLoadReloaders(controller);
    controller.addDeferredLoadReloader(heldStickies(gate, c.readFails));
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded(); }));
    ASSERT_TRUE(controller.deferredLoadPending(QStringLiteral("stickies")));
    ASSERT_TRUE(controller.state().stickyNotes->empty());

    // A save while the stickies are still read: the route is written, the
    // stickies' files stay as they were.
    WorkspaceState edited = withOneSticky(controller.state(), QStringLiteral("typed while loading"));
    controller.apply(edited.copyWith({.route = WorkspaceRoute::schedule}), ApplyMode::notify);
    controller.persist().waitForFinished();
    EXPECT_TRUE(readText(root + "/settings/ui_state.json").contains("\"route\": \"schedule\""));
    EXPECT_EQ(filesUnder(root + QStringLiteral("/stickies")), stored);

    gate->release(1);
    ASSERT_TRUE(waitUntil([&] { return !controller.deferredLoadPending(QStringLiteral("stickies")); }));
    const bool readBack = controller.state().stickyNotes->size() == 1 &&
                          controller.state().stickyNotes->front().text == QStringLiteral("stored before");
    EXPECT_EQ(readBack, !c.readFails);

    // A later change of the stickies is written only when they were read.
    controller.apply(withOneSticky(controller.state(), QStringLiteral("typed after loading")), ApplyMode::notify);
    controller.persist().waitForFinished();
    controller.persistChain().waitForFinished();
    const std::map<QString, QByteArray> after = filesUnder(root + QStringLiteral("/stickies"));
    EXPECT_EQ(after != stored, c.savesAfterwards);
    if (c.savesAfterwards) {
      bool written = false;
      for (const auto& [path, bytes] : after) written = written || bytes.contains("typed after loading");
      EXPECT_TRUE(written);
    }
  }
}

TEST(DeferredModuleWrites, ASaveWaitingBehindAWriteLeavesTheModuleAloneThoughItsReadEndsMeanwhile) {
  TempDir dir;
  EnvGuard env;
  const QString root = rootWithASticky(dir, env);
  const std::map<QString, QByteArray> stored = filesUnder(root + QStringLiteral("/stickies"));
  auto gate = std::make_shared<QSemaphore>(0);
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  ModuleRegistry::global().installLoadReloaders(controller);
  controller.addDeferredLoadReloader(heldStickies(gate, false));
  controller.load();
  ASSERT_TRUE(waitUntil([&] {
    return controller.loadSucceeded() && !controller.deferredLoadPending(QStringLiteral("notes"));
  }));

  // A first save is held at its settings file.
  auto held = std::make_shared<QSemaphore>(0);
  auto entered = std::make_shared<std::atomic<bool>>(false);
  HookGuard guard;
  StorageFs::setBeforeWriteHook([held, entered](const QString& target) {
    if (target.endsWith(QStringLiteral("ui_state.json")) && !entered->exchange(true)) held->acquire();
  });
  controller.apply(controller.state().copyWith({.route = WorkspaceRoute::schedule}), ApplyMode::notify);
  QFuture<void> first = controller.persist();
  ASSERT_TRUE(waitUntil([&] { return entered->load(); }));
  // A save of the stand-in stickies waits behind it; then their read ends.
  controller.apply(withOneSticky(controller.state(), QStringLiteral("typed while loading")), ApplyMode::notify);
  QFuture<void> waiting = controller.persist();
  gate->release(1);
  ASSERT_TRUE(waitUntil([&] { return !controller.deferredLoadPending(QStringLiteral("stickies")); }));
  held->release(1);
  first.waitForFinished();
  waiting.waitForFinished();
  controller.persistChain().waitForFinished();
  EXPECT_EQ(filesUnder(root + QStringLiteral("/stickies")), stored);
  EXPECT_TRUE(readText(root + "/settings/ui_state.json").contains("\"route\": \"schedule\""));
}
