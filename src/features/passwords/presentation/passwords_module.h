#pragma once

#include "shell/api/module_registry.h"

// The passwords module: the gate and entries page, the vault pane (at the
// shared middle-pane width), the route session set up with the shell, the
// status check after the first frame, the pending clipboard clear run at
// the teardown, and the passwords reload of the controller's load.
ModuleDescriptor passwordsModule();
