// Shows the desktop shell on the seed workspace with an in-memory gateway,
// for looking at the layout under a virtual display (bench/shell_preview.sh).
// Usage: shell_preview <route name> [width height]

#include <QApplication>
#include <QMainWindow>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "workspace/workspace_state_gateway.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  const QString routeName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("overview");
  const int width = argc > 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 1280;
  const int height = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 720;
  WorkspaceController controller(std::make_shared<NullStateGateway>());
  WorkspaceState state = WorkspaceSeed::build();
  state = state.copyWith({.route = workspaceRouteFromStorageName(routeName).value_or(WorkspaceRoute::overview)});
  controller.apply(state, ApplyMode::silent);
  DesktopShell config;
  config.controller = &controller;
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvelle"));
  auto* shell = new DesktopShellState(config, &window);
  window.setCentralWidget(shell);
  window.setGeometry(10, 10, width, height);
  shell->start();
  window.show();
  if (qEnvironmentVariable("PREVIEW_SCROLL") == QStringLiteral("bottom")) {
    QTimer::singleShot(300, shell, [shell] {
      if (auto* scroll = shell->currentRouteContent()->findChild<QScrollArea*>(QStringLiteral("ShellScroll"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      }
    });
  }
  if (argc > 4) {
    const QString toast = QString::fromLocal8Bit(argv[4]);
    QTimer::singleShot(200, shell, [shell, toast] { shell->showPlanMessage(shell, toast, 60000); });
  }
  return app.exec();
}
