#include "core/platform/heap_release.h"

#include <QThreadPool>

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

// The heaps asked for large pages in the current load. Each load is a
// generation (set and cleared under the mutex); a thread asks once per
// generation.
struct LargePages {
  std::mutex mutex;
  std::uint64_t lastGeneration = 0;
  std::vector<std::uintptr_t> heaps;
};

LargePages& largePages() {
  static LargePages state;
  return state;
}

std::atomic<std::uint64_t> activeGeneration{0};  // 0: no load asks

}  // namespace
#endif

void releaseFreePagesSoon() {
#if defined(HEAP_RELEASE_GLIBC)
  QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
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

}  // namespace heap_release
