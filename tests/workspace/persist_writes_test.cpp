// What the controller's real persist writes into a loaded root: one task
// edited rewrites that task's file alone (the schedule and settings files
// stay untouched), a deleted task's folder goes, a file edited by hand (a
// task's, the events file) is written over by the next persist as before,
// and a boards write that
// fails is told to the user in the real shell and written by the next save.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <unistd.h>

#include <map>

#include "core/storage/storage_fs.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "shell/api/module_registry.h"
#include "shell/frame/problem_bar.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// relative path -> modification time (ns) of every file below `root`.
std::map<QString, qint64> fileTimes(const QString& root) {
  std::map<QString, qint64> times;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    times[QDir(root).relativeFilePath(path)] = mtimeNs(path);
  }
  return times;
}

// Files added, removed or given a new time between two listings.
QStringList changedFiles(const std::map<QString, qint64>& before, const std::map<QString, qint64>& after) {
  QStringList changed;
  for (const auto& [path, time] : after) {
    const auto it = before.find(path);
    if (it == before.end() || it->second != time) changed << path;
  }
  for (const auto& [path, time] : before) {
    if (!after.count(path)) changed << QStringLiteral("-") + path;
  }
  return changed;
}

// The task's folder relative to the root, found by the id in its meta.json.
QString taskFolder(const QString& root, const QString& taskId) {
  QDirIterator it(BoardsModuleStorage::boardsFolder(root), {QStringLiteral("meta.json")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (readText(path).contains(QStringLiteral("\"id\": \"%1\"").arg(taskId))) {
      return QDir(root).relativeFilePath(QFileInfo(path).path());
    }
  }
  return QString();
}

using Edit = std::function<void(std::vector<TaskWorkspace>&)>;

void applyBoards(WorkspaceController& controller, const Edit& edit) {
  std::vector<TaskWorkspace> workspaces = *controller.state().workspaces;
  edit(workspaces);
  controller.apply(controller.state().copyWith({.workspaces = makeSharedList(std::move(workspaces))}));
}

struct HookGuard {
  ~HookGuard() { StorageFs::setBeforeWriteHook(nullptr); }
};

}  // namespace

TEST(PersistWrites, OneTaskEditWritesOneFileAndHandEditsAreWrittenOverAsBefore) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  const QString root = dir.file("root");
  WorkspaceStore::configureRoot(root);
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  ModuleRegistry::global().installLoadReloaders(controller);
  controller.load();
  ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
  controller.persist().waitForFinished();
  controller.persistChain().waitForFinished();
  const std::vector<TaskWorkspace> seeded = *controller.state().workspaces;
  ASSERT_FALSE(seeded.empty());
  ASSERT_GE(seeded.front().boards.size(), 2u);
  ASSERT_GE(seeded.front().boards[0].tasks.size(), 2u);
  ASSERT_GE(seeded.front().boards[1].tasks.size(), 1u);
  const QString first = seeded.front().boards[0].tasks[0].id;
  const QString second = seeded.front().boards[0].tasks[1].id;
  const QString third = seeded.front().boards[1].tasks[0].id;
  const QString firstFolder = taskFolder(root, first);
  const QString secondFolder = taskFolder(root, second);
  ASSERT_FALSE(firstFolder.isEmpty());
  ASSERT_FALSE(secondFolder.isEmpty());

  auto persistAndList = [&](const Edit& edit) {
    const auto before = fileTimes(root);
    ::usleep(20000);
    applyBoards(controller, edit);
    controller.persist().waitForFinished();
    return changedFiles(before, fileTimes(root));
  };
  auto taskOf = [](std::vector<TaskWorkspace>& w, const QString& id) -> TaskItem& {
    for (auto& b : w.front().boards) {
      for (auto& t : b.tasks) {
        if (t.id == id) return t;
      }
    }
    throw std::runtime_error("no task");
  };

  // One task edited: its content.txt alone.
  EXPECT_EQ(persistAndList([&](auto& w) { taskOf(w, first).description = QStringLiteral("改过的描述"); }),
            QStringList({firstFolder + QStringLiteral("/content.txt")}));
  EXPECT_TRUE(readText(dir.file("root/" + firstFolder + "/content.txt")).endsWith("---\n改过的描述"));

  // Edited by hand meanwhile: the next boards write puts the state's text back.
  const QString secondContent = dir.file("root/" + secondFolder + "/content.txt");
  const QByteArray secondBytes = readBytes(secondContent);
  writeText(secondContent, QStringLiteral("title: 手改\nstatus: planned"));
  persistAndList([&](auto& w) { taskOf(w, third).due = QStringLiteral("2026-12-31"); });
  EXPECT_EQ(readBytes(secondContent), secondBytes);

  // The events file edited by hand: the next persist puts the state's events
  // back, though the events did not change.
  const QString events = ScheduleModuleStorage::eventsFile(root);
  const QByteArray eventsBytes = readBytes(events);
  writeText(events, QStringLiteral("[]"));
  persistAndList([&](auto& w) { taskOf(w, third).due = QStringLiteral("2026-11-30"); });
  EXPECT_EQ(readBytes(events), eventsBytes);

  // A deleted task: its folder goes, and its board's order changes.
  QStringList deleted = persistAndList([&](auto& w) {
    auto& tasks = w.front().boards.front().tasks;
    tasks.erase(std::remove_if(tasks.begin(), tasks.end(), [&](const TaskItem& t) { return t.id == first; }),
                tasks.end());
  });
  deleted.sort();
  const QString boardFolder = QFileInfo(firstFolder).path();
  EXPECT_EQ(deleted, QStringList({QStringLiteral("-") + firstFolder + QStringLiteral("/content.txt"),
                                  QStringLiteral("-") + firstFolder + QStringLiteral("/meta.json"),
                                  boardFolder + QStringLiteral("/meta.json")}));
  EXPECT_FALSE(QFileInfo::exists(dir.file("root/" + firstFolder)));
  QStringList stored;
  const std::vector<TaskWorkspace> read = BoardsModuleStorage::read(root);
  for (const auto& t : read.front().boards.front().tasks) stored << t.id;
  QStringList held;
  for (const auto& t : controller.state().workspaces->front().boards.front().tasks) held << t.id;
  EXPECT_EQ(stored, held);
}

