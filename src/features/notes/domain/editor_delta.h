#pragma once

// Conversions between a note's block document and the one rich-text delta
// the note editor edits, and the delta helpers every editing path uses.
// Everything here is a pure computation on values.
//
// A delta is passed as its JSON list of operation maps (NoteDelta). A
// normalised delta is one loaded into the document model (delta::Delta) and
// read back: adjacent texts with equal attributes merged, ending in "\n".
//
// Embeds inside a delta: {"image": path}, {"video": path} and
// {"custom": text}, where the text is the compact JSON of an object whose one
// member is named after the custom type and holds the payload's compact JSON
// as a string ("image_attachment", "audio_file", "file_attachment").

#include "features/notes/domain/note_text_stats.h"
#include <QString>
#include <optional>
#include <vector>

#include "features/notes/domain/delta.h"
#include "features/notes/domain/note_document.h"

namespace NoteEditorDelta {

// The divider line: eight U+2500 box-drawing characters.
inline const QString kDividerText = QString(8, QChar(0x2500));

// --- embeds ---

// The last path segment from its last "." on, lower-cased (".mp3"); "" when
// that segment has no dot.
QString extensionOfPath(const QString& path);
// The last segment after the last "\" or "/".
QString lastPathSegment(const QString& path);

// A custom embed: its type and its data text (the payload's compact JSON).
struct CustomEmbed {
  QString type;
  QString data;
  // {"custom": compact JSON of {type: data}}.
  Json toInsertMap() const;
};
// Reads the text of a "custom" insert: an object with exactly one member
// whose value is a string.
std::optional<CustomEmbed> customEmbedFromText(const QString& text);

// {"custom": ...} for a custom type and its payload object.
Json customEmbedInsertMap(const QString& type, const Json& payload);
// Compact JSON: no whitespace, non-ASCII written as itself.
QString compactText(const Json& value);

// "image_" + microseconds since the epoch + "_" + |hash of the path|.
QString generatedImageEmbedId(const QString& path);

// The payload of an inline image: kind, path, name, embedId, then width
// (rounded, halves away from zero) only when finite.
Json imageAttachmentPayload(const QString& path, const std::optional<QString>& embedId,
                            const std::optional<double>& width);

// --- deltas of blocks ---

// The embed followed by "\n".
NoteDelta embedDelta(const Json& embedMap);
// The lines of a text, each ending in "\n" with the line attributes; CR LF
// folded, one final "\n" dropped first; adjacent inserts merged.
NoteDelta lineDelta(const QString& text, const Json& lineAttributes = Json());
NoteDelta listBlockDelta(const std::vector<NoteListItem>& items, const QString& listValue);
NoteDelta checkListBlockDelta(const std::vector<NoteChecklistItem>& items);
NoteDelta linkLikeDelta(const QString& title, const QString& url, const QString& description = QString());
NoteDelta editorDeltaForBlock(const NoteBlock& block);
// The normalised delta of the whole document ([{"insert":"\n"}] for none).
NoteDelta documentEditorDelta(const NoteDocument& document);

// --- normalising ---

// The map elements of a list, copied; anything else gives the empty list.
NoteDelta deltaJsonFromDelta(const Json& value);
NoteDelta ensureEditorDeltaTrailingNewline(const NoteDelta& delta);
// Trailing newline ensured, then loaded and read back; a list the document
// model rejects comes back with only its trailing newline ensured.
NoteDelta normalizeEditorDelta(const NoteDelta& delta);
// The normalised delta as a document model, when it loads.
std::optional<delta::Delta> loadEditorDelta(const NoteDelta& delta);
// Concatenation with the seam rule: the added delta's first operation joins
// the base's last one when both are texts with equal attributes.
NoteDelta concatenateEditorDeltas(const NoteDelta& base, const NoteDelta& added);
NoteDelta appendEditorDelta(const NoteDelta& base, const NoteDelta& added);

// A block's delta put where the caret stands: in place of the caret's line
// when that line is blank, else right after it; a document that is only
// whitespace is replaced as a whole. `caret` answers where the caret goes:
// the end of the inserted block's last line, so typing continues in it.
struct EditorDeltaInsertion {
  NoteDelta delta;
  int caret = 0;
};
EditorDeltaInsertion insertEditorDeltaAtLine(const NoteDelta& base, const NoteDelta& added, int caret);

// A document of one paragraph block holding the normalised delta; it keeps
// the schema version and the first block's id (a new id when there is none).
NoteDocument noteDocumentFromEditorDelta(const NoteDocument& document, const NoteDelta& delta);
// noteDocumentFromEditorDelta(document, documentEditorDelta(document)), the
// form a note is edited in, normalising the delta once instead of at every
// step (normalising a normalised delta changes nothing).
NoteDocument noteDocumentInEditorForm(const NoteDocument& document);

bool isEffectivelyEmptyEditorDelta(const NoteDelta& delta);
bool editorDeltaContainsEmbed(const NoteDelta& delta);
// The texts joined, CR LF folded, one final "\n" dropped.
QString editorPlainText(const NoteDelta& delta);

}  // namespace NoteEditorDelta

