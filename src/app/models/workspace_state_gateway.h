#pragma once

#include <QFuture>
#include <optional>

#include "app/models/workspace_state.h"
#include "app/models/workspace_write_scope.h"

// Where the controller reads and writes the whole state. The real one runs
// WorkspaceStore::read/write on the root I/O queue; tests use fakes.
class WorkspaceStateGateway {
 public:
  virtual ~WorkspaceStateGateway() = default;
  virtual QFuture<std::optional<WorkspaceState>> read() = 0;
  virtual QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope& scope) = 0;
};
