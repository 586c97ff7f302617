#include "features/navigation/presentation/navigation_module.h"

#include "features/navigation/application/navigation_queries.h"
#include "shell/api/shell_context.h"

namespace {

// A tile whose prompt is not built yet opens the module's route.
auto openRoute(WorkspaceRoute target) {
  return [target](ShellContext& shell, QWidget*, const WorkspaceState&) { shell.controller().setRoute(target); };
}

}  // namespace

ModuleDescriptor navigationModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("navigation");
  RouteDescriptor route;
  route.route = WorkspaceRoute::navigator;
  route.hasPane = true;
  module.routes.push_back(route);
  module.quickCreateTiles.push_back({7, QString::fromUtf16(u"\u2197"), QStringLiteral("新建导航链接"),
                                     [](const WorkspaceState& state) {
                                       const std::optional<NavSpace> space = currentNavSpace(state);
                                       return space ? space->name : QString();
                                     },
                                     openRoute(WorkspaceRoute::navigator)});
  module.overviewCard = [](const WorkspaceState& state, const QDate& today) {
    return overviewCardFor(WorkspaceRoute::navigator, state, today);
  };
  module.loadReload = &WorkspaceController::reloadNavigationFromStorage;
  return module;
}
