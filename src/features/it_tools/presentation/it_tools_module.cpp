#include "features/it_tools/presentation/it_tools_module.h"

ModuleDescriptor itToolsModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("it_tools");
  RouteDescriptor route;
  route.route = WorkspaceRoute::itTools;
  route.hasPane = true;
  route.paneWidth = 272;
  module.routes.push_back(route);
  return module;
}
