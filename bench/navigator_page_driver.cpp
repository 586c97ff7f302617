// The navigator page's redraw after a search keystroke, on two data roots,
// for bench/navigator_page.sh:
//
//   bench_navigator_page <small root> <large root> [rounds]
//
// Opens the real shell on the navigator route of each root (program
// modules, an in-memory state gateway, link icons from disk only), types a
// query into the page's search field one keystroke at a time and back, and
// times each keystroke from the text change to the painted window (the
// shell's redraw, the page's filter and update, layout and paint).
// Rounds alternate between the two roots. Prints the first build of each
// page and, per root, the median keystroke in microseconds.

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "features/navigation/application/workspace_controller_navigation.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "features/navigation/infrastructure/navigation_target_icons.h"
#include "features/navigation/presentation/navigator_page.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"
#include "workspace/workspace_store.h"

namespace {

using Clock = std::chrono::steady_clock;

class NoIcons final : public NavTargetIconFetcher {
 public:
  std::optional<QByteArray> fetch(const QString&) override { return std::nullopt; }
};

struct Side {
  std::unique_ptr<WorkspaceController> controller;
  std::unique_ptr<QMainWindow> window;
  DesktopShellState* shell = nullptr;
  std::vector<long long> keystrokes;
  long long firstBuildUs = 0;
  int links = 0;
};

void settle(QWidget* window) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents();
  window->repaint();
}

Side open(const QString& root) {
  Side side;
  side.controller = std::make_unique<WorkspaceController>(std::make_shared<NullStateGateway>());
  WorkspaceState state = WorkspaceSeed::build().copyWith(
      {.route = WorkspaceRoute::overview, .storage = WorkspaceStore::defaultStorageProfile(root)});
  state = WorkspaceControllerNavigationActions::withNavigationSnapshot(state, NavigationModuleStorage::read(root),
                                                                       std::nullopt);
  for (const NavCategory& category : *state.navCategories) side.links += static_cast<int>(category.items.size());
  side.controller->apply(state, ApplyMode::silent);
  DesktopShell config;
  config.controller = side.controller.get();
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  side.window = std::make_unique<QMainWindow>();
  side.shell = new DesktopShellState(config, side.window.get());
  side.window->setCentralWidget(side.shell);
  side.window->resize(1440, 900);
  side.shell->start();
  side.window->show();
  settle(side.window.get());
  const auto started = Clock::now();
  side.controller->setRoute(WorkspaceRoute::navigator);
  settle(side.window.get());
  side.firstBuildUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
  return side;
}

long long median(std::vector<long long> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void typeRound(Side& side) {
  auto* page = qobject_cast<NavigatorPage*>(side.shell->currentRouteContent());
  if (!page) return;
  const QString query = QStringLiteral("site 12");
  std::vector<QString> steps;
  for (int i = 1; i <= query.size(); ++i) steps.push_back(query.left(i));
  for (int i = query.size() - 1; i >= 0; --i) steps.push_back(query.left(i));
  for (const QString& text : steps) {
    const auto started = Clock::now();
    page->searchField()->setText(text);
    settle(side.window.get());
    side.keystrokes.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("usage: bench_navigator_page <small root> <large root> [rounds]\n", stderr);
    return 2;
  }
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  NavTargetIconFetcher::setCurrent(std::make_shared<NoIcons>());
  const int rounds = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 7;
  Side small = open(QString::fromLocal8Bit(argv[1]));
  Side large = open(QString::fromLocal8Bit(argv[2]));
  // One round each to warm caches, then alternate.
  typeRound(small);
  typeRound(large);
  small.keystrokes.clear();
  large.keystrokes.clear();
  for (int r = 0; r < rounds; ++r) {
    typeRound(r % 2 ? large : small);
    typeRound(r % 2 ? small : large);
  }
  std::printf("first build: %d links %lld us, %d links %lld us\n", small.links, small.firstBuildUs, large.links,
              large.firstBuildUs);
  std::printf("keystroke median: %d links %lld us (%zu keystrokes), %d links %lld us (%zu keystrokes)\n", small.links,
              median(small.keystrokes), small.keystrokes.size(), large.links, median(large.keystrokes),
              large.keystrokes.size());
  std::printf("ratio %d/%d links: %.2f\n", large.links, small.links,
              static_cast<double>(median(large.keystrokes)) / static_cast<double>(std::max(1LL, median(small.keystrokes))));
  large.window.reset();
  small.window.reset();
  return 0;
}
