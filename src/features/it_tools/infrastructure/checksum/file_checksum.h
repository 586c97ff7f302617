#pragma once

// SHA-256, SHA-1 and MD5 of one file in a single streaming pass: the file
// is read in pieces of 65,536 bytes into a fixed ring of 32 buffers; SHA-256
// and SHA-1 run on the reading thread while MD5 follows on a helper thread,
// so the slowest digest sets the pace and memory use does not grow
// with the file.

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
