// A read spread over threads gives its results in index order, runs every
// index once even when some fail, and rethrows the failure of the lowest
// index only after every call has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/storage/parallel_reads.h"

TEST(ParallelReadsByIndex, ResultsComeInIndexOrderFromSeveralThreads) {
  for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(200)}) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> calls{0};
    const std::vector<std::size_t> out = parallel_reads::byIndex(count, 4, [&](std::size_t i) {
      ++calls;
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      // Long enough for the helpers to take some of the indexes.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return i * i;
    });
    ASSERT_EQ(out.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(out[i], i * i);
    EXPECT_EQ(calls.load(), int(count));
    EXPECT_LE(threads.size(), std::size_t(4));
    if (count >= 200) {
      EXPECT_GT(threads.size(), std::size_t(1)) << "the read never left the calling thread";
    }
  }
}

TEST(ParallelReadsByIndex, EveryIndexRunsAndTheLowestFailureIsRethrown) {
  std::atomic<int> calls{0};
  std::atomic<int> running{0};
  std::atomic<bool> overlappedTheThrow{false};
  try {
    parallel_reads::byIndex(40, 4, [&](std::size_t i) -> int {
      ++calls;
      ++running;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      --running;
      if (i == 7 || i == 23) throw std::runtime_error("index " + std::to_string(i));
      return int(i);
    });
    ADD_FAILURE() << "no failure was rethrown";
  } catch (const std::runtime_error& e) {
    overlappedTheThrow = running.load() != 0;
    EXPECT_STREQ(e.what(), "index 7");
  }
  EXPECT_EQ(calls.load(), 40);
  EXPECT_FALSE(overlappedTheThrow.load()) << "a call still ran when the failure was rethrown";
}
