// The settings merge at load turns the whole state into its JSON form and
// back. Measured on the seed and on a large workspace (2,000 events, 1,000
// tasks, 500 notes of 2 KB, 1,000 ports) to see what a big data root costs.
#include <benchmark/benchmark.h>

#include "workspace/workspace_seed.h"
#include "workspace/workspace_state.h"

namespace {

// Starts from the seed and replaces four of its lists; the other fields keep their seed values.
// The seed must have at least one event, workspace and note, and a task on each board of the first
// workspace, because front() on an empty list is undefined.
WorkspaceState largeState() {
  WorkspaceState s = WorkspaceSeed::build();
  std::vector<ScheduleEvent> events;
  for (int i = 0; i < 2000; ++i) {
    ScheduleEvent e = s.events->front();
    e.id = QStringLiteral("event-%1").arg(i);
    // Days stop at 28, so the date exists in every month: i = 13 gives month 2 and day 14, hence
    // "2026-02-14".
    e.date = QStringLiteral("2026-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    events.push_back(e);
  }
  TaskWorkspace w = s.workspaces->front();
  for (auto& board : w.boards) {
    // Copied by value, since a reference would dangle once the board's tasks are cleared.
    const TaskItem sample = board.tasks.front();
    board.tasks.clear();
    for (int i = 0; i < 333; ++i) {
      TaskItem t = sample;
      t.id = QStringLiteral("task-%1").arg(1767225600000000LL + i);
      board.tasks.push_back(t);
    }
  }
  std::vector<NoteEntry> notes;
  for (int i = 0; i < 500; ++i) {
    NoteEntry n = s.notes->front();
    n.id = QStringLiteral("notes/n%1.note").arg(i);
    // These code points take three bytes each in UTF-8, so 2048 characters encode to 6144 bytes.
    n.content = QString(2048, QChar(0x4E00 + i % 100));
    notes.push_back(n);
  }
  std::vector<ResourcePort> ports;
  for (int i = 0; i < 1000; ++i) {
    ports.push_back({QStringLiteral("resource-port-%1").arg(i), QStringLiteral("h1"), QStringLiteral("TCP"), 1000 + i});
  }
  return s.copyWith({.workspaces = makeSharedList<TaskWorkspace>({w}),
                     .notes = makeSharedList(std::move(notes)),
                     .events = makeSharedList(std::move(events)),
                     .resourcePorts = makeSharedList(std::move(ports))});
}

void BM_SeedBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WorkspaceSeed::build());
}
BENCHMARK(BM_SeedBuild);

void BM_SeedJsonRoundTrip(benchmark::State& state) {
  const WorkspaceState seed = WorkspaceSeed::build();
  for (auto _ : state) benchmark::DoNotOptimize(WorkspaceState::fromJson(seed.toJson()));
}
BENCHMARK(BM_SeedJsonRoundTrip);

void BM_LargeStateToJson(benchmark::State& state) {
  const WorkspaceState large = largeState();
  for (auto _ : state) benchmark::DoNotOptimize(large.toJson());
}
BENCHMARK(BM_LargeStateToJson)->Unit(benchmark::kMillisecond);

void BM_LargeStateFromJson(benchmark::State& state) {
  // Converted once before the loop, so only the reading direction is timed.
  const WorkspaceStateJson json = largeState().toJson();
  for (auto _ : state) benchmark::DoNotOptimize(WorkspaceState::fromJson(json));
}
BENCHMARK(BM_LargeStateFromJson)->Unit(benchmark::kMillisecond);

void BM_CopyWithOneField(benchmark::State& state) {
  // Changes one small field of a large state, so the time shows whether the untouched lists are
  // shared or copied.
  const WorkspaceState large = largeState();
  for (auto _ : state) benchmark::DoNotOptimize(large.copyWith({.route = WorkspaceRoute::notes}));
}
BENCHMARK(BM_CopyWithOneField);

}  // namespace

BENCHMARK_MAIN();
