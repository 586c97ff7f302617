#pragma once

#include <QString>

// A folder only the current user may enter: created with its parents when
// missing, then required to be a real directory (not a symbolic link) owned
// by the current user, and set to mode 0700. Throws FileSystemError naming
// the folder when it cannot be created or belongs to someone else.
void ensurePrivateFolder(const QString& folder);
