#include "features/stickies/infrastructure/stickies_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <mutex>

#include "core/storage/path_utils.h"
#include "core/storage/json.h"
#include "core/storage/json_fields.h"
#include "core/storage/known_files.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"

namespace {

void ensureFolder(const QString& root) {
  const QString folder = PathUtils::join(root, QStringLiteral("stickies"));
  if (!QDir().mkpath(folder)) {
    throw FileSystemError(QStringLiteral("Creation failed"), folder, errno ? errno : EIO);
  }
}

// The file's object; an empty object for a blank file or one that cannot
// be used, whose bytes are kept aside before anything overwrites them.
Json readStateObject(const QString& path) {
  QString reason;
  try {
    const auto text = StorageFs::readTextFile(path);
    if (!text || text->trimmed().isEmpty()) return Json::object();
    const Json parsed = parseJsonNonFiniteAsNull(*text);
    if (parsed.is_object()) return parsed;
    reason = QStringLiteral("the top level is not an object");
  } catch (const std::exception& e) {
    reason = QString::fromUtf8(e.what());
  }
  unreadable_file::preserve(path, reason);
  return Json::object();
}

}  // namespace

QString StickiesModuleStorage::stateFile(const QString& root) {
  return PathUtils::join(PathUtils::join(root, QStringLiteral("stickies")), QStringLiteral("state.json"));
}

StickiesSnapshot StickiesModuleStorage::read(const QString& root, const std::vector<StickyNote>& fallbackNotes,
                                             const StickyViewport& fallbackViewport) {
  ensureFolder(root);
  const QString path = stateFile(root);
  if (!QFileInfo::exists(path)) return {fallbackNotes, fallbackViewport};
  const Json state = readStateObject(path);
  StickiesSnapshot snapshot{{}, fallbackViewport};
  if (const Json* notes = json_fields::optArrayStrict(state, "notes")) {
    for (const Json& item : *notes) {
      StickyNote note = StickyNote::fromJson(item);
      if (!note.id.trimmed().isEmpty()) snapshot.notes.push_back(std::move(note));
    }
  }
  const auto viewport = state.find("viewport");
  if (viewport != state.end() && viewport->is_object()) snapshot.viewport = StickyViewport::fromJson(*viewport);
  return snapshot;
}

QString StickiesModuleStorage::stateText(const std::vector<StickyNote>& notes, const StickyViewport& viewport) {
  Json state = Json::object();
  state["schemaVersion"] = 1;
  state["viewport"] = viewport.toJson();
  Json list = Json::array();
  for (const auto& n : notes) list.push_back(n.toJson());
  state["notes"] = list;
  return prettyJson(state);
}

bool StickiesModuleStorage::write(const QString& root, const std::vector<StickyNote>& notes,
                                  const StickyViewport& viewport) {
  ensureFolder(root);
  // The file as this process last wrote or confirmed it: unchanged text is
  // neither read nor written again.
  static std::mutex mutex;
  static KnownEntries known;
  std::lock_guard lock(mutex);
  return writeKnownFile(known, stateFile(root), stateText(notes, viewport).toUtf8());
}
