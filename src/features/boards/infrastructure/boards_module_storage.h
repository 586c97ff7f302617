#pragma once

// The task workspaces as a directory tree under <root>/boards: a folder per
// workspace, board and task, named after the entity, a meta.json in each
// folder and in boards/ itself, and one human-readable content.txt per task.
// Folder names carry no identity; the "id" in meta.json does. Static and
// synchronous: it runs on the workspace store's root I/O queue.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/storage/storage_fs.h"
#include "features/boards/domain/task_records.h"

// What one write did to the disk (the benchmark and tests count it).
struct BoardsWriteStats {
  int filesWritten = 0;
  int directoriesCreated = 0;
  int directoriesRenamed = 0;  // renamed in place or moved to another parent
  int directoriesDeleted = 0;
  // Whether the write listed and compared the whole tree (instead of
  // working from what the last write or read left).
  bool scannedTree = false;
};

struct ParsedTaskContent {
  QMap<QString, QString> header;  // lower-case key -> trimmed value
  QString description;
};

class BoardsModuleStorage {
 public:
  // Reads the tree (creating boards/ when missing). An empty tree gets the
  // non-empty fallback written and read back; without one an empty
  // workspace order is written and nothing returned. Legacy workspaces are
  // merged and the merged list written back.
  static std::vector<TaskWorkspace> read(const QString& root,
                                         const std::optional<std::vector<TaskWorkspace>>& fallbackWorkspaces =
                                             std::nullopt);
  // Makes the tree match `workspaces`, writing only files whose text
  // changed. Throws FileSystemError on a refused file operation.
  //
  // The tree this process last wrote or read under a root is kept in
  // memory (folders and files with their stamps and what each file holds).
  // When every one of those entries is still as it was left, the write works
  // from that memory: it looks at the disk with one lstat per entry, reads
  // nothing, and touches only the files whose text changed (a task whose
  // record equals the one last written is skipped whole). Otherwise (first
  // write, a change on disk by anyone else, a failed earlier write) it scans
  // and compares the whole tree. The result on disk is the same either way.
  static BoardsWriteStats write(const QString& root, const std::vector<TaskWorkspace>& workspaces);
  // Drops what is kept in memory for `root`: the next write scans.
  static void forgetWrittenState(const QString& root);

  static QString boardsFolder(const QString& root);
  // The text of a task's content.txt (header lines, "---", description).
  static QString buildTaskContent(const TaskItem& task);
  static ParsedTaskContent parseTaskContent(const QString& text);
  // The folder name of an entity name: sanitised, never "." or "..", and
  // short enough that it plus a " N" suffix fits a 255-byte file name.
  static QString directoryNameFor(const QString& name);
  // Merges "workspace-product" and "workspace-personal" into
  // "workspace-default".
  static std::vector<TaskWorkspace> migrateLegacyDefaultWorkspaces(const std::vector<TaskWorkspace>& workspaces);
  static bool taskWorkspaceListsEqual(const std::vector<TaskWorkspace>& a, const std::vector<TaskWorkspace>& b);

  // Bytes a folder name may take before its " N" suffix.
  static constexpr int kMaxDirectoryNameBytes = StorageFs::kNameLimitBytes - StorageFs::kNumberRoomBytes;
};
