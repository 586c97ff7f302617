// The resources route showing the ports table of an inventory of N ports
// (20 hosts, one 1-65535 plan): one allocation through the route's actions,
// then the time of the shell's redraw that follows it (the page rebuilding
// the ports table's model) and of the next event-loop turn (layout and
// painting of the visible rows). A first allocation warms everything up and
// is not counted. Prints "redraw_us R paint_us P rows N". Used by
// bench/resource_page.sh.
//
//   bench_resource_page --ports N

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <chrono>
#include <cstdio>

#include "features/resources/presentation/resource_page.h"
#include "features/resources/presentation/resource_table_view.h"
#include "features/resources/presentation/resources_module.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  int count = 1000;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--ports")) count = args[i + 1].toInt();
  }

  std::vector<ResourceHost> hosts;
  for (int i = 0; i < 20; ++i) {
    hosts.push_back({QStringLiteral("host-%1").arg(i), QStringLiteral("prod"), QStringLiteral("prod-app-%1").arg(i, 2, 10, QLatin1Char('0')),
                     {QStringLiteral("10.0.0.%1").arg(i)}, QString(), QString(), QString()});
  }
  std::vector<ResourcePort> ports;
  for (int n = 1; n <= count; ++n) {
    ResourcePort p;
    p.id = QStringLiteral("resource-port-%1").arg(n);
    p.hostId = QStringLiteral("host-%1").arg(n % 20);
    p.port = n;
    p.planId = QStringLiteral("plan-all");
    p.allocationStrategy = QStringLiteral("sequential");
    p.allocatedAt = QStringLiteral("2026-03-01 09:00");
    p.note = n % 3 == 0 ? QStringLiteral("服务 %1 的端口，部署于容器集群").arg(n) : QString();
    ports.push_back(p);
  }
  WorkspaceController controller(std::make_shared<NullStateGateway>());
  controller.apply(WorkspaceSeed::build().copyWith(
                       {.route = WorkspaceRoute::resources,
                        .resourceNamespaces = makeSharedList<ResourceNamespace>({{"ns", "prod", "", ""}}),
                        .resourceHosts = makeSharedList(std::move(hosts)),
                        .resourcePorts = makeSharedList(std::move(ports)),
                        .resourcePortPlans = makeSharedList<ResourcePortPlan>(
                            {{"plan-all", "prod", "all", 1, 65535, "TCP", "", "", ""}}),
                        .resourceManagementSection = QStringLiteral("ports")}),
                   ApplyMode::silent);

  // Listeners run in connection order: these two bracket the shell's redraw.
  std::chrono::steady_clock::time_point before;
  std::chrono::steady_clock::time_point after;
  QObject::connect(&controller, &WorkspaceController::changed, [&] { before = std::chrono::steady_clock::now(); });
  DesktopShell config;
  config.controller = &controller;
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  QMainWindow window;
  auto* shell = new DesktopShellState(config, &window);
  window.setCentralWidget(shell);
  window.resize(1280, 720);
  shell->start();
  window.show();
  QObject::connect(&controller, &WorkspaceController::changed, [&] { after = std::chrono::steady_clock::now(); });
  for (int i = 0; i < 5; ++i) QApplication::processEvents();

  ResourcesRouteSession* session = ResourcesRouteSession::of(*shell);
  auto allocateAndMeasure = [&](long long* redrawUs, long long* paintUs) {
    const auto result = session->actions().allocatePortNow(QStringLiteral("host-3"), QString(), QStringLiteral("plan-all"),
                                                           std::nullopt, ResourcePortAllocationStrategy::sequential);
    if (!result.port) std::exit(1);
    *redrawUs = std::chrono::duration_cast<std::chrono::microseconds>(after - before).count();
    const auto start = std::chrono::steady_clock::now();
    QApplication::processEvents();
    shell->repaint();
    *paintUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  };
  long long redraw = 0;
  long long paint = 0;
  allocateAndMeasure(&redraw, &paint);  // warm-up
  allocateAndMeasure(&redraw, &paint);
  const int rows = session->page()->table()->model()->rowCount();
  controller.persistChain().waitForFinished();
  std::printf("redraw_us %lld paint_us %lld rows %d\n", redraw, paint, rows);
  return rows == count + 2 ? 0 : 1;
}
