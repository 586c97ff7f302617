/*
 * Describes the resources route to the shell and keeps the one session its page and pane share.
 * Both factories fetch the session through of(), so whichever runs first creates it and the other
 * finds the same one. The session is a child of the shell's widget and passes itself to each view
 * it builds.
 */
#include "features/resources/presentation/resources_module.h"

#include "features/resources/presentation/resource_namespace_manager.h"
#include "features/resources/presentation/resource_page.h"
#include "features/resources/presentation/resource_pane.h"
#include "features/resources/presentation/resource_prompts.h"
#include "shell/api/shell_context.h"

ModuleDescriptor resourcesModule() {
  ModuleDescriptor module;
  module.name = QStringLiteral("resources");
  RouteDescriptor route;
  route.route = WorkspaceRoute::resources;
  route.hasPane = true;
  route.paneWidth = 232;
  route.page = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return ResourcesRouteSession::of(shell)->buildPage(parent);
  };
  route.pane = [](ShellContext& shell, QWidget* parent) -> QWidget* {
    return ResourcesRouteSession::of(shell)->buildPane(parent);
  };
  module.routes.push_back(route);
  return module;
}

ResourcesRouteSession* ResourcesRouteSession::of(ShellContext& shell) {
  // The empty name matches any name, so the type decides, and the search covers direct children
  // only. The constructor parents the session to this same widget, which is what makes the next
  // lookup succeed.
  if (auto* session = shell.widget()->findChild<ResourcesRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) {
    return session;
  }
  return new ResourcesRouteSession(shell);
}

ResourcesRouteSession::ResourcesRouteSession(ShellContext& shell)
    : QObject(shell.widget()),
      shell_(shell),
      actions_(shell.controller()),
      prompts_(std::make_shared<DesktopResourcePrompts>()) {
  setObjectName(QStringLiteral("ResourcesRouteSession"));
}

ResourcePageContent* ResourcesRouteSession::buildPage(QWidget* parent) {
  // The resources route is laid out in three columns: the section and the
  // namespace filter are chosen in the middle pane.
  page_ = new ResourcePageContent(*this, LayoutMode::threeColumn, parent);
  return page_;
}

ResourceManagementPane* ResourcesRouteSession::buildPane(QWidget* parent) {
  pane_ = new ResourceManagementPane(*this, parent);
  return pane_;
}

ResourcePageContent* ResourcesRouteSession::page() const { return page_; }
ResourceManagementPane* ResourcesRouteSession::pane() const { return pane_; }

void ResourcesRouteSession::openNamespaceManager(QWidget*) {
  // Owned by the shell, so it never outlives this session.
  prompts_->showDialog(new ResourceNamespaceManagerDialog(*this, shell_.widget()));
}

void ResourcesRouteSession::showMessage(const QString& text) {
  // Messages arriving while the shell is not mounted are dropped, not queued.
  if (shell_.isMounted()) shell_.showMessageBar(text);
}
