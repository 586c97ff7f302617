#include "features/stickies/infrastructure/stickies_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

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

constexpr auto kDumpErrors = Json::error_handler_t::replace;

// One sticky's text as it stands in the file's "notes" list: the object
// printed with two-space indentation, every line moved four spaces right
// (the list sits two levels deep). A printed string holds no line break
// (it is escaped), so every '\n' starts a line of the object.
std::string noteText(const StickyNote& note) {
  const std::string object = note.toJson().dump(2, ' ', false, kDumpErrors);
  std::string text;
  text.reserve(object.size() + object.size() / 8 + 4);
  text += "    ";
  for (const char c : object) {
    text += c;
    if (c == '\n') text += "    ";
  }
  return text;
}

// The texts of the stickies last written, by id, beside the sticky each
// was made from: a write prints again only the stickies that changed (a
// move changes one of a thousand).
struct NoteTexts {
  QHash<QString, std::pair<StickyNote, std::string>> byId;
  // The size of the last text put together (the next one is about as long).
  qsizetype lastSize = 0;
};

// What write() keeps between calls, behind one lock: the file as this
// process last wrote or confirmed it (unchanged text is neither read nor
// written again) and the stickies' printed texts.
struct WriteMemo {
  std::mutex mutex;
  KnownEntries known;
  NoteTexts texts;
  // What the last writeShared() wrote or confirmed, and where.
  std::shared_ptr<const std::vector<StickyNote>> writtenList;
  StickyViewport writtenViewport;
  QString writtenPath;
};

WriteMemo& writeMemo() {
  static WriteMemo memo;
  return memo;
}

QByteArray stateBytes(const std::vector<StickyNote>& notes, const StickyViewport& viewport, NoteTexts* texts) {
  Json head = Json::object();
  head["schemaVersion"] = 1;
  head["viewport"] = viewport.toJson();
  head["notes"] = Json::array();
  std::string text = head.dump(2, ' ', false, kDumpErrors);
  if (notes.empty()) {
    if (texts) texts->byId.clear();
    return QByteArray::fromStdString(text);
  }
  // The head ends with the empty list, `[]` and the object's close.
  static constexpr std::string_view kEmptyEnd = "[]\n}";
  text.resize(text.size() - kEmptyEnd.size());
  text += "[\n";
  // Put together in place, in the buffer that is returned.
  QByteArray bytes;
  bytes.reserve(texts ? texts->lastSize + 4096 : 0);
  const auto append = [&bytes](const std::string& part) {
    bytes.append(part.data(), static_cast<qsizetype>(part.size()));
  };
  append(text);
  bool first = true;
  for (const StickyNote& note : notes) {
    if (!first) bytes.append(",\n");
    first = false;
    if (!texts) {
      append(noteText(note));
      continue;
    }
    // The kept text of an unchanged sticky is used as it is; a changed or
    // new one is printed and kept in its place (a board holding an id
    // twice prints those again, and its bytes stay the same).
    auto known = texts->byId.find(note.id);
    if (known == texts->byId.end()) {
      known = texts->byId.insert(note.id, {note, noteText(note)});
    } else if (!(known->first == note)) {
      *known = {note, noteText(note)};
    }
    append(known->second);
  }
  bytes.append("\n  ]\n}");
  if (texts) {
    // The board lost stickies: their texts go.
    if (static_cast<std::size_t>(texts->byId.size()) > notes.size()) {
      QSet<QString> ids;
      ids.reserve(static_cast<qsizetype>(notes.size()));
      for (const StickyNote& note : notes) ids.insert(note.id);
      using Kept = decltype(texts->byId);
      texts->byId.removeIf([&ids](Kept::iterator entry) { return !ids.contains(entry.key()); });
    }
    texts->lastSize = bytes.size();
  }
  return bytes;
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
  // The stickies' texts are printed here, on the load's thread, so that the
  // first save after a start (a sticky moved) prints only what it changed.
  NoteTexts printed;
  printed.byId.reserve(static_cast<qsizetype>(snapshot.notes.size()));
  for (const StickyNote& note : snapshot.notes) printed.byId.insert(note.id, {note, noteText(note)});
  WriteMemo& memo = writeMemo();
  std::lock_guard lock(memo.mutex);
  memo.texts = std::move(printed);
  return snapshot;
}

QString StickiesModuleStorage::stateText(const std::vector<StickyNote>& notes, const StickyViewport& viewport) {
  return QString::fromUtf8(stateBytes(notes, viewport, nullptr));
}

bool StickiesModuleStorage::write(const QString& root, const std::vector<StickyNote>& notes,
                                  const StickyViewport& viewport) {
  ensureFolder(root);
  WriteMemo& memo = writeMemo();
  std::lock_guard lock(memo.mutex);
  // The file may no longer hold the list writeShared() last wrote.
  memo.writtenList = nullptr;
  return writeKnownFile(memo.known, stateFile(root), stateBytes(notes, viewport, &memo.texts));
}

bool StickiesModuleStorage::writeShared(const QString& root,
                                        const std::shared_ptr<const std::vector<StickyNote>>& notes,
                                        const StickyViewport& viewport) {
  ensureFolder(root);
  const QString path = stateFile(root);
  WriteMemo& memo = writeMemo();
  std::lock_guard lock(memo.mutex);
  if (notes && memo.writtenList == notes && memo.writtenViewport == viewport && memo.writtenPath == path &&
      memo.known.unchanged(path)) {
    return false;
  }
  // Forgotten first: a write that fails leaves nothing to trust.
  memo.writtenList = nullptr;
  const std::vector<StickyNote> none;
  const bool wrote = writeKnownFile(memo.known, path, stateBytes(notes ? *notes : none, viewport, &memo.texts));
  memo.writtenList = notes;
  memo.writtenViewport = viewport;
  memo.writtenPath = path;
  return wrote;
}
