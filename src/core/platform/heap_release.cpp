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

}  // namespace heap_release
