// One timed run of bench/notes_scan.sh, in a process of its own:
//   notes_scan_driver scan ROOT   the notes scan of the data root
//   notes_scan_driver read ROOT   a one-buffer reader: walks ROOT/notes and
//                                 reads every file into the same buffer
// Prints "<wall ms> <cpu ms>" (CPU of every thread of the process).
// NOTES_SCAN_INDEX=FOLDER: the scan keeps its index in FOLDER (as the
// program does in the user's cache).

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/infrastructure/notes_scan_index.h"

namespace {

double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

std::size_t readAll(const std::filesystem::path& notes) {
  std::vector<char> buffer(1 << 20);
  std::size_t total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(notes)) {
    if (!entry.is_regular_file()) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = 0;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
    close(fd);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "scan") != 0 && std::strcmp(argv[1], "read") != 0)) {
    std::fprintf(stderr, "usage: %s scan|read ROOT\n", argv[0]);
    return 2;
  }
  QCoreApplication app(argc, argv);
  const bool scan = std::strcmp(argv[1], "scan") == 0;
  const double cpu0 = cpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t count = 0;
  if (scan) {
    NotesScanIndex::setFolder(qEnvironmentVariable("NOTES_SCAN_INDEX"));
    {
      const NotesSnapshot snapshot = NotesModuleStorage::read(QString::fromLocal8Bit(argv[2]));
      count = snapshot.notes.size();
    }
  } else {
    count = readAll(std::filesystem::path(argv[2]) / "notes");
  }
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = cpuMs() - cpu0;
  // The index is written after the scan returned, on a thread of its own.
  NotesScanIndex::waitForSaves();
  std::printf("%.1f %.1f %zu\n", wall, cpu, count);
  return 0;
}
