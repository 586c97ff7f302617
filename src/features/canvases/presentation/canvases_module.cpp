#include "features/canvases/presentation/canvases_module.h"

#include "features/canvases/application/canvases_queries.h"
#include "shell/api/shell_context.h"

namespace {

// A tile whose prompt is not built yet opens the module's route.
auto openRoute(WorkspaceRoute target) {
  return [target](ShellContext& shell, QWidget*, const WorkspaceState&) { shell.controller().setRoute(target); };
}

}  // namespace

ModuleDescriptor canvasesModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("canvases");
  RouteDescriptor route;
  route.route = WorkspaceRoute::canvases;
  route.hasPane = true;
  route.paneWidth = 296;
  module.routes.push_back(route);
  module.quickCreateTiles.push_back({6, QString::fromUtf16(u"\u270F"), QStringLiteral("新建画布"),
                                     [](const WorkspaceState& state) {
                                       const std::optional<CanvasWorkspace> workspace = currentCanvasWorkspace(state);
                                       return workspace ? workspace->name : QStringLiteral("新建画布空间");
                                     },
                                     openRoute(WorkspaceRoute::canvases)});
  module.loadReload = &WorkspaceController::reloadCanvasesFromStorage;
  return module;
}
