#include "features/passwords/presentation/passwords_module.h"

ModuleDescriptor passwordsModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("passwords");
  RouteDescriptor route;
  route.route = WorkspaceRoute::passwords;
  route.hasPane = true;
  module.routes.push_back(route);
  module.loadReload = &WorkspaceController::reloadPasswordsFromStorage;
  return module;
}
