#pragma once

#include "shell/api/module_registry.h"

// The IT tools workbench: the tools pane, the workbench page with one card
// per tool, the tab state and its runtime file (kept in sync at every
// redraw, whatever the route).
ModuleDescriptor itToolsModule();
