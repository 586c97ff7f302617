#pragma once

// How a module plugs into the shell: one ModuleDescriptor per module,
// registered once in the module list (shell/app_modules.cpp). The shell
// frame knows modules only through these descriptors: their routes (page
// and middle pane, built the first time the route shows), quick-create
// tiles, shortcuts, the per-redraw sync step, flush and teardown steps,
// periodic ticks, start-up work, the overview card and the load reload.

#include <QDate>
#include <QKeySequence>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "features/overview/application/overview_counts.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_state.h"

class QWidget;
class ShellContext;

// A page or pane that wants to hear every redraw of the shell while it is
// on screen.
class ShellRouteView {
 public:
  virtual ~ShellRouteView() = default;
  virtual void syncWithState(const WorkspaceState& state) = 0;
};

// Builds a route's page or middle pane once, the first time the route is
// shown; the shell keeps the widget until its teardown. A widget that also
// derives from ShellRouteView is synced on every redraw of its route.
using ShellViewFactory = std::function<QWidget*(ShellContext& shell, QWidget* parent)>;

struct RouteDescriptor {
  WorkspaceRoute route = WorkspaceRoute::overview;
  // Empty: the shell shows a placeholder with the route's label.
  ShellViewFactory page;
  // The middle pane; without one the route has no middle column.
  ShellViewFactory pane;
  bool hasPane = false;
  // Width of the middle pane; none takes the shared, user-dragged width.
  std::optional<int> paneWidth;
  // The pane's right edge drags the shared width (160..480).
  bool paneResizable = false;
  // The header above the content (overview and settings).
  bool showsHeader = false;
};

// One tile of the quick-create sheet. The subtitle is computed from the
// state when the sheet opens; the action gets that same state.
struct QuickCreateTileDescriptor {
  int order = 0;
  QString icon;
  QString title;
  std::function<QString(const WorkspaceState& state)> subtitle;
  std::function<void(ShellContext& shell, QWidget* context, const WorkspaceState& state)> action;
};

// A keyboard shortcut of the main window; it never fires while the
// data-root switch prompt is open.
struct ShortcutDescriptor {
  QKeySequence keys;
  std::function<void(ShellContext& shell)> activated;
};

// A periodic timer the shell starts at its start-up step and stops at its
// teardown.
struct TickDescriptor {
  int intervalMs = 0;
  std::function<void(ShellContext& shell)> fire;
};

// What one module offers the others without either naming the other's
// pages: "boards.openTask" and the like. Answers a value or nothing.
using ModuleCommand = std::function<QVariant(ShellContext& shell, QWidget* context, const QVariantMap& arguments)>;

struct ModuleDescriptor {
  QString name;
  std::vector<RouteDescriptor> routes;
  std::vector<QuickCreateTileDescriptor> quickCreateTiles;
  std::vector<ShortcutDescriptor> shortcuts;
  // Once per shell, at its start-up before the first redraw: sessions,
  // listeners, anything that must work before the route was shown.
  std::function<void(ShellContext& shell)> setUp;
  // At the start of every redraw, whatever the route.
  std::function<void(ShellContext& shell, const WorkspaceState& state)> sync;
  // Writes pending edits now (before an overview card's navigation and at
  // the teardown). May throw: the shell reports the failure.
  std::function<void(ShellContext& shell)> flush;
  // At the teardown, after the shell's timers stopped and before the flush.
  std::function<void(ShellContext& shell)> tearDown;
  std::vector<TickDescriptor> ticks;
  // Once, after the first frame, if the shell is still mounted.
  std::function<void(ShellContext& shell)> afterFirstFrame;
  // A tap on one of the module's desktop notifications.
  std::function<void(ShellContext& shell, const QString& id)> notificationActivated;
  // The module's card on the overview dashboard (cards in module order).
  std::function<std::optional<OverviewCard>(const WorkspaceState& state, const QDate& today)> overviewCard;
  // Re-reads the module's files while the controller loads (off the UI
  // thread, in module order).
  WorkspaceController::LoadReloader loadReload;
  // Or a reload whose files are read beside the store read (see
  // WorkspaceController::AheadLoadReloader); used when set.
  WorkspaceController::AheadLoadReloader loadReloadAhead;
  // Or a reload the workspace is shown without waiting for (see
  // WorkspaceController::DeferredLoadReloader); used when `read` is set.
  WorkspaceController::DeferredLoadReloader deferredLoadReload;
  // A root is loading and the UI thread waits for it (the bootstrap, on the
  // UI thread, once per load that is still running when the event loop
  // turns, before the shell exists): slow answers the module's shell will
  // want that need only the root's path may be asked for here, so that
  // they are in by then.
  std::function<void(const QString& rootPath)> loadRunning;
  // Commands other modules may run (ShellContext::runModuleCommand).
  std::map<QString, ModuleCommand> commands;
  // Told before a dialog the shell manages opens (true) and after it closed
  // (false): a page that draws above every widget hides meanwhile.
  std::function<void(ShellContext& shell, bool opening)> aroundModalDialog;
};

class ModuleRegistry {
 public:
  // Adds a module; one registered again under the same name replaces the
  // earlier one in its place (the program's entry may run more than once
  // in a process, as in tests).
  void add(ModuleDescriptor module) {
    for (ModuleDescriptor& existing : modules_) {
      if (existing.name == module.name) {
        existing = std::move(module);
        return;
      }
    }
    modules_.push_back(std::move(module));
  }
  const std::vector<ModuleDescriptor>& modules() const { return modules_; }
  // Tells every module that `rootPath` is loading (`loadRunning`); a module
  // whose step throws is logged and the others are still told.
  void announceLoadRunning(const QString& rootPath) const;
  // The descriptor of a route, or null when no module registered it.
  const RouteDescriptor* route(WorkspaceRoute route) const {
    for (const ModuleDescriptor& module : modules_) {
      for (const RouteDescriptor& descriptor : module.routes) {
        if (descriptor.route == route) return &descriptor;
      }
    }
    return nullptr;
  }
  // The module that offers a command, or null.
  const ModuleCommand* command(const QString& name) const {
    for (const ModuleDescriptor& module : modules_) {
      auto it = module.commands.find(name);
      if (it != module.commands.end()) return &it->second;
    }
    return nullptr;
  }
  // The quick-create tiles of every module, by their order.
  std::vector<QuickCreateTileDescriptor> quickCreateTiles() const;
  // Adds every module's load reload to the controller, in module order.
  void installLoadReloaders(WorkspaceController& controller) const;

  // The registry of the running program (filled by the module list).
  static ModuleRegistry& global();

 private:
  std::vector<ModuleDescriptor> modules_;
};
