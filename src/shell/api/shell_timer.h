#pragma once

#include <functional>
#include <memory>

// A timer the shell starts (clock, reminders, the toast). The shell makes
// them through a factory so tests can fire them by hand.
class ShellTimer {
 public:
  virtual ~ShellTimer() = default;
  // (Re)starts the timer; a one-shot timer fires once.
  virtual void start(int intervalMs, bool periodic, std::function<void()> onFire) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  virtual int intervalMs() const = 0;
};

using ShellTimerFactory = std::function<std::unique_ptr<ShellTimer>()>;

// Timers on the Qt event loop.
std::unique_ptr<ShellTimer> makeQtShellTimer();
