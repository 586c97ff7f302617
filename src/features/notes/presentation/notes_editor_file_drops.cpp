/*
 * Turns dropped or pasted paths into embeds in two stages. The first works only on paths: folders
 * are expanded into an item tree, the tree is flattened to files, and each file goes through the
 * importer into a plain result struct. The second takes that struct to the editor, inserts an
 * embed for each stored copy and then reports a problem, so the struct is all that passes between
 * them.
 */
#include "features/notes/presentation/notes_editor_file_drops.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_preview.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"

namespace {

// Walks depth first, so files keep the order of the tree. A path whose target is gone, such as a
// dangling link, fails the exists() check and is dropped.
void collectFiles(const NotesDropItem& item, QStringList& out) {
  if (item.isDirectory) {
    for (const auto& child : item.children) collectFiles(child, out);
    return;
  }
  const QString path = item.path.trimmed();
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  if (info.exists() && info.isFile()) out << path;
}

}  // namespace

Json notesEditorInlineEmbedObjectForImportedPath(const QString& storedPath, const QString& extension) {
  if (isImageFileExtension(extension)) return notesEditorImageAttachmentEmbed(storedPath);
  if (isVideoFileExtension(extension)) return Json{{"video", storedPath.toStdString()}};
  // This one flag picks both the "kind" in the payload and the embed type, so the two agree.
  const bool audio = isAudioFileExtension(extension);
  Json payload = Json::object();
  payload["kind"] = audio ? "audio" : "file";
  payload["path"] = storedPath.toStdString();
  payload["name"] = NoteEditorDelta::lastPathSegment(storedPath).toStdString();
  payload["extension"] = extension.toStdString();
  return NoteEditorDelta::customEmbedInsertMap(audio ? QStringLiteral("audio_file") : QStringLiteral("file_attachment"),
                                               payload);
}

std::vector<NotesDropItem> notesDropItemsFromPaths(const QStringList& paths) {
  std::vector<NotesDropItem> items;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    // The check is repeated for nested entries, because children come back through this function.
    if (info.isSymLink() && info.isDir()) continue;
    NotesDropItem item{path, info.isDir(), {}};
    if (item.isDirectory) {
      const QDir folder(path);
      QStringList children;
      // entryList gives bare names, so filePath must join them to the folder before the recursion.
      // Hidden entries are included.
      for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        children << folder.filePath(name);
      }
      item.children = notesDropItemsFromPaths(children);
    }
    items.push_back(std::move(item));
  }
  return items;
}

QStringList notesEditorDroppableFilePaths(const std::vector<NotesDropItem>& items) {
  QStringList out;
  for (const auto& item : items) collectFiles(item, out);
  return out;
}

NotesEditorFileImport notesEditorImportFiles(const QStringList& paths, bool walkFolders,
                                             const NotesFileImporter& import) {
  NotesEditorFileImport result;
  QStringList files;
  if (walkFolders) {
    files = notesEditorDroppableFilePaths(notesDropItemsFromPaths(paths));
  } else {
    for (const QString& path : paths) {
      // Only folders are filtered here. A missing path still reaches the importer and can surface
      // as a failure.
      if (!QFileInfo(path).isDir()) files << path;
    }
  }
  // Set before copying, so a failed first copy is reported as a failure and not as an empty drop.
  result.anyFile = !files.isEmpty();
  for (const QString& path : files) {
    if (!import) break;
    try {
      result.storedPaths << import(path);
    } catch (const std::exception& error) {
      result.failure = QString::fromUtf8(error.what());
      break;
    }
  }
  return result;
}

void notesEditorInsertImportedFiles(InlineRichTextBlockEditor& editor, const QStringList& storedPaths) {
  for (const QString& stored : storedPaths) {
    const QString extension = NoteEditorDelta::extensionOfPath(stored);
    // Read afresh for each file, since the previous embed moved the caret. A backward selection
    // with base 8 and extent 3 gives start 3 and length 5.
    const int start = std::max(0, std::min(editor.selectionBase(), editor.selectionExtent()));
    const int end = std::max(editor.selectionBase(), editor.selectionExtent());
    editor.replaceWithEmbed(start, std::max(0, end - start),
                            notesEditorInlineEmbedObjectForImportedPath(stored, extension));
  }
}

void notesEditorFinishFileImport(InlineRichTextBlockEditor& editor, const NotesEditorFileImport& result,
                                 const std::function<void(const QString&)>& showMessage) {
  // A read-only editor gets no embeds, but the message below is still shown.
  if (!editor.textEdit()->isReadOnly()) notesEditorInsertImportedFiles(editor, result.storedPaths);
  if (!showMessage) return;
  if (!result.anyFile) {
    showMessage(kNotesEmptyDropMessage);
  } else if (!result.failure.isEmpty()) {
    showMessage(kNotesImportFailedPrefix + result.failure);
  }
}
