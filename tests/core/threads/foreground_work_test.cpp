// A step of a background build waits while an edit's step runs, goes on
// when the last one ends, and never waits longer than the hold limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "core/threads/foreground_work.h"
#include "support/test_support.h"

using testing_support::waitUntil;

namespace {

// Sets the hold limit for one test and puts the usual one back.
class HoldLimit {
 public:
  explicit HoldLimit(std::chrono::milliseconds limit) : before_(foreground_work::holdLimit()) {
    foreground_work::setHoldLimit(limit);
  }
  ~HoldLimit() { foreground_work::setHoldLimit(before_); }

 private:
  std::chrono::milliseconds before_;
};

}  // namespace

TEST(ForegroundWork, AStepWaitsUntilTheLastEditEnds) {
  const HoldLimit hold(std::chrono::minutes(5));
  // Nothing running: the step goes on at once, on this very thread.
  foreground_work::yieldToForeground();
  EXPECT_EQ(foreground_work::waitingThreads(), 0);

  std::optional<foreground_work::Scope> first(std::in_place);
  std::optional<foreground_work::Scope> second(std::in_place);
  std::atomic<bool> passed{false};
  std::thread step([&] {
    foreground_work::yieldToForeground();
    passed = true;
  });
  EXPECT_TRUE(waitUntil([] { return foreground_work::waitingThreads() == 1; }));
  EXPECT_FALSE(passed.load());
  first.reset();  // another edit still runs
  EXPECT_EQ(foreground_work::waitingThreads(), 1);
  EXPECT_FALSE(passed.load());
  second.reset();
  step.join();
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(foreground_work::waitingThreads(), 0);
}

TEST(ForegroundWork, ALongEditHoldsTheStepsNoLongerThanTheLimit) {
  const HoldLimit hold(std::chrono::milliseconds(30));
  const foreground_work::Scope longEdit;
  // Both steps end while the edit still runs: the one that waited from the
  // start, and one that comes after the limit passed.
  std::thread early([] { foreground_work::yieldToForeground(); });
  early.join();
  std::thread late([] { foreground_work::yieldToForeground(); });
  late.join();
  EXPECT_EQ(foreground_work::waitingThreads(), 0);
}
