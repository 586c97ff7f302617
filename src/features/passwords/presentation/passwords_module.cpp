/*
 * Fills in the descriptor through which the shell builds and drives the passwords route. The
 * callbacks that get a shell capture nothing and look the route session up from it on each call,
 * so the descriptor can be made before any session exists.
 */
#include "features/passwords/presentation/passwords_module.h"

#include "features/passwords/infrastructure/password_quick_unlock.h"
#include "features/passwords/presentation/passwords_route_session.h"
#include "shell/api/shell_context.h"

ModuleDescriptor passwordsModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("passwords");
  RouteDescriptor route;
  route.route = WorkspaceRoute::passwords;
  route.hasPane = true;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return PasswordsRouteSession::of(shell)->buildPage(parent);
  };
  route.pane = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return PasswordsRouteSession::of(shell)->buildPane(parent);
  };
  module.routes.push_back(route);
  // The returned session is not needed here; the call is made so that it is set up along with the
  // shell.
  module.setUp = [](ShellContext& shell) { PasswordsRouteSession::of(shell); };
  module.afterFirstFrame = [](ShellContext& shell) { PasswordsRouteSession::of(shell)->refreshStatus(); };
  module.tearDown = [](ShellContext& shell) { PasswordsRouteSession::of(shell)->dispose(); };
  module.loadReload = &WorkspaceController::reloadPasswordsFromStorage;
  module.loadRunning = [](const QString& root) { askPasswordQuickUnlockAhead(root); };
  return module;
}
