#include "core/platform/heap_release.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

// Under a sanitizer another allocator serves malloc: the C library's heap
// is never used, and its calls below only set it up (malloc_trim and
// mallopt each do so unguarded the first time, so two threads calling them
// at once raced and read a half-made heap).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define HEAP_RELEASE_GLIBC 1
#include <malloc.h>
#endif
// The thread heaps' layout below is the GNU C library's on 64-bit Linux.
#if defined(HEAP_RELEASE_GLIBC) && defined(__linux__) && defined(__LP64__)
#define HEAP_RELEASE_THREAD_HEAPS 1
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>
#endif

namespace heap_release {

#if defined(HEAP_RELEASE_THREAD_HEAPS)
namespace {

// The C library's default for blocks that get a mapping of their own.
constexpr int kDefaultMmapThreshold = 128 << 10;
// The largest threshold it takes (half a thread heap).
constexpr int kLoadMmapThreshold = 32 << 20;

// A worker thread's heap (glibc: every arena but the main one) is a
// mapping of 64 MiB reserved at a multiple of its size; what the heap
// holds lies inside it, so a block's address rounded down names it.
constexpr std::uintptr_t kThreadHeapSpan = std::uintptr_t(64) << 20;

// How much the main heap grows at once while the first screen is built,
// and the size of the pages it is asked to take.
constexpr std::uintptr_t kMainHeapSpan = std::uintptr_t(8) << 20;
constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
// A hold whose first screen never comes (a program without one) ends.
constexpr int kMainHeapHoldLimitMs = 5000;

// The main heap held for the first screen (holdMainHeapForFirstScreen).
struct MainHeapHold {
  bool held = false;
  // The part of the main heap asked to take large pages.
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  // The block that fills the heap up to just below `from`, so that the
  // blocks after it begin in the large pages.
  void* filler = nullptr;
  // What was asked for while held, done when the hold ends.
  bool smallTopsAsked = false;
  bool releaseAsked = false;
};

// The heaps asked for large pages in the current load. Each load is a
// generation (set and cleared under the mutex); a thread asks once per
// generation.
struct LargePages {
  std::mutex mutex;
  std::uint64_t lastGeneration = 0;
  std::vector<std::uintptr_t> heaps;
  MainHeapHold mainHeap;
};

LargePages& largePages() {
  static LargePages state;
  return state;
}

std::atomic<std::uint64_t> activeGeneration{0};  // 0: no load asks

// While the main heap is held for the first screen: notes that what
// `asked` stands for was asked for (it is done when the hold ends) and
// says so.
bool waitsForMainHeapHold(bool MainHeapHold::*asked) {
  LargePages& pages = largePages();
  std::lock_guard lock(pages.mutex);
  if (!pages.mainHeap.held) return false;
  pages.mainHeap.*asked = true;
  return true;
}

}  // namespace
#endif

void releaseFreePagesSoon() {
#if defined(HEAP_RELEASE_THREAD_HEAPS)
  if (waitsForMainHeapHold(&MainHeapHold::releaseAsked)) return;
#endif
#if defined(HEAP_RELEASE_GLIBC)
  // A pool of its own, never destroyed: workers that end after the
  // application object (which takes the global pool down with it) still
  // ask for a trim on their way out.
  static QThreadPool* const trims = [] {
    auto* pool = new QThreadPool();
    pool->setMaxThreadCount(1);
    return pool;
  }();
  trims->start([] { ::malloc_trim(0); });
#endif
}

void growHeapsInLargeSteps() {
#if defined(HEAP_RELEASE_GLIBC)
  ::mallopt(M_TOP_PAD, 8 << 20);
#endif
#if defined(HEAP_RELEASE_THREAD_HEAPS)
  ::mallopt(M_MMAP_THRESHOLD, kLoadMmapThreshold);
  LargePages& pages = largePages();
  std::lock_guard lock(pages.mutex);
  activeGeneration.store(++pages.lastGeneration, std::memory_order_relaxed);
#endif
}

void useLargePagesOnThisThread() {
#if defined(HEAP_RELEASE_THREAD_HEAPS)
  thread_local std::uint64_t asked = 0;
  const std::uint64_t generation = activeGeneration.load(std::memory_order_relaxed);
  if (generation == 0 || asked == generation) return;
  asked = generation;
  // A small block shows which heap serves this thread. The main heap (the
  // main thread's, and a worker's that shares it once every heap is taken)
  // grows at the program break, below it: it is not a reserved span and is
  // left alone.
  struct Probe {
    void* block = std::malloc(1);
    ~Probe() { std::free(block); }
  } probe;
  if (!probe.block || static_cast<char*>(probe.block) < static_cast<char*>(::sbrk(0))) return;
  const std::uintptr_t heap = reinterpret_cast<std::uintptr_t>(probe.block) & ~(kThreadHeapSpan - 1);
  LargePages& pages = largePages();
  std::lock_guard lock(pages.mutex);
  if (activeGeneration.load(std::memory_order_relaxed) != generation) return;  // the load ended meanwhile
  for (const std::uintptr_t known : pages.heaps) {
    if (known == heap) return;
  }
  // The whole span, its reserve included, so the heap keeps the request as
  // it grows.
  if (::madvise(reinterpret_cast<void*>(heap), kThreadHeapSpan, MADV_HUGEPAGE) == 0) pages.heaps.push_back(heap);
#endif
}

void keepFreeTopsSmall() {
#if defined(HEAP_RELEASE_THREAD_HEAPS)
  if (waitsForMainHeapHold(&MainHeapHold::smallTopsAsked)) return;
#endif
#if defined(HEAP_RELEASE_GLIBC)
  // The C library's default pad (128 KiB): a trimmed heap keeps no more.
  ::mallopt(M_TOP_PAD, 128 << 10);
  ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
#if defined(HEAP_RELEASE_THREAD_HEAPS)
  ::mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
  LargePages& pages = largePages();
  std::lock_guard lock(pages.mutex);
  activeGeneration.store(0, std::memory_order_relaxed);
  for (const std::uintptr_t heap : pages.heaps) {
    static_cast<void>(::madvise(reinterpret_cast<void*>(heap), kThreadHeapSpan, MADV_NOHUGEPAGE));
  }
  pages.heaps.clear();
#endif
}

void holdMainHeapForFirstScreen() {
#if defined(HEAP_RELEASE_THREAD_HEAPS)
  bool settingsChangedInVain = false;
  {
    LargePages& pages = largePages();
    std::lock_guard lock(pages.mutex);
    MainHeapHold& hold = pages.mainHeap;
    if (hold.held) return;
    // Only the main heap, which grows at the program break: a block of this
    // thread's lies below it. The main heap's free top ends at the break.
    void* probe = std::malloc(64);
    const auto breakAt = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const bool onMainHeap = probe && reinterpret_cast<std::uintptr_t>(probe) < breakAt;
    std::free(probe);
    if (!onMainHeap) return;
    const std::uintptr_t top = breakAt - ::mallinfo2().keepcost;
    // The filler takes the free top and the memory up to the first large
    // page past the break, less room for the free top's header, which is
    // written just below that page: a page touched before the request
    // would keep its 2 MiB in small pages. Asking for more than the free
    // top holds grows the heap by the filler and the 8 MiB pad at once,
    // before the request, so the whole span is one mapping that takes it.
    const std::uintptr_t from = (breakAt + 64 + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t fillerSize = from - top - 64 - 16;
    if (top > breakAt || fillerSize >= std::uintptr_t(kLoadMmapThreshold)) return;
    ::mallopt(M_TOP_PAD, int(kMainHeapSpan));
    ::mallopt(M_MMAP_THRESHOLD, kLoadMmapThreshold);
    void* filler = std::malloc(fillerSize);
    const auto breakAfter = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (!filler || breakAfter <= from) {
      std::free(filler);
      settingsChangedInVain = activeGeneration.load(std::memory_order_relaxed) == 0;
    } else {
      static_cast<void>(::madvise(reinterpret_cast<void*>(from), breakAfter - from, MADV_HUGEPAGE));
      hold = MainHeapHold{};
      hold.held = true;
      hold.from = from;
      hold.to = breakAfter;
      hold.filler = filler;
    }
  }
  // No hold and no load under way: the heaps' settings go back to what
  // they are outside a load.
  if (settingsChangedInVain) {
    keepFreeTopsSmall();
    return;
  }
  if (auto* app = QCoreApplication::instance()) {
    QTimer::singleShot(kMainHeapHoldLimitMs, app, [] { releaseMainHeapHold(); });
  }
#endif
}

void releaseMainHeapHold() {
#if defined(HEAP_RELEASE_THREAD_HEAPS)
  MainHeapHold hold;
  bool loadRunning = false;
  {
    LargePages& pages = largePages();
    std::lock_guard lock(pages.mutex);
    if (!pages.mainHeap.held) return;
    hold = pages.mainHeap;
    pages.mainHeap = MainHeapHold{};
    loadRunning = activeGeneration.load(std::memory_order_relaxed) != 0;
  }
  // As for the worker heaps after a load: the pages the first screen left
  // free are never gathered into large ones later.
  static_cast<void>(::madvise(reinterpret_cast<void*>(hold.from), hold.to - hold.from, MADV_NOHUGEPAGE));
  std::free(hold.filler);
  if (hold.smallTopsAsked || !loadRunning) keepFreeTopsSmall();
  if (hold.releaseAsked) releaseFreePagesSoon();
#endif
}

}  // namespace heap_release
