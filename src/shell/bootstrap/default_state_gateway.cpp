#include "shell/bootstrap/default_state_gateway.h"

#include "workspace/store_state_gateway.h"

OmbrixBootstrap::GatewayFactory defaultStateGatewayFactory() {
  // Bound to the root being loaded: a write the old controller queued
  // before a root switch can never land in the new root.
  return [](const QString& root) { return std::make_shared<StoreStateGateway>(root); };
}
