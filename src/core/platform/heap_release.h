#pragma once

// Freed heap memory back to the system. A load reads the whole data root,
// much of it on worker threads; what those threads freed stays in the C
// library's heaps (resident but unused) until it is handed back.
namespace heap_release {

// Hands the free pages of every heap back to the system (glibc's
// malloc_trim) on a pool thread, so the caller does not wait. Does nothing
// on other C libraries.
void releaseFreePagesSoon();

}  // namespace heap_release
