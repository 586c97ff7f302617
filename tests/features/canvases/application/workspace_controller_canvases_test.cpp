// The canvas actions on a real data root: what they leave in the state and
// in the canvases tree, their failures, and their order against persists
// that were requested earlier but reach the root's queue later.
#include "features/canvases/application/workspace_controller_canvases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <QFileInfo>
#include <future>
#include <mutex>

#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"
#include "core/time/clock.h"
#include "features/canvases/infrastructure/canvases_module_storage.h"
#include "support/test_support.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_module_storages.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"

using namespace testing_support;
using Actions = WorkspaceControllerCanvasesActions;

namespace {

// A gateway whose persists write the canvases tree the way the store does
// (on the root queue, the list the UI thread published last), but only when
// the test releases them: a persist held in the chain.
class HeldCanvasGateway final : public WorkspaceStateGateway {
 public:
  explicit HeldCanvasGateway(QString root) : root_(std::move(root)) {}
  // Hands back an already finished future with an empty optional, so a reader finds no stored
  // state and has nothing to wait for.
  QFuture<std::optional<WorkspaceState>> read() override {
    QPromise<std::optional<WorkspaceState>> p;
    p.start();
    p.addResult(std::optional<WorkspaceState>());
    p.finish();
    return p.future();
  }
  // The scope is ignored: a write always covers the canvases tree. The returned future finishes
  // after the job on the root queue is done, so a held persist stays unfinished for its caller.
  // The promise sits behind a shared_ptr because the job is stored in a std::function, which needs
  // a copyable callable, and QPromise can only be moved.
  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope&) override {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // One lock covers both the look at released_ and the push into held_. With a gap between them,
    // a release could empty the list first and leave this job waiting for another release.
    std::unique_lock lock(mutex_);
    auto job = [this, promise, state] {
      const QString root = root_;
      WorkspaceStore::enqueueRootIo([root, state] { workspace_module_storages::writeCanvases(root, state); })
          .then([promise](QFuture<void> done) {
            // The continuation takes the finished future itself, so it also runs after a failed
            // write. awaitFuture rethrows the error here and it is passed on to the promise.
            try {
              awaitFuture(done);
            } catch (...) {
              promise->setException(std::current_exception());
            }
            // Reached after success and failure alike, since setException stores the error without
            // finishing the future.
            promise->finish();
          });
    };
    if (released_) {
      // The mutex is given up before the job runs, so the root queue is not entered while holding
      // it.
      lock.unlock();
      job();
    } else {
      held_.push_back(job);
    }
    return promise->future();
  }
  // Lets every held persist, and every later one, reach the queue.
  void release() {
    // The jobs are taken out under the lock and run after it, in the order they were requested.
    // The swap leaves held_ empty, so a second call, such as the one in TearDown after a test
    // released by itself, repeats nothing.
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      released_ = true;
      jobs.swap(held_);
    }
    for (auto& job : jobs) job();
  }

 private:
  QString root_;
  std::mutex mutex_;
  std::vector<std::function<void()>> held_;
  bool released_ = false;
};

// Waits by running the event loop, in turns of at most 20 ms, so work posted to this thread can
// still run. A plain blocking wait would stall a future that depends on such work.
template <class T>
T settle(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // One more turn delivers what was posted just as the future finished.
  QCoreApplication::processEvents();
  // Rethrows the error of a failed future, which the EXPECT_THROW checks around settle rely on.
  return awaitFuture(future);
}

// Builds a scene with one text element, so its element count is 1. It has no name of its own: a
// name found in the stored file was added by the action.
Json sceneWithLabel(const QString& text) {
  Json element = Json::object();
  element["id"] = "label-1";
  element["type"] = "text";
  element["text"] = text.toStdString();
  Json scene = Json::object();
  scene["type"] = "excalidraw";
  scene["version"] = 2;
  scene["elements"] = Json::array({element});
  return scene;
}

