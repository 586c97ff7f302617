// The notes trash: <root>/notes/.trash holds deleted note bundles and
// folders side by side, each with a record of where it came from.

#include <QDir>

#include "core/storage/path_utils.h"
#include "core/time/date_time_format.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/infrastructure/notes_storage_internal.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"

using namespace notes_storage_internal;

namespace {

// Moves notes and folders into the trash, brings them back and erases them for good. A delete
// waits for queued writes, moves the item and then adds the trash fields to a JSON record at the
// new place: the note's sidecar, a separate .trashmeta.json when it has none, or the folder's
// meta.json. A restore reads that record first, checks the path in it, moves the item to a free
// name and then drops the fields or the separate record. Restoring or erasing a single item
// depends on trashFolderHolding, which decides from the path alone whether something lies in a
// trash.
const char* const kTrashKeys[] = {"trashedAt", "originalRelativePath", "kind"};

Json withTrashFields(Json record, const QString& originalId, const char* kind) {
  if (!record.is_object()) record = Json::object();
  record["trashedAt"] = toStd(isoLocalFromMicros(nowMicros()));
  record["originalRelativePath"] = toStd(originalId);
  record["kind"] = kind;
  return record;
}

// Both callers come here after recordedPath found a string under a key, so the record is an
// object, and erasing a key it lacks does nothing.
Json withoutTrashFields(Json record) {
  for (const char* key : kTrashKeys) record.erase(key);
  return record;
}

// Gives nothing when the field is missing, is no string or fails safeRestorePath; both restores
// then stop before they have moved anything.
std::optional<QString> recordedPath(const Json& record) {
  const auto it = record.find("originalRelativePath");
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return NotesModuleStorage::safeRestorePath(fromStd(it->get<std::string>()));
}

}  // namespace

std::optional<QString> NotesModuleStorage::safeRestorePath(const QString& originalRelativePath) {
  const QString trimmed = originalRelativePath.trimmed();
  if (trimmed.isEmpty() || PathUtils::isAbsolute(trimmed)) return std::nullopt;
  // Cleaned before the tests below, so they see where the path really leads: "notes/a/../b.md"
  // becomes "notes/b.md" and passes, while "notes/../../x" becomes "../x" and is refused.
  const QString clean = QDir::cleanPath(PathUtils::toSlashes(trimmed));
  if (clean.startsWith(QLatin1String("../")) || clean == QLatin1String("..")) return std::nullopt;
  // The prefix "notes/" is 6 characters long, so at least one more is needed to name something
  // inside the notes folder.
  if (!clean.startsWith(QLatin1String("notes/")) || clean.size() <= 6) return std::nullopt;
  if (clean == QLatin1String("notes/.trash") || clean.startsWith(QLatin1String("notes/.trash/"))) return std::nullopt;
  return clean;
}

std::optional<QString> NotesModuleStorage::deleteNote(const QString& root, const QString& noteId) {
  const QString from = pathForId(root, noteId);
  if (!isFile(from)) return std::nullopt;
  // Must come before the move: a write still queued for the old path could otherwise put a file
  // back there after the note has gone.
  waitForQueuedWritesUnderPath(from);
  const QString trash = trashDirectory(root);
  makeFolder(trash);
  const QString name = nextAvailableBundleName(trash, StorageFs::entityName(from));
  const QString to = PathUtils::join(trash, name);
  const QString originalId = idFor(root, from);
  // Looked up before the move, while the sidecar still lies beside the note at its old path.
  const bool hasSidecar = isFile(from + QStringLiteral(".meta.json"));
  // A numbered name in the trash renames the attachment folder with it; the
  // references follow (moveBundle).
  moveBundle(from, to);
  if (hasSidecar) {
    const QString toMeta = to + QStringLiteral(".meta.json");
    writeJsonIfChanged(toMeta, withTrashFields(readJsonIfExists(toMeta), originalId, "note"));
  } else {
    // A note without a sidecar gets its record in a file of its own, so that a restore can delete
    // it and leave the note without a sidecar, as it was.
    writeJsonIfChanged(to + QStringLiteral(".trashmeta.json"), withTrashFields(Json::object(), originalId, "note"));
  }
  return idFor(root, to);
}

