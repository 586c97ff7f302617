#include "features/stickies/presentation/stickies_module.h"

ModuleDescriptor stickiesModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("stickies");
  RouteDescriptor route;
  route.route = WorkspaceRoute::stickies;
  module.routes.push_back(route);
  return module;
}
