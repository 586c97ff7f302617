#include "features/boards/presentation/boards_module.h"

#include "features/boards/application/boards_queries.h"
#include "shell/api/shell_context.h"

namespace {

// A tile whose prompt is not built yet opens the module's route.
auto openRoute(WorkspaceRoute target) {
  return [target](ShellContext& shell, QWidget*, const WorkspaceState&) { shell.controller().setRoute(target); };
}

}  // namespace

ModuleDescriptor boardsModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("boards");
  RouteDescriptor route;
  route.route = WorkspaceRoute::boards;
  route.hasPane = true;
  route.paneWidth = 232;
  module.routes.push_back(route);
  auto workspaceName = [](const WorkspaceState& state) {
    const std::optional<TaskWorkspace> workspace = currentWorkspace(state);
    return workspace ? workspace->name : QString();
  };
  module.quickCreateTiles.push_back(
      {1, QString::fromUtf16(u"\u2611"), QStringLiteral("新建任务"),
       [workspaceName](const WorkspaceState& state) {
         const std::optional<TaskWorkspace> workspace = currentWorkspace(state);
         return !workspace || workspace->boards.empty() ? QStringLiteral("当前空间还没有看板") : workspaceName(state);
       },
       openRoute(WorkspaceRoute::boards)});
  module.quickCreateTiles.push_back(
      {2, QString::fromUtf16(u"\u25A5"), QStringLiteral("新建看板"), workspaceName, openRoute(WorkspaceRoute::boards)});
  module.overviewCard = [](const WorkspaceState& state, const QDate& today) {
    return overviewCardFor(WorkspaceRoute::boards, state, today);
  };
  return module;
}
