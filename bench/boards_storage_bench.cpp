// The boards tree of a workspace with 2,000 tasks (4 workspaces x 5 boards x
// 100 tasks): the first full write into an empty root, and the persist after
// one task's title changed, which must write only that task's files (its
// folder is renamed and its content.txt replaced). The counters give the
// files written and folders renamed per write.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "features/boards/infrastructure/boards_module_storage.h"

namespace {

std::vector<TaskWorkspace> buildWorkspaces() {
  std::vector<TaskWorkspace> list;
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
      for (int t = 0; t < 100; ++t, ++n) {
        TaskItem task;
        task.id = QStringLiteral("task-%1").arg(1767225600000000LL + n);
        task.title = QStringLiteral("任务 %1").arg(n);
        task.description = QStringLiteral("第一行\n第二行 %1").arg(n);
        task.status = QStringLiteral("planned");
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

void BM_FirstFullWrite(benchmark::State& state) {
  const auto workspaces = buildWorkspaces();
  BoardsWriteStats stats;
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<QTemporaryDir>();
    state.ResumeTiming();
    stats = BoardsModuleStorage::write(dir->path(), workspaces);
    state.PauseTiming();
    dir.reset();
    state.ResumeTiming();
  }
  state.counters["files_written"] = stats.filesWritten;
  state.counters["dirs_created"] = stats.directoriesCreated;
}

void BM_PersistAfterOneTitleChange(benchmark::State& state) {
  QTemporaryDir dir;
  auto workspaces = buildWorkspaces();
  BoardsModuleStorage::write(dir.path(), workspaces);
  BoardsWriteStats stats;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TaskItem& task = workspaces[2].boards[3].tasks[50];
    task = task.copyWith({.title = QStringLiteral("改过的标题 %1").arg(++round)});
    state.ResumeTiming();
    stats = BoardsModuleStorage::write(dir.path(), workspaces);
  }
  state.counters["files_written"] = stats.filesWritten;
  state.counters["dirs_renamed"] = stats.directoriesRenamed;
  state.counters["dirs_created"] = stats.directoriesCreated;
}

}  // namespace

BENCHMARK(BM_FirstFullWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PersistAfterOneTitleChange)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
