// The schedule's range fill-in as the page runs it after every frame
// (WorkspaceControllerScheduleActions::ensureRecurringEventsForRange): a
// year of 50 daily and 50 weekly masters filled in from the masters alone
// (about 20,800 new occurrences, the list sorted), and the same year asked
// again once it is filled, which must find every occurrence known and add
// nothing (goal: at most 5 % of the first). Run with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// (the defaults here): the two alternate and the medians are reported.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "workspace/workspace_seed.h"

namespace {

using Actions = WorkspaceControllerScheduleActions;

const QDate kYearStart(2025, 1, 1);
const QDate kYearEnd(2025, 12, 31);

WorkspaceState masters() {
  std::vector<ScheduleEvent> events;
  for (int i = 0; i < 100; ++i) {
    ScheduleEvent e;
    e.id = QStringLiteral("event-%1").arg(1735689600000000LL + i);
    e.seriesId = e.id;
    e.date = formatTaskDate(kYearStart.addDays(i % 7));
    e.time = QStringLiteral("%1:30").arg(8 + i % 10, 2, 10, QLatin1Char('0'));
    e.endDate = e.date;
    e.endTime = QStringLiteral("%1:30").arg(9 + i % 10, 2, 10, QLatin1Char('0'));
    e.repeat = i < 50 ? QStringLiteral("daily") : QStringLiteral("weekly");
    e.reminderAt = e.date + QStringLiteral("T") + e.time.left(2) + QStringLiteral(":15:00.000");
    e.title = QStringLiteral("例会 %1").arg(i);
    e.type = QStringLiteral("待办");
    e.createdAt = e.date + QStringLiteral(" 08:00");
    e.updatedAt = e.createdAt;
    events.push_back(e);
  }
  return WorkspaceSeed::build().copyWith({.events = makeSharedList(sortScheduleEvents(events))});
}

// Before every reminder of the year: none is born delivered.
struct PinnedClock {
  PinnedClock() { Clock::setCurrent(std::make_shared<ManualClock>(QDateTime(QDate(2024, 12, 1), QTime(8, 0)))); }
};

void BM_FirstYearFill(benchmark::State& state) {
  static PinnedClock clock;
  const WorkspaceState start = masters();
  std::size_t events = 0;
  for (auto _ : state) {
    const ScheduleActionResult result = Actions::ensureRecurringEventsForRange(start, kYearStart, kYearEnd);
    events = result.state.events->size();
    benchmark::DoNotOptimize(result.changed);
  }
  state.counters["events_after"] = static_cast<double>(events);
}

void BM_YearAgainWhenFilled(benchmark::State& state) {
  static PinnedClock clock;
  const WorkspaceState filled = Actions::ensureRecurringEventsForRange(masters(), kYearStart, kYearEnd).state;
  bool changed = true;
  for (auto _ : state) {
    const ScheduleActionResult result = Actions::ensureRecurringEventsForRange(filled, kYearStart, kYearEnd);
    changed = result.changed;
    benchmark::DoNotOptimize(changed);
  }
  state.counters["events"] = static_cast<double>(filled.events->size());
  state.counters["changed"] = changed ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_FirstYearFill)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_YearAgainWhenFilled)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
