#pragma once

#include "shell/api/module_registry.h"

// The navigator route: the bookmark page with its tiles as content, the
// space list as the middle pane, the "新建导航链接" tile of the quick-create
// sheet, the per-redraw upkeep of the page state, the overview card and the
// navigation read of the controller's load.
ModuleDescriptor navigationModule();
