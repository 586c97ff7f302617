#pragma once

// Timers of the shell and the modules that tests fire by hand.

#include <functional>
#include <memory>
#include <vector>

#include "shell/api/shell_timer.h"

namespace testing_support {

class FakeShellTimer final : public ShellTimer {
 public:
  void start(int intervalMs, bool periodic, std::function<void()> onFire) override {
    interval = intervalMs;
    elapsed = 0;
    isPeriodic = periodic;
    active = true;
    callback = std::move(onFire);
    ++starts;
  }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  int intervalMs() const override { return interval; }
  // Fires as the event loop would once the interval has passed.
  void advance(int ms) {
    if (!active) return;
    elapsed += ms;
    if (elapsed < interval) return;
    elapsed = 0;
    fire();
  }
  void fire() {
    if (!active) return;
    if (!isPeriodic) active = false;
    auto copy = callback;
    if (copy) copy();
  }
  int interval = 0;
  int elapsed = 0;
  bool isPeriodic = false;
  bool active = false;
  int starts = 0;
  std::function<void()> callback;
};

// Hands out fake timers and keeps them (in creation order) for the test. A
// timer outlives its owner here, stopped, so the list stays safe to read.
struct FakeTimerFactory {
  std::vector<std::shared_ptr<FakeShellTimer>> owned;
  std::vector<FakeShellTimer*> timers;
  ShellTimerFactory factory() {
    return [this]() -> std::unique_ptr<ShellTimer> {
      auto timer = std::make_shared<FakeShellTimer>();
      owned.push_back(timer);
      timers.push_back(timer.get());
      return std::make_unique<Handle>(timer);
    };
  }
  FakeShellTimer* withInterval(int ms) const {
    for (auto* t : timers) {
      if (t->interval == ms) return t;
    }
    return nullptr;
  }
  // The last timer started with this interval.
  FakeShellTimer* lastWithInterval(int ms) const {
    for (auto it = timers.rbegin(); it != timers.rend(); ++it) {
      if ((*it)->interval == ms) return *it;
    }
    return nullptr;
  }

 private:
  class Handle final : public ShellTimer {
   public:
    explicit Handle(std::shared_ptr<FakeShellTimer> timer) : timer_(std::move(timer)) {}
    ~Handle() override { timer_->stop(); }
    void start(int intervalMs, bool periodic, std::function<void()> onFire) override {
      timer_->start(intervalMs, periodic, std::move(onFire));
    }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }
    int intervalMs() const override { return timer_->intervalMs(); }

   private:
    std::shared_ptr<FakeShellTimer> timer_;
  };
};

}  // namespace testing_support
