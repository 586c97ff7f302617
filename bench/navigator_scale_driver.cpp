// The navigator page at a large number of links, for bench/navigator_scale.sh:
//
//   bench_navigator_scale open <empty root> <large root> [rounds]
//   bench_navigator_scale import <template root> <category id> <lines> [rounds]
//
// Both open the real shell (program modules, an in-memory state gateway,
// link icons from disk only) in a 1440 x 900 window.
//
// open: the first open of the navigator route and leaving it again, on a
// root whose categories hold no link beside one whose categories hold many.
// Each run builds a fresh shell on the overview route with the tree already
// read, then times the route switch to the painted window, and the switch
// back. Runs alternate between the roots; medians.
//
// import: a bulk import through the page (the import button, the prompt
// answered with <lines> lines, to "已导入 N 个链接。" with the page redrawn and
// painted) beside the storage-only import (the same batches through
// createItemFiles, meta.json once, and then the read the page's reload
// does), each on a fresh copy of the template root. While the page import
// runs, a 1 ms timer on the UI thread records the longest time the thread
// did not answer. A third side cancels the page import at 88 % and times
// the click on "取消导入" to the "已取消导入…" message and to the redrawn
// page. Runs alternate; medians.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

#include "core/storage/keyed_serial_queue.h"
#include "features/navigation/application/workspace_controller_navigation.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "features/navigation/infrastructure/navigation_target_icons.h"
#include "features/navigation/presentation/navigator_page.h"
#include "features/navigation/presentation/navigator_session.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"
#include "workspace/workspace_store.h"

namespace {

using Clock = std::chrono::steady_clock;
using Storage = NavigationModuleStorage;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class NoIcons final : public NavTargetIconFetcher {
 public:
  std::optional<QByteArray> fetch(const QString&) override { return std::nullopt; }
};

// Answers the import prompt with the lines given; nothing else is asked.
class ImportPrompts final : public NavigatorPrompts {
 public:
  explicit ImportPrompts(NavImportResult result) : result_(std::move(result)) {}
  std::optional<NavItemEditorResult> editItem(QWidget*, const std::vector<NavCategory>&, const QString&,
                                              const std::optional<NavItem>&) override {
    return std::nullopt;
  }
  std::optional<NavCategoryEditorResult> editCategory(QWidget*, const std::optional<NavCategory>&) override {
    return std::nullopt;
  }
  std::optional<NavCategoryEditorResult> editSpace(QWidget*, const std::optional<NavSpace>&) override {
    return std::nullopt;
  }
  bool confirm(QWidget*, const NavConfirm&) override { return false; }
  // Asked once: the lines move on, as the dialog's do.
  std::optional<NavImportResult> importItems(QWidget*, const std::vector<NavCategory>&, const QString&) override {
    return std::move(result_);
  }
  std::optional<QStringList> chooseExportSpaces(QWidget*, const std::vector<NavSpace>&) override {
    return std::nullopt;
  }
  std::optional<int> chooseMenu(QWidget*, const QRect&, const std::vector<NavMenuEntry>&) override {
    return std::nullopt;
  }

