#pragma once

// Files dropped on (or pasted into) the note editor become attachments of
// the note: each is copied into the note's assets folder and an embed for
// it lands at the caret: an inline image, a video card, an audio card or a
// file card, chosen by the file's extension.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/storage/json.h"

class InlineRichTextBlockEditor;

// What a drop delivers: a path, or a folder with its own items.
struct NotesDropItem {
  QString path;
  bool isDirectory = false;
  std::vector<NotesDropItem> children;
};

inline const QString kNotesEmptyDropMessage = QStringLiteral("当前拖拽内容里没有可插入笔记的文件。");

// The embed for a file stored at `storedPath` with this extension: the
// "image_attachment" embed (no width, a new embed id) for images,
// {"video": path} for videos, an "audio_file" card for audio and a
// "file_attachment" card for anything else.
Json notesEditorInlineEmbedObjectForImportedPath(const QString& storedPath, const QString& extension);

// The items of dropped paths: a folder as a folder item holding its
// entries (sorted by name, folders walked the same way), anything else as
// a path item.
std::vector<NotesDropItem> notesDropItemsFromPaths(const QStringList& paths);

// The existing regular files of the drop, in order; folder items are walked
// through their children. Blank, missing and folder paths are skipped.
QStringList notesEditorDroppableFilePaths(const std::vector<NotesDropItem>& items);

// Copies a file into the note's assets and answers the stored path
// (relative to the note's folder). Throws when the copy fails.
using NotesFileImporter = std::function<QString(const QString& sourcePath)>;

// Imports each path (folders skipped) and puts its embed in place of the
// selection, the caret after it, so several files land in order. A failed
// copy stops at that file; earlier ones stay. True when any was a file.
bool notesEditorInsertFilesIntoEditor(InlineRichTextBlockEditor& editor, const QStringList& paths,
                                      const NotesFileImporter& import);

// A drop on the editor: the files of the drop at the caret, or the toast
// kNotesEmptyDropMessage through `showMessage` when it holds no file.
void notesEditorHandleDrop(InlineRichTextBlockEditor& editor, const std::vector<NotesDropItem>& items,
                           const NotesFileImporter& import, const std::function<void(const QString&)>& showMessage);
