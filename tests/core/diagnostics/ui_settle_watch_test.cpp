// The settle watch on a real event loop (QEventLoop::exec, which waits for
// events as the program's loop does): it reports only once its condition
// holds, and the moment it reports is the end of the last event handled
// before the quiet stretch, never the start of a long event nor a moment
// inside a stream of events.

#include "core/diagnostics/ui_settle_watch.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Clock = UiSettleWatch::Clock;
using namespace std::chrono_literals;

void busyFor(std::chrono::milliseconds span) {
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
  }
}

struct Report {
  std::optional<Clock::time_point> settledAt;
  Clock::time_point reportedAt;
};

// Runs the loop until the watch reports (or 20 s passed).
void runUntilReported(QEventLoop& loop, const Report& report) {
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(20000);
  if (!report.settledAt) loop.exec();
}

TEST(UiSettleWatchTest, WaitsForItsConditionAndReportsTheEndOfTheLastEvent) {
  QEventLoop loop;
  bool ready = false;
  Report report;
  UiSettleWatch watch([&] { return ready; },
                      [&](Clock::time_point at) {
                        report.settledAt = at;
                        report.reportedAt = Clock::now();
                        loop.quit();
                      },
                      50ms);
  // Idle for many quiet stretches with the condition unmet: no report.
  QTimer::singleShot(400, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(report.settledAt);
  EXPECT_FALSE(watch.hasSettled());

  // One event, three quiet stretches long, makes the condition true at its
  // start: the report names its end, not its start.
  Clock::time_point busyEnd;
  QTimer::singleShot(0, [&] {
    ready = true;
    busyFor(150ms);
    busyEnd = Clock::now();
  });
  runUntilReported(loop, report);
  ASSERT_TRUE(report.settledAt);
  EXPECT_TRUE(watch.hasSettled());
  EXPECT_GE(*report.settledAt, busyEnd);
  EXPECT_LE(*report.settledAt + 50ms, report.reportedAt);
}

TEST(UiSettleWatchTest, AStreamOfEventsWithoutAQuietStretchIsNotSettled) {
  QEventLoop loop;
  Report report;
  // A long quiet stretch, so that no pause of the test process itself on a
  // busy machine can pass for one.
  UiSettleWatch watch([] { return true; },
                      [&](Clock::time_point at) {
                        report.settledAt = at;
                        report.reportedAt = Clock::now();
                        loop.quit();
                      },
                      1000ms);
  // 80 events of 5 ms, each posting the next: no gap anywhere. The last
  // one's end is the earliest the watch may name.
  int left = 80;
  Clock::time_point lastEnd;
  std::function<void()> step = [&] {
    busyFor(5ms);
    lastEnd = Clock::now();
    if (--left > 0) QTimer::singleShot(0, step);
  };
  QTimer::singleShot(0, step);
  runUntilReported(loop, report);
  ASSERT_TRUE(report.settledAt);
  EXPECT_EQ(left, 0);
  EXPECT_GE(*report.settledAt, lastEnd);
}

TEST(UiSettleWatchTest, EpochMicrosTurnsASteadyMomentIntoWallClockTime) {
  auto wallMicros = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const std::int64_t before = wallMicros();
  const Clock::time_point twoSecondsAgo = Clock::now() - 2s;
  const std::int64_t micros = UiSettleWatch::epochMicros(twoSecondsAgo);
  const std::int64_t after = wallMicros();
  // Two seconds before a moment between the two wall clock reads (1 ms of
  // slack for the clocks' own rates).
  EXPECT_GE(micros + 2000000, before - 1000);
  EXPECT_LE(micros + 2000000, after + 1000);
}

}  // namespace