 private:
  NavImportResult result_;
};

struct Shell {
  std::unique_ptr<WorkspaceController> controller;
  std::unique_ptr<QMainWindow> window;
  DesktopShellState* shell = nullptr;
  ~Shell() {
    window.reset();
    KeyedSerialQueue::storage().waitForAll(std::chrono::seconds(120));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

void settle(QWidget* window) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents();
  window->repaint();
}

std::unique_ptr<Shell> openShell(const WorkspaceState& loaded, WorkspaceRoute route) {
  auto side = std::make_unique<Shell>();
  side->controller = std::make_unique<WorkspaceController>(std::make_shared<NullStateGateway>());
  side->controller->apply(loaded.copyWith({.route = route}), ApplyMode::silent);
  DesktopShell config;
  config.controller = side->controller.get();
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  side->window = std::make_unique<QMainWindow>();
  side->shell = new DesktopShellState(config, side->window.get());
  side->window->setCentralWidget(side->shell);
  side->window->resize(1440, 900);
  side->shell->start();
  side->window->show();
  settle(side->window.get());
  return side;
}

WorkspaceState loadedState(const QString& root) {
  WorkspaceState state = WorkspaceSeed::build().copyWith(
      {.route = WorkspaceRoute::overview, .storage = WorkspaceStore::defaultStorageProfile(root)});
  return WorkspaceControllerNavigationActions::withNavigationSnapshot(state, Storage::read(root), std::nullopt);
}

int linkCount(const WorkspaceState& state) {
  int links = 0;
  for (const NavCategory& category : *state.navCategories) links += static_cast<int>(category.items.size());
  return links;
}

template <class T>
T median(std::vector<T> values) {
  if (values.empty()) return T();
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString list(const std::vector<long long>& values) {
  QStringList out;
  for (const long long v : values) out.push_back(QString::number(v));
  return out.join(QLatin1Char(' '));
}

// --- open ---

struct OpenSide {
  WorkspaceState state;
  int links = 0;
  std::vector<long long> open;
  std::vector<long long> leave;
};

void openRound(OpenSide& side) {
  auto shell = openShell(side.state, WorkspaceRoute::overview);
  auto started = Clock::now();
  shell->controller->setRoute(WorkspaceRoute::navigator);
  settle(shell->window.get());
  side.open.push_back(msSince(started));
  started = Clock::now();
  shell->controller->setRoute(WorkspaceRoute::overview);
  settle(shell->window.get());
  side.leave.push_back(msSince(started));
}

int runOpen(const QString& emptyRoot, const QString& largeRoot, int rounds) {
  OpenSide empty{loadedState(emptyRoot)};
  OpenSide large{loadedState(largeRoot)};
  empty.links = linkCount(empty.state);
  large.links = linkCount(large.state);
  // One run each to warm caches, then alternate.
  openRound(empty);
  openRound(large);
  empty.open.clear();
  empty.leave.clear();
  large.open.clear();
  large.leave.clear();
  for (int r = 0; r < rounds; ++r) {
    openRound(r % 2 ? large : empty);
    openRound(r % 2 ? empty : large);
  }
  std::printf("first open of the navigator route, median of %d (ms):\n", rounds);
  std::printf("  %6d links: open %5lld, leave %5lld   (open runs: %s)\n", empty.links, median(empty.open),
              median(empty.leave), qPrintable(list(empty.open)));
  std::printf("  %6d links: open %5lld, leave %5lld   (open runs: %s)\n", large.links, median(large.open),
              median(large.leave), qPrintable(list(large.open)));
  std::printf("ratio open %d links / %d links: %.2f\n", large.links, empty.links,
              static_cast<double>(median(large.open)) / static_cast<double>(std::max(1LL, median(empty.open))));
  return 0;
}

// --- import ---

// A fresh copy of the template root.
std::unique_ptr<QTemporaryDir> copyRoot(const QString& templateRoot) {
  auto dir = std::make_unique<QTemporaryDir>();
  QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), templateRoot + QStringLiteral("/."), dir->path()});
  return dir;
}

// The longest time between two ticks of a 1 ms timer on the UI thread.
class StallWatch : public QObject {
 public:
  StallWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const auto now = Clock::now();
      const double cpu = threadCpuMs();
      const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
      longest_ = std::max(longest_, gap);
      busiest_ = std::max(busiest_, cpu - lastCpu_);
      // Each stall over 50 ms, with when it ended and the UI thread's
      // processor time in it (the rest it waited for a processor), on
      // stderr.
      if (gap > 50) {
        std::fprintf(stderr, "  stall %.0f ms (%.0f ms on the processor) ending at %.0f ms\n", gap, cpu - lastCpu_,
                     std::chrono::duration<double, std::milli>(now - started_).count());
      }
      last_ = now;
      lastCpu_ = cpu;
    });
  }
  static double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  }
  void start() {
    lastCpu_ = threadCpuMs();
    busiest_ = 0;
    last_ = Clock::now();
    started_ = last_;
    longest_ = 0;
    timer_.start();
  }
  // The gap up to now counts too: the work of the last event before the
  // import was seen to end (its redraw) had no tick after it.
  double stop() {
    timer_.stop();
    const double cpu = threadCpuMs();
    longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(Clock::now() - last_).count());
    busiest_ = std::max(busiest_, cpu - lastCpu_);
    return longest_;
  }
  // The most processor time the UI thread spent between two ticks.
  double busiest() const { return busiest_; }

 private:
  QTimer timer_;
  Clock::time_point last_;
  Clock::time_point started_;
  double lastCpu_ = 0;
  double longest_ = 0;
  double busiest_ = 0;
};

