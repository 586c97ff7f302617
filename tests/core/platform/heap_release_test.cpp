// While a load runs, its worker threads' heaps are asked to take large pages
// and large blocks come from those heaps; afterwards the request is
// withdrawn and large blocks get mappings of their own again. While the
// first screen is built, the main thread's heap takes large pages and is
// not trimmed. Checked against what the kernel reports for the process's
// mappings.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QThreadPool>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "core/platform/heap_release.h"
#include "support/heap_mappings.h"

using namespace testing_support;

namespace {

// Runs `body` on a new thread and waits for it.
void onNewThread(const std::function<void()>& body) {
  std::thread thread(body);
  thread.join();
}

// Restores the C library's defaults however a test ends.
struct LoadSettingsGuard {
  ~LoadSettingsGuard() { heap_release::keepFreeTopsSmall(); }
};

}  // namespace

TEST(HeapRelease, AWorkerHeapAsksForLargePagesOnlyWhileALoadRuns) {
  if (const auto reason = largePagesUntestable()) GTEST_SKIP() << reason->toStdString();
  LoadSettingsGuard guard;
  // The flags of the mapping holding a new thread's heap once it has asked
  // (twice: the second call asks nothing more), and that heap's span.
  auto askOnNewThread = [] {
    std::pair<QStringList, std::uintptr_t> seen;
    onNewThread([&] {
      heap_release::useLargePagesOnThisThread();
      heap_release::useLargePagesOnThisThread();
      void* block = std::malloc(64);
      seen = {mappingFlagsAt(block), threadHeapSpanOf(block)};
      std::free(block);
    });
    return seen;
  };
  const QString huge = QStringLiteral("hg"), notHuge = QStringLiteral("nh");

  const QStringList before = askOnNewThread().first;
  ASSERT_FALSE(before.isEmpty());
  EXPECT_FALSE(before.contains(huge)) << "before the load: " << before.join(' ').toStdString();

  heap_release::growHeapsInLargeSteps();
  const auto [during, heap] = askOnNewThread();
  EXPECT_TRUE(during.contains(huge)) << "while the load runs: " << during.join(' ').toStdString();

  // Withdrawn once the load is done: the kernel keeps that heap in small
  // pages from then on.
  heap_release::keepFreeTopsSmall();
  const QStringList after = mappingFlagsAt(reinterpret_cast<void*>(heap));
  EXPECT_TRUE(after.contains(notHuge)) << "after the load: " << after.join(' ').toStdString();
  EXPECT_FALSE(after.contains(huge)) << "after the load: " << after.join(' ').toStdString();
}

TEST(HeapRelease, ALoadTakesLargeBlocksFromTheThreadHeap) {
  if (const auto reason = largePagesUntestable()) GTEST_SKIP() << reason->toStdString();
  LoadSettingsGuard guard;
  // Whether a block of `mib` MiB allocated on a new thread lies in the span
  // of that thread's heap, rather than in a mapping of its own. Outside the
  // load the block is larger than what a heap (its 8 MiB pad and the 12 MiB
  // block freed into it during the load) holds free at its top.
  auto largeBlockInHeap = [](std::size_t mib) {
    bool inHeap = false;
    onNewThread([&] {
      void* small = std::malloc(64);
      void* large = std::malloc(mib << 20);
      inHeap = threadHeapSpanOf(small) == threadHeapSpanOf(large);
      std::free(large);
      std::free(small);
    });
    return inHeap;
  };
  EXPECT_FALSE(largeBlockInHeap(28)) << "before the load";
  heap_release::growHeapsInLargeSteps();
  EXPECT_TRUE(largeBlockInHeap(12)) << "while the load runs";
  heap_release::keepFreeTopsSmall();
  EXPECT_FALSE(largeBlockInHeap(28)) << "after the load";
}

TEST(HeapRelease, TheMainHeapTakesLargePagesAndKeepsItsTopUntilTheFirstScreenIsUp) {
  if (const auto reason = largePagesUntestable()) GTEST_SKIP() << reason->toStdString();
  LoadSettingsGuard guard;
  const QString huge = QStringLiteral("hg"), notHuge = QStringLiteral("nh");
  heap_release::holdMainHeapForFirstScreen();
  // The main thread's next blocks lie in memory asked to take large pages.
  void* block = std::malloc(4096);
  std::memset(block, 1, 4096);
  EXPECT_TRUE(mappingFlagsAt(block).contains(huge)) << mappingFlagsAt(block).join(' ').toStdString();

  // A load that ends before the first screen is up (a small root) leaves
  // the main heap's free top where it is.
  const auto heldBreak = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  heap_release::growHeapsInLargeSteps();
  heap_release::keepFreeTopsSmall();
  heap_release::releaseFreePagesSoon();
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(::sbrk(0)), heldBreak);
  EXPECT_TRUE(mappingFlagsAt(block).contains(huge));

  // Once it is up, the request is withdrawn and the trim asked for
  // meanwhile gives the free top back.
  heap_release::releaseMainHeapHold();
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(mappingFlagsAt(block).contains(notHuge)) << mappingFlagsAt(block).join(' ').toStdString();
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(::sbrk(0)), heldBreak);
  std::free(block);
}
