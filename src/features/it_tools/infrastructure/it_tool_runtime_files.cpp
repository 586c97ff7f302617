/*
 * Loads and saves the workbench's runtime JSON, reporting a failed load in the result instead of
 * as an exception. read() and write() run on the QtConcurrent thread pool, and writeNow() does the
 * work of write() on the calling thread. Neither write looks at `keepFile`, so the caller has to
 * honour it, and the caller also has to keep reads and writes of one path in order.
 */
#include "features/it_tools/infrastructure/it_tool_runtime_files.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"

QString ItToolRuntimeFiles::filePath(const QString& root) {
  return QDir(root).filePath(QStringLiteral("settings/it_tool_runtime.json"));
}

QFuture<ItToolRuntimeReadResult> ItToolRuntimeFiles::read(const QString& path, const QSet<QString>& knownToolIds) {
  // Path and ids are captured by value, as the task may outlive the caller's references.
  return QtConcurrent::run([path, knownToolIds]() {
    ItToolRuntimeReadResult result;
    try {
      const std::optional<QString> text = StorageFs::readTextFile(path);
      // No file is not an error: the result keeps its default kind, `missing`, with empty content.
      if (!text) return result;
      result.content = decodeItToolRuntimeText(*text, knownToolIds);
      result.kind = ItToolRuntimeReadResult::Kind::restored;
      // The next write leaves out what did not read: keep the file first.
      // A file that cannot be kept aside is not overwritten either.
      try {
        // The inner try keeps a failed copy apart from a failed load: the decoded content stays
        // `restored`, and just the ban on overwriting is added.
        if (result.content.skippedRecords > 0) {
          unreadable_file::preserveSkippedRecords(path, result.content.skippedRecords,
                                                  QStringLiteral("it_tool_runtime: records left out"));
        }
        for (const QString& reason : result.content.resetValues) {
          unreadable_file::preserveResetValue(path, QStringLiteral("it_tool_runtime: ") + reason);
        }
      } catch (const std::exception&) {
        result.keepFile = true;
      }
    } catch (const std::exception& e) {
      result.kind = ItToolRuntimeReadResult::Kind::failed;
      result.error = QString::fromUtf8(e.what());
      try {
        // With no file at the path there is nothing to copy, and `keepFile` stays false so that a
        // later write may create it.
        if (QFileInfo::exists(path)) unreadable_file::preserve(path, QStringLiteral("it_tool_runtime: ") + result.error);
      } catch (const std::exception&) {
        result.keepFile = true;
      }
    }
    return result;
  });
}

QFuture<void> ItToolRuntimeFiles::write(const QString& path, const ItToolWorkbenchState& snapshot) {
  return QtConcurrent::run([path, snapshot]() {
    StorageFs::writeFileAtomically(path, encodeItToolRuntimeText(snapshot), false, StorageFs::FileAccess::ownerOnly);
  });
}

void ItToolRuntimeFiles::writeNow(const QString& path, const ItToolWorkbenchState& snapshot) {
  StorageFs::writeFileAtomically(path, encodeItToolRuntimeText(snapshot), false, StorageFs::FileAccess::ownerOnly);
}
