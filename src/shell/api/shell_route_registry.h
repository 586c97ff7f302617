#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "workspace/workspace_state.h"

class DesktopShellState;

// A page or pane that wants to hear every redraw of the shell while it is
// on screen (route pages, middle panes).
class ShellRouteView {
 public:
  virtual ~ShellRouteView() = default;
  virtual void syncWithState(const WorkspaceState& state) = 0;
};

// Builds a route's page or middle pane once, the first time the route is
// shown; the shell keeps the widget until its teardown. A widget that also
// derives from ShellRouteView is synced on every redraw of its route.
using ShellViewFactory = std::function<QWidget*(DesktopShellState& shell, QWidget* parent)>;

// Per-route factories of pages and middle panes. A module registers its
// page and pane here (usually on the process-wide registry before the
// shell is built); routes without a page show a placeholder with the
// route's label, and routes without a pane an empty pane.
class ShellRouteRegistry {
 public:
  void registerPage(WorkspaceRoute route, ShellViewFactory factory) { pages_[route] = std::move(factory); }
  void registerPane(WorkspaceRoute route, ShellViewFactory factory) { panes_[route] = std::move(factory); }
  // Run by every shell of this registry when it starts, before its first
  // redraw: a module's hooks and quick-create prompts that must work before
  // its route was ever shown.
  using ShellSetup = std::function<void(DesktopShellState& shell)>;
  void registerShellSetup(ShellSetup setup) { setups_.push_back(std::move(setup)); }
  const std::vector<ShellSetup>& shellSetups() const { return setups_; }

  const ShellViewFactory* page(WorkspaceRoute route) const {
    auto it = pages_.find(route);
    return it == pages_.end() ? nullptr : &it->second;
  }
  const ShellViewFactory* pane(WorkspaceRoute route) const {
    auto it = panes_.find(route);
    return it == panes_.end() ? nullptr : &it->second;
  }

  static ShellRouteRegistry& global() {
    static ShellRouteRegistry registry;
    return registry;
  }

 private:
  std::map<WorkspaceRoute, ShellViewFactory> pages_;
  std::map<WorkspaceRoute, ShellViewFactory> panes_;
  std::vector<ShellSetup> setups_;
};
