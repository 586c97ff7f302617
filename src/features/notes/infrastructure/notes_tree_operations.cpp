// Structural operations on the live notes tree: create, rename, move and
// import. Each works on disk only and returns the id of what it created or
// where the item now lies.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "core/storage/path_utils.h"
#include "core/time/date_time_format.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/infrastructure/notes_storage_internal.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"

using namespace notes_storage_internal;

namespace {

// Turns ids into paths, picks a free name in the target folder, changes the disk and turns the new
// path back into an id. Renames and moves first wait for queued writes under the old path, so that
// none lands there afterwards, and leave the item's own name out of the search for a free one when
// it stays in its folder. Imports copy and leave the source where it is; whether the source lies
// in the data root decides how links to files are treated. A rename or move of something that is
// gone hands back the id it was given.
QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QDir(PathUtils::toSlashes(path)).absolutePath()); }

// Whether the entry at `path` (itself, not what a link there points at) lies
// in the data root.
bool liesInsideRoot(const QString& root, const QString& path) {
  // The plain comparison misses a root or source reached through a link, so the real paths are
  // compared next.
  if (PathUtils::isInside(root, path)) return true;
  const QFileInfo info(cleanAbsolute(path));
  // Only the parent is resolved and the last name is put back as it stands; resolving the whole
  // path would follow a link at the end to its target.
  const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
  const QString realRoot = QFileInfo(root).canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist, and an empty side proves nothing
  // about where the entry lies.
  return !parent.isEmpty() && !realRoot.isEmpty() &&
         PathUtils::isInside(realRoot, parent + QLatin1Char('/') + info.fileName());
}

}  // namespace

QString NotesModuleStorage::createFolder(const QString& root, const QString& name, const std::optional<QString>& parentId) {
  const QString parent = directoryPathForFolder(root, parentId);
  makeFolder(parent);
  const QString free = nextAvailableName(parent, sanitizeFileSystemName(name), true);
  const QString path = PathUtils::join(parent, free);
  // mkdir reports failure only as false, also when the folder already exists, so the cause is
  // taken from errno; EIO stands in for 0, which would read as no error.
  if (!QDir().mkdir(path)) throwOs(QStringLiteral("Creation failed"), path, errno ? errno : EIO);
  Json meta = Json::object();
  meta["createdAt"] = toStd(isoLocalFromMicros(nowMicros()));
  // The same file later takes the trash fields if the folder is deleted, and keeps createdAt when
  // they are removed again.
  writeJsonIfChanged(PathUtils::join(path, QStringLiteral("meta.json")), meta);
  return idFor(root, path);
}

QString NotesModuleStorage::createNativeNote(const QString& root, const QString& title, const QString& folderId) {
  const QString folder = directoryPathForFolder(root, folderId);
  makeFolder(folder);
  const QString name =
      nextAvailableBundleName(folder, sanitizeFileSystemName(title, nativeNoteSuffixBytes()) + QStringLiteral(".note"));
  const QString path = PathUtils::join(folder, name);
  // Read once, so both times of a new note are equal.
  const std::int64_t now = nowMicros();
  // The note is written before its sidecar: a failure in between leaves a note without a sidecar,
  // not a stray sidecar that keeps the name taken.
  atomicWriteText(path, newNoteDocumentText());
  writeNativeMeta(path + QStringLiteral(".meta.json"), now, false, now);
  return idFor(root, path);
}

QString NotesModuleStorage::renameNote(const QString& root, const NoteEntry& entry, const QString& title) {
  const QString from = pathForId(root, entry.id);
  if (!isFile(from)) return entry.id;
  waitForQueuedWritesUnderPath(from);
  const QString folder = parentPath(from);
  // Room for the extension and the longest companion (the trash record).
  const int reserved = static_cast<int>((entry.extension + QStringLiteral(".trashmeta.json")).toUtf8().size());
  const QString desired = sanitizeFileSystemName(title, reserved) + entry.extension;
  // The present name is excluded, so a title that leads to the same file name keeps it instead of
  // counting the note itself as a clash.
  const QString name = nextAvailableBundleName(folder, desired, entry.fileName);
  const QString to = PathUtils::join(folder, name);
  moveBundle(from, to);
  return idFor(root, to);
}

QString NotesModuleStorage::renameFolder(const QString& root, const QString& folderId, const QString& name) {
  const QString from = pathForId(root, folderId);
  if (from == notesDirectory(root) || !isFolder(from)) return folderId;
  waitForQueuedWritesUnderPath(from);
  const QString parent = parentPath(from);
  const QString free = nextAvailableName(parent, sanitizeFileSystemName(name), true, StorageFs::entityName(from));
  const QString to = PathUtils::join(parent, free);
  // Nothing to do when the sanitized name is the one the folder already has.
  if (to != from) renamePath(from, to);
  return idFor(root, to);
}

QString NotesModuleStorage::moveNote(const QString& root, const NoteEntry& entry, const QString& targetFolderId) {
  const QString from = pathForId(root, entry.id);
  if (!isFile(from)) return entry.id;
  const QString folder = directoryPathForFolder(root, targetFolderId);
  makeFolder(folder);
  waitForQueuedWritesUnderPath(from);
  std::optional<QString> excluding;
  // Within its own folder the note would otherwise find its name taken by itself and come out
  // renamed.
  if (parentPath(from) == folder) excluding = entry.fileName;
  const QString name = nextAvailableBundleName(folder, entry.fileName, excluding);
  const QString to = PathUtils::join(folder, name);
  moveBundle(from, to);
  return idFor(root, to);
}

