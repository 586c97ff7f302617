// The boards page of a real shell on a workspace of 2,000 tasks in 20
// boards: the first build of the lanes (entering the boards route, laid
// out), the redraw after one task's checkbox was ticked (the card of each
// task is kept; only the changed board re-orders), and the first build of
// the quadrant view. Runs alternate; medians. Offscreen unless a display is
// set (QT_QPA_PLATFORM).
#include <QApplication>
#include <QFuture>
#include <QMainWindow>
#include <QSet>
#include <cstdio>

#include "core/time/clock.h"
#include "features/boards/presentation/boards_cards.h"
#include "features/boards/presentation/boards_page.h"
#include "features/boards/presentation/boards_route_session.h"
#include "median_runner.h"
#include "shell/app_modules.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"

namespace {

// Starts from the seed state and swaps in one generated workspace. The running index n spreads the
// tasks over the quadrants unevenly: importance is high for odd n and urgency is high for
// multiples of 5, so of the 2,000 tasks 200 are high in both, 800 in importance only, 200 in
// urgency only and 800 in neither.
WorkspaceState buildState(WorkspaceRoute route) {
  TaskWorkspace workspace;
  workspace.id = QStringLiteral("workspace-bench");
  workspace.name = QStringLiteral("基准");
  QStringList boardIds;
  int n = 0;
  for (int b = 0; b < 20; ++b) {
    TaskBoard board;
    board.id = QStringLiteral("board-%1").arg(b);
    board.name = QStringLiteral("看板 %1").arg(b);
    for (int t = 0; t < 100; ++t, ++n) {
      TaskItem task;
      // n runs on across the boards, so board b holds indexes 100*b to 100*b+99;
      // BM_RedrawAfterOneToggle relies on this numbering to name its task.
      task.id = QStringLiteral("task-%1").arg(1767225600000000LL + n);
      task.title = QStringLiteral("任务 %1：整理需求与排期").arg(n);
      task.description = QStringLiteral("说明 %1").arg(n);
      task.status = QStringLiteral("planned");
      task.priority = n % 3 == 0 ? QStringLiteral("high") : QStringLiteral("medium");
      task.importance = n % 2 ? QStringLiteral("high") : QStringLiteral("low");
      task.urgency = n % 5 ? QStringLiteral("low") : QStringLiteral("high");
      task.createdAt = QStringLiteral("2026-01-01 09:00");
      task.colorHex = normalizeTaskColorHex(std::nullopt, task.priority);
      board.tasks.push_back(task);
    }
    boardIds << board.id;
    workspace.boards.push_back(board);
  }
  workspace.boardColumns = normalizeBoardColumns({}, boardIds);
  WorkspaceState state = WorkspaceSeed::build();
  // These ids refer to the generated workspace, which enters the state only with the second
  // copyWith below; only that final state is returned.
  state = state.copyWith({.route = route, .activeWorkspaceId = workspace.id, .activeBoardId = boardIds.front()});
  WorkspaceStateChanges lists;
  lists.workspaces = makeSharedList<TaskWorkspace>({workspace});
  return state.copyWith(lists);
}

// A main window with a started shell on the controller.
struct Window {
  explicit Window(WorkspaceRoute route) : controller(std::make_shared<NullStateGateway>()) {
    // The state goes in before the shell exists, so the shell starts directly on the requested
    // route with the generated tasks.
    controller.apply(buildState(route), ApplyMode::silent);
    DesktopShell config;
    config.controller = &controller;
    config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
    // One hour in milliseconds, to keep the update check out of the timed runs.
    config.firstUpdateCheckDelayMs = 3600 * 1000;
    shell = new DesktopShellState(config, &window);
    window.setCentralWidget(shell);
    window.resize(1440, 900);
    shell->start();
    window.show();
    settle();
  }
  ~Window() {
    // Runs before the members are destroyed, so pending persists end while the controller still
    // exists.
    controller.persistChain().waitForFinished();
  }
  // Delivers pending layout requests first, then the other waiting events, so a timed step
  // includes the layout and painting it caused and not just the call that started it.
  static void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
  }
  // Null while the current route shows something other than a boards page.
  BoardsPage* page() const { return qobject_cast<BoardsPage*>(shell->currentRouteContent()); }
  int taskCards() const { return static_cast<int>(shell->findChildren<TaskCardWidget*>().size()); }

