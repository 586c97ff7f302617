// The state read of a data root and its parts, and the persist that follows
// a change of nothing but a selection, on a root the full-workspace fixture
// wrote (bench/state_read.sh writes it and runs this program alternately on
// this build's library and on an earlier one, so both sides read the same
// files in one run):
//   STATE_READ_ROOT=/path bench_state_read_bench
// Every benchmark works on the files as the fixture left them (warm: in the
// page cache after the first repetition).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdlib>

#include "core/storage/storage_fs.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"

namespace {

QString root() {
  static const QString path = QString::fromLocal8Bit(std::getenv("STATE_READ_ROOT"));
  return path;
}

// The state read whole: every module storage and both settings files.
void BM_ReadRoot(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WorkspaceStore::readRoot(root()));
}
BENCHMARK(BM_ReadRoot)->Unit(benchmark::kMillisecond);

void BM_BoardsRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BoardsModuleStorage::read(root(), std::nullopt));
}
BENCHMARK(BM_BoardsRead)->Unit(benchmark::kMillisecond);

void BM_ScheduleRead(benchmark::State& state) {
  const std::vector<ScheduleEvent> none;
  for (auto _ : state) benchmark::DoNotOptimize(ScheduleModuleStorage::read(root(), none));
}
BENCHMARK(BM_ScheduleRead)->Unit(benchmark::kMillisecond);

// The two settings files laid over the state the modules gave.
void BM_RestoreSettings(benchmark::State& state) {
  const WorkspaceState loaded = WorkspaceStore::readRoot(root());
  const Json preferences = StorageFs::readJsonIfExists(WorkspaceStore::preferencesFile(root()));
  const Json ui = StorageFs::readJsonIfExists(WorkspaceStore::uiStateFile(root()));
  for (auto _ : state) benchmark::DoNotOptimize(WorkspaceStore::restoreSettingsState(loaded, preferences, ui));
}
BENCHMARK(BM_RestoreSettings)->Unit(benchmark::kMillisecond);

// A persist after a click that changed a selection only: every module list
// is the one the previous persist wrote (the boards and resources are not
// in its scope).
void BM_PersistSelectionOnly(benchmark::State& state) {
  WorkspaceState loaded = WorkspaceStore::readRoot(root());
  WorkspaceWriteScope scope = WorkspaceWriteScope::all();
  WorkspaceStore::writeRoot(root(), loaded, scope);
  scope.boards = false;
  scope.resources = false;
  const QString boardId = loaded.activeBoardId;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const WorkspaceState next = loaded.copyWith({.activeBoardId = flip ? boardId + QStringLiteral("x") : boardId});
    WorkspaceStore::writeRoot(root(), next, scope);
  }
  WorkspaceStore::writeRoot(root(), loaded, scope);
}
BENCHMARK(BM_PersistSelectionOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (root().isEmpty()) {
    std::fprintf(stderr, "set STATE_READ_ROOT to a data root (bench/state_read.sh writes one)\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