// Gives each test its own root, a controller whose persists are held until gateway->release(), and
// helpers that look either at the published state or at the disk. Comparing the two sides is how
// the tests tell a list change from a written file.
class CanvasActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateProfile(env, dir.path());
    WorkspaceStore::ensureRootStructure(root());
    gateway = std::make_shared<HeldCanvasGateway>(root());
    controller = std::make_unique<WorkspaceController>(gateway);
    controller->apply(WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root())}),
                      ApplyMode::silent);
    // A fresh root receives the sample workspace.
    settle(Actions::reloadCanvasesFromStorage(*controller, {.notify = false}));
  }
  // The order matters. The chain cannot finish while persists are held, so they are released
  // first. The empty job then finishes behind whatever the queue still had to do, and the
  // controller and the ids remembered for this root go last.
  void TearDown() override {
    gateway->release();
    controller->persistChain().waitForFinished();
    settle(WorkspaceStore::enqueueRootIo([] {}));
    controller.reset();
    CanvasesModuleStorage::forgetKnownIds(root());
  }
  QString root() const { return dir.file("root"); }
  const WorkspaceState& state() const { return controller->state(); }
  // The reference points into the list published now. An action may publish another one, so take a
  // copy or an id before running the next action.
  const CanvasWorkspace& workspace(int index = 0) const {
    return (*state().canvasWorkspaces)[static_cast<std::size_t>(index)];
  }
  QStringList names(int index = 0) const {
    QStringList out;
    for (const CanvasFile& c : workspace(index).canvases) out.push_back(c.name);
    return out;
  }
  // Built from the relative path in the state, so it follows the workspace when that path changes.
  QString workspaceDir(int index = 0) const { return QDir(root()).filePath(workspace(index).relativePath); }
  QStringList sceneFiles(int index = 0) const {
    return QDir(workspaceDir(index)).entryList({QStringLiteral("*.excalidraw")}, QDir::Files, QDir::Name);
  }
  // A workspace holding exactly the named canvases, in this order.
  void makeCanvases(const QStringList& wanted) {
    // Loops over a copy, because deleting a canvas replaces the list that workspace() refers to.
    for (const CanvasFile& c : std::vector<CanvasFile>(workspace().canvases)) {
      settle(Actions::deleteCanvas(*controller, c.id));
    }
    for (const QString& name : wanted) settle(Actions::createCanvas(*controller, name, workspace().id));
  }
  // Looks in the first workspace and returns the first match, or an empty string when no canvas
  // has the name.
  QString idOf(const QString& name) const {
    for (const CanvasFile& c : workspace().canvases) {
      if (c.name == name) return c.id;
    }
    return QString();
  }
  // Reads the file and not the state, so it shows what really reached the disk.
  Json storedScene(const QString& name) const {
    return Json::parse(readText(QDir(workspaceDir()).filePath(name + QStringLiteral(".excalidraw"))).toStdString());
  }

  // Members are destroyed in reverse order, so the temporary folder outlives the controller and
  // the gateway that work in it.
  TempDir dir;
  EnvGuard env;
  ScopedClock clock{std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(10, 0)))};
  std::shared_ptr<HeldCanvasGateway> gateway;
  std::unique_ptr<WorkspaceController> controller;
};

}  // namespace

TEST_F(CanvasActionsTest, CreateSelectsAtOnceAndGivesTheCanvasAsReadBack) {
  int notifications = 0;
  QObject::connect(controller.get(), &WorkspaceController::changed, [&] { ++notifications; });
  // No event loop turn lies between this call and the count below, so the one notification was
  // sent inside the call itself.
  auto created = Actions::createCanvas(*controller, QStringLiteral("  Plan  "), workspace().id);
  // Selected before the write finished.
  EXPECT_EQ(notifications, 1);
  // Taken before the write is awaited. Comparing it with the settled result shows that reading
  // back keeps the id handed out at selection.
  const QString newId = state().activeCanvasId;
  EXPECT_TRUE(newId.startsWith(QStringLiteral("canvas-")));
  const std::optional<CanvasFile> canvas = settle(created);
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->id, newId);
  EXPECT_EQ(canvas->name, QStringLiteral("Plan"));
  EXPECT_EQ(canvas->fileName, QStringLiteral("Plan.excalidraw"));
  EXPECT_EQ(state().activeCanvasWorkspaceId, workspace().id);
  EXPECT_TRUE(sceneFiles().contains(QStringLiteral("Plan.excalidraw")));
  EXPECT_EQ(storedScene(QStringLiteral("Plan"))["name"], "Plan");
}

