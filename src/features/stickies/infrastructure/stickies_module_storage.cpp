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
  // A sticky that does not read (not an object, a value of the wrong type)
  // is left out and the others load; "notes" or "viewport" of the wrong type
  // read as absent. The next persist writes the file without what was left
  // out, so the file is kept aside first.
  int skipped = 0;
  const auto notes = state.find("notes");
  if (notes != state.end() && notes->is_array()) {
    for (const Json& item : *notes) {
      try {
        StickyNote note = StickyNote::fromJson(item);
        if (!note.id.trimmed().isEmpty()) snapshot.notes.push_back(std::move(note));
      } catch (const std::exception&) {
        ++skipped;
      }
    }
  } else if (notes != state.end() && !notes->is_null()) {
    unreadable_file::preserveResetValue(path, QStringLiteral("\"notes\" is not a list"));
  }
  const auto viewport = state.find("viewport");
  if (viewport != state.end() && !viewport->is_null()) {
    try {
      snapshot.viewport = StickyViewport::fromJson(*viewport);
    } catch (const std::exception&) {
      unreadable_file::preserveResetValue(path, QStringLiteral("\"viewport\" does not read"));
    }
  }
  if (skipped > 0) {
    unreadable_file::preserveSkippedRecords(path, skipped, QStringLiteral("%1 stickies left out").arg(skipped));
  }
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
