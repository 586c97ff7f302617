#include "core/platform/heap_release.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap_release {

void releaseFreePagesSoon() {
#if defined(__GLIBC__)
  QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
#endif
}

void growHeapsInLargeSteps() {
#if defined(__GLIBC__)
  ::mallopt(M_TOP_PAD, 8 << 20);
#endif
}

void keepFreeTopsSmall() {
#if defined(__GLIBC__)
  // The C library's default pad (128 KiB): a trimmed heap keeps no more.
  ::mallopt(M_TOP_PAD, 128 << 10);
  ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

}  // namespace heap_release
