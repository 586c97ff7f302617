#include "features/notes/presentation/notes_editor_paste.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "features/notes/domain/delta.h"

#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_clipboard.h"
#include "features/notes/presentation/notes_editor_image_sources.h"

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

std::pair<int, int> selectionRange(const InlineRichTextBlockEditor& editor) {
  const int start = std::max(0, std::min(editor.selectionBase(), editor.selectionExtent()));
  const int end = std::max(start, std::max(editor.selectionBase(), editor.selectionExtent()));
  return {start, end};
}

// The selection replaced by a delta, the caret after it.
void replaceSelectionWithDelta(InlineRichTextBlockEditor& editor, const Json& inserted, int length) {
  const auto [start, end] = selectionRange(editor);
  const Json& current = editor.currentDelta();
  const int last = std::max(0, editor.documentLength() - 1);
  const int from = std::min(start, last);
  const int to = std::min(end, last);
  Json combined = notesEditorDeltaSlice(current, 0, from);
  for (const auto& op : inserted) combined.push_back(op);
  for (const auto& op : notesEditorDeltaSlice(current, to, editor.documentLength())) combined.push_back(op);
  const auto normalized = delta::Delta::fromJson(combined);
  if (!normalized) return;
  delta::Delta merged;
  for (const auto& op : normalized->ops()) merged.push(op);
  editor.replaceDocument(merged.toJson());
  editor.setSelection(from + length, from + length);
}

}  // namespace

std::optional<NotesEditorCopiedSelection>& notesEditorLastCopiedSelection() {
  static std::optional<NotesEditorCopiedSelection> last;
  return last;
}

std::optional<NotesEditorCopiedEmbed>& notesEditorLastCopiedEmbed() {
  static std::optional<NotesEditorCopiedEmbed> last;
  return last;
}

QString notesEditorClipboardSignatureForEmbedInsertMap(const Json& insertMap) {
  const auto text = [&](const char* key) -> std::optional<QString> {
    if (!insertMap.is_object()) return std::nullopt;
    const auto it = insertMap.find(key);
    if (it == insertMap.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  if (const auto image = text("image")) return *image;
  if (const auto video = text("video")) return *video;
  if (const auto custom = text("custom")) {
    const auto embed = NoteEditorDelta::customEmbedFromText(*custom);
    if (!embed) return *custom;
    const Json payload = Json::parse(embed->data.toStdString(), nullptr, false);
    if (!payload.is_object()) return *custom;
    for (const char* key : {"path", "name"}) {
      const auto it = payload.find(key);
      if (it != payload.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
    }
    return embed->data;
  }
  return QString::fromStdString(insertMap.dump());
}

Json notesEditorDeltaSlice(const Json& delta, int from, int to) {
  Json out = Json::array();
  const auto loaded = delta::Delta::fromJson(delta);
  if (!loaded || to <= from) return out;
  int offset = 0;
  for (const auto& op : loaded->ops()) {
    const int length = op.length();
    const int begin = std::max(from, offset);
    const int end = std::min(to, offset + length);
    if (begin < end) {
      delta::Op part = op;
      if (!op.isEmbed()) part.text = op.text.mid(begin - offset, end - begin);
      out.push_back(part.toJson());
    }
    offset += length;
    if (offset >= to) break;
  }
  return out;
}

void notesEditorCopyEmbedInsertMapToClipboard(const Json& insertMap) {
  const QString signature = notesEditorClipboardSignatureForEmbedInsertMap(insertMap);
  notesEditorLastCopiedEmbed() = NotesEditorCopiedEmbed{insertMap, signature};
  notesEditorSetClipboardTextWithRetry(signature);
}

bool notesEditorCopySelectionToClipboard(InlineRichTextBlockEditor& editor, bool cut) {
  const int base = editor.selectionBase();
  const int extent = editor.selectionExtent();
  if (base < 0 || extent < 0 || base == extent) return false;
  const int start = std::min(base, extent);
  const int end = std::max(base, extent);
  const Json slice = notesEditorDeltaSlice(editor.currentDelta(), start, end);
  QString plain;
  for (const auto& op : slice) {
    plain += op["insert"].is_string() ? QString::fromStdString(op["insert"].get<std::string>())
                                      : QString(QChar::ObjectReplacementCharacter);
  }
  notesEditorLastCopiedSelection() = NotesEditorCopiedSelection{plain, slice, end - start};
  if (!notesEditorSetClipboardTextWithRetry(plain)) return false;
  if (cut && !editor.textEdit()->isReadOnly()) editor.replaceWithText(start, end - start, QString());
  return true;
}

bool notesEditorHandleEditorClipboardShortcut(QKeyEvent* event, InlineRichTextBlockEditor& editor) {
  if (event->type() != QEvent::KeyPress) return false;
  if (event->key() != Qt::Key_C && event->key() != Qt::Key_X) return false;
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  const bool cut = event->key() == Qt::Key_X;
  const int base = editor.selectionBase();
  const int extent = editor.selectionExtent();
  if (base < 0 || extent < 0) return false;
  if (std::abs(base - extent) > 1) {
    notesEditorCopySelectionToClipboard(editor, cut);
    return true;
  }
  const auto loaded = delta::Delta::fromJson(editor.currentDelta());
  if (!loaded) return false;
  const int start = std::min(base, extent);
  for (const int offset : {std::max(start, 0), std::max(start - 1, 0)}) {
    const auto op = loaded->characterAt(offset);
    if (!op || !op->isEmbed()) continue;
    notesEditorCopyEmbedInsertMapToClipboard(op->embed);
    if (cut && !editor.textEdit()->isReadOnly()) {
      editor.replaceWithText(offset, 1, QString());
      editor.setSelection(offset, offset);
    }
    return true;
  }
  return false;
}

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
  if (const auto& embed = notesEditorLastCopiedEmbed(); embed && engineText == embed->signature) {
    if (const auto object = notesEditorEmbedObjectFromInsertMap(embed->insertMap)) {
      const auto [start, end] = selectionRange(editor);
      editor.replaceWithEmbed(start, end - start, *object);
      return true;
    }
  }
  if (const auto& selection = notesEditorLastCopiedSelection();
      selection && !selection->plainText.isEmpty() && selection->plainText == engineText) {
    replaceSelectionWithDelta(editor, selection->delta, selection->length);
    return true;
  }
  const auto snapshot = notesEditorReadDesktopClipboardSnapshot();
  if (!snapshot) return false;
  if (snapshot->imageBytes) return notesEditorInsertLocalizedImageIntoController(editor, *snapshot->imageBytes, importImage);
  if (!snapshot->files.isEmpty() && insertFiles && insertFiles(snapshot->files)) return true;
  if (snapshot->html && !snapshot->html->trimmed().isEmpty()) {
    // A web image is taken now and fetched; should that fail, the text that
    // this paste would otherwise have inserted follows at the then-current
    // selection.
    const QString fallback =
        engineText.isEmpty() ? notesEditorClipboardSnapshotPlainText(*snapshot).value_or(QString()) : engineText;
    if (notesEditorPasteHtmlImageIntoController(editor, importImage, *snapshot->html, fallback)) return true;
  }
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
