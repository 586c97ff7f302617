#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "workspace/workspace_state_gateway.h"

// The controller's real gateway: reads and writes through WorkspaceStore on
// the root I/O queue. Every write goes to the root this gateway is bound to:
// the root given at construction, else the root its read loaded (the
// configured path when that was not a valid root). A write queued for one
// root therefore never lands in another after launcher.json names a new one.
class StoreStateGateway final : public WorkspaceStateGateway {
 public:
  StoreStateGateway();
  explicit StoreStateGateway(const QString& root);

  QFuture<std::optional<WorkspaceState>> read() override;
  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope& scope) override;
  // Of the bound root only (an unbound gateway picks its root in `read`).
  std::optional<WorkspaceState> settingsState() override;
  // Builds the events text once on a pool thread, so that a later persist
  // of unchanged events need not (ScheduleModuleStorage::primeWrittenList);
  // kUpkeepDelayMs after the load, removes the temporary files an earlier
  // run left behind, giving way on the root's queue to every other job.
  void loaded(const WorkspaceState& state) override;
  static constexpr int kUpkeepDelayMs = 3000;

  // The bound root, if any yet.
  std::optional<QString> boundRoot() const;

 private:
  struct Binding;
  std::shared_ptr<Binding> binding_;
};
