#pragma once

#include "shell/api/module_registry.h"

// The schedule route until its pages are built: the shell's placeholder page
// with the route's label, its middle-pane slot and what the rest of the
// shell needs of the module (quick-create tiles open the route).
ModuleDescriptor scheduleModule();
