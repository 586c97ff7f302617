/*
 * Replaces a group of files in ordered passes: write all temporaries, flush, rename in entry
 * order, then sync each distinct folder. Exceptions do not leave the batch function; they are
 * stored in the outcome beside the count of renamed files, which also tells the cleanup where to
 * start.
 */
#include "core/storage/file_batch.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/storage/storage_fs.h"

namespace {

// Runs `sync` on an open descriptor of the folder.
void onFolder(const QString& folder, int (*sync)(int), const QString& what) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) StorageFs::throwOsError(QStringLiteral("Cannot open folder"), folder, errno);
  if (sync(fd) != 0) {
    // Saved first, since close() may overwrite errno.
    const int code = errno;
    ::close(fd);
    StorageFs::throwOsError(what, folder, code);
  }
  ::close(fd);
}

void removeQuietly(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

}  // namespace

namespace file_batch {

FileBatchOutcome writeDurably(const std::vector<FileBatchEntry>& entries) {
  FileBatchOutcome outcome;
  std::vector<QString> temps;
  temps.reserve(entries.size());
  QStringList folders;
  QSet<QString> seen;
  try {
    for (const FileBatchEntry& entry : entries) {
      const QString folder = QFileInfo(entry.path).absolutePath();
      if (!seen.contains(folder)) {
        seen.insert(folder);
        folders.push_back(folder);
      }
      // Recorded before the write, so a write that throws halfway still has its temporary removed.
      temps.push_back(StorageFs::temporaryPathFor(entry.path));
      StorageFs::writeBytesUnsynced(temps.back(), entry.bytes);
    }
    // One flush of each file system involved makes every temporary file's
    // bytes durable before any of them takes its name.
    for (const QString& folder : folders) onFolder(folder, ::syncfs, QStringLiteral("Cannot flush file system"));
    // The count rises only after a successful rename. With three entries and the second rename
    // failing, placed is 1: temporaries 1 and 2 are removed and file 0 stays.
    for (; outcome.placed < entries.size(); ++outcome.placed) {
      const std::size_t i = outcome.placed;
      if (::rename(QFile::encodeName(temps[i]).constData(), QFile::encodeName(entries[i].path).constData()) != 0) {
        StorageFs::throwOsError(QStringLiteral("Cannot rename file to '%1'").arg(entries[i].path), temps[i], errno);
      }
    }
    // A failure here comes with every entry placed, so nothing is removed.
    for (const QString& folder : folders) onFolder(folder, ::fsync, QStringLiteral("Cannot flush folder"));
  } catch (...) {
    outcome.failure = std::current_exception();
    for (std::size_t i = outcome.placed; i < temps.size(); ++i) removeQuietly(temps[i]);
  }
  return outcome;
}

}  // namespace file_batch
