#pragma once

// The resources route: the management pane (namespace filter and section)
// as the middle pane and the resource page as the route's content. Both
// belong to one ResourcesRouteSession per shell, which holds the resource
// actions on the shell's controller and the prompts the page, pane and
// namespace manager open their menus and dialogs through. Every message of
// the route goes to a message bar (the window's, or a dialog's own), never
// to the toast.

#include <QObject>
#include <QPointer>
#include <memory>

#include "features/resources/application/workspace_controller_resources.h"
#include "shell/api/module_registry.h"

class ShellContext;
class ResourcePrompts;
class ResourcePageContent;
class ResourceManagementPane;

ModuleDescriptor resourcesModule();

class ResourcesRouteSession : public QObject {
  Q_OBJECT
 public:
  // The session of `shell`, made on first use.
  static ResourcesRouteSession* of(ShellContext& shell);

  ShellContext& shell() const { return shell_; }
  WorkspaceControllerResources& actions() { return actions_; }
  ResourcePrompts& prompts() const { return *prompts_; }
  // The menus and dialogs (tests answer them).
  void setPrompts(std::shared_ptr<ResourcePrompts> prompts) { prompts_ = std::move(prompts); }

  ResourcePageContent* buildPage(QWidget* parent);
  ResourceManagementPane* buildPane(QWidget* parent);
  ResourcePageContent* page() const;
  ResourceManagementPane* pane() const;

  // Opens the namespace manager (the pane's "manage" entry).
  void openNamespaceManager(QWidget* context);
  // The window's message bar.
  void showMessage(const QString& text);

 private:
  explicit ResourcesRouteSession(ShellContext& shell);

  ShellContext& shell_;
  WorkspaceControllerResources actions_;
  std::shared_ptr<ResourcePrompts> prompts_;
  QPointer<ResourcePageContent> page_;
  QPointer<ResourceManagementPane> pane_;
};
