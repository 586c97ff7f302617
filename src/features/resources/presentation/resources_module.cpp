#include "features/resources/presentation/resources_module.h"

ModuleDescriptor resourcesModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("resources");
  RouteDescriptor route;
  route.route = WorkspaceRoute::resources;
  route.hasPane = true;
  route.paneWidth = 232;
  module.routes.push_back(route);
  return module;
}
