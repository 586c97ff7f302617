#pragma once

// Pasting into the note editor from the desktop clipboard. The clipboard
// is read in-process through Qt: an image as PNG bytes, local file URLs
// (including the desktop's copied-files type), HTML and text. A paste then
// prefers, in this order, an image, files, and the text (the text of the
// HTML when there is no plain text).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "core/storage/json.h"

class QKeyEvent;
class QMimeData;
class InlineRichTextBlockEditor;

struct NotesEditorClipboardSnapshot {
  std::optional<QByteArray> imageBytes;  // PNG
  QStringList files;
  std::optional<QString> html;
  std::optional<QString> text;
};

// The snapshot of clipboard data; none when it carries nothing usable.
std::optional<NotesEditorClipboardSnapshot> notesEditorClipboardSnapshotFromMimeData(const QMimeData* data);
// The snapshot of the application's clipboard.
std::optional<NotesEditorClipboardSnapshot> notesEditorReadDesktopClipboardSnapshot();
// The text when not blank, else the plain text of the HTML when not blank.
std::optional<QString> notesEditorClipboardSnapshotPlainText(const NotesEditorClipboardSnapshot& snapshot);

// Stores image bytes in the note's assets; answers the stored path.
using NotesClipboardImageImporter = std::function<std::optional<QString>(const QByteArray& imageBytes)>;
// Imports files and inserts their embeds; answers whether any was a file.
using NotesClipboardFilesInserter = std::function<bool(const QStringList& paths)>;

// The image stored and its "image_attachment" embed in place of the
// selection; false when nothing was stored.
bool notesEditorInsertLocalizedImageIntoController(InlineRichTextBlockEditor& editor, const QByteArray& bytes,
                                                   const NotesClipboardImageImporter& importImage);

// --- what the editors of this process copied last ---

// Where a copy came from: the note (editor owner) and the folder its
// relative embed paths are resolved against.
struct NotesEditorCopySource {
  QString ownerId;
  QString assetDirectory;
};
struct NotesEditorCopiedSelection {
  QString plainText;
  Json delta;  // the slice of the document
  int length = 0;
  NotesEditorCopySource source;
};
struct NotesEditorCopiedEmbed {
  Json insertMap;
  QString signature;  // the text put on the clipboard for it
  NotesEditorCopySource source;
};
// Process-wide, shared by every editor; replaced by the next copy, never cleared.
std::optional<NotesEditorCopiedSelection>& notesEditorLastCopiedSelection();
std::optional<NotesEditorCopiedEmbed>& notesEditorLastCopiedEmbed();

// The clipboard text standing for an embed: the image source or video
// path; for a custom embed its payload's "path", else "name", else the
// payload text (the "custom" text when unreadable); else the insert map's JSON.
QString notesEditorClipboardSignatureForEmbedInsertMap(const Json& insertMap);
// The operations covering [from, to) of a delta.
Json notesEditorDeltaSlice(const Json& delta, int from, int to);

// Remembers the embed (and the editor it was copied in, when given) and
// writes its signature to the clipboard.
void notesEditorCopyEmbedInsertMapToClipboard(const Json& insertMap,
                                              const InlineRichTextBlockEditor* source = nullptr);
// Deletes the one character at `offset` and puts the caret there.
void notesEditorCutEmbedAtOffset(InlineRichTextBlockEditor& editor, int offset);
// The embed at `offset`, else just before it: its insert map and offset.
std::optional<std::pair<Json, int>> notesEditorEmbedInfoAtOffset(const InlineRichTextBlockEditor& editor, int offset);

// Copies a file an embed refers to into the target note; answers the
// stored path, none when it could not be copied.
using NotesReferencedFileImporter = std::function<std::optional<QString>(const QString& absolutePath)>;
// An embed copied in another note, made the target note's own: a relative
// path (a plain image, a video, a custom payload's "path") that names an
// existing file below the source's asset directory is imported and the
// stored path written in (a payload "name" equal to the old file name
// follows). Web, data, file: and absolute paths, missing files and failed
// imports leave the embed as it was.
Json notesEditorRebaseCopiedEmbedInsertMap(const Json& insertMap, const QString& sourceAssetDirectory,
                                           const NotesReferencedFileImporter& importFile);
// The same for every embed of a delta.
Json notesEditorRebaseCopiedDelta(const Json& delta, const QString& sourceAssetDirectory,
                                  const NotesReferencedFileImporter& importFile);
// Copies the selection (remembered with its delta slice) as plain text; a
// cut in an editable editor then removes it. False for an empty selection
// or a clipboard that stayed busy.
bool notesEditorCopySelectionToClipboard(InlineRichTextBlockEditor& editor, bool cut);

// Ctrl/Meta+C and X: a selection of two or more characters is copied (or
// cut); otherwise an embed at the caret (or just before it) is copied (or
// cut). False leaves the key to the editor.
bool notesEditorHandleEditorClipboardShortcut(QKeyEvent* event, InlineRichTextBlockEditor& editor);

// A paste from the clipboard: the embed or selection this process copied
// when the clipboard still holds its text, else an image, else files, else
// the first image that the HTML refers to, else (only when the clipboard
// has no plain text of its own) the text of the HTML. False leaves the
// paste to the editor's own plain-text path.
//
// The HTML's image: a data:, file: or local source is stored and inserted
// at once (true), or the paste goes on when it cannot be read. A web
// address answers true at once and is fetched without blocking: when the
// fetch ends, the image replaces the selection current then; when it
// fails, the text that the paste would otherwise have given replaces that
// selection instead: the HTML's text when the clipboard had no plain text,
// else the clipboard's plain text (what the editor itself would have
// pasted). Nothing happens when the editor is gone or read-only by then.
bool notesEditorHandleRichTextClipboardPaste(InlineRichTextBlockEditor& editor,
                                             const NotesClipboardFilesInserter& insertFiles,
                                             const NotesClipboardImageImporter& importImage);
// The context menu's paste: the handler above, else the clipboard's text
// in place of the selection; false only when there is no text either.
bool notesEditorPasteClipboardIntoSelection(InlineRichTextBlockEditor& editor,
                                            const NotesClipboardFilesInserter& insertFiles,
                                            const NotesClipboardImageImporter& importImage);
