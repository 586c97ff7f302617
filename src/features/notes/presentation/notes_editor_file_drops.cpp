#include "features/notes/presentation/notes_editor_file_drops.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_preview.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"

namespace {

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
    NotesDropItem item{path, QFileInfo(path).isDir(), {}};
    if (item.isDirectory) {
      const QDir folder(path);
      QStringList children;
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

bool notesEditorInsertFilesIntoEditor(InlineRichTextBlockEditor& editor, const QStringList& paths,
                                      const NotesFileImporter& import) {
  bool inserted = false;
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir()) continue;
    QString stored;
    try {
      stored = import(path);
    } catch (const std::exception&) {
      break;
    }
    const QString extension = NoteEditorDelta::extensionOfPath(stored);
    const int start = std::max(0, std::min(editor.selectionBase(), editor.selectionExtent()));
    const int end = std::max(editor.selectionBase(), editor.selectionExtent());
    editor.replaceWithEmbed(start, std::max(0, end - start),
                            notesEditorInlineEmbedObjectForImportedPath(stored, extension));
    inserted = true;
  }
  return inserted;
}

void notesEditorHandleDrop(InlineRichTextBlockEditor& editor, const std::vector<NotesDropItem>& items,
                           const NotesFileImporter& import, const std::function<void(const QString&)>& showMessage) {
  const QStringList paths = notesEditorDroppableFilePaths(items);
  if (paths.isEmpty()) {
    if (showMessage) showMessage(kNotesEmptyDropMessage);
    return;
  }
  notesEditorInsertFilesIntoEditor(editor, paths, import);
}
