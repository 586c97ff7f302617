#include "core/platform/heap_release.h"

#include <QThreadPool>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap_release {

void releaseFreePagesSoon() {
#if defined(__GLIBC__)
  QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
#endif
}

void keepFreeTopsSmall() {
#if defined(__GLIBC__)
  static const bool once = [] { return ::mallopt(M_TRIM_THRESHOLD, 4 << 20) == 1; }();
  Q_UNUSED(once);
#endif
}

}  // namespace heap_release