// --- top-level helpers of the notes editor ---

NoteEditorDelta::CustomEmbed notesEditorImageAttachmentCustomEmbed(const QString& path,
                                                                   const std::optional<QString>& embedId,
                                                                   const std::optional<double>& width);
Json notesEditorImageAttachmentInsertMap(const QString& path, const std::optional<QString>& embedId = std::nullopt,
                                         const std::optional<double>& width = std::nullopt);
// The embed object the editor inserts: the insert map itself.
Json notesEditorImageAttachmentEmbed(const QString& path, const std::optional<QString>& embedId = std::nullopt,
                                     const std::optional<double>& width = std::nullopt);
// The embed object for an insert map holding "image", "video" or "custom";
// none for anything else.
std::optional<Json> notesEditorEmbedObjectFromInsertMap(const Json& insertMap);

// The embed inserted at `offset`, clamped to 0..max(0, length - 1).
NoteDelta notesEditorDeltaWithInsertedEmbedAtOffset(const NoteDelta& delta, const Json& embed, int offset);
// One character removed at `offset`; the same list (compare with ==) when
// the offset is negative or not below max(0, length - 1).
NoteDelta notesEditorDeltaAfterRemovingEmbedAtOffset(const NoteDelta& delta, int offset);

// Whether a decoded "image_attachment" payload is the image with this embed
// id (or, without one, this path).
bool notesEditorMatchesImageEmbedPayload(const Json& payload, const std::optional<QString>& embedId,
                                         const QString& path);
// The offset of an inline image in a delta: a plain {"image": path} embed
// or an "image_attachment" embed found by embed id (by path without one).
std::optional<int> notesEditorImageEmbedOffsetInDelta(const NoteDelta& delta, const std::optional<QString>& embedId,
                                                      const QString& path);

// The delta with every operation holding this image (a plain {"image": path}
// embed, or an "image_attachment" embed matched by
// notesEditorMatchesImageEmbedPayload) rewritten as an "image_attachment"
// embed of `width` (rounded), its attributes dropped. A plain image gets the
// given embed id, or a generated one. The very same list when nothing matched.
NoteDelta notesEditorRewriteImageEmbedWidthInDelta(const NoteDelta& delta, const std::optional<QString>& embedId,
                                                   const QString& path, double width);

// The payload of a custom embed's data text: the object itself when it holds
// "path", "kind", "name" or "width"; else, for an object of one member, the
// payload inside that custom embed. Throws std::runtime_error
// "Unsupported custom embed payload." otherwise.
Json payloadFromNodeData(const QString& dataText);

// An inline image being dragged inside a note.
struct DraggedInlineImage {
  QString path;
  QString sourceBlockId;
  Json insertMap;  // re-creates the embed
  int sourceOffset = 0;
  std::optional<QString> embedId;
  std::optional<double> width;
};

// The document after moving a dragged image to `targetOffset` of block
// `targetBlockId`; none when any piece is missing (blocks not found or not
// paragraph/quote, image not found, nothing removed).
std::optional<NoteDocument> noteDocumentWithMovedInlineImage(const NoteDocument& document,
                                                             const DraggedInlineImage& image,
                                                             const QString& targetBlockId, int targetOffset);
