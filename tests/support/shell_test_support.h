#pragma once

// A shell on a controller over an in-memory gateway, with timers fired by
// hand and a recording window-control channel.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPromise>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/api/module_registry.h"
#include "shell/frame/desktop_shell_state.h"
#include "support/fake_timers.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "core/platform/method_channel.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"

namespace testing_support {

class MemoryGateway final : public WorkspaceStateGateway {
 public:
  QFuture<std::optional<WorkspaceState>> read() override {
    QPromise<std::optional<WorkspaceState>> p;
    p.start();
    p.addResult(std::optional<WorkspaceState>(stored));
    p.finish();
    return p.future();
  }
  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope&) override {
    std::lock_guard lock(mutex);
    ++writes;
    stored = state;
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
  }
  std::mutex mutex;
  std::optional<WorkspaceState> stored;
  int writes = 0;
};

// Replaces the controller's state without notifying or persisting: the
// set-up of a test before anything listens.
inline void setControllerState(WorkspaceController& controller, WorkspaceState state) {
  controller.apply(std::move(state), ApplyMode::silent);
}

// The program's module list (the test entry registers it as the program does).
const ModuleRegistry& appModuleRegistry();

// One start of the program on `root` without a window: a controller with the
// program's modules loads it through the real store gateway (deferred reads
// merged), `edit` (if given) changes the loaded state, and it is persisted,
// leaving the files such a start leaves.
void startOnce(const QString& root, const std::function<WorkspaceState(const WorkspaceState&)>& edit = {});

// The height of a word-wrapped label's text at the label's width, as its
// font lays the lines out: what the label should be, inside its margins.
int wrappedTextHeight(const QLabel& label);

// The program's theme (font, palette, style sheet) for one test, so the
// sizes a test lays out at are the program's own; the application's are
// put back after.
class ThemeGuard {
 public:
  ThemeGuard();
  ~ThemeGuard();
  ThemeGuard(const ThemeGuard&) = delete;
  ThemeGuard& operator=(const ThemeGuard&) = delete;

 private:
  QFont font_;
  QPalette palette_;
  QString sheet_;
};

// Everything a shell test needs, built in order and torn down in reverse:
// the program's modules (or `configure`'s), fake timers, an in-memory
// gateway and a recording window-control channel.
class ShellHarness {
 public:
  // `gateway`: where the controller reads and persists (none: an in-memory
  // gateway; a StoreStateGateway writes the real files of a root).
  explicit ShellHarness(WorkspaceState state = WorkspaceSeed::build(),
                        const std::function<void(DesktopShell&)>& configure = {},
                        std::shared_ptr<WorkspaceStateGateway> gateway = nullptr);
  ~ShellHarness();
  DesktopShellState& shell() { return *shell_; }
  WorkspaceController& controller() { return *controller_; }
  const WorkspaceState& state() const { return controller_->state(); }
  // What the controller persisted (`writes` counts the persists; read
  // after persistChain() finished); only for the in-memory gateway.
  MemoryGateway& gateway() { return dynamic_cast<MemoryGateway&>(*gateway_); }

  TempDir dir;
  EnvGuard env;
  MethodChannelRegistry registry;
  std::unique_ptr<ChannelRegistryGuard> registryGuard;
  QStringList windowControlCalls;
  FakeTimerFactory timers;
  std::vector<std::pair<QString, std::optional<QString>>> switchRequests;

 private:
  std::shared_ptr<WorkspaceStateGateway> gateway_;
  std::unique_ptr<WorkspaceController> controller_;
  std::unique_ptr<DesktopShellState> shell_;
};

}  // namespace testing_support
