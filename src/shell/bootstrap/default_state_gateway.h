#pragma once

#include "shell/bootstrap/ombrix_bootstrap.h"

// The gateway factory of the running application: the store's gateway bound
// to the root being loaded.
OmbrixBootstrap::GatewayFactory defaultStateGatewayFactory();
