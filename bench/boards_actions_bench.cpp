// The board actions on a workspace of 2,000 tasks in 20 boards, 500 of them
// in one quadrant: a quadrant drop of the first task to the end, the urgency
// promotion, and creating a task, each beside a std::stable_sort of the
// 2,000 tasks by the reflow order (the work any of them could not avoid).
// Then the boards-tree write after that drop (the boards part of the
// persist that follows it) beside the write after one title changed:
// files written and time. Runs alternate; medians.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "core/time/clock.h"
#include "features/boards/application/workspace_controller_boards.h"
#include "features/boards/domain/quadrant_order.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "median_runner.h"

namespace {

using Actions = WorkspaceControllerBoardsActions;

// 20 boards of 100 tasks; every fourth task in "importantUrgent", the
// others in the three other quadrants, each quadrant numbered 0..499 across
// the boards as created tasks are; 200 tasks due tomorrow and not yet
// urgent.
WorkspaceState buildState() {
  TaskWorkspace workspace;
  workspace.id = QStringLiteral("workspace-bench");
  workspace.name = QStringLiteral("基准");
  std::int64_t urgentOrder = 0;
  int n = 0;
  QStringList boardIds;
  for (int b = 0; b < 20; ++b) {
    TaskBoard board;
    board.id = QStringLiteral("board-%1").arg(b);
    board.name = QStringLiteral("看板 %1").arg(b);
    for (int t = 0; t < 100; ++t, ++n) {
      TaskItem task;
      task.id = QStringLiteral("task-%1").arg(1767225600000000LL + n);
      task.title = QStringLiteral("任务 %1").arg(n);
      task.description = QStringLiteral("说明 %1").arg(n);
      task.status = QStringLiteral("planned");
      task.createdAt = QStringLiteral("2026-01-01 09:00");
      task.colorHex = QStringLiteral("#6F95E8");
      switch (n % 4) {
        case 0:
          task.importance = QStringLiteral("high");
          task.urgency = QStringLiteral("high");
          task.quadrantOrder = urgentOrder++;
          break;
        case 1:
          task.importance = QStringLiteral("high");
          task.urgency = QStringLiteral("low");
          task.quadrantOrder = n / 4;
          if (n % 8 == 1 && n < 1600) task.due = QStringLiteral("2026-03-02");
          break;
        case 2:
          task.importance = QStringLiteral("low");
          task.urgency = QStringLiteral("high");
          task.quadrantOrder = n / 4;
          break;
        default:
          task.importance = QStringLiteral("low");
          task.urgency = QStringLiteral("low");
          task.due = QStringLiteral("2026-06-30");
          task.quadrantOrder = n / 4;
          break;
      }
      board.tasks.push_back(task);
    }
    boardIds << board.id;
    workspace.boards.push_back(board);
  }
  workspace.boardColumns = normalizeBoardColumns({}, boardIds);
  WorkspaceState state;
  state.workspaces = makeSharedList<TaskWorkspace>({workspace});
  state.activeWorkspaceId = workspace.id;
  state.activeBoardId = boardIds.front();
  return state;
}

const WorkspaceState& base() {
  static const WorkspaceState state = buildState();
  return state;
}

std::vector<TaskItem> allTasks() {
  std::vector<TaskItem> tasks;
  for (const TaskBoard& board : base().workspaces->front().boards) {
    tasks.insert(tasks.end(), board.tasks.begin(), board.tasks.end());
  }
  return tasks;
}

void BM_StableSort2000(benchmark::State& state) {
  static const std::vector<TaskItem> tasks = allTasks();
  for (auto _ : state) {
    std::vector<const TaskItem*> order;
    order.reserve(tasks.size());
    for (const TaskItem& task : tasks) order.push_back(&task);
    std::stable_sort(order.begin(), order.end(), [](const TaskItem* a, const TaskItem* b) {
      return compareQuadrantTasksForReflow(*a, *b) < 0;
    });
    benchmark::DoNotOptimize(order.data());
  }
}

void BM_MoveFirstToLastInQuadrant(benchmark::State& state) {
  const WorkspaceState& s = base();
  const QString first = s.workspaces->front().boards.front().tasks.front().id;
  for (auto _ : state) {
    BoardsActionResult result =
        Actions::moveTaskInQuadrant(s, "workspace-bench", "board-0", first, 0, 500, "importantUrgent");
    benchmark::DoNotOptimize(result.state.workspaces.get());
  }
}

void BM_PromoteUrgency(benchmark::State& state) {
  int promoted = 0;
  for (auto _ : state) {
    BoardsActionResult result = Actions::promoteUpcomingTaskUrgency(base());
    promoted = result.count;
    benchmark::DoNotOptimize(result.state.workspaces.get());
  }
  state.counters["promoted"] = promoted;
}

void BM_CreateTask(benchmark::State& state) {
  TaskInput input;
  input.title = QStringLiteral("新任务");
  input.priority = QStringLiteral("high");
  input.importance = QStringLiteral("high");
  input.urgency = QStringLiteral("high");
  for (auto _ : state) {
    BoardsActionResult result = Actions::createTask(base(), "workspace-bench", "board-7", input);
    benchmark::DoNotOptimize(result.state.workspaces.get());
  }
}

// The tree write of `changed` on a root holding `base`, timed; the root is
// put back (untimed) after each run.
void timeWrite(benchmark::State& state, const std::vector<TaskWorkspace>& changed) {
  QTemporaryDir root;
  const std::vector<TaskWorkspace> original = *base().workspaces;
  BoardsModuleStorage::write(root.path(), original);
  BoardsWriteStats stats;
  for (auto _ : state) {
    stats = BoardsModuleStorage::write(root.path(), changed);
    state.PauseTiming();
    BoardsModuleStorage::write(root.path(), original);
    state.ResumeTiming();
  }
  state.counters["files_written"] = stats.filesWritten;
  state.counters["dirs_renamed"] = stats.directoriesRenamed;
}

void BM_PersistAfterQuadrantDrop(benchmark::State& state) {
  const WorkspaceState& s = base();
  const QString first = s.workspaces->front().boards.front().tasks.front().id;
  const WorkspaceState dropped =
      Actions::moveTaskInQuadrant(s, "workspace-bench", "board-0", first, 0, 500, "importantUrgent").state;
  timeWrite(state, *dropped.workspaces);
}

// The reference: the same persist after one title changed and nothing else.
void BM_PersistAfterOneTitle(benchmark::State& state) {
  std::vector<TaskWorkspace> edited = *base().workspaces;
  TaskItem& task = edited.front().boards[9].tasks[50];
  task = task.copyWith({.title = QStringLiteral("改过的标题")});
  timeWrite(state, edited);
}

}  // namespace

BENCHMARK(BM_StableSort2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFirstToLastInQuadrant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PromoteUrgency)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateTask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersistAfterQuadrantDrop)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PersistAfterOneTitle)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0))));
  const auto medians = bench_medians::run(argc, argv);
  auto ms = [&](const char* name) { return medians.count(name) ? medians.at(name).ms : 0.0; };
  const double sort = ms("BM_StableSort2000");
  if (sort <= 0) return 0;
  std::printf("\nmedians, against a stable sort of the 2,000 tasks (%.3f ms):\n", sort);
  for (const char* name : {"BM_MoveFirstToLastInQuadrant", "BM_PromoteUrgency", "BM_CreateTask"}) {
    std::printf("  %-30s %8.3f ms  %5.2fx (target <= 3x)\n", name, ms(name), ms(name) / sort);
  }
  for (const char* name : {"BM_PersistAfterQuadrantDrop", "BM_PersistAfterOneTitle"}) {
    if (!medians.count(name)) continue;
    const auto& counters = medians.at(name).counters;
    std::printf("  %-30s %8.3f ms  %4.0f files written\n", name, ms(name),
                counters.count("files_written") ? counters.at("files_written") : 0.0);
  }
  return 0;
}
