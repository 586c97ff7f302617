#include "core/platform/background_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace background_priority {

void lowerCurrentThread() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
#if defined(__linux__)
  // On Linux the nice value of PRIO_PROCESS with a thread id is per thread.
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  static_cast<void>(::setpriority(PRIO_PROCESS, thread, 10));
#endif
}

}  // namespace background_priority
