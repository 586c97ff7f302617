// The controller's real persist after one task edit, for bench/persist.sh.
//
//   persist_driver prepare ROOT [TASKS]
//       writes a data root through the store whose boards hold TASKS tasks
//       (2,000 unless told: 4 workspaces x 5 boards), plus the seed's
//       schedule, settings and other modules.
//   persist_driver edits ROOT [EDITS]
//       loads ROOT through a WorkspaceController on the store, then, EDITS
//       times (20 unless told), changes one task's description (a different
//       task each time, spread over the boards) and waits for the one
//       persist that the edit starts.
//       Before the first edit it probes the path "/persist-bench/edits" and
//       after the last "/persist-bench/end" (access(2), so that a system call
//       trace can count what the edits alone opened and renamed). Prints
//       "median_ms X min_ms Y edits N".
//
// Uses only the controller, the store and the seed, so the same file builds
// against an older tree of the program for a before/after comparison.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"

namespace {

void waitFor(const QFuture<void>& future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

std::vector<TaskWorkspace> buildWorkspaces(int tasks) {
  std::vector<TaskWorkspace> list;
  const int perBoard = std::max(1, tasks / 20);
  int n = 0;
  for (int w = 0; w < 4; ++w) {
    TaskWorkspace ws;
    ws.id = QStringLiteral("workspace-%1").arg(w);
    ws.name = QStringLiteral("空间 %1").arg(w);
    QStringList boardIds;
    for (int b = 0; b < 5; ++b) {
      TaskBoard board;
      board.id = QStringLiteral("board-%1-%2").arg(w).arg(b);
      board.name = QStringLiteral("看板 %1").arg(b);
      for (int t = 0; t < perBoard; ++t, ++n) {
        TaskItem task;
        task.id = QStringLiteral("task-%1").arg(1767225600000000LL + n);
        task.title = QStringLiteral("任务 %1").arg(n);
        task.description = QStringLiteral("第一行\n第二行 %1").arg(n);
        task.status = QStringLiteral("planned");
        task.priority = QStringLiteral("medium");
        task.importance = QStringLiteral("high");
        task.urgency = QStringLiteral("low");
        task.createdAt = QStringLiteral("2026-01-01 09:00");
        task.due = QStringLiteral("2026-02-01");
        board.tasks.push_back(task);
      }
      boardIds << board.id;
      ws.boards.push_back(board);
    }
    ws.boardColumns = normalizeBoardColumns({}, boardIds);
    list.push_back(ws);
  }
  return list;
}

int prepare(const QString& root, int tasks) {
  QDir().mkpath(root);
  WorkspaceStore::ensureRootStructure(root);
  const WorkspaceState state = WorkspaceSeed::build().copyWith(
      {.storage = WorkspaceStore::defaultStorageProfile(root), .workspaces = makeSharedList(buildWorkspaces(tasks))});
  WorkspaceStore::writeRoot(root, state, WorkspaceWriteScope::all());
  return 0;
}

int edits(const QString& root, int count) {
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  controller.load();
  while (!controller.loadSucceeded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  waitFor(controller.persistChain());
  // Settle: the first persist after a load may do one-time work (the
  // files' known state); the benchmark measures the steady edits.
  controller.apply(controller.state().copyWith({.route = WorkspaceRoute::boards}));
  waitFor(controller.persist());
  std::vector<double> times;
  ::access("/persist-bench/edits", F_OK);
  for (int i = 0; i < count; ++i) {
    std::vector<TaskWorkspace> workspaces = *controller.state().workspaces;
    TaskWorkspace& ws = workspaces[static_cast<std::size_t>(i) % workspaces.size()];
    TaskBoard& board = ws.boards[static_cast<std::size_t>(i / 4) % ws.boards.size()];
    TaskItem& task = board.tasks[static_cast<std::size_t>(i * 7) % board.tasks.size()];
    // Never the text an earlier run left: every edit changes the file.
    task.description = QStringLiteral("改过的描述 %1 %2").arg(QCoreApplication::applicationPid()).arg(i);
    QElapsedTimer timer;
    timer.start();
    // As an edit in the page: apply, which notifies and persists once.
    controller.apply(controller.state().copyWith({.workspaces = makeSharedList(std::move(workspaces))}));
    waitFor(controller.persistChain());
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  ::access("/persist-bench/end", F_OK);
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf("median_ms %.3f min_ms %.3f edits %d\n", sorted[sorted.size() / 2], sorted.front(), count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 3 && args[1] == QLatin1String("prepare")) {
    return prepare(args[2], args.size() > 3 ? args[3].toInt() : 2000);
  }
  if (args.size() >= 3 && args[1] == QLatin1String("edits")) {
    return edits(args[2], args.size() > 3 ? args[3].toInt() : 20);
  }
  std::fprintf(stderr, "usage: persist_driver prepare ROOT [TASKS] | edits ROOT [EDITS]\n");
  return 2;
}
