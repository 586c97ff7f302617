#pragma once

// Background work that must not slow the window: a worker thread that calls
// this runs at a lower scheduling priority (a higher nice value on Linux;
// the setting belongs to the thread and ends with it). Threads of shared
// pools must not call it: the next job on that thread would inherit it.
namespace background_priority {

// Lowers the calling thread's priority once; later calls on the same
// thread do nothing. Failure is harmless and ignored.
void lowerCurrentThread();

}  // namespace background_priority
