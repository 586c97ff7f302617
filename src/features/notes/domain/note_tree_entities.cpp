/*
 * Converts note and folder records to JSON and back, and gives access to an entry's text. Text
 * access goes through the entry's content with its id: readText reports a failure to the caller,
 * while text and passingText log it and return an empty string. Reading JSON demands the core
 * fields and fills the others from defaults or from fields already read.
 */
#include "features/notes/domain/note_tree_entities.h"

#include "core/time/date_time_format.h"
#include "core/storage/json_fields.h"
#include "core/diagnostics/diagnostic_log.h"

using namespace json_fields;

QString noteEntryKindName(NoteEntryKind kind) {
  switch (kind) {
    case NoteEntryKind::textFile:
      return QStringLiteral("textFile");
    case NoteEntryKind::binaryFile:
      return QStringLiteral("binaryFile");
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    case NoteEntryKind::nativeNote:
      break;
  }
  return QStringLiteral("nativeNote");
}

NoteEntryKind noteEntryKindFromName(const QString& name) {
  if (name == QLatin1String("textFile")) return NoteEntryKind::textFile;
  if (name == QLatin1String("binaryFile")) return NoteEntryKind::binaryFile;
  return NoteEntryKind::nativeNote;
}

// An engaged but empty result means the text really is empty or the file is binary; only nullopt
// means failure. The reason is written only on failure, so a caller's string stays untouched on
// success.
std::optional<QString> NoteEntry::readText(QString* reason) const {
  if (kind == NoteEntryKind::binaryFile) return QString();
  try {
    return content.textAt(id);
  } catch (const std::exception& e) {
    if (reason) *reason = QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

namespace {

// A text that could not be read stands in as "": the log says which and why.
QString emptyForUnreadable(const QString& id, const QString& reason) {
  DiagnosticLog::error(QStringLiteral("notes.read"), QStringLiteral("%1: %2").arg(id, reason));
  return QString();
}

}  // namespace

// Uses peekAt where readText uses textAt, so it needs its own handling of exceptions; the outcome
// on failure is the same as for text().
QString NoteEntry::passingText() const {
  if (kind == NoteEntryKind::binaryFile) return QString();
  try {
    return content.peekAt(id);
  } catch (const std::exception& e) {
    return emptyForUnreadable(id, QString::fromUtf8(e.what()));
  }
}

QString NoteEntry::text() const {
  QString reason;
  if (auto text = readText(&reason)) return *std::move(text);
  return emptyForUnreadable(id, reason);
}

// The id, kind and every field other than content and updatedAt carry over, and this entry stays
// unchanged. The caller supplies the time; nothing here checks it.
NoteEntry NoteEntry::copyWith(const QString& newContent, const QString& newUpdatedAt) const {
  NoteEntry next = *this;
  next.content = newContent;
  next.updatedAt = newUpdatedAt;
  return next;
}

Json NoteEntry::toJson() const {
  Json map = Json::object();
  map["id"] = jsonText(id);
  map["folderId"] = jsonText(folderId);
  map["title"] = jsonText(title);
  map["relativePath"] = jsonText(relativePath);
  map["fileName"] = jsonText(fileName);
  map["extension"] = jsonText(extension);
  map["kind"] = jsonText(noteEntryKindName(kind));
  // Goes through text(), so building the JSON may read the file, and a binary entry gets "".
  map["content"] = jsonText(text());
  map["createdAt"] = jsonText(createdAt);
  map["updatedAt"] = jsonText(updatedAt);
  map["starred"] = starred;
  map["tags"] = jsonTextList(tags);
  map["trashedAt"] = jsonText(trashedAt);
  return map;
}

// Required fields are read first, because later defaults are built from them: without
// "relativePath" the id is used, without "fileName" the title.
NoteEntry NoteEntry::fromJson(const Json& map) {
  NoteEntry e;
  e.id = requireText(map, "id");
  e.folderId = requireText(map, "folderId");
  e.title = requireText(map, "title");
  e.content = requireText(map, "content");
  e.updatedAt = requireText(map, "updatedAt");
  e.starred = requireBool(map, "starred");
  e.tags = requireTextList(map, "tags");
  e.relativePath = optText(map, "relativePath").value_or(e.id);
  e.fileName = optText(map, "fileName").value_or(e.title);
  e.extension = optText(map, "extension").value_or(QStringLiteral(".note"));
  // A missing kind becomes "", which the name lookup maps to nativeNote.
  e.kind = noteEntryKindFromName(optText(map, "kind").value_or(QString()));
  // Needs updatedAt to be set already, since that is the fallback for a record without a creation
  // time.
  e.createdAt = optText(map, "createdAt").value_or(e.updatedAt);
  e.trashedAt = optText(map, "trashedAt").value_or(QString());
  return e;
}

Json NoteFolder::toJson() const {
  Json map = Json::object();
  map["id"] = jsonText(id);
  map["name"] = jsonText(name);
  // Having no parent is written as an explicit null, so the key is present in either case.
  map["parentId"] = parentId ? jsonText(*parentId) : Json(nullptr);
  map["createdAt"] = jsonText(createdAt);
  map["trashedAt"] = jsonText(trashedAt);
  return map;
}

NoteFolder NoteFolder::fromJson(const Json& map) {
  NoteFolder f;
  f.id = requireText(map, "id");
  f.name = requireText(map, "name");
  // Stays an optional without a default, because no parent is a meaningful state that differs from
  // an empty id.
  f.parentId = optText(map, "parentId");
  f.createdAt = optText(map, "createdAt").value_or(QString());
  f.trashedAt = optText(map, "trashedAt").value_or(QString());
  return f;
}
