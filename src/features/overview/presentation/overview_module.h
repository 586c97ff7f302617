#pragma once

#include "shell/api/module_registry.h"

// The overview route: the dashboard of every module's card, with the
// header and its quick-create button.
ModuleDescriptor overviewModule();
