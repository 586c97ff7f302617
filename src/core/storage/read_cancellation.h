#pragma once

#include <atomic>
#include <stdexcept>

// Lets the owner of a long read (the notes scan of a data root) stop it from
// another thread: the reader looks at it between files and folders and ends
// with ReadCancelledError. Nothing it read is used then.
class ReadCancellation {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  inline void throwIfCancelled() const;

 private:
  std::atomic<bool> cancelled_{false};
};

// Thrown instead of a result by a read that was cancelled.
class ReadCancelledError : public std::runtime_error {
 public:
  ReadCancelledError() : std::runtime_error("read cancelled") {}
};

void ReadCancellation::throwIfCancelled() const {
  if (isCancelled()) throw ReadCancelledError();
}
