#pragma once

#include <chrono>

// Work a person is waiting for (an edit's step on a worker) goes before the
// long builds that spread over every processor (the notes' search texts).
// While a Scope is alive, a build's step that calls yieldToForeground()
// waits until no Scope is left, so the edit's allocations and copies run
// beside the window only, not beside a build faulting and allocating on
// every core. The hold is bounded: once the foreground work has lasted
// holdLimit() (a large folder moved, an import), waiting steps go on and
// share the processors as before, so a long operation never stops the
// builds, nor the searches queued behind them.
namespace foreground_work {

class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// Returns at once while no Scope is alive; else waits until none is, or
// until the foreground work has lasted holdLimit().
void yieldToForeground();

// How long a stretch of foreground work holds the builds back (250 ms;
// tests hold longer). The stretch starts when the first Scope of it starts.
std::chrono::milliseconds holdLimit();
void setHoldLimit(std::chrono::milliseconds limit);

// Threads waiting in yieldToForeground now.
int waitingThreads();

}  // namespace foreground_work
