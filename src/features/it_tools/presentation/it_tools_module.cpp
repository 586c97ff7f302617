#include "features/it_tools/presentation/it_tools_module.h"

#include "features/it_tools/presentation/it_tool_card.h"
#include "features/it_tools/presentation/it_tools_page.h"
#include "features/it_tools/presentation/it_tools_pane.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "features/it_tools/presentation/text/text_tool_cards.h"
#include "shell/api/shell_context.h"

ModuleDescriptor itToolsModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("it_tools");
  RouteDescriptor route;
  route.route = WorkspaceRoute::itTools;
  route.hasPane = true;
  route.paneWidth = 272;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return new ItToolsPage(*ItToolsRouteSession::of(shell), ItToolCardRegistry::builtIn(), parent);
  };
  route.pane = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return new ItToolsPane(*ItToolsRouteSession::of(shell), parent);
  };
  module.routes.push_back(route);
  module.setUp = [](ShellContext& shell) { installTimeToolHooks(*ItToolsRouteSession::of(shell)); };
  module.sync = [](ShellContext& shell, const WorkspaceState& state) { ItToolsRouteSession::of(shell)->sync(state); };
  // At the shell's end a change made within the last 220 ms is written
  // now, to the root it was made under. (Leaving a page from the overview
  // needs nothing: the debounced write still comes.)
  module.tearDown = [](ShellContext& shell) { ItToolsRouteSession::of(shell)->flushPendingWrite(); };
  return module;
}
