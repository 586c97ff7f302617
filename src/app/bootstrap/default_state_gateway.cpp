#include "app/bootstrap/default_state_gateway.h"

#include <QPromise>
#include <stdexcept>

#include "app/models/workspace_seed.h"
#include "app/models/workspace_store.h"

namespace {

// Stand-in until the store's state read and write are linked in: a valid
// root reads as the seed state of that root; writes fail (and are logged by
// the controller), so nothing pretends to be saved.
class SeedOnlyStateGateway final : public WorkspaceStateGateway {
 public:
  explicit SeedOnlyStateGateway(QString root) : root_(std::move(root)) {}

  QFuture<std::optional<WorkspaceState>> read() override {
    QPromise<std::optional<WorkspaceState>> promise;
    promise.start();
    std::optional<WorkspaceState> state;
    if (WorkspaceStore::isRootStructurallyValid(root_)) {
      state = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root_)});
    }
    promise.addResult(std::move(state));
    promise.finish();
    return promise.future();
  }

  QFuture<void> write(const WorkspaceState&, const WorkspaceWriteScope&) override {
    QPromise<void> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(std::runtime_error("The workspace state store is not available")));
    promise.finish();
    return promise.future();
  }

 private:
  QString root_;
};

}  // namespace

OmbrixBootstrap::GatewayFactory defaultStateGatewayFactory() {
  return [](const QString& root) { return std::make_shared<SeedOnlyStateGateway>(root); };
}
