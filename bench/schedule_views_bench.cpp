// The schedule page's redraw in the real shell (offscreen): a daily master
// filled in for a year, 50 other events and 200 board tasks with due dates
// (task-due items on). Each redraw takes the visible events and buckets
// them by date once; the year grid's 504 day cells read those buckets.
// Measured: the buckets alone, and the year, month and day redraws
// (SchedulePage::syncWithState), the year also with its paint. Goals: the
// year redraw under 50 ms and within 3x of the buckets alone.
//   --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// are the defaults: the runs alternate and medians are reported.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/presentation/schedule_calendar_views.h"
#include "features/schedule/presentation/schedule_page.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "shell/app_modules.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"

namespace {

// Members are destroyed in reverse order, so the shell goes before the controller whose raw
// pointer it was given. page and session are not owned here: they come from the shell and must not
// be used once it is reset.
struct Fixture {
  std::unique_ptr<WorkspaceController> controller;
  std::unique_ptr<DesktopShellState> shell;
  SchedulePage* page = nullptr;
  ScheduleRouteSession* session = nullptr;
};

// Starts from one daily master, 50 single events and 200 tasks, then lets the range fill-in expand
// the daily one over 2025.
WorkspaceState buildState() {
  std::vector<ScheduleEvent> events;
  ScheduleEvent daily;
  daily.id = QStringLiteral("event-daily");
  daily.seriesId = daily.id;
  daily.date = QStringLiteral("2025-01-01");
  daily.time = QStringLiteral("09:00");
  daily.endDate = daily.date;
  daily.endTime = QStringLiteral("09:30");
  daily.repeat = QStringLiteral("daily");
  daily.title = QStringLiteral("站会");
  daily.type = QStringLiteral("待办");
  events.push_back(daily);
  for (int i = 0; i < 50; ++i) {
    // A copy of the daily master, so id, seriesId and repeat must all be replaced; otherwise the
    // 50 events would join its series or repeat daily too.
    ScheduleEvent e = daily;
    e.id = QStringLiteral("event-%1").arg(i);
    e.seriesId = e.id;
    e.repeat = QStringLiteral("none");
    // One event a week: i = 0 falls on 3 January, i = 49 on 12 December (343 days later), all
    // within the filled year.
    e.date = formatTaskDate(QDate(2025, 1, 3).addDays(i * 7));
    e.endDate = e.date;
    e.time = QStringLiteral("14:00");
    e.endTime = QStringLiteral("15:00");
    e.title = QStringLiteral("评审 %1").arg(i);
    e.type = i % 2 ? QStringLiteral("重要") : QStringLiteral("紧急");
    events.push_back(e);
  }
  TaskBoard board{.id = QStringLiteral("b1"), .name = QStringLiteral("MVP")};
  for (int i = 0; i < 200; ++i) {
    TaskItem task;
    task.id = QStringLiteral("task-%1").arg(i);
    task.title = QStringLiteral("任务 %1").arg(i);
    task.status = QStringLiteral("planned");
    // Multiplying before the integer division spreads the tasks over the year: i = 1 gives day 1,
    // i = 2 day 3, i = 199 day 363 (30 December). With 365 / 200 taken first the step would be 1
    // and the tasks would end in July.
    task.due = formatTaskDate(QDate(2025, 1, 1).addDays(i * 365 / 200));
    task.createdAt = QStringLiteral("2025-01-01 08:00");
    board.tasks.push_back(task);
  }
  TaskWorkspace workspace{.id = QStringLiteral("w1"), .name = QStringLiteral("默认"), .boards = {board}};
  WorkspaceState state = WorkspaceSeed::build().copyWith(
      {.workspaces = makeSharedList<TaskWorkspace>({workspace}), .events = makeSharedList(sortScheduleEvents(events))});
  return WorkspaceControllerScheduleActions::ensureRecurringEventsForRange(state, QDate(2025, 1, 1), QDate(2025, 12, 31))
      .state;
}

// Built on first use and shared by the benchmarks, so the application and the modules must be set
// up before any of them runs. State left in the session, such as the view mode, carries over to
// the next benchmark.
Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    // Pinned before the state is built, so that the fill-in, the page and the benchmarks' own
    // nowLocal() calls agree on the same moment.
    Clock::setCurrent(std::make_shared<ManualClock>(QDateTime(QDate(2025, 6, 16), QTime(10, 0))));
    made.controller = std::make_unique<WorkspaceController>(std::make_shared<NullStateGateway>());
    // The route is set before the shell starts, so the content fetched below is the schedule page;
    // on another route the cast would give null.
    made.controller->apply(buildState().copyWith({.route = WorkspaceRoute::schedule}), ApplyMode::silent);
    DesktopShell config;
    config.controller = made.controller.get();
    config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
    made.shell = std::make_unique<DesktopShellState>(config);
    made.shell->resize(1400, 860);
    made.shell->start();
    made.shell->show();
    QCoreApplication::processEvents();
    made.page = qobject_cast<SchedulePage*>(made.shell->currentRouteContent());
    made.session = ScheduleRouteSession::of(*made.shell);
    // Moving the unique_ptrs out leaves the objects where they are, so config's controller
    // pointer, page and session stay valid.
    return made;
  }();
  return f;
}

