#pragma once

// Reading and writing the workbench's runtime file
// (<root>/settings/it_tool_runtime.json) off the UI thread.

#include <QFuture>
#include <QSet>
#include <QString>
#include <optional>

#include "features/it_tools/domain/it_tool_workbench.h"

struct ItToolRuntimeReadResult {
  enum class Kind { missing, restored, failed };
  Kind kind = Kind::missing;
  ItToolRuntimeContent content;
  QString error;
  // A file that failed, or whose restore left something out, could not be
  // copied aside: it must not be overwritten.
  bool keepFile = false;
};

class ItToolRuntimeFiles {
 public:
  virtual ~ItToolRuntimeFiles() = default;
  static QString filePath(const QString& root);
  // Reads and decodes the file on a worker. A file that cannot be restored
  // is copied aside (unreadable_file) before any write may replace it.
  virtual QFuture<ItToolRuntimeReadResult> read(const QString& path, const QSet<QString>& knownToolIds);
  // Encodes the snapshot and writes it through a temporary file, flushed
  // and renamed over the old one, on a worker; the file is readable by its
  // owner only (0600). Fails with the write error.
  virtual QFuture<void> write(const QString& path, const ItToolWorkbenchState& snapshot);
  // The same, at once on the calling thread (the shell's teardown).
  virtual void writeNow(const QString& path, const ItToolWorkbenchState& snapshot);
};
