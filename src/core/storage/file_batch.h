#pragma once

// Many new files written together, durably, with one flush for all of them
// instead of one per file (a bulk import writes thousands): each file goes
// to a temporary name beside its target ("<name>.<micros>.tmp", the form
// StorageFs sweeps at start), one sync of the file system makes all their
// bytes durable, then each takes its name with an atomic rename and the
// folders' entries are synced. A crash leaves a file either whole under its
// name or only under its temporary name, never cut short under its name.
// Synchronous: run it on a worker or a storage queue.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <exception>
#include <vector>

struct FileBatchEntry {
  QString path;
  QByteArray bytes;
};

struct FileBatchOutcome {
  // How many entries, from the first, took their names.
  std::size_t placed = 0;
  // The failure that stopped the batch (a FileSystemError), or none.
  std::exception_ptr failure;
};

namespace file_batch {

// Writes the entries in order (their folders must exist; a target that
// exists is replaced). On failure the entries not placed leave no file, and
// the outcome holds the error: the caller records what was placed, then
// rethrows it.
FileBatchOutcome writeDurably(const std::vector<FileBatchEntry>& entries);

}  // namespace file_batch