// processEvents() alone does not deliver deleteLater() requests posted at this loop level, so they
// are sent explicitly first; otherwise widgets dropped by a redraw would pile up from run to run.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The baseline for the year redraw: filtering and bucketing are both inside the timed loop, with
// no widget work. "days" ends up as the number of dates that have a bucket.
void BM_BucketsAlone(benchmark::State& state) {
  Fixture& f = fixture();
  const WorkspaceState& s = f.controller->state();
  int days = 0;
  for (auto _ : state) {
    const auto visible = visibleScheduleEvents(*s.events, *s.workspaces, f.session->visibility(true),
                                               Clock::current().nowLocal());
    const auto buckets = scheduleEventsByDate(visible);
    days = static_cast<int>(buckets.size());
    benchmark::DoNotOptimize(days);
  }
  state.counters["events"] = static_cast<double>(s.events->size());
  state.counters["days"] = days;
}

// What a month view asks of the events: its 42 days' buckets, and the
// category pane's counts.
void BM_MonthBucketsOnly(benchmark::State& state) {
  Fixture& f = fixture();
  const WorkspaceState& s = f.controller->state();
  // Computed once outside the loop, so only the bucketing for these days is timed.
  const std::vector<QDate> days = scheduleCalendarDays(QDate(2025, 6, 16));
  for (auto _ : state) {
    auto buckets = scheduleEventsByDateOn(*s.events, *s.workspaces, days, f.session->visibility(true),
                                          Clock::current().nowLocal());
    benchmark::DoNotOptimize(buckets);
  }
}

void BM_CategoryCounts(benchmark::State& state) {
  Fixture& f = fixture();
  const WorkspaceState& s = f.controller->state();
  for (auto _ : state) {
    auto counts = countVisibleScheduleEvents(*s.events, *s.workspaces, f.session->visibility(true),
                                             Clock::current().nowLocal());
    benchmark::DoNotOptimize(counts);
  }
}

// Switching the view and settling come before the loop, so the timing covers a redraw of a view
// already shown, not its first construction.
void redraw(benchmark::State& state, ScheduleViewMode mode, bool paint) {
  Fixture& f = fixture();
  f.session->setViewMode(mode);
  settle();
  QImage canvas(f.page->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    f.page->syncWithState(f.controller->state());
    if (paint) {
      // Scoped to this block so the painter ends before the next pass opens one on the same
      // canvas.
      QPainter painter(&canvas);
      f.page->activeView()->render(&painter);
    }
    // Clean-up of replaced widgets is kept out of the measured time, yet done on each pass so that
    // the next one starts from the same condition.
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
}

void BM_YearRedraw(benchmark::State& state) { redraw(state, ScheduleViewMode::year, false); }
void BM_YearRedrawAndPaint(benchmark::State& state) { redraw(state, ScheduleViewMode::year, true); }
void BM_MonthRedraw(benchmark::State& state) { redraw(state, ScheduleViewMode::month, false); }
void BM_MonthRedrawAndPaint(benchmark::State& state) { redraw(state, ScheduleViewMode::month, true); }
void BM_DayRedraw(benchmark::State& state) { redraw(state, ScheduleViewMode::day, false); }

}  // namespace

BENCHMARK(BM_BucketsAlone)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_MonthBucketsOnly)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_CategoryCounts)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_YearRedraw)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_YearRedrawAndPaint)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_MonthRedraw)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_MonthRedrawAndPaint)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_DayRedraw)->Unit(benchmark::kMillisecond)->MinTime(0.3);

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin on construction. A value
  // already set is kept, so the run can also be made on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  registerAppModules(ModuleRegistry::global());
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=7";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  // Placed right after the program name and ahead of the caller's flags: the later flag wins, so
  // --benchmark_repetitions=3 on the command line still overrides the 7. The three strings must
  // outlive args, which only points into them.
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The fixture is a static and would otherwise be destroyed after main, when QApplication is
  // already gone; widgets must be deleted before it. The controller may stay until exit.
  fixture().shell.reset();
  return 0;
}
