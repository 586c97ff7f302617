#pragma once

#include "core/platform/host_services.h"

// The application entry: starts the diagnostics log and puts the root
// widget into the host's window. Returns 0 on success.
extern "C" __attribute__((visibility("default"))) int ombrix_app_main(HostServices* host);