std::optional<QString> NotesModuleStorage::deleteFolder(const QString& root, const QString& folderId) {
  const QString from = pathForId(root, folderId);
  const QString trash = trashDirectory(root);
  // The notes folder itself cannot go to the trash, and what already lies there is not trashed
  // again, which would replace its recorded origin with a path in the trash.
  if (from == notesDirectory(root) || PathUtils::isInside(trash, from) || !isFolder(from)) return std::nullopt;
  waitForQueuedWritesUnderPath(from);
  makeFolder(trash);
  const QString name = nextAvailableName(trash, StorageFs::entityName(from), true);
  const QString to = PathUtils::join(trash, name);
  const QString originalId = idFor(root, from);
  renamePath(from, to);
  const QString meta = PathUtils::join(to, QStringLiteral("meta.json"));
  // The rename carried the folder's meta.json along, so it is read and extended at the new place;
  // a field such as createdAt stays.
  writeJsonIfChanged(meta, withTrashFields(readJsonIfExists(meta), originalId, "folder"));
  return idFor(root, to);
}

std::optional<QString> NotesModuleStorage::restoreTrashNote(const QString& root, const QString& trashId) {
  const QString from = pathForId(root, trashId);
  if (!trashFolderHolding(root, from) || !isFile(from)) return std::nullopt;
  const QString sidecar = from + QStringLiteral(".meta.json");
  const bool hasSidecar = isFile(sidecar);
  // Mirrors the choice deleteNote made: the fields are in the sidecar if there is one, else in the
  // separate record.
  const QString recordFile = hasSidecar ? sidecar : from + QStringLiteral(".trashmeta.json");
  const Json record = readJsonIfExists(recordFile);
  const auto original = recordedPath(record);
  if (!original) return std::nullopt;
  // resolveAvailableRestoreFile: the recorded place, or the next free name
  // there; a leftover sidecar or attachment folder of that name counts as
  // taken, so the restored bundle never mixes with it.
  const QString wanted = pathForId(root, *original);
  const QString folder = parentPath(wanted);
  const QString name = nextAvailableBundleName(folder, StorageFs::entityName(wanted));
  const QString to = PathUtils::join(folder, name);
  // The original folder may have been deleted or renamed since, so it is made again when needed.
  makeFolder(folder);
  waitForQueuedWritesUnderPath(from);
  moveBundle(from, to);
  if (hasSidecar) {
    writeJsonIfChanged(to + QStringLiteral(".meta.json"), withoutTrashFields(record));
  } else {
    // The separate record has no use outside the trash. It is deleted at its old path there.
    removeFile(recordFile);
  }
  return idFor(root, to);
}

std::optional<QString> NotesModuleStorage::restoreTrashFolder(const QString& root, const QString& trashId) {
  const QString from = pathForId(root, trashId);
  if (!trashFolderHolding(root, from) || !isFolder(from)) return std::nullopt;
  const QString meta = PathUtils::join(from, QStringLiteral("meta.json"));
  const Json record = readJsonIfExists(meta);
  const auto original = recordedPath(record);
  if (!original) return std::nullopt;
  // resolveAvailableRestoreDirectory: the recorded place, or the next free name there.
  const QString wanted = pathForId(root, *original);
  const QString parent = parentPath(wanted);
  const QString name = isFolder(wanted) ? nextAvailableName(parent, StorageFs::entityName(wanted), true)
                                        : StorageFs::entityName(wanted);
  const QString to = PathUtils::join(parent, name);
  makeFolder(parent);
  waitForQueuedWritesUnderPath(from);
  renamePath(from, to);
  writeJsonIfChanged(PathUtils::join(to, QStringLiteral("meta.json")), withoutTrashFields(record));
  return idFor(root, to);
}