TEST_F(CanvasActionsTest, InvalidInputChangesNothing) {
  // A copy, since state() returns a reference that would follow later changes.
  const WorkspaceState before = state();
  const QStringList filesBefore = sceneFiles();
  // The create actions report refused input through an empty optional, the others by finishing
  // without an error. A name made of spaces counts as empty.
  EXPECT_FALSE(settle(Actions::createCanvas(*controller, QStringLiteral("   "), workspace().id)));
  EXPECT_FALSE(settle(Actions::createCanvas(*controller, QStringLiteral("Plan"), QStringLiteral("nope"))));
  EXPECT_FALSE(settle(Actions::createCanvasWorkspace(*controller, QStringLiteral(" "))));
  settle(Actions::renameCanvas(*controller, QStringLiteral("nope"), QStringLiteral("X")));
  settle(Actions::duplicateCanvas(*controller, QStringLiteral("nope")));
  settle(Actions::saveCanvasScene(*controller, QStringLiteral("nope"), sceneWithLabel(QStringLiteral("x"))));
  Actions::selectCanvas(*controller, QStringLiteral("nope"));
  EXPECT_EQ(state().canvasWorkspaces, before.canvasWorkspaces);
  EXPECT_EQ(state().activeCanvasId, before.activeCanvasId);
  EXPECT_EQ(sceneFiles(), filesBefore);
}

