#pragma once

// A shell on a controller over an in-memory gateway, with timers fired by
// hand and a recording window-control channel.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "core/platform/method_channel.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"

namespace testing_support {

class FakeShellTimer final : public ShellTimer {
 public:
  void start(int intervalMs, bool periodic, std::function<void()> onFire) override {
    interval = intervalMs;
    isPeriodic = periodic;
    active = true;
    callback = std::move(onFire);
    ++starts;
  }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  int intervalMs() const override { return interval; }
  // Fires as the event loop would once the interval has passed.
  void fire() {
    if (!active) return;
    if (!isPeriodic) active = false;
    auto copy = callback;
    if (copy) copy();
  }
  int interval = 0;
  bool isPeriodic = false;
  bool active = false;
  int starts = 0;
  std::function<void()> callback;
};

// Hands out fake timers and keeps them (in creation order) for the test.
struct FakeTimerFactory {
  std::vector<FakeShellTimer*> timers;
  ShellTimerFactory factory() {
    return [this]() -> std::unique_ptr<ShellTimer> {
      auto timer = std::make_unique<FakeShellTimer>();
      timers.push_back(timer.get());
      return timer;
    };
  }
  FakeShellTimer* withInterval(int ms) const {
    for (auto* t : timers) {
      if (t->interval == ms) return t;
    }
    return nullptr;
  }
};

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

// Everything a shell test needs, built in order and torn down in reverse.
class ShellHarness {
 public:
  explicit ShellHarness(WorkspaceState state = WorkspaceSeed::build(),
                        const std::function<void(DesktopShell&)>& configure = {});
  ~ShellHarness();
  DesktopShellState& shell() { return *shell_; }
  WorkspaceController& controller() { return *controller_; }
  const WorkspaceState& state() const { return controller_->state(); }

  TempDir dir;
  EnvGuard env;
  MethodChannelRegistry registry;
  std::unique_ptr<ChannelRegistryGuard> registryGuard;
  QStringList windowControlCalls;
  FakeTimerFactory timers;
  std::vector<std::pair<QString, std::optional<QString>>> switchRequests;

 private:
  std::shared_ptr<MemoryGateway> gateway_ = std::make_shared<MemoryGateway>();
  std::unique_ptr<WorkspaceController> controller_;
  std::unique_ptr<DesktopShellState> shell_;
};

}  // namespace testing_support
