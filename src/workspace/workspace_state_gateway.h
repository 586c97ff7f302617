#pragma once

#include <QFuture>
#include <QPromise>
#include <optional>

#include "workspace/workspace_state.h"
#include "workspace/workspace_write_scope.h"

// Where the controller reads and writes the whole state. The real one runs
// WorkspaceStore::read/write on the root I/O queue; tests use fakes.
class WorkspaceStateGateway {
 public:
  virtual ~WorkspaceStateGateway() = default;
  virtual QFuture<std::optional<WorkspaceState>> read() = 0;
  virtual QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope& scope) = 0;
  // The state a read starts from, known before the modules are read: the
  // seed with the root's settings files laid over it, read at once (off the
  // root's queue) and without keeping anything aside. None when the root is
  // not known yet or a settings file does not read cleanly; the read itself
  // then decides. Called off the UI thread.
  virtual std::optional<WorkspaceState> settingsState() { return std::nullopt; }
  // Told once the load and its deferred reads were merged, with the state
  // of that moment: work that makes later writes cheaper may start (off the
  // UI thread).
  virtual void loaded(const WorkspaceState& state) { Q_UNUSED(state); }
};

// Reads nothing (no valid root) and accepts every write without touching
// the disk: for previews, benchmarks and widget tests of a seeded state.
class NullStateGateway final : public WorkspaceStateGateway {
 public:
  QFuture<std::optional<WorkspaceState>> read() override {
    QPromise<std::optional<WorkspaceState>> promise;
    promise.start();
    promise.addResult(std::optional<WorkspaceState>());
    promise.finish();
    return promise.future();
  }
  QFuture<void> write(const WorkspaceState&, const WorkspaceWriteScope&) override {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
  }
};
