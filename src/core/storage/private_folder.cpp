/*
 * Makes or checks a folder for one user, testing for a link before and after creation, and changes
 * the mode only once the kind and owner of the folder have been accepted.
 */
#include "core/storage/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

#include "core/storage/storage_fs.h"

void ensurePrivateFolder(const QString& folder) {
  const QFileInfo before(folder);
  // A link planted where the folder belongs is never followed, not even to
  // create the folder behind it.
  if (before.isSymLink()) throw FileSystemError(QStringLiteral("Folder is a symbolic link"), folder, ELOOP);
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("Folder creation failed"), folder, EACCES);
  // Read afresh, because `before` may still hold what was true when the folder did not exist.
  const QFileInfo info(folder);
  if (info.isSymLink() || !info.isDir()) throw FileSystemError(QStringLiteral("Not a folder"), folder, ENOTDIR);
  // mkpath also succeeds on a folder that is already there, so one made by another user gets this
  // far.
  if (info.ownerId() != static_cast<uint>(::getuid())) {
    throw FileSystemError(QStringLiteral("Folder belongs to another user"), folder, EPERM);
  }
  if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    throw FileSystemError(QStringLiteral("Folder permissions could not be set"), folder, EPERM);
  }
}
