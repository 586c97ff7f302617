/*
 * Describes the navigator feature to the shell as a set of callbacks in one ModuleDescriptor. The
 * callbacks capture nothing: those that need the page state look up the NavigatorRouteSession of
 * the shell they are handed, so page, pane, redraw upkeep and link prompt work on the session of
 * that shell. The remaining ones compute their answer from the workspace state alone.
 */
#include "features/navigation/presentation/navigation_module.h"

#include "features/navigation/application/navigation_queries.h"
#include "features/navigation/presentation/navigator_session.h"
#include "shell/api/shell_context.h"

ModuleDescriptor navigationModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("navigation");
  RouteDescriptor route;
  route.route = WorkspaceRoute::navigator;
  route.hasPane = true;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return NavigatorRouteSession::of(shell)->buildPage(parent);
  };
  route.pane = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return NavigatorRouteSession::of(shell)->buildPane(parent);
  };
  // The route is copied into the list, so its callbacks must be set before this line.
  module.routes.push_back(route);
  // The quick-create link prompt works from any route.
  module.setUp = [](ShellContext& shell) { NavigatorRouteSession::of(shell); };
  // On every redraw: section anchors, focus, collapsed ids and the tag
  // filter follow the new lists.
  module.sync = [](ShellContext& shell, const WorkspaceState& state) {
    NavigatorRouteSession::of(shell)->syncWithShell(state);
  };
  module.quickCreateTiles.push_back({7, QString::fromUtf16(u"\u2197"), QStringLiteral("新建导航链接"),
                                     [](const WorkspaceState& state) {
                                       // Without a current space the text is empty rather than an
                                       // error.
                                       const std::optional<NavSpace> space = currentNavSpace(state);
                                       return space ? space->name : QString();
                                     },
                                     [](ShellContext& shell, QWidget* context, const WorkspaceState&) {
                                       // No preset is passed here, hence the nullopt.
                                       NavigatorRouteSession::of(shell)->promptCreateNavItem(context, std::nullopt);
                                     }});
  module.overviewCard = [](const WorkspaceState& state, const QDate& today) {
    return overviewCardFor(WorkspaceRoute::navigator, state, today);
  };
  module.loadReloadAhead = &WorkspaceController::readNavigationAhead;
  return module;
}
