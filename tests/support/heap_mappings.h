#pragma once

// What the kernel reports about the process's own mappings
// (/proc/self/smaps), for tests of how the heaps are asked to behave.

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace testing_support {

// One mapping as smaps lists it: its range and its flags ("VmFlags").
struct Mapping {
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  QStringList flags;
};

// Every mapping of the process, in address order.
inline std::vector<Mapping> processMappings() {
  std::vector<Mapping> mappings;
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text)) return mappings;
  for (QByteArray line = smaps.readLine(); !line.isEmpty(); line = smaps.readLine()) {
    // A mapping begins with "from-to perms ..."; its fields read "Name:   value".
    const int dash = line.indexOf('-');
    const int space = line.indexOf(' ');
    if (dash > 0 && space > dash && !line.left(space).contains(':')) {
      bool fromOk = false, toOk = false;
      Mapping mapping;
      mapping.from = line.left(dash).toULongLong(&fromOk, 16);
      mapping.to = line.mid(dash + 1, space - dash - 1).toULongLong(&toOk, 16);
      if (fromOk && toOk) mappings.push_back(mapping);
    } else if (!mappings.empty() && line.startsWith("VmFlags:")) {
      mappings.back().flags = QString::fromLatin1(line.mid(8)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
  }
  return mappings;
}

// The flags of the mapping that holds `address`, or nothing when no
// mapping does.
inline QStringList mappingFlagsAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (const Mapping& mapping : processMappings()) {
    if (mapping.from <= at && at < mapping.to) return mapping.flags;
  }
  return {};
}

// The starts of the mappings at a multiple of 64 MiB (where worker threads'
// heaps begin) whose flags include `flag`.
inline QSet<std::uintptr_t> heapSpansFlagged(const QString& flag) {
  QSet<std::uintptr_t> spans;
  for (const Mapping& mapping : processMappings()) {
    if (mapping.from % (std::uintptr_t(64) << 20) == 0 && mapping.flags.contains(flag)) spans << mapping.from;
  }
  return spans;
}

// The 64 MiB span of a worker thread's heap (the C library reserves each
// at a multiple of its size) that holds `block`.
inline std::uintptr_t threadHeapSpanOf(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) & ~((std::uintptr_t(64) << 20) - 1);
}

// Why the heaps' large-page requests cannot be observed here, if they
// cannot: another allocator (a sanitizer's) serves the heap, or the kernel
// takes no such request.
inline std::optional<QString> largePagesUntestable() {
#if defined(__SANITIZE_ADDRESS__)
  return QStringLiteral("the sanitizer's allocator serves the heap");
#elif !defined(__linux__) || !defined(__GLIBC__) || !defined(__LP64__)
  return QStringLiteral("only the GNU C library's heaps on 64-bit Linux are asked");
#else
  constexpr std::size_t size = std::size_t(4) << 20;
  void* probe = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return QStringLiteral("no memory to try the request on");
  const bool taken = ::madvise(probe, size, MADV_HUGEPAGE) == 0;
  ::munmap(probe, size);
  if (!taken) return QStringLiteral("the kernel takes no request for large pages");
  return std::nullopt;
#endif
}

}  // namespace testing_support
