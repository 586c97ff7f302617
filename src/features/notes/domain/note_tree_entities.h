#pragma once

// The in-memory records of the notes tree: one NoteFolder per folder and one
// NoteEntry per file (trashed items are records of the same types with a
// non-empty `trashedAt`). Their JSON form only serves the conversion of the
// workspace state to JSON and back; no note file holds it.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/storage/json.h"
#include "features/notes/domain/note_body.h"

// The id of the notes folder itself; top-level records point to it.
inline const QString kNotesRootId = QStringLiteral("__notes_root__");

// The kind of a file in the tree (declaration order = index).
enum class NoteEntryKind {
  nativeNote = 0,  // the block format; extension exactly ".note"
  textFile = 1,    // a known text extension; edited as plain text
  binaryFile = 2,  // anything else; content never loaded
};

// "nativeNote", "textFile" or "binaryFile".
QString noteEntryKindName(NoteEntryKind kind);
// Exactly "textFile" / "binaryFile" give those kinds; anything else nativeNote.
NoteEntryKind noteEntryKindFromName(const QString& name);

struct NoteEntry {
  QString id;            // path relative to the data root, "/" separators
  QString folderId;      // containing folder; kNotesRootId at the top level
  QString title;         // file name without extension
  QString relativePath;  // equal to id for scanned records
  QString fileName;      // last path segment with extension
  QString extension;     // ".note", ".md", ... as written; "" when none
  NoteEntryKind kind = NoteEntryKind::nativeNote;
  NoteBody content;      // file text; "" for binary files
  QString createdAt;     // "yyyy-MM-dd HH:mm" local
  QString updatedAt;     // "yyyy-MM-dd HH:mm" local
  bool starred = false;
  QStringList tags;
  QString trashedAt;     // "" outside the trash

  // The file's text: the held text or the file's now. "" for a binary file,
  // and for a file that cannot be read (the reason goes to the log); where
  // a missing text must not pass for an empty one, use readText.
  QString text() const;
  // The file's text, or nullopt with the reason in `reason`.
  std::optional<QString> readText(QString* reason = nullptr) const;
  // text(), but a text read from the file now is not kept (a pass over
  // every note keeps only what it derives).
  QString passingText() const;

  // This entry with new content and update time.
  NoteEntry copyWith(const QString& newContent, const QString& newUpdatedAt) const;

  Json toJson() const;
  // Throws JsonTypeError when a required field is missing or mistyped.
  static NoteEntry fromJson(const Json& map);
};

struct NoteFolder {
  QString id;                       // path relative to the data root
  QString name;                     // directory name
  std::optional<QString> parentId;  // none directly below the notes folder / trash
  QString createdAt;                // "yyyy-MM-dd HH:mm" local
  QString trashedAt;                // "" outside the trash

  Json toJson() const;
  // Throws JsonTypeError when "id" or "name" is missing or not text.
  static NoteFolder fromJson(const Json& map);
};
