#include "features/notes/presentation/notes_editor_paste.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_clipboard.h"

namespace {

std::optional<QString> nonBlank(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

void addLocalFile(const QUrl& url, QStringList& files) {
  if (!url.isLocalFile()) return;
  const QString path = url.toLocalFile().trimmed();
  if (!path.isEmpty() && !files.contains(path)) files << path;
}

}  // namespace

std::optional<NotesEditorClipboardSnapshot> notesEditorClipboardSnapshotFromMimeData(const QMimeData* data) {
  if (!data) return std::nullopt;
  NotesEditorClipboardSnapshot snapshot;
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (image.save(&buffer, "PNG") && !png.isEmpty()) snapshot.imageBytes = png;
    }
  }
  for (const QUrl& url : data->urls()) addLocalFile(url, snapshot.files);
  // The desktop's copied-files type: "copy" or "cut", then one URI a line.
  const QString copiedFilesType = QStringLiteral("x-special/gnome-copied-files");
  if (data->hasFormat(copiedFilesType)) {
    const QStringList lines = QString::fromUtf8(data->data(copiedFilesType)).split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) addLocalFile(QUrl(lines[i].trimmed()), snapshot.files);
  }
  if (data->hasHtml()) snapshot.html = nonBlank(data->html());
  // File URLs come with their text form too; that text is not a paste of its own.
  if (data->hasText() && snapshot.files.isEmpty()) snapshot.text = nonBlank(data->text());
  if (!snapshot.imageBytes && snapshot.files.isEmpty() && !snapshot.html && !snapshot.text) return std::nullopt;
  return snapshot;
}

std::optional<NotesEditorClipboardSnapshot> notesEditorReadDesktopClipboardSnapshot() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? notesEditorClipboardSnapshotFromMimeData(clipboard->mimeData()) : std::nullopt;
}

std::optional<QString> notesEditorClipboardSnapshotPlainText(const NotesEditorClipboardSnapshot& snapshot) {
  if (snapshot.text && !snapshot.text->trimmed().isEmpty()) return snapshot.text;
  if (snapshot.html) {
    const QString text = notesEditorPlainTextFromHtml(*snapshot.html);
    if (!text.trimmed().isEmpty()) return text;
  }
  return std::nullopt;
}

bool notesEditorInsertLocalizedImageIntoController(InlineRichTextBlockEditor& editor, const QByteArray& bytes,
                                                   const NotesClipboardImageImporter& importImage) {
  if (bytes.isEmpty() || !importImage) return false;
  const auto stored = importImage(bytes);
  if (!stored || stored->isEmpty()) return false;
  const int start = std::max(0, std::min(editor.selectionBase(), editor.selectionExtent()));
  const int end = std::max(start, std::max(editor.selectionBase(), editor.selectionExtent()));
  editor.replaceWithEmbed(start, end - start, notesEditorImageAttachmentEmbed(*stored));
  return true;
}

bool notesEditorHandleRichTextClipboardPaste(InlineRichTextBlockEditor& editor,
                                             const NotesClipboardFilesInserter& insertFiles,
                                             const NotesClipboardImageImporter& importImage) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString engineText = clipboard ? clipboard->text() : QString();
  const auto snapshot = notesEditorReadDesktopClipboardSnapshot();
  if (!snapshot) return false;
  if (snapshot->imageBytes) return notesEditorInsertLocalizedImageIntoController(editor, *snapshot->imageBytes, importImage);
  if (!snapshot->files.isEmpty() && insertFiles && insertFiles(snapshot->files)) return true;
  if (engineText.isEmpty()) {
    if (const auto text = notesEditorClipboardSnapshotPlainText(*snapshot); text && !text->isEmpty()) {
      const int start = std::max(0, std::min(editor.selectionBase(), editor.selectionExtent()));
      const int end = std::max(start, std::max(editor.selectionBase(), editor.selectionExtent()));
      editor.replaceWithText(start, end - start, *text);
      return true;
    }
  }
  return false;
}
