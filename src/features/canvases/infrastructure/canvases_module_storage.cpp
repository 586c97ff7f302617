/*
 * Maps the list of workspaces and canvases to a folder tree and back. Both directions start with a
 * scan that turns folders and scene files into disk nodes, each pairing an id with a path. Reading
 * puts those nodes in the stored order and loads every scene with its sidecar; writing matches
 * them to the given list by id, deletes what was dropped, renames what changed its name and then
 * rewrites scenes, sidecars and metas. The two share a mutex-guarded map of known ids per root, so
 * a write deletes nothing until an earlier read or write has filled that root's entry.
 */
#include "features/canvases/infrastructure/canvases_module_storage.h"

#include "core/storage/unreadable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "core/storage/path_utils.h"
#include "core/time/date_time_format.h"
#include "core/storage/json_fields.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"

using namespace json_fields;

namespace {

// Also the suffix given to new files. Matching lowers the file name first, so "Plan.EXCALIDRAW"
// counts as a scene too.
const QString kSceneExtension = QStringLiteral(".excalidraw");
const QString kMetaFileName = QStringLiteral("meta.json");

// One scene file found on disk: its path, and the id from its sidecar or, without one, its path
// relative to the root.
struct CanvasDiskNode {
  QString id;
  QString file;
};

// One workspace folder found on disk. The canvases keep the name order of the folder listing,
// which decides the order of canvases that the stored order does not mention.
struct CanvasWorkspaceDiskNode {
  QString id;
  QString dir;
  std::vector<CanvasDiskNode> canvases;
};

// Ids of workspaces and canvases that the state of this process held for a
// root: those of the last read or write. Only these may be deleted.
struct KnownIds {
  QSet<QString> workspaces;
  QSet<QString> canvases;
};

std::mutex& knownMutex() {
  static std::mutex m;
  return m;
}

// Hold knownMutex() for as long as the returned reference is in use; the map itself has no
// locking.
std::map<QString, KnownIds>& knownByRoot() {
  static std::map<QString, KnownIds> map;
  return map;
}

// Brings spellings of one root together: "data/./x/" and "data/x" share an entry. Without this a
// read under one spelling would not allow deletions by a write under another.
QString rootKey(const QString& root) { return QDir::cleanPath(PathUtils::toSlashes(root)); }

// Returns a copy, so the lock is not held during the file work that follows. An unknown root gives
// empty sets, which means that nothing may be deleted.
KnownIds knownFor(const QString& root) {
  std::lock_guard lock(knownMutex());
  const auto it = knownByRoot().find(rootKey(root));
  return it == knownByRoot().end() ? KnownIds{} : it->second;
}

// Replaces the root's entry instead of adding to it: an id that is missing from the latest list is
// no longer deletable, even if it was known before. The sets are built before the lock is taken to
// keep it short.
void remember(const QString& root, const std::vector<CanvasWorkspace>& workspaces) {
  KnownIds known;
  for (const auto& w : workspaces) {
    known.workspaces.insert(w.id);
    for (const auto& c : w.canvases) known.canvases.insert(c.id);
  }
  std::lock_guard lock(knownMutex());
  knownByRoot()[rootKey(root)] = std::move(known);
}

// "Plan.excalidraw" gets "Plan.excalidraw.meta.json". As that name does not end in the scene
// extension, a scan never mistakes a sidecar for a scene.
QString sidecarPath(const QString& sceneFile) { return sceneFile + QStringLiteral(".meta.json"); }

bool isSceneFile(const QString& path) { return path.toLower().endsWith(kSceneExtension); }

// Entries of a folder sorted by name, so that a listing has one order on
// every file system. Symbolic links are left out: a write or delete through
// one would reach outside the canvases folder.
QFileInfoList listFolder(const QString& folder, QDir::Filters filters) {
  QDir dir(folder);
  if (!dir.exists()) return {};
  // Hidden and system entries are asked for explicitly because QDir leaves them out by default,
  // and a workspace whose folder name starts with a dot would then vanish from the list.
  return dir.entryInfoList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

QString childPath(const QString& folder, const QString& name) { return PathUtils::join(folder, name); }

// The texts of a list in the file at `path` (a value that is not a list
// reads as an empty one, the file kept aside).
QStringList textEntries(const Json& map, const char* key, const QString& path) {
  QStringList out;
  if (const Json* list = StorageFs::readListKeeping(map, key, path)) {
    for (const auto& item : *list) out.push_back(valueText(item));
  }
  return out;
}

// Creates missing parents as well. Qt does not promise to set errno, so a zero there is reported
// as EIO rather than as success.
void ensureFolder(const QString& path) {
  if (QFileInfo(path).isDir()) return;
  if (!QDir().mkpath(path)) throw FileSystemError(QStringLiteral("Creation failed"), path, errno ? errno : EIO);
}

// Guards renames, deletions and writes. The folder itself is refused as well as paths outside it,
// because a recursive deletion of the folder itself would take every entry with it.
void requireInside(const QString& folder, const QString& path) {
  if (!PathUtils::isInside(folder, path) || QDir::cleanPath(PathUtils::toSlashes(folder)) ==
                                                 QDir::cleanPath(PathUtils::toSlashes(path))) {
    throw FileSystemError(QStringLiteral("Path outside the canvases folder"), path);
  }
}

void renamePath(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    throw FileSystemError(QStringLiteral("Rename failed"), from, errno);
  }
}

// A file that is already gone counts as removed, so a canvas that never had a sidecar can still be
// deleted.
void removeFile(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  if (!QFile::remove(path)) throw FileSystemError(QStringLiteral("Deletion failed"), path, errno ? errno : EIO);
}

void writeJson(const QString& path, const Json& map) { StorageFs::writeJsonIfChanged(path, map, prettyJson); }

// Creates the canvases folder if needed, so even a plain read may touch the disk. The order of the
// result follows the folder names, not the stored workspace order.
std::vector<CanvasWorkspaceDiskNode> scan(const QString& root, const QString& canvasesDir) {
  ensureFolder(canvasesDir);
  std::vector<CanvasWorkspaceDiskNode> nodes;
  for (const QFileInfo& dirInfo : listFolder(canvasesDir, QDir::Dirs)) {
    const QString dir = childPath(canvasesDir, dirInfo.fileName());
    const QString metaPath = childPath(dir, kMetaFileName);
    const Json meta = StorageFs::readJsonIfExists(metaPath);
    CanvasWorkspaceDiskNode node;
    node.dir = dir;
    // A folder without a stored id takes its path relative to the root as its id. Such an id holds
    // only as long as the folder keeps its name, until a write stores it in the meta.
    node.id = StorageFs::readStringKeeping(meta, "id", metaPath, StorageFs::relativePathFromRoot(root, dir));
    for (const QFileInfo& fileInfo : listFolder(dir, QDir::Files)) {
      if (!isSceneFile(fileInfo.fileName())) continue;
      const QString file = childPath(dir, fileInfo.fileName());
      const Json sidecar = StorageFs::readJsonIfExists(sidecarPath(file));
      node.canvases.push_back(
          {StorageFs::readStringKeeping(sidecar, "id", sidecarPath(file), StorageFs::relativePathFromRoot(root, file)),
           file});
    }
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// A scene object whose elements can be read: "elements" absent, null or a list.
bool sceneElementsReadable(const Json& scene) {
  const auto elements = scene.find("elements");
  return elements == scene.end() || elements->is_null() || elements->is_array();
}

// True when the scene file exists, holds text, and that text is not a JSON
// object with readable elements (or cannot be read at all): its content was
// not loaded.
bool sceneFileUnloadable(const QString& path) {
  if (!QFileInfo(path).isFile()) return false;
  try {
    const auto text = StorageFs::readTextFile(path);
    // A missing text or a blank file has no content to lose, so it does not count as unloadable
    // and even an empty scene may be written over it.
    if (!text || text->trimmed().isEmpty()) return false;
    const Json scene = parseJson(*text);
    return !scene.is_object() || !sceneElementsReadable(scene);
  } catch (...) {
    // Any failure counts as unloadable. The doubt goes in favour of the file, as a false answer
    // would let an empty scene overwrite it.
    return true;
  }
}

// The scene of a file. A file that is not a scene object, or whose
// elements are not a list, reads as the empty scene (the file stays as it
// is until a real scene replaces it); elements that are not objects are
// left out, and a version or source of the wrong type reads as absent. The
// file is kept aside in each case.
Json readScene(const QString& path, const QString& name) {
  Json scene = StorageFs::readJsonIfExists(path);
  if (!sceneElementsReadable(scene)) {
    unreadable_file::preserve(path, QStringLiteral("\"elements\" is not a list"));
    return normalizeCanvasScene(Json::object(), name);
  }
  for (const char* key : {"version", "source"}) {
    const auto it = scene.find(key);
    if (it == scene.end() || it->is_null()) continue;
    // The version has to be a number and the source a string; null was let through above. A wrong
    // value is erased after the file is kept aside, so normalising does not get to see it.
    if (std::strcmp(key, "version") == 0 ? it->is_number() : it->is_string()) continue;
    unreadable_file::preserveResetValue(path, QStringLiteral("\"%1\" has the wrong type").arg(QLatin1String(key)));
    scene.erase(it);
  }
  if (const auto elements = scene.find("elements"); elements != scene.end() && elements->is_array()) {
    // This only counts the wrong elements for the record kept aside. They are still in the scene
    // that is handed on for normalising.
    const auto skipped = std::count_if(elements->begin(), elements->end(), [](const Json& e) { return !e.is_object(); });
    if (skipped > 0) {
      unreadable_file::preserveSkippedRecords(path, static_cast<int>(skipped),
                                              QStringLiteral("%1 elements are not objects").arg(skipped));
    }
  }
  return normalizeCanvasScene(scene, name);
}

// A scene without elements but with entries in "files" is not empty, nor is one whose "elements"
// or "files" has the wrong type. Only a scene with nothing in either may be dropped by writeScene.
bool isEmptyScene(const Json& scene) {
  const auto elements = scene.find("elements");
  const auto files = scene.find("files");
  return (elements == scene.end() || (elements->is_array() && elements->empty())) &&
         (files == scene.end() || (files->is_object() && files->empty()));
}

// Looks at the present content of the target before each write, so the decision rests on what is
// on disk now and not on what was loaded earlier.
void writeScene(const QString& target, const CanvasFile& canvas) {
  const Json scene = normalizeCanvasScene(canvas.scene, canvas.name);
  if (sceneFileUnloadable(target)) {
    // The state holds an empty stand-in for this file: keep the file as it is.
    if (isEmptyScene(scene)) return;
    // A real scene replaces it; what the file held is kept aside first.
    unreadable_file::preserve(target, QStringLiteral("canvas scene replaced by a save"));
    StorageFs::writeFileAtomically(target, prettyJson(scene), false);
    return;
  }
  writeJson(target, scene);
}

// The name is not stored here, because readCanvas takes it from the scene's file name.
Json sidecarJson(const CanvasFile& canvas) {
  Json m = Json::object();
  m["id"] = jsonText(canvas.id);
  m["updatedAt"] = jsonText(canvas.updatedAt);
  m["lastOpenedAt"] = jsonText(canvas.lastOpenedAt);
  m["elementCount"] = canvas.elementCount;
  return m;
}

// The file name is the source of the canvas name, so renaming the scene file on disk renames the
// canvas. A sidecar without "updatedAt" gives the time of this read.
CanvasFile readCanvas(const QString& root, const CanvasDiskNode& node) {
  const QString fileName = StorageFs::entityName(node.file);
  const QString name = CanvasesModuleStorage::canvasNameFromFile(fileName);
  const Json scene = readScene(node.file, name);
  const QString sidecarFile = sidecarPath(node.file);
  const Json sidecar = StorageFs::readJsonIfExists(sidecarFile);
  CanvasFile canvas;
  canvas.id = node.id;
  canvas.name = name;
  canvas.relativePath = StorageFs::relativePathFromRoot(root, node.file);
  canvas.fileName = fileName;
  canvas.updatedAt = StorageFs::readStringKeeping(sidecar, "updatedAt", sidecarFile, currentTimestamp());
  canvas.lastOpenedAt = StorageFs::readStringKeeping(sidecar, "lastOpenedAt", sidecarFile);
  std::optional<std::int64_t> count;
  try {
    count = optTruncatedIntStrict(sidecar, "elementCount");
  } catch (const JsonTypeError&) {
    unreadable_file::preserveResetValue(sidecarFile, QStringLiteral("\"elementCount\" is not a number"));
  }
  // A stored count wins over the scene: a sidecar that says 12 gives 12 even if the scene holds 10
  // elements. The elements are counted only for a missing or wrongly typed value.
  canvas.elementCount = count.value_or(countCanvasSceneElements(scene));
  canvas.scene = scene;
  return canvas;
}

CanvasWorkspace readWorkspace(const QString& root, const CanvasWorkspaceDiskNode& node) {
  const QString metaPath = childPath(node.dir, kMetaFileName);
  const Json meta = StorageFs::readJsonIfExists(metaPath);
  // Points into node.canvases, so the node must outlive this map. When two files carry one id, the
  // id is listed once and the file later in name order is read, the same choice that syncWorkspace
  // makes.
  QHash<QString, const CanvasDiskNode*> byId;
  QStringList available;
  for (const auto& canvas : node.canvases) {
    if (!byId.contains(canvas.id)) available.push_back(canvas.id);
    byId.insert(canvas.id, &canvas);
  }
  const QStringList order = CanvasesModuleStorage::normalizedCanvasOrder(textEntries(meta, "canvasOrder", metaPath), available);
  CanvasWorkspace workspace;
  workspace.id = node.id;
  workspace.name = StorageFs::readStringKeeping(meta, "name", metaPath, StorageFs::entityName(node.dir));
  workspace.description = StorageFs::readStringKeeping(meta, "description", metaPath);
  workspace.relativePath = StorageFs::relativePathFromRoot(root, node.dir);
  for (const QString& id : order) {
    workspace.canvases.push_back(readCanvas(root, *byId.value(id)));
    workspace.canvasOrder.push_back(id);
  }
  return workspace;
}

void writeModuleMeta(const QString& canvasesDir, const QStringList& order) {
  Json meta = Json::object();
  meta["workspaceOrder"] = jsonTextList(order);
  writeJson(childPath(canvasesDir, kMetaFileName), meta);
}

// Brings one canvas to disk under a file name made from its present name. `found` is where its
// scene lies now, or none for a canvas that is new to this folder.
void syncCanvas(const CanvasFile& canvas, const std::optional<QString>& found, const QString& dir) {
  // Room for the extension and the sidecar's ".meta.json".
  const int reserved = static_cast<int>((kSceneExtension + QStringLiteral(".meta.json")).toUtf8().size());
  const QString wanted = StorageFs::sanitizeFileSystemName(canvas.name, QStringLiteral("untitled"), reserved) +
                         kSceneExtension;
  std::optional<QString> own;
  if (found) own = StorageFs::entityName(*found);
  const QString fileName = StorageFs::nextAvailableName(dir, wanted, false, own);
  const QString target = childPath(dir, fileName);
  requireInside(dir, target);
  if (!found || *found == target) {
    ensureFolder(dir);
  } else {
    requireInside(dir, *found);
    // The scene and its sidecar move together, since the sidecar carries the id. The move comes
    // before the write so that writeScene examines the canvas's own old content at the target and
    // can keep an unloadable file.
    if (QFileInfo::exists(*found)) renamePath(*found, target);
    if (QFileInfo::exists(sidecarPath(*found))) renamePath(sidecarPath(*found), sidecarPath(target));
  }
  writeScene(target, canvas);
  writeJson(sidecarPath(target), sidecarJson(canvas));
}

// Brings one workspace folder in line with its record. A null node means that no folder on disk
// has this id, so there are no files to match or delete.
void syncWorkspace(const QString& canvasesDir, const CanvasWorkspace& workspace, const CanvasWorkspaceDiskNode* node,
                   const KnownIds& known) {
  std::optional<QString> existing;
  if (node) existing = node->dir;
  const QString dir = StorageFs::ensureNamedDirectory(workspace.name, existing, canvasesDir);
  requireInside(canvasesDir, dir);

  QHash<QString, QString> foundFiles;
  QStringList foundOrder;
  if (node) {
    for (const auto& canvas : node->canvases) {
      if (!foundFiles.contains(canvas.id)) foundOrder.push_back(canvas.id);
      // The folder may just have been renamed to follow the workspace name, so the scanned path
      // can be stale. Only the file name is taken from it and joined to the present folder.
      foundFiles.insert(canvas.id, childPath(dir, StorageFs::entityName(canvas.file)));
    }
  }
  QSet<QString> wantedIds;
  QStringList canvasIds;
  for (const auto& canvas : workspace.canvases) {
    wantedIds.insert(canvas.id);
    canvasIds.push_back(canvas.id);
  }
  // Deletions go before the writes so that a removed canvas gives up its file name: if "Plan" is
  // dropped and another canvas is renamed to "Plan", the name is free by then.
  for (const QString& id : foundOrder) {
    // Both conditions matter: the id is gone from the list, and this process had it before. A
    // scene that appeared on disk in the meantime fails the second one and stays.
    if (wantedIds.contains(id) || !known.canvases.contains(id)) continue;
    const QString file = foundFiles.value(id);
    requireInside(dir, file);
    removeFile(file);
    removeFile(sidecarPath(file));
  }
  for (const auto& canvas : workspace.canvases) {
    std::optional<QString> found;
    if (foundFiles.contains(canvas.id)) found = foundFiles.value(canvas.id);
    syncCanvas(canvas, found, dir);
  }
  Json meta = Json::object();
  meta["id"] = jsonText(workspace.id);
  meta["name"] = jsonText(workspace.name);
  meta["description"] = jsonText(workspace.description);
  // The order is fitted to the canvases really written: an order of b, x with canvases a, b is
  // stored as b, a.
  meta["canvasOrder"] = jsonTextList(CanvasesModuleStorage::normalizedCanvasOrder(workspace.canvasOrder, canvasIds));
  writeJson(childPath(dir, kMetaFileName), meta);
}

std::vector<CanvasWorkspace> readTree(const QString& root) {
  const QString canvasesDir = CanvasesModuleStorage::canvasesRootPath(root);
  const auto nodes = scan(root, canvasesDir);
  if (nodes.empty()) return {};
  QHash<QString, const CanvasWorkspaceDiskNode*> byId;
  // The pointers refer to elements of `nodes`, which is not changed after this and lives until the
  // end of the function.
  for (const auto& node : nodes) byId.insert(node.id, &node);

  const QString metaPath = childPath(canvasesDir, kMetaFileName);
  const Json meta = StorageFs::readJsonIfExists(metaPath);
  std::vector<const CanvasWorkspaceDiskNode*> taken;
  QSet<QString> takenIds;
  for (const QString& id : textEntries(meta, "workspaceOrder", metaPath)) {
    if (!byId.contains(id) || takenIds.contains(id)) continue;
    takenIds.insert(id);
    taken.push_back(byId.value(id));
  }
  std::vector<const CanvasWorkspaceDiskNode*> rest;
  // A QHash has no fixed iteration order, so the workspaces missing from the stored order are
  // sorted by folder name below. Otherwise they could change places from one read to the next.
  for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
    if (!takenIds.contains(it.key())) rest.push_back(it.value());
  }
  std::sort(rest.begin(), rest.end(), [](const CanvasWorkspaceDiskNode* a, const CanvasWorkspaceDiskNode* b) {
    return StorageFs::entityName(a->dir) < StorageFs::entityName(b->dir);
  });
  taken.insert(taken.end(), rest.begin(), rest.end());

  std::vector<CanvasWorkspace> out;
  for (const auto* node : taken) out.push_back(readWorkspace(root, *node));
  return out;
}

}  // namespace

QString CanvasesModuleStorage::canvasesRootPath(const QString& dataRoot) {
  return PathUtils::join(PathUtils::trimTrailingSeparators(dataRoot), QStringLiteral("canvases"));
}

QString CanvasesModuleStorage::canvasNameFromFile(const QString& fileName) {
  if (fileName.toLower().endsWith(kSceneExtension)) return fileName.left(fileName.size() - kSceneExtension.size());
  return fileName;
}

// With " b ", "x", "b" listed and a, b, c available the result is b, a, c: b is trimmed and taken
// once, x is unknown, and the rest follow in their given order. Repeats among the available ids
// are dropped too.
QStringList CanvasesModuleStorage::normalizedCanvasOrder(const QStringList& listed, const QStringList& available) {
  const QSet<QString> availableSet(available.begin(), available.end());
  QSet<QString> taken;
  QStringList out;
  for (const QString& raw : listed) {
    const QString id = raw.trimmed();
    if (id.isEmpty() || !availableSet.contains(id) || taken.contains(id)) continue;
    taken.insert(id);
    out.push_back(id);
  }
  for (const QString& id : available) {
    if (taken.contains(id)) continue;
    taken.insert(id);
    out.push_back(id);
  }
  return out;
}

std::vector<CanvasWorkspace> CanvasesModuleStorage::read(
    const QString& dataRoot, const std::optional<std::vector<CanvasWorkspace>>& fallbackWorkspaces) {
  const QString root = PathUtils::trimTrailingSeparators(dataRoot);
  const QString canvasesDir = canvasesRootPath(root);
  ensureFolder(canvasesDir);
  if (listFolder(canvasesDir, QDir::Dirs).isEmpty()) {
    if (fallbackWorkspaces && !fallbackWorkspaces->empty()) {
      write(root, *fallbackWorkspaces);
      // Reading back gives the records the paths and file names they got on disk. The call passes
      // no fallback, so it cannot come here a second time.
      return read(root, std::nullopt);
    }
    writeModuleMeta(canvasesDir, {});
    remember(root, {});
    return {};
  }
  auto workspaces = readTree(root);
  remember(root, workspaces);
  return workspaces;
}

// Works in a fixed order: scan, delete dropped workspaces, sync the listed ones, store the order,
// remember the ids. If a step throws, the known ids stay as they were, so a later write may still
// finish the deletions.
void CanvasesModuleStorage::write(const QString& dataRoot, const std::vector<CanvasWorkspace>& workspaces) {
  const QString root = PathUtils::trimTrailingSeparators(dataRoot);
  const QString canvasesDir = canvasesRootPath(root);
  const auto nodes = scan(root, canvasesDir);
  QHash<QString, const CanvasWorkspaceDiskNode*> byId;
  QStringList foundOrder;
  for (const auto& node : nodes) {
    if (!byId.contains(node.id)) foundOrder.push_back(node.id);
    byId.insert(node.id, &node);
  }
  const KnownIds known = knownFor(root);
  QSet<QString> listIds;
  for (const auto& w : workspaces) listIds.insert(w.id);
  for (const QString& id : foundOrder) {
    if (listIds.contains(id)) continue;
    const CanvasWorkspaceDiskNode* node = byId.value(id);
    // Taken out of the map whether or not the folder is deleted. A folder that stays is not in the
    // stored order either, so the next read shows it after the ordered ones.
    byId.remove(id);
    // Only a folder of a workspace the state held is the state's to delete.
    if (!known.workspaces.contains(id)) continue;
    requireInside(canvasesDir, node->dir);
    // A folder that has disappeared since the scan is no failure; only one that is still there and
    // cannot be removed is.
    if (QFileInfo(node->dir).isDir() && !QDir(node->dir).removeRecursively()) {
      throw FileSystemError(QStringLiteral("Deletion failed"), node->dir, errno ? errno : EIO);
    }
  }
  QStringList order;
  for (const auto& workspace : workspaces) {
    // An id without a folder passes a null node, which makes syncWorkspace start a new one. The
    // node pointers stay valid, as the deletions above changed only the map and the disk.
    syncWorkspace(canvasesDir, workspace, byId.value(workspace.id, nullptr), known);
    order.push_back(workspace.id);
  }
  writeModuleMeta(canvasesDir, order);
  remember(root, workspaces);
}

// Saves content only: the file keeps its name even if canvas.name differs, and neither the orders
// nor the known ids change. A canvas that has no file yet must go through write() first.
void CanvasesModuleStorage::writeCanvasFile(const QString& dataRoot, const CanvasFile& canvas) {
  const QString relative = canvas.relativePath.trimmed();
  if (relative.isEmpty()) return;
  const QString root = PathUtils::trimTrailingSeparators(dataRoot);
  const QString path = PathUtils::join(root, relative);
  requireInside(canvasesRootPath(root), path);
  if (!QFileInfo(path).isFile()) return;
  writeScene(path, canvas);
  writeJson(sidecarPath(path), sidecarJson(canvas));
}

// After this the next write deletes nothing for the root, as it finds no known ids.
void CanvasesModuleStorage::forgetKnownIds(const QString& dataRoot) {
  std::lock_guard lock(knownMutex());
  knownByRoot().erase(rootKey(PathUtils::trimTrailingSeparators(dataRoot)));
}
