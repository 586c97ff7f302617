#pragma once

// SHA-256, SHA-1 and MD5 of one file in a single streaming pass: one
// 65,536-byte buffer is read at a time and fed to the three digests, so
// memory use does not grow with the file.

#include <QFuture>
#include <QString>

#include "features/it_tools/domain/checksum/file_checksum_result.h"

class FileChecksum {
 public:
  // Runs `calculateOnWorker` on a worker thread; its failure reaches the future.
  static QFuture<FileChecksumResult> calculate(const QString& path);

  // Throws FileSystemError "找不到所选文件。" when the trimmed path is empty or
  // names no regular file, and the system's error when opening or reading
  // fails. The size is read after the digests.
  static FileChecksumResult calculateOnWorker(const QString& path);
};
