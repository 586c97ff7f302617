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

// A paste from the clipboard: an image, else files, else (only when the
// clipboard has no plain text of its own) the text of the HTML. False
// leaves the paste to the editor's own plain-text path.
bool notesEditorHandleRichTextClipboardPaste(InlineRichTextBlockEditor& editor,
                                             const NotesClipboardFilesInserter& insertFiles,
                                             const NotesClipboardImageImporter& importImage);
