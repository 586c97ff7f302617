/*
 * Describes the boards feature to the shell as a descriptor filled with callbacks. The callbacks
 * that act on boards look the session up with BoardsRouteSession::of(shell) when they run, so
 * nothing here holds on to one. Tile texts and the overview card are worked out from the
 * WorkspaceState they are given.
 */
#include "features/boards/presentation/boards_module.h"

#include "features/boards/application/boards_queries.h"
#include "features/boards/presentation/boards_route_session.h"
#include "shell/api/shell_context.h"

ModuleDescriptor boardsModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("boards");
  RouteDescriptor route;
  route.route = WorkspaceRoute::boards;
  route.hasPane = true;
  route.paneWidth = 232;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return BoardsRouteSession::of(shell)->buildPage(parent);
  };
  route.pane = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return BoardsRouteSession::of(shell)->buildPane(parent);
  };
  module.routes.push_back(route);
  // The quick-create prompts and the command work from any route.
  module.setUp = [](ShellContext& shell) { BoardsRouteSession::of(shell); };
  // Gives an empty string when no workspace is current. The board tile uses it directly as its
  // text function, the task tile through a captured copy.
  auto workspaceName = [](const WorkspaceState& state) {
    const std::optional<TaskWorkspace> workspace = currentWorkspace(state);
    return workspace ? workspace->name : QString();
  };
  module.quickCreateTiles.push_back(
      {1, QString::fromUtf16(u"\u2611"), QStringLiteral("新建任务"),
       [workspaceName](const WorkspaceState& state) {
         const std::optional<TaskWorkspace> workspace = currentWorkspace(state);
         // No workspace and a workspace without boards get the same hint, since a new task has no
         // board to go into in either case.
         return !workspace || workspace->boards.empty() ? QStringLiteral("当前空间还没有看板") : workspaceName(state);
       },
       [](ShellContext& shell, QWidget* context, const WorkspaceState& state) {
         BoardsRouteSession::of(shell)->promptCreateTask(context, currentWorkspace(state));
       }});
  module.quickCreateTiles.push_back(
      {2, QString::fromUtf16(u"\u25A5"), QStringLiteral("新建看板"), workspaceName,
       [](ShellContext& shell, QWidget* context, const WorkspaceState& state) {
         // No current workspace is passed on as nullopt, so the prompt is called either way.
         const std::optional<TaskWorkspace> workspace = currentWorkspace(state);
         BoardsRouteSession::of(shell)->promptCreateBoard(context,
                                                          workspace ? std::optional(workspace->id) : std::nullopt);
       }});
  module.commands[QStringLiteral("boards.openLinkedTask")] = [](ShellContext& shell, QWidget*,
                                                                 const QVariantMap& arguments) -> QVariant {
    // A missing taskId argument gives an invalid QVariant and so an empty string, which is still
    // passed on.
    return BoardsRouteSession::of(shell)->openLinkedTask(arguments.value(QStringLiteral("taskId")).toString());
  };
  module.overviewCard = [](const WorkspaceState& state, const QDate& today) {
    return overviewCardFor(WorkspaceRoute::boards, state, today);
  };
  return module;
}