TEST_F(CanvasActionsTest, StructuralEdgeCases) {
  makeCanvases({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
  struct Case {
    int from, to;
    QStringList want;
  };
  // The cases run on one list, the second starting from the first one's result. The target is a
  // gap counted before the item is taken out: moving 0 to 3 in a b c d means "before d", which is
  // index 2 once a is gone, giving b c a d. Moving 3 to 0 then gives d b c a.
  for (const Case& c : {Case{0, 3, {"b", "c", "a", "d"}}, Case{3, 0, {"d", "b", "c", "a"}}}) {
    settle(Actions::reorderCanvases(*controller, workspace().id, c.from, c.to));
    EXPECT_EQ(names(), c.want) << c.from << "->" << c.to;
  }
  // With four canvases, target 9 is out of range and throws; it is not clamped to the end.
  EXPECT_THROW(settle(Actions::reorderCanvases(*controller, workspace().id, 0, 9)), std::out_of_range);

  // Duplicating Plan twice: two canvases named "Plan Copy"; the second is
  // stored as "Plan Copy 2" and reads back under that name.
  makeCanvases({QStringLiteral("Plan")});
  const QString plan = idOf(QStringLiteral("Plan"));
  settle(Actions::saveCanvasScene(*controller, plan, sceneWithLabel(QStringLiteral("x"))));
  settle(Actions::duplicateCanvas(*controller, plan));
  // Refers into the current list, so it is used up to the next duplicate and not after it.
  const CanvasFile& copy = workspace().canvases.back();
  EXPECT_EQ(copy.name, QStringLiteral("Plan Copy"));
  EXPECT_EQ(copy.elementCount, 1);
  // The copy becomes the active canvas without receiving an opening time.
  EXPECT_TRUE(copy.lastOpenedAt.isEmpty());
  EXPECT_EQ(state().activeCanvasId, copy.id);
  settle(Actions::duplicateCanvas(*controller, plan));
  EXPECT_EQ(names(), (QStringList{"Plan", "Plan Copy", "Plan Copy 2"}));
  // Sorted by file name: a space comes before a dot, so "Plan Copy 2" stands ahead of "Plan Copy",
  // and both ahead of "Plan".
  EXPECT_EQ(sceneFiles(), (QStringList{"Plan Copy 2.excalidraw", "Plan Copy.excalidraw", "Plan.excalidraw"}));

  // Rename keeps the id, selects the canvas and names its scene.
  settle(Actions::renameCanvas(*controller, plan, QStringLiteral(" 计划 ")));
  EXPECT_EQ(idOf(QStringLiteral("计划")), plan);
  // Duplicating had selected the copy, so the selection seen here comes from the rename.
  EXPECT_EQ(state().activeCanvasId, plan);
  EXPECT_EQ(storedScene(QStringLiteral("计划"))["name"], "计划");

  // Deleting the selected canvas selects the first remaining one; deleting
  // the last leaves no selection.
  settle(Actions::deleteCanvas(*controller, plan));
  EXPECT_EQ(state().activeCanvasId, workspace().canvases.front().id);
  makeCanvases({});
  EXPECT_TRUE(state().activeCanvasId.isEmpty());
  EXPECT_TRUE(sceneFiles().isEmpty());
}

TEST_F(CanvasActionsTest, WorkspacesCreateRenameAndTheLastOneStays) {
  const QString first = workspace().id;
  // Refusing to delete the only workspace is reported as false, not as an exception.
  EXPECT_FALSE(settle(Actions::deleteCanvasWorkspace(*controller, first)));
  EXPECT_EQ(state().canvasWorkspaces->size(), 1u);

  const std::optional<CanvasWorkspace> created = settle(Actions::createCanvasWorkspace(*controller, QStringLiteral("草图")));
  ASSERT_TRUE(created);
  EXPECT_EQ(state().activeCanvasWorkspaceId, created->id);
  EXPECT_TRUE(state().activeCanvasId.isEmpty());
  EXPECT_TRUE(QFileInfo(QDir(root()).filePath(QStringLiteral("canvases/草图"))).isDir());

  // Selecting a workspace without canvases selects no canvas.
  Actions::selectCanvasWorkspace(*controller, first);
  // Going to the first workspace and back makes the empty selection a result of this call and not
  // a leftover from the creation.
  Actions::selectCanvasWorkspace(*controller, created->id);
  EXPECT_TRUE(state().activeCanvasId.isEmpty());

  Actions::selectCanvasWorkspace(*controller, first);
  // The first workspace is active at this point, so finding the other one active afterwards shows
  // that a rename also selects.
  settle(Actions::renameCanvasWorkspace(*controller, created->id, QStringLiteral("Sketches")));
  EXPECT_EQ(state().activeCanvasWorkspaceId, created->id);
  EXPECT_EQ(workspace(1).name, QStringLiteral("Sketches"));
  EXPECT_TRUE(workspace(1).description.isEmpty());

  EXPECT_TRUE(settle(Actions::deleteCanvasWorkspace(*controller, created->id)));
  EXPECT_EQ(state().canvasWorkspaces->size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(QDir(root()).filePath(QStringLiteral("canvases/Sketches"))));
}

TEST_F(CanvasActionsTest, AFailedCreateRestoresTheListAndTheSelection) {
  const WorkspaceState before = state();
  // The disk refuses every write below the root, once the test has seen
  // the new canvas selected.
  struct HookGuard {
    std::promise<void> seen;
    // Also runs when the test leaves early. A write still waiting in the hook is let go first,
    // then the hook is removed so that the writes of TearDown and of later tests go through.
    ~HookGuard() {
      release();
      StorageFs::setBeforeWriteHook(nullptr);
    }
    void release() {
      // A promise accepts one value and throws on a second, so the flag makes the destructor's
      // repeated call harmless.
      if (!released) seen.set_value();
      released = true;
    }
    bool released = false;
  } guard;
  // The future is shared because a promise hands out its future once, while the hook must be
  // copyable and may be waited in by several writes. Targets outside the root pass untouched.
  StorageFs::setBeforeWriteHook([root = root(), seen = guard.seen.get_future().share()](const QString& target) {
    if (!target.startsWith(root)) return;
    seen.wait();
    throw FileSystemError(QStringLiteral("disk full"), target, ENOSPC);
  });
  int notifications = 0;
  QObject::connect(controller.get(), &WorkspaceController::changed, [&] { ++notifications; });
  auto created = Actions::createCanvas(*controller, QStringLiteral("Plan"), workspace().id);
  // The write is still blocked in the hook, so this is the selection made ahead of the result.
  EXPECT_NE(state().activeCanvasId, before.activeCanvasId);
  guard.release();
  EXPECT_THROW(settle(created), FileSystemError);
  // One change for the early selection and one for taking it back.
  EXPECT_EQ(notifications, 2);
  // Dereferenced to compare the contents: the restored list has to be equal, not the same object.
  EXPECT_EQ(*state().canvasWorkspaces, *before.canvasWorkspaces);
  EXPECT_EQ(state().activeCanvasWorkspaceId, before.activeCanvasWorkspaceId);
  EXPECT_EQ(state().activeCanvasId, before.activeCanvasId);
}

TEST_F(CanvasActionsTest, SavesNameTheSceneSkipUnchangedScenesAndRecreateAVanishedFile) {
  makeCanvases({QStringLiteral("Plan")});
  const QString plan = idOf(QStringLiteral("Plan"));
  Json sent = sceneWithLabel(QStringLiteral("你好"));
  // The name sent by the page must lose against the canvas's own name in the stored scene.
  sent["name"] = "whatever the page says";
  settle(Actions::saveCanvasScene(*controller, plan, sent));
  EXPECT_EQ(storedScene(QStringLiteral("Plan"))["name"], "Plan");
  EXPECT_EQ(storedScene(QStringLiteral("Plan"))["elements"][0]["text"], "你好");
  EXPECT_EQ(workspace().canvases.front().elementCount, 1);

  // The same scene again changes nothing.
  const SharedList<CanvasWorkspace> list = state().canvasWorkspaces;
  int notifications = 0;
  QObject::connect(controller.get(), &WorkspaceController::changed, [&] { ++notifications; });
  // The scene still carries the page's name while the stored one says "Plan", so the save has to
  // see past that difference to find it unchanged.
  settle(Actions::saveCanvasScene(*controller, plan, sent));
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(state().canvasWorkspaces, list);

  // The file was removed behind the app's back: the save writes it again.
  QFile::remove(QDir(workspaceDir()).filePath(QStringLiteral("Plan.excalidraw")));
  // The text differs from the last save, so this one is not skipped as unchanged, and it must cope
  // with a file that the state still lists.
  settle(Actions::saveCanvasScene(*controller, plan, sceneWithLabel(QStringLiteral("again"))));
  EXPECT_EQ(storedScene(QStringLiteral("Plan"))["elements"][0]["text"], "again");
}

TEST_F(CanvasActionsTest, AnEarlierPersistReleasedLaterKeepsWhatTheActionsWrote) {
  makeCanvases({QStringLiteral("Plan"), QStringLiteral("Old")});
  const QString plan = idOf(QStringLiteral("Plan"));
  // Persists requested before the actions, held in the chain.
  controller->persistInBackground();
  // Returns although a persist is held, so the action does not wait for the persist chain; if it
  // did, settle would loop forever.
  settle(Actions::duplicateCanvas(*controller, plan));
  // Requested while "Old" still exists and "Plan" has its first name, so it is out of date by the
  // time it is released.
  controller->persistInBackground();
  settle(Actions::deleteCanvas(*controller, idOf(QStringLiteral("Old"))));
  settle(Actions::renameCanvas(*controller, plan, QStringLiteral("Plan B")));
  controller->persistInBackground();
  settle(Actions::saveCanvasScene(*controller, plan, sceneWithLabel(QStringLiteral("latest"))));

  // From here the held persists reach the queue behind all the actions' own writes.
  gateway->release();
  controller->persistChain().waitForFinished();
  settle(WorkspaceStore::enqueueRootIo([] {}));
  // Neither "Old" nor "Plan" may come back, and the copy made after the first persist request must
  // not be removed.
  EXPECT_EQ(sceneFiles(), (QStringList{"Plan B.excalidraw", "Plan Copy.excalidraw"}));
  EXPECT_EQ(storedScene(QStringLiteral("Plan B"))["elements"][0]["text"], "latest");
}

TEST_F(CanvasActionsTest, ASceneSavedDuringARenamesReadSurvives) {
  makeCanvases({QStringLiteral("Plan"), QStringLiteral("Other")});
  const QString plan = idOf(QStringLiteral("Plan"));
  const QString other = idOf(QStringLiteral("Other"));
  // The rename's write and read wait behind a job that holds the queue.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  // Root jobs run one after another, so nothing queued later starts until the gate opens.
  auto blocker = WorkspaceStore::enqueueRootIo([opened] { opened.wait(); });
  auto renamed = Actions::renameCanvas(*controller, other, QStringLiteral("Other 2"));
  // Requested before the rename could read anything back. The rename's job is ahead in the queue,
  // so its read can still hold the old scene of "Plan".
  auto saved = Actions::saveCanvasScene(*controller, plan, sceneWithLabel(QStringLiteral("drawn meanwhile")));
  gate.set_value();
  settle(blocker);
  settle(renamed);
  settle(saved);
  const auto location = Actions::findCanvasLocation(state(), plan);
  ASSERT_TRUE(location);
  // The state is checked as well as the file: a late result of the rename could put the old scene
  // back into the list while the disk stays right.
  EXPECT_EQ(location->canvas.scene["elements"][0]["text"], "drawn meanwhile");
  EXPECT_EQ(storedScene(QStringLiteral("Plan"))["elements"][0]["text"], "drawn meanwhile");
  EXPECT_EQ(idOf(QStringLiteral("Other 2")), other);
}