QString NotesModuleStorage::moveFolder(const QString& root, const QString& folderId, const QString& targetFolderId) {
  const QString from = pathForId(root, folderId);
  if (from == notesDirectory(root) || !isFolder(from)) return folderId;
  const QString folder = directoryPathForFolder(root, targetFolderId);
  // Tested before makeFolder, so a refused move leaves no new folder behind. A rename cannot put a
  // folder below itself.
  if (PathUtils::isInside(from, folder)) {
    throw NotesStorageError(QStringLiteral("不能把目录移动到它自身或它的子目录中。"));
  }
  makeFolder(folder);
  waitForQueuedWritesUnderPath(from);
  const QString current = StorageFs::entityName(from);
  std::optional<QString> excluding;
  if (parentPath(from) == folder) excluding = current;
  const QString free = nextAvailableName(folder, current, true, excluding);
  const QString to = PathUtils::join(folder, free);
  if (to != from) renamePath(from, to);
  return idFor(root, to);
}

QString NotesModuleStorage::importFileIntoFolder(const QString& root, const QString& folderId, const QString& sourcePath) {
  // What is not a file is not imported, and the caller gets the source path back instead of an id.
  if (!isFile(sourcePath)) return sourcePath;
  // isFile follows links, so a link to a file gets this far. One that lies in the data root is
  // left alone; one from elsewhere is imported.
  if (isSymlink(sourcePath) && liesInsideRoot(root, sourcePath)) return sourcePath;
  const QString folder = directoryPathForFolder(root, folderId);
  makeFolder(folder);
  const QString name = nextAvailableName(folder, StorageFs::entityName(sourcePath), false);
  const QString target = PathUtils::join(folder, name);
  if (sourcePath != target) copyFile(sourcePath, target);
  return idFor(root, target);
}

std::optional<QString> NotesModuleStorage::importDirectoryIntoFolder(const QString& root, const QString& folderId,
                                                                     const QString& sourcePath) {
  if (!isFolder(sourcePath)) return std::nullopt;
  const QString folder = directoryPathForFolder(root, folderId);
  // A copy into the source itself or below it would meet its own output.
  const QString realSource = QFileInfo(sourcePath).canonicalFilePath();
  // A target folder not made yet has no canonical path, so its cleaned absolute path is used
  // instead.
  const QString realFolder = isFolder(folder) ? QFileInfo(folder).canonicalFilePath() : cleanAbsolute(folder);
  // Compared as given and with links resolved, since either path may reach the same folder through
  // a link. This has to precede makeFolder, which could already create the target inside the
  // source.
  if (PathUtils::isInside(sourcePath, folder) || PathUtils::isInside(realSource, realFolder) ||
      PathUtils::isInside(realSource, cleanAbsolute(folder))) {
    throw NotesStorageError(QStringLiteral("不能把目录导入到它自身或它的子目录中。"));
  }
  makeFolder(folder);
  const QString name = nextAvailableName(folder, StorageFs::entityName(sourcePath), true);
  const QString target = PathUtils::join(folder, name);
  // A source outside the root has its links to files followed; within the root they are skipped,
  // as importFileIntoFolder does for a single link.
  copyDirectoryRecursive(sourcePath, target, /*followFileLinks=*/!liesInsideRoot(root, sourcePath));
  return idFor(root, target);
}

QString NotesModuleStorage::importClipboardImageIntoFolder(const QString& root, const QString& folderId,
                                                           const QByteArray& png) {
  const QString folder = directoryPathForFolder(root, folderId);
  makeFolder(folder);
  // Microseconds become milliseconds: 1700000000123456 gives "pasted-image-1700000000123.png". A
  // second image in the same millisecond is told apart by nextAvailableName.
  const QString desired = QStringLiteral("pasted-image-%1.png").arg(nowMicros() / 1000);
  const QString name = nextAvailableName(folder, desired, false);
  const QString target = PathUtils::join(folder, name);
  writeBytesSynced(target, png);
  return idFor(root, target);
}

void NotesModuleStorage::copyDirectoryRecursive(const QString& source, const QString& target, bool followFileLinks) {
  // Made before the source is listed, so an empty source still gives an empty folder.
  makeFolder(target);
  DIR* dir = ::opendir(QFile::encodeName(source).constData());
  if (!dir) throwOs(QStringLiteral("Directory listing failed"), source, errno);
  QStringList names;
  while (dirent* d = ::readdir(dir)) {
    const char* raw = d->d_name;
    // Skips just "." and "..", which would lead back to this folder and its parent; other names
    // with a leading dot are copied.
    if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
    names << QFile::decodeName(raw);
  }
  ::closedir(dir);
  // readdir promises no order, so sorting makes the copy run the same way each time. The names are
  // all collected and the handle closed before the recursion, so a deep tree does not hold one
  // open per level.
  names.sort();
  for (const QString& name : names) {
    const QString from = PathUtils::join(source, name);
    const QString to = PathUtils::join(target, name);
    // Links to folders are not followed: a link to an ancestor would make
    // the copy endless.
    if (isSymlink(from) && (pathKind(from) == PathKind::folder || !followFileLinks)) continue;
    switch (pathKind(from)) {
      case PathKind::folder:
        copyDirectoryRecursive(from, to, followFileLinks);
        break;
      case PathKind::file:
        copyFile(from, to);
        break;
      // Broken links and entries that are neither file nor folder are left out without an error.
      default:
        break;
    }
  }
}
