#include "features/schedule/presentation/schedule_module.h"

#include "shell/api/shell_context.h"

namespace {

// A tile whose prompt is not built yet opens the module's route.
auto openRoute(WorkspaceRoute target) {
  return [target](ShellContext& shell, QWidget*, const WorkspaceState&) { shell.controller().setRoute(target); };
}

}  // namespace

ModuleDescriptor scheduleModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("schedule");
  RouteDescriptor route;
  route.route = WorkspaceRoute::schedule;
  route.hasPane = true;
  module.routes.push_back(route);
  module.quickCreateTiles.push_back({5, QString::fromUtf16(u"\u25A6"), QStringLiteral("新建日程"),
                                     [](const WorkspaceState&) { return QStringLiteral("默认从今天开始"); },
                                     openRoute(WorkspaceRoute::schedule)});
  module.overviewCard = [](const WorkspaceState& state, const QDate& today) {
    return overviewCardFor(WorkspaceRoute::schedule, state, today);
  };
  return module;
}