// The boards write fails without leaving any trace on disk: the user is told
// once in the real shell, and the next save writes both edits.
TEST(PersistWrites, AFailedBoardsWriteIsToldAndTheNextSaveWritesIt) {
  TempDir dir;
  const QString root = dir.file("root");
  WorkspaceStore::ensureRootStructure(root);
  WorkspaceState seed = WorkspaceSeed::build().copyWith(
      {.route = WorkspaceRoute::boards, .storage = WorkspaceStore::defaultStorageProfile(root)});
  ShellHarness harness(seed, nullptr, std::make_shared<StoreStateGateway>(root));
  harness.shell().show();
  harness.controller().persist().waitForFinished();
  QStringList reasons;
  QObject::connect(&harness.controller(), &WorkspaceController::writeFailed, &harness.controller(),
                   [&](const QString&, const WriteFailure& failure) { reasons << failure.detail; });
  const QString taskId = harness.state().workspaces->front().boards.front().tasks.front().id;
  const QString content = root + QLatin1Char('/') + taskFolder(root, taskId) + QStringLiteral("/content.txt");

  HookGuard guard;
  StorageFs::setBeforeWriteHook([content](const QString& target) {
    if (target == content) throw FileSystemError(QStringLiteral("disk full"), target, ENOSPC);
  });
  applyBoards(harness.controller(),
              [](auto& w) { w.front().boards.front().tasks.front().description = QStringLiteral("第一次"); });
  harness.controller().persistChain().waitForFinished();
  ASSERT_TRUE(waitUntil([&] { return !reasons.isEmpty(); }));
  EXPECT_TRUE(reasons.front().contains(QStringLiteral("disk full")));
  EXPECT_EQ(harness.shell().visibleProblemText(), QStringLiteral("保存失败，更改尚未写入磁盘：磁盘已满"));
  EXPECT_TRUE(harness.shell().problemBar()->detailsText().contains(content));
  EXPECT_FALSE(readText(content).contains(QStringLiteral("第一次")));

  StorageFs::setBeforeWriteHook(nullptr);
  applyBoards(harness.controller(),
              [](auto& w) { w.front().boards.front().tasks.front().due = QStringLiteral("2026-06-01"); });
  harness.controller().persistChain().waitForFinished();
  const QString stored = readText(content);
  EXPECT_TRUE(stored.contains(QStringLiteral("\ndue: 2026-06-01\n"))) << stored.toStdString();
  EXPECT_TRUE(stored.endsWith(QStringLiteral("---\n第一次"))) << stored.toStdString();
  // The next save wrote it all: the bar went away by itself.
  ASSERT_TRUE(waitUntil([&] { return harness.shell().visibleProblemText().isEmpty(); }));
}