void NotesModuleStorage::permanentlyDeleteTrashNote(const QString& root, const QString& trashId) {
  const QString path = pathForId(root, trashId);
  // Checked before existence: a path outside the trash throws even if nothing lies there, while a
  // missing item inside it returns quietly.
  if (!trashFolderHolding(root, path)) throw NotesStorageError(QStringLiteral("只能彻底删除垃圾桶里的内容。"));
  if (!isFile(path)) return;
  waitForQueuedWritesUnderPath(path);
  removeFile(path);
  // The record is in one of these two files, depending on whether the note had a sidecar; both are
  // tried, as removing a missing file is no failure.
  removeFile(path + QStringLiteral(".meta.json"));
  removeFile(path + QStringLiteral(".trashmeta.json"));
  const QString assets = path + QStringLiteral(".assets");
  // pathKind follows links and reports none for a broken one, so isSymlink is asked as well;
  // removeTree then deletes only the link.
  if (pathKind(assets) != PathKind::none || isSymlink(assets)) removeTree(assets);
}

void NotesModuleStorage::permanentlyDeleteTrashFolder(const QString& root, const QString& trashId) {
  const QString path = pathForId(root, trashId);
  if (!trashFolderHolding(root, path)) throw NotesStorageError(QStringLiteral("只能彻底删除垃圾桶里的内容。"));
  if (!isFolder(path)) return;
  waitForQueuedWritesUnderPath(path);
  removeTree(path);
}

// The trash folders go too, not just their contents; the next deleteNote or deleteFolder makes the
// main one again.
void NotesModuleStorage::emptyTrash(const QString& root) {
  // Every trash the scan lists: the notes folder's own and any folder named
  // .trash deeper in the tree, so nothing the list showed comes back.
  for (const QString& trash : trashFolders(root)) {
    waitForQueuedWritesUnderPath(trash);
    removeTree(trash);
  }
}

std::optional<QString> NotesModuleStorage::trashFolderHolding(const QString& root, const QString& path) {
  const QString notes = QDir::cleanPath(PathUtils::toSlashes(notesDirectory(root)));
  const QString clean = QDir::cleanPath(PathUtils::toSlashes(path));
  if (!clean.startsWith(notes + QLatin1Char('/'))) return std::nullopt;
  const QStringList parts = clean.mid(notes.size() + 1).split(QLatin1Char('/'));
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    // The outermost .trash wins: "a/.trash/b/c.md" below the notes folder gives "a/.trash". The
    // loop leaves out the last part, so a trash folder does not count as lying in itself and
    // cannot be restored or erased as an item.
    if (parts[i] == QLatin1String(".trash")) return notes + QLatin1Char('/') + parts.mid(0, i + 1).join(QLatin1Char('/'));
  }
  return std::nullopt;
}

namespace {

// Folders named .trash below `folder` in the live tree: hidden entries are
// not entered (as the scan does not), nor are links to folders.
void collectNestedTrash(const QString& folder, QStringList& out) {
  const QDir dir(folder);
  // Hidden is needed for names that start with a dot to be listed at all, .trash among them.
  const QStringList names = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
  for (const QString& name : names) {
    const QString path = PathUtils::join(folder, name);
    if (name == QLatin1String(".trash")) {
      out << path;
      // Not searched further: removing this folder takes any .trash inside it along.
      continue;
    }
    if (NotesModuleStorage::isHiddenName(name)) continue;
    collectNestedTrash(path, out);
  }
}

}  // namespace

QStringList NotesModuleStorage::trashFolders(const QString& root) {
  QStringList folders;
  const QString notes = notesDirectory(root);
  if (!isFolder(notes)) return folders;
  // The main trash is found here as a direct child of the notes folder, so it needs no entry of
  // its own. The list is complete before emptyTrash removes anything.
  collectNestedTrash(notes, folders);
  return folders;
}
