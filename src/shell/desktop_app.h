#pragma once

#include "core/platform/host_services.h"

// The application entry: starts the diagnostics log and puts the root
// widget into the host's window. When a data root is configured it waits
// up to `quickLoadWaitMs()` for the root's read, so that a small workspace
// is the window's first screen rather than the loading screen. Returns 0
// on success.
extern "C" __attribute__((visibility("default"))) int ombrix_app_main(HostServices* host);

// The entry's wait for a root's read (30 ms); tests lengthen it so that a
// read on a busy machine still ends within it.
int quickLoadWaitMs();
void setQuickLoadWaitMs(int ms);
