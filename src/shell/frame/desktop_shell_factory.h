#pragma once

#include <memory>

#include "shell/bootstrap/ombrix_bootstrap.h"

// Builds a DesktopShellState for each loaded controller of a bootstrap,
// with the bootstrap's launcher values and callbacks (root switch, manifest
// address, update check time). `bootstrap` is filled in once the bootstrap
// exists; the factory is only called after its first load.
OmbrixBootstrap::ShellFactory desktopShellFactory(std::shared_ptr<QPointer<OmbrixBootstrap>> bootstrap);
