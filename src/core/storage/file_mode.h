#pragma once

#include <QString>

// Sets the permission bits of `path` (a file or a folder) to `mode`. When
// it has them already nothing is changed: a mode change is a write to the
// disk (a read-only file system refuses it), and one that would change
// nothing must not fail a save that has nothing else to write. The change
// itself is a write like any other: StorageFs's before-write hook is asked
// first. A refused change throws FileSystemError with `what`, the path and
// errno.
void ensureFileMode(const QString& path, unsigned mode, const QString& what);
