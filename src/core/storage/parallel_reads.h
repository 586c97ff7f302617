#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "core/platform/heap_release.h"
#include "core/storage/unreadable_file.h"

namespace parallel_reads {

// How many threads a reader spreads one read over: three eighths of the
// processors (one to four), since the other modules' reads run beside it.
// On eight processors three took the load from 74.6 to 68.0 ms (four:
// 67.2 ms) now that the notes scan waits for the store read; with the
// boards and schedule reads each on four threads beside the notes scan,
// eight processors had run about twice as many threads as they had, and
// every read took longer.
inline std::size_t threadsForOneRead() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() * 3 / 8, 1, 4);
}

// Runs `read(i)` for every i in [0, count) on up to `threads` threads, the
// calling one among them, each taking the next index not yet taken, and
// returns the results in index order. Every call has ended when it returns
// or throws; a failure is rethrown then, the one of the lowest index.
template <class Read>
auto byIndex(std::size_t count, std::size_t threads, Read&& read) -> std::vector<decltype(read(std::size_t{}))> {
  using T = decltype(read(std::size_t{}));
  std::vector<std::optional<T>> results(count);
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    heap_release::useLargePagesOnThisThread();
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        results[i].emplace(read(i));
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  const std::size_t helpers = std::min(std::max<std::size_t>(threads, 1), count) - (count > 0 ? 1 : 0);
  std::vector<std::future<void>> running;
  running.reserve(helpers);
  try {
    for (std::size_t i = 0; i < helpers; ++i) running.push_back(std::async(std::launch::async, work));
  } catch (const std::system_error&) {
    // No thread to be had: the calling thread does the rest.
  }
  work();
  for (auto& helper : running) helper.get();
  std::vector<T> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (failures[i]) std::rethrow_exception(failures[i]);
    out.push_back(std::move(*results[i]));
  }
  return out;
}

// A part of a read done on a helper thread with what it kept aside, held
// until the reader hands it over (`unreadable_file::handOver`) in the
// order one read after another would have kept it.
template <class T>
struct HeldPart {
  T value;
  unreadable_file::HeldKeeps keeps;
};

// byIndex for a reader whose parts may keep files aside: each part runs
// under a `Holding`, on up to threadsForOneRead() threads.
template <class Read>
auto byIndexHeld(std::size_t count, Read&& read) {
  using T = decltype(read(std::size_t{}));
  return byIndex(count, threadsForOneRead(), [&read](std::size_t i) {
    unreadable_file::Holding holding;
    T value = read(i);
    return HeldPart<T>{std::move(value), holding.take()};
  });
}

}  // namespace parallel_reads
