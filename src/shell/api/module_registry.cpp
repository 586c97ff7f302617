/*
 * Walks the registered modules in order and gathers what the shell or the controller needs from
 * them. Tiles are copied out and sorted, reloads are handed to the controller, and the loading
 * notice is called directly.
 */
#include "shell/api/module_registry.h"

#include <algorithm>

#include "core/diagnostics/diagnostic_log.h"

std::vector<QuickCreateTileDescriptor> ModuleRegistry::quickCreateTiles() const {
  std::vector<QuickCreateTileDescriptor> tiles;
  for (const ModuleDescriptor& module : modules_) {
    tiles.insert(tiles.end(), module.quickCreateTiles.begin(), module.quickCreateTiles.end());
  }
  // The stable sort keeps tiles of equal order in module order, then in their order within the
  // module.
  std::stable_sort(tiles.begin(), tiles.end(),
                   [](const QuickCreateTileDescriptor& a, const QuickCreateTileDescriptor& b) { return a.order < b.order; });
  return tiles;
}

void ModuleRegistry::installLoadReloaders(WorkspaceController& controller) const {
  for (const ModuleDescriptor& module : modules_) {
    // A module contributes at most one reload: deferred wins over ahead, and ahead over the plain
    // one.
    if (module.deferredLoadReload.read) {
      WorkspaceController::DeferredLoadReloader reload = module.deferredLoadReload;
      // Set on the copy, so the reload carries its module's registered name whatever the
      // descriptor held there.
      reload.module = module.name;
      controller.addDeferredLoadReloader(std::move(reload));
    } else if (module.loadReloadAhead) {
      controller.addAheadLoadReloader(module.loadReloadAhead);
    } else if (module.loadReload) {
      controller.addLoadReloader(module.loadReload);
    }
  }
}

void ModuleRegistry::announceLoadRunning(const QString& rootPath) const {
  for (const ModuleDescriptor& module : modules_) {
    if (!module.loadRunning) continue;
    try {
      module.loadRunning(rootPath);
    } catch (const std::exception& error) {
      DiagnosticLog::error(QStringLiteral("shell.module_step_failed"),
                           module.name + QStringLiteral(" loadRunning: ") + QString::fromUtf8(error.what()));
    }
  }
}

ModuleRegistry& ModuleRegistry::global() {
  static ModuleRegistry registry;
  return registry;
}