  // Declared before the window so that it is destroyed after it: the shell, owned by the window,
  // holds a pointer to this controller.
  WorkspaceController controller;
  QMainWindow window;
  DesktopShellState* shell = nullptr;
};

// Each run needs a fresh window, because only the first entry into the boards route builds the
// lanes. It opens on the overview untimed; counting the cards and tearing down are untimed too.
void BM_FirstLanesBuild(benchmark::State& state) {
  int cards = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>(WorkspaceRoute::overview);
    state.ResumeTiming();
    window->controller.setRoute(WorkspaceRoute::boards);
    Window::settle();
    state.PauseTiming();
    cards = window->taskCards();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["task_cards"] = cards;
}

// One window serves all runs. Cards are compared by pointer before and after the toggle, and the
// counter reports the last run's result.
void BM_RedrawAfterOneToggle(benchmark::State& state) {
  Window window(WorkspaceRoute::boards);
  BoardsRouteSession* session = BoardsRouteSession::of(*window.shell);
  bool done = false;
  int rebuilt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QSet<TaskCardWidget*> before;
    for (TaskCardWidget* card : window.shell->findChildren<TaskCardWidget*>()) before.insert(card);
    // Flipped on each run (true, false, true...), so that every toggle asks for a different value
    // than the one before.
    done = !done;
    state.ResumeTiming();
    // Index 750 is 7 * 100 + 50, a task of board-7; the board and task ids must agree with
    // buildState.
    session->toggleTaskCompleted("workspace-bench", "board-7", QStringLiteral("task-%1").arg(1767225600000000LL + 750),
                                 done);
    Window::settle();
    state.PauseTiming();
    rebuilt = 0;
    for (TaskCardWidget* card : window.shell->findChildren<TaskCardWidget*>()) {
      if (!before.contains(card)) ++rebuilt;
    }
    state.ResumeTiming();
  }
  state.counters["cards_rebuilt"] = rebuilt;
}

// Opens on the boards route untimed, so the page and its session already exist and only the switch
// to the quadrant view is timed.
void BM_FirstQuadrantBuild(benchmark::State& state) {
  int cards = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>(WorkspaceRoute::boards);
    BoardsRouteSession* session = BoardsRouteSession::of(*window->shell);
    state.ResumeTiming();
    session->setViewMode(window->page(), BoardsPageViewMode::quadrant);
    Window::settle();
    state.PauseTiming();
    cards = window->taskCards();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["task_cards"] = cards;
}

}  // namespace

// The count is fixed because the untimed window setup dominates the cost; left to choose by timed
// work alone, the library could run many more.
BENCHMARK(BM_FirstLanesBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RedrawAfterOneToggle)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstQuadrantBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which is when Qt picks its platform plugin.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  registerAppModules(ModuleRegistry::global());
  // Holds the time at one fixed moment, so what is drawn from the clock does not vary with the day
  // of the run.
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0))));
  const auto medians = bench_medians::run(argc, argv, 5);
  // Gives 0 for a benchmark that has no median, for instance one filtered out on the command line.
  auto ms = [&](const char* name) { return medians.count(name) ? medians.at(name).ms : 0.0; };
  const double build = ms("BM_FirstLanesBuild");
  // The build time is the divisor below; without it the summary is skipped and the exit code is
  // still 0.
  if (build <= 0) return 0;
  std::printf("\nmedians:\n");
  std::printf("  first lanes build            %8.2f ms\n", build);
  // With a build of 200 ms and a redraw of 40 ms this prints 20.0 %. The target is only printed
  // and does not affect the exit code.
  std::printf("  redraw after one toggle      %8.2f ms  %5.1f %% of the build (target <= 25 %%)\n",
              ms("BM_RedrawAfterOneToggle"), 100 * ms("BM_RedrawAfterOneToggle") / build);
  std::printf("  first quadrant build         %8.2f ms\n", ms("BM_FirstQuadrantBuild"));
  return 0;
}
