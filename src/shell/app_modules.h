#pragma once

#include "shell/api/module_registry.h"

// The modules of the program, in route order. Adding a module means one
// line in registerAppModules (app_modules.cpp) and a folder of its own.
void registerAppModules(ModuleRegistry& registry);