struct PageImport {
  long long totalMs = 0;
  double stallMs = 0;
  double busyMs = 0;
  long long cancelToMessageMs = -1;
  long long cancelToPageMs = -1;
  int shown = 0;
};

void spin(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

PageImport importThroughPage(const QString& templateRoot, const QString& categoryId,
                             const std::vector<NavItemDraft>& drafts, bool cancel) {
  auto root = copyRoot(templateRoot);
  auto shell = openShell(loadedState(root->path()), WorkspaceRoute::navigator);
  NavigatorRouteSession* session = NavigatorRouteSession::of(*shell->shell);
  session->setPrompts(std::make_shared<ImportPrompts>(NavImportResult{categoryId, drafts}));
  auto* page = qobject_cast<NavigatorPage*>(shell->shell->currentRouteContent());
  PageImport out;
  const int total = static_cast<int>(drafts.size());
  auto shownInCategory = [&] {
    for (const NavCategory& category : *shell->controller->state().navCategories) {
      if (category.id == categoryId) return static_cast<int>(category.items.size());
    }
    return 0;
  };
  Clock::time_point cancelledAt;
  bool cancelClicked = false;
  if (cancel) {
    QObject::connect(session, &NavigatorRouteSession::importProgressChanged, page, [&] {
      const auto& progress = session->importProgress();
      if (!cancelClicked && progress && progress->handled >= total * 88 / 100) {
        cancelClicked = true;
        cancelledAt = Clock::now();
        page->importCancelButton()->click();
      }
    });
  }
  StallWatch watch;
  watch.start();
  const auto started = Clock::now();
  QObject::connect(session, &NavigatorRouteSession::importProgressChanged, page, [&] {
    const auto& progress = session->importProgress();
    if (!progress || progress->handled == 0) {
      std::fprintf(stderr, "  progress %s at %lld ms\n", progress ? "started" : "ended", msSince(started));
    }
  });
  QObject::connect(shell->controller.get(), &WorkspaceController::changed, page,
                   [&] { std::fprintf(stderr, "  state changed at %lld ms\n", msSince(started)); });
  page->importButton()->click();
  if (cancel) {
    spin([&] { return shell->shell->visiblePlanMessage().startsWith(QStringLiteral("已取消导入")); });
    out.cancelToMessageMs = msSince(cancelledAt);
    spin([&] { return !session->importProgress() && shownInCategory() > 0; });
    settle(shell->window.get());
    out.cancelToPageMs = msSince(cancelledAt);
  } else {
    const QString done = QStringLiteral("已导入 %1 个链接。").arg(total);
    spin([&] { return shell->shell->visiblePlanMessage() == done && shownInCategory() == total; });
    settle(shell->window.get());
  }
  out.totalMs = msSince(started);
  out.stallMs = watch.stop();
  out.busyMs = watch.busiest();
  out.shown = shownInCategory();
  return out;
}

struct StorageImport {
  long long filesAndMetaMs = 0;
  long long withReadMs = 0;
};

StorageImport importThroughStorage(const QString& templateRoot, const QString& categoryId,
                                   const std::vector<NavItemDraft>& drafts) {
  auto root = copyRoot(templateRoot);
  StorageImport out;
  const auto started = Clock::now();
  std::shared_ptr<Storage::ImportNames> names;
  QStringList ids;
  std::vector<QStringList> tags;
  for (std::size_t next = 0; next < drafts.size();) {
    const Storage::ItemsBatch batch = Storage::createItemFiles(root->path(), categoryId, drafts, next, 150, names);
    ids += batch.ids;
    tags.insert(tags.end(), batch.tags.begin(), batch.tags.end());
    next = batch.next;
  }
  Storage::recordCreatedItems(root->path(), categoryId, ids, tags);
  out.filesAndMetaMs = msSince(started);
  const NavigationSnapshot snapshot = Storage::read(root->path());
  out.withReadMs = msSince(started);
  return out;
}

int runImport(const QString& templateRoot, const QString& categoryId, int lines, int rounds) {
  QString text;
  for (int i = 0; i < lines; ++i) text += QStringLiteral("big%1 | https://example.org/q%1\n").arg(i);
  const std::vector<NavItemDraft> drafts = parseNavImportDrafts(text, {});
  std::vector<long long> page;
  std::vector<double> stall;
  std::vector<double> busy;
  std::vector<long long> storage;
  std::vector<long long> storageRead;
  std::vector<long long> cancelMessage;
  std::vector<long long> cancelPage;
  std::vector<double> cancelStall;
  for (int r = 0; r < rounds; ++r) {
    auto pageRun = [&] {
      const PageImport run = importThroughPage(templateRoot, categoryId, drafts, false);
      page.push_back(run.totalMs);
      stall.push_back(run.stallMs);
      busy.push_back(run.busyMs);
      std::fprintf(stderr, "page import: %lld ms, longest stall %.1f ms, %d links shown\n", run.totalMs, run.stallMs,
                   run.shown);
    };
    auto storageRun = [&] {
      const StorageImport run = importThroughStorage(templateRoot, categoryId, drafts);
      storage.push_back(run.filesAndMetaMs);
      storageRead.push_back(run.withReadMs);
      std::fprintf(stderr, "storage import: %lld ms, with the read %lld ms\n", run.filesAndMetaMs, run.withReadMs);
    };
    if (r % 2) {
      storageRun();
      pageRun();
    } else {
      pageRun();
      storageRun();
    }
    const PageImport cancelled = importThroughPage(templateRoot, categoryId, drafts, true);
    cancelMessage.push_back(cancelled.cancelToMessageMs);
    cancelPage.push_back(cancelled.cancelToPageMs);
    cancelStall.push_back(cancelled.stallMs);
    std::fprintf(stderr, "cancelled import: message after %lld ms, page after %lld ms, longest stall %.1f ms, %d shown\n",
                 cancelled.cancelToMessageMs, cancelled.cancelToPageMs, cancelled.stallMs, cancelled.shown);
  }
  std::printf("import of %d lines, median of %d (ms):\n", lines, rounds);
  std::printf("  through the page:           %6lld   (runs: %s)\n", median(page), qPrintable(list(page)));
  std::printf("  storage only:               %6lld   (runs: %s)\n", median(storage), qPrintable(list(storage)));
  std::printf("  storage only, then read:    %6lld   (runs: %s)\n", median(storageRead), qPrintable(list(storageRead)));
  std::printf("  longest UI-thread stall during the page import: %.1f ms (longest of all runs %.1f ms)\n",
              median(stall), *std::max_element(stall.begin(), stall.end()));
  std::printf("  the same, counting only the UI thread's processor time in it: %.1f ms\n", median(busy));
  std::printf("  cancel at 88 %%: message after %lld ms, page redrawn after %lld ms, longest stall %.1f ms\n",
              median(cancelMessage), median(cancelPage), median(cancelStall));
  std::printf("ratio page / storage only: %.2f; page / storage then read: %.2f\n",
              static_cast<double>(median(page)) / static_cast<double>(std::max(1LL, median(storage))),
              static_cast<double>(median(page)) / static_cast<double>(std::max(1LL, median(storageRead))));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (!(mode == QStringLiteral("open") && argc >= 4) && !(mode == QStringLiteral("import") && argc >= 5)) {
    std::fputs("usage: bench_navigator_scale open <empty root> <large root> [rounds]\n"
               "       bench_navigator_scale import <template root> <category id> <lines> [rounds]\n",
               stderr);
    return 2;
  }
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  NavTargetIconFetcher::setCurrent(std::make_shared<NoIcons>());
  if (mode == QStringLiteral("open")) {
    const int rounds = argc > 4 ? std::max(1, QString::fromLocal8Bit(argv[4]).toInt()) : 5;
    return runOpen(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), rounds);
  }
  const int rounds = argc > 5 ? std::max(1, QString::fromLocal8Bit(argv[5]).toInt()) : 3;
  return runImport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                   QString::fromLocal8Bit(argv[4]).toInt(), rounds);
}
