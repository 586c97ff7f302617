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
// a path item. Links to folders are left out, as the notes scan leaves
// them out: a link to an ancestor would make the walk endless.
std::vector<NotesDropItem> notesDropItemsFromPaths(const QStringList& paths);

// The existing regular files of the drop, in order; folder items are walked
// through their children. Blank, missing and folder paths are skipped.
QStringList notesEditorDroppableFilePaths(const std::vector<NotesDropItem>& items);

// Copies a file into the note's assets and answers the stored path
// (relative to the note's folder). Throws when the copy fails.
using NotesFileImporter = std::function<QString(const QString& sourcePath)>;

// What copying the files of a drop or a paste gave.
struct NotesEditorFileImport {
  bool anyFile = false;     // the drop or paste held at least one file
  QStringList storedPaths;  // the copies, in order
  QString failure;          // why the copying stopped early; empty when it did not
};

// The disk work of a drop (`walkFolders`: dropped folders are walked for
// their files) or of pasted files (folders are skipped): each file is
// copied with `import`, in order; a failed copy stops there and the copies
// before it stay. Touches no widget: it runs on a worker.
NotesEditorFileImport notesEditorImportFiles(const QStringList& paths, bool walkFolders,
                                             const NotesFileImporter& import);

// Puts the embed of each stored copy in place of the selection, the caret
// after it, so several files land in order at the caret.
void notesEditorInsertImportedFiles(InlineRichTextBlockEditor& editor, const QStringList& storedPaths);

// The end of a drop or paste on the UI thread: the embeds at the caret,
// then the message of what went wrong, if anything: kNotesEmptyDropMessage
// for a drop without files, kNotesImportFailedPrefix + the reason for a
// copy that failed.
inline const QString kNotesImportFailedPrefix = QStringLiteral("附件导入失败：");
void notesEditorFinishFileImport(InlineRichTextBlockEditor& editor, const NotesEditorFileImport& result,
                                 const std::function<void(const QString&)>& showMessage);
