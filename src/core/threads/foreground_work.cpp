#include "core/threads/foreground_work.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace foreground_work {
namespace {

using Clock = std::chrono::steady_clock;

struct Gate {
  std::mutex mutex;
  std::condition_variable open;
  std::atomic<int> active{0};  // read without the lock on the builds' fast path
  int waiting = 0;
  Clock::time_point since;  // when the current stretch of foreground work began
  std::chrono::milliseconds limit{250};
};

Gate& gate() {
  static Gate* const g = new Gate();  // never destroyed: pool threads may outlive statics
  return *g;
}

}  // namespace

Scope::Scope() {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  if (g.active.fetch_add(1, std::memory_order_relaxed) == 0) g.since = Clock::now();
}

Scope::~Scope() {
  Gate& g = gate();
  {
    std::lock_guard lock(g.mutex);
    if (g.active.fetch_sub(1, std::memory_order_relaxed) != 1) return;
  }
  g.open.notify_all();
}

void yieldToForeground() {
  Gate& g = gate();
  if (g.active.load(std::memory_order_relaxed) == 0) return;
  std::unique_lock lock(g.mutex);
  if (g.active.load(std::memory_order_relaxed) == 0) return;
  ++g.waiting;
  // A new stretch may begin while this step waits: it waits for that one
  // too, up to the limit counted from the stretch's own start.
  while (g.active.load(std::memory_order_relaxed) > 0) {
    if (g.open.wait_until(lock, g.since + g.limit) == std::cv_status::timeout &&
        Clock::now() >= g.since + g.limit) {
      break;
    }
  }
  --g.waiting;
}

std::chrono::milliseconds holdLimit() {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  return g.limit;
}

void setHoldLimit(std::chrono::milliseconds limit) {
  Gate& g = gate();
  {
    std::lock_guard lock(g.mutex);
    g.limit = limit;
  }
  g.open.notify_all();
}

int waitingThreads() {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  return g.waiting;
}

}  // namespace foreground_work
