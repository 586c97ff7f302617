#pragma once

// Freed heap memory back to the system. A load reads the whole data root,
// much of it on worker threads; what those threads freed stays in the C
// library's heaps (resident but unused) until it is handed back.
namespace heap_release {

// Hands the free pages of every heap back to the system (glibc's
// malloc_trim) on a thread of its own, so the caller does not wait. Safe
// at any time, also from a worker still ending after the application object
// is gone. Does nothing on other C libraries or under a sanitizer's
// allocator.
void releaseFreePagesSoon();

// Until keepFreeTopsSmall: a heap that must grow asks the system for 8 MiB
// more than it needs at once. The load's threads allocate quickly side by
// side, and each small growth of a heap is a call that holds the process's
// address-space lock, which every other thread's page faults then wait
// for. Untouched, the extra space takes no memory. Blocks of up to 32 MiB
// come from the heaps too, instead of a mapping of their own each (whose
// pages all fault anew), and the threads that call useLargePagesOnThisThread
// may have their heaps backed by large pages. Called before the load. Does
// nothing on other C libraries or under a sanitizer's allocator.
void growHeapsInLargeSteps();

// Between growHeapsInLargeSteps and keepFreeTopsSmall: asks the system to
// back the calling thread's heap with 2 MiB pages where it can (Linux's
// transparent huge pages, on request), once per thread per load. A load's
// worker allocates tens of megabytes that it touches once; page by page,
// every 4 KiB is a fault of its own, and faults are what the load's threads
// spent most of their time in. The main thread's heap is left as it is.
// Does nothing outside that span, on other systems and C libraries, or
// under a sanitizer's allocator.
void useLargePagesOnThisThread();

// From now on a heap whose free top grows beyond 4 MiB hands it back at
// once, and heaps grow in the C library's usual small steps again. The C
// library's own threshold follows the largest block freed so far (up to
// 64 MiB), and trimming (above) cannot shrink the heaps of worker threads
// from their top: what a one-off pass of a worker (a file text, a parsed
// document) freed there stays resident for the life of the process.
// Blocks of 128 KiB or more get mappings of their own again, and the
// large-page request is withdrawn from every heap it was made for, so the
// system never gathers a heap's scattered pages into large ones later
// (which would make resident what was never used); the pages freed since
// go back with releaseFreePagesSoon as before. Called once the load is done,
// so the load itself keeps the faster defaults. Does nothing on other C
// libraries or under a sanitizer's allocator.
void keepFreeTopsSmall();

// The program's first screen: the main thread lays out its first texts and
// widgets and paints its first frame into a few MiB of its own heap, which
// it touches for the first time, page by page, each a fault of its own.
// From this call until releaseMainHeapHold, the main thread's heap (the
// C library's main heap, at the program break) grows at once by 8 MiB,
// which the system is asked to back with 2 MiB pages; its next blocks come
// from the first such page, and blocks of up to 32 MiB come from the heap
// rather than from mappings of their own. Meanwhile keepFreeTopsSmall and
// releaseFreePagesSoon wait: a load that ends before the first screen is
// built (a small root) trimmed the heap the first screen was about to use.
// Called on the main thread before the first screen is built. Does
// nothing on other systems and C libraries, under a sanitizer's allocator,
// or while a hold is already in place. Ends by itself after five seconds
// when an event loop runs on the calling thread.
void holdMainHeapForFirstScreen();

// Ends the hold above: the large-page request is withdrawn from the main
// heap, and whatever keepFreeTopsSmall and releaseFreePagesSoon were asked
// for meanwhile is done now. With no load running the heaps' settings go
// back to their defaults (as keepFreeTopsSmall sets them); a load still
// running keeps its own until it ends. Called once the first screen is
// painted (or shown without a load). Does nothing when no hold is in place.
void releaseMainHeapHold();

}  // namespace heap_release
