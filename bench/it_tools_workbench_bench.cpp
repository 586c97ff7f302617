// The IT tools workbench with 200 JSON tabs, through the real shell:
//   sync        - the tab synchronisation a redraw runs first, when nothing
//                 changed (the workbench's part of every redraw);
//   redraw      - a whole redraw of the shell on the IT tools route (the
//                 sync included), for comparison;
//   snapshot    - what a persist does on the UI thread with 200 tabs whose
//                 outputs hold 100 KB each: a copy of the tab state (texts
//                 are shared, not copied);
//   encode+write - what the worker then does: encode the eighteen keys
//                 and write the file through a temporary file and a rename.
// Rounds alternate sync and redraw, then snapshot and encode+write; medians
// are reported. Usage: bench_it_tools_workbench_bench [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/storage/storage_fs.h"
#include "features/it_tools/application/workspace_controller_it_tools.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"

namespace {

class ManualTimer final : public ShellTimer {
 public:
  void start(int intervalMs, bool, std::function<void()>) override {
    interval_ = intervalMs;
    active_ = true;
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }
  int intervalMs() const override { return interval_; }

 private:
  int interval_ = 0;
  bool active_ = false;
};

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
  QTemporaryDir root;

  WorkspaceController controller(std::make_shared<NullStateGateway>());
  WorkspaceState state = WorkspaceSeed::build();
  StorageProfile storage = state.storage;
  storage.path = root.path();
  controller.apply(state.copyWith({.route = WorkspaceRoute::itTools, .storage = storage}), ApplyMode::silent);
  DesktopShell config;
  config.controller = &controller;
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  config.timerFactory = [] { return std::make_unique<ManualTimer>(); };
  config.updateOptions.defaultManifestUrl = QString();
  auto shell = std::make_unique<DesktopShellState>(config);
  shell->resize(1400, 860);
  shell->show();
  shell->start();
  ItToolsRouteSession* session = ItToolsRouteSession::of(*shell);
  while (session->restoring()) QApplication::processEvents();
  const ITToolItem json = *WorkspaceControllerItToolsActions::itToolDefinitionById(controller.state(), "tool-json");
  for (int i = 0; i < 199; ++i) session->openTab(controller.state(), json, true);
  QApplication::processEvents();
  const QString output(100 * 1024, QLatin1Char('x'));

  std::vector<double> sync, redraw, snapshot, write;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    session->sync(controller.state());
    sync.push_back(msSince(t));
    t.restart();
    shell->redraw();
    redraw.push_back(msSince(t));
  }
  // Every tab's output: 100 KB.
  for (const ItToolTabEntry& tab : session->workbench().tabs) session->recordFor<JsonToolTabState>(tab.id).output = output;
  const QString path = QDir(root.path()).filePath(QStringLiteral("settings/it_tool_runtime.json"));
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    const ItToolWorkbenchState copy = session->workbench();
    snapshot.push_back(msSince(t));
    t.restart();
    StorageFs::writeFileAtomically(path, encodeItToolRuntimeText(copy), false);
    write.push_back(msSince(t));
  }
  std::printf("tabs=%zu rounds=%d\n", session->workbench().tabs.size(), rounds);
  std::printf("sync (no change)      median %.3f ms\n", median(sync));
  std::printf("redraw (itTools)      median %.3f ms   sync/redraw = %.3f\n", median(redraw),
              median(sync) / median(redraw));
  std::printf("persist snapshot (UI) median %.3f ms\n", median(snapshot));
  std::printf("encode+write (worker) median %.3f ms   file %lld bytes\n", median(write),
              static_cast<long long>(QFileInfo(path).size()));
  shell.reset();
  return 0;
}
