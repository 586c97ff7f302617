#include "shell/app_modules.h"

#include "features/boards/presentation/boards_module.h"
#include "features/canvases/presentation/canvases_module.h"
#include "features/it_tools/presentation/it_tools_module.h"
#include "features/navigation/presentation/navigation_module.h"
#include "features/notes/presentation/notes_route.h"
#include "features/overview/presentation/overview_module.h"
#include "features/passwords/presentation/passwords_module.h"
#include "features/resources/presentation/resources_module.h"
#include "features/schedule/presentation/schedule_module.h"
#include "features/settings/presentation/settings_page.h"
#include "features/stickies/presentation/stickies_module.h"

void registerAppModules(ModuleRegistry& registry) {
  // The order is the order of the routes: it gives the order of the overview
  // cards, of the ticks and start-up steps and of the load reloads (notes,
  // navigation, passwords, canvases).
  registry.add(overviewModule());
  registry.add(boardsModule());
  registry.add(notesModule());
  registry.add(stickiesModule());
  registry.add(scheduleModule());
  registry.add(navigationModule());
  registry.add(itToolsModule());
  registry.add(passwordsModule());
  registry.add(canvasesModule());
  registry.add(resourcesModule());
  registry.add(settingsModule());
}
