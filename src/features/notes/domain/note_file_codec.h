#pragma once

// The codec between a note file's text and a NoteDocument. The reader accepts
// any text (blocks_v1, the older domain layout, plain text, broken JSON) and
// never fails; the writer always produces blocks_v1 in the pretty JSON form.
// Nothing here touches a file: callers supply the content and store the text.

#include <QString>

#include "features/notes/domain/note_document.h"
#include "features/notes/domain/note_tree_entities.h"

namespace NoteFileCodec {

// The document of a note: never fails (see noteDocumentForContent).
NoteDocument noteDocumentFor(const NoteEntry& entry);

// The document of a note's content. Content of anything but a native note,
// blank content, non-JSON text and any read failure give the plain-text
// document (one paragraph holding the whole text).
NoteDocument noteDocumentForContent(bool nativeNote, const QString& content);

// A parsed blocks_v1 object (throws JsonTypeError on wrongly typed values).
NoteDocument noteDocumentFromStorageJson(const Json& object);
NoteBlockPtr noteBlockFromStorageJson(const Json& object);
// One paragraph with a fresh id holding the text (CR LF folded, trimmed).
NoteDocument legacyNoteDocument(const QString& content);

// The whole note file text: {"format": "blocks_v1", "version", "blocks"}.
QString serializeNoteDocument(const NoteDocument& document);
Json noteBlockToStorageJson(const NoteBlock& block);

QString noteDocumentPlainText(const NoteDocument& document);
QString deltaToPlainText(const NoteDelta& delta);

// "block-" followed by the current time in microseconds (strictly increasing).
QString nextNoteBlockId();

}  // namespace NoteFileCodec
