/*
 * Implements the shell's timer on a QTimer, whose timeout is connected once and runs whichever
 * callback the latest start stored.
 */
#include "shell/api/shell_timer.h"

#include <QTimer>

namespace {

class QtShellTimer final : public ShellTimer {
 public:
  QtShellTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The callback may stop or restart this timer; keep a copy.
      const auto fire = onFire_;
      if (fire) fire();
    });
  }
  void start(int intervalMs, bool periodic, std::function<void()> onFire) override {
    onFire_ = std::move(onFire);
    timer_.setSingleShot(!periodic);
    // Starting a running QTimer restarts its interval, so a second start replaces the callback,
    // mode and remaining wait together.
    timer_.start(intervalMs);
  }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }
  int intervalMs() const override { return timer_.interval(); }

 private:
  QTimer timer_;
  std::function<void()> onFire_;
};

}  // namespace

std::unique_ptr<ShellTimer> makeQtShellTimer() { return std::make_unique<QtShellTimer>(); }
