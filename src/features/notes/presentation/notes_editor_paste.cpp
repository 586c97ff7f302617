/*
 * Copies and cuts parts of a note to the clipboard and pastes clipboard content into the editor. A
 * copy puts plain text on the clipboard and keeps the rich form, with the note it came from, in
 * process-wide memory; a paste uses that memory only while the clipboard text still equals the
 * remembered text. Otherwise the clipboard is read as a snapshot and tried as image, files, HTML
 * image and text, in that order. Embeds from another note have their relative files imported for
 * the target note first. Each copy ends by holding the files it refers to, which needs memory and
 * clipboard already written.
 */
#include "features/notes/presentation/notes_editor_paste.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "features/notes/infrastructure/notes_module_storage.h"
#include "core/storage/path_utils.h"
#include "features/notes/domain/delta.h"

#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_clipboard.h"
#include "features/notes/presentation/notes_editor_image_sources.h"

namespace {

// Gives the trimmed text, not just a yes or no: "  hi \n" becomes "hi", and a text of spaces only
// becomes none.
std::optional<QString> nonBlank(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Addresses that are not local files are skipped, and a path already in the list is not added
// twice, since the same file can arrive through more than one clipboard format.
void addLocalFile(const QUrl& url, QStringList& files) {
  if (!url.isLocalFile()) return;
  const QString path = url.toLocalFile().trimmed();
  if (!path.isEmpty() && !files.contains(path)) files << path;
}

// Orders the two ends, because the selection may have been made backwards, and lifts negative
// positions to 0. Base 7 with extent 3 gives {3, 7}; base and extent of -1 give {0, 0}, so an
// editor without a selection is edited at its start.
std::pair<int, int> selectionRange(const InlineRichTextBlockEditor& editor) {
  const int start = std::max(0, std::min(editor.selectionBase(), editor.selectionExtent()));
  const int end = std::max(start, std::max(editor.selectionBase(), editor.selectionExtent()));
  return {start, end};
}

// The selection replaced by a delta, the caret after it.
void replaceSelectionWithDelta(InlineRichTextBlockEditor& editor, const Json& inserted, int length) {
  const auto [start, end] = selectionRange(editor);
  const Json& current = editor.currentDelta();
  // The range stops before the document's last position, so that position always stays behind the
  // inserted content. With a length of 6 and a selection of 2 to 6, `to` becomes 5 and the tail
  // slice from 5 to 6 survives.
  const int last = std::max(0, editor.documentLength() - 1);
  const int from = std::min(start, last);
  const int to = std::min(end, last);
  Json combined = notesEditorDeltaSlice(current, 0, from);
  for (const auto& op : inserted) combined.push_back(op);
  for (const auto& op : notesEditorDeltaSlice(current, to, editor.documentLength())) combined.push_back(op);
  const auto normalized = delta::Delta::fromJson(combined);
  // Content that does not load as a delta leaves the document and the selection as they were.
  if (!normalized) return;
  delta::Delta merged;
  for (const auto& op : normalized->ops()) merged.push(op);
  editor.replaceDocument(merged.toJson());
  // The caret is set after the document is replaced, as the position only exists in the new one.
  // `length` must therefore be the length of `inserted`: from 2 with length 3 puts the caret at 5.
  editor.setSelection(from + length, from + length);
}

}  // namespace

// Returned by reference so that a copy can overwrite it in place. The value lives as long as the
// process; whether it is still current is decided by comparing its text with the clipboard at
// paste time.
std::optional<NotesEditorCopiedSelection>& notesEditorLastCopiedSelection() {
  static std::optional<NotesEditorCopiedSelection> last;
  return last;
}

// Kept apart from the selection memory: copying one does not reset the other, and the comparison
// with the clipboard text tells which of them applies. A paste checks this one first.
std::optional<NotesEditorCopiedEmbed>& notesEditorLastCopiedEmbed() {
  static std::optional<NotesEditorCopiedEmbed> last;
  return last;
}

// Derives the text that stands for an embed on the clipboard and by which a later paste recognises
// it. An {"image": "a/b.png"} insert gives "a/b.png". The result must depend on the insert map
// alone.
QString notesEditorClipboardSignatureForEmbedInsertMap(const Json& insertMap) {
  // A missing key or a value that is not a string counts as absent, so the next kind of embed is
  // tried.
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
    // Parsed without exceptions: malformed JSON gives a value that is not an object, and the raw
    // custom text then serves as the signature.
    const Json payload = Json::parse(embed->data.toStdString(), nullptr, false);
    if (!payload.is_object()) return *custom;
    // The path wins over the name when the payload has both; with neither, the whole data text is
    // used.
    for (const char* key : {"path", "name"}) {
      const auto it = payload.find(key);
      if (it != payload.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
    }
    return embed->data;
  }
  return QString::fromStdString(insertMap.dump());
}

// Cuts the range [from, to) out of a delta, keeping attributes. Taking an embed as length 1, the
// range 1 to 4 of "ab", embed, "cd" gives "b", the embed and "c". An empty or reversed range, or a
// delta that does not load, gives an empty array.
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
      // Only text can be shortened; an embed that overlaps the range is taken whole.
      if (!op.isEmbed()) part.text = op.text.mid(begin - offset, end - begin);
      out.push_back(part.toJson());
    }
    offset += length;
    if (offset >= to) break;
  }
  return out;
}

namespace {

// A null editor gives a default source. Its empty owner later makes needsRebase answer false, so
// the embed is pasted with its paths unchanged.
NotesEditorCopySource copySourceOf(const InlineRichTextBlockEditor* editor) {
  if (!editor) return {};
  return NotesEditorCopySource{editor->config().ownerId, editor->config().assetDirectory};
}

// A relative path of a note's own files (not web, data, file: or absolute).
bool isNoteRelativePath(const QString& path) {
  if (path.isEmpty() || InteractiveImageEmbed::isHttp(path)) return false;
  if (path.startsWith(QLatin1String("data:")) || path.startsWith(QLatin1String("file:"))) return false;
  return !PathUtils::isAbsolute(path);
}

// Imports the file behind a relative path and gives its new path. None means "leave the embed as
// it is": there is no importer, the path is not relative, the file is gone, or the importer gave
// nothing, an empty path or the same path.
std::optional<QString> rebasedPath(const QString& path, const QString& sourceAssetDirectory,
                                   const NotesReferencedFileImporter& importFile) {
  if (!importFile || !isNoteRelativePath(path)) return std::nullopt;
  const QString resolved = InteractiveImageEmbed::resolvedPath(path, sourceAssetDirectory);
  if (!QFileInfo(resolved).isFile()) return std::nullopt;
  const auto stored = importFile(resolved);
  if (!stored || stored->isEmpty() || *stored == path) return std::nullopt;
  return stored;
}

// The note file an embed refers to by a relative path, resolved below the
// asset directory of the note it was copied in.
std::optional<QString> referencedNoteFile(const Json& insertMap, const QString& assetDirectory) {
  if (!insertMap.is_object()) return std::nullopt;
  QString path;
  // If both keys hold strings the later one, "video", is used. The custom payload is looked at
  // only while the path is still empty.
  for (const char* key : {"image", "video"}) {
    if (const auto it = insertMap.find(key); it != insertMap.end() && it->is_string()) {
      path = QString::fromStdString(it->get<std::string>());
    }
  }
  if (const auto custom = insertMap.find("custom"); path.isEmpty() && custom != insertMap.end() && custom->is_string()) {
    if (const auto embed = NoteEditorDelta::customEmbedFromText(QString::fromStdString(custom->get<std::string>()))) {
      const Json payload = Json::parse(embed->data.toStdString(), nullptr, false);
      if (payload.is_object() && payload.contains("path") && payload["path"].is_string()) {
        path = QString::fromStdString(payload["path"].get<std::string>());
      }
    }
  }
  // Without an asset directory a relative path has no base to resolve against, so there is no file
  // to hold.
  if (!isNoteRelativePath(path) || assetDirectory.isEmpty()) return std::nullopt;
  return InteractiveImageEmbed::resolvedPath(path, assetDirectory);
}

// The files the copy memories refer to stay on disk while a paste could
// still use them (the clipboard holds the memory's text), so a cut image
// survives its note's next save until it is pasted elsewhere.
void holdCopiedFiles() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The text is read back from the clipboard rather than passed in, so a memory whose text is not
  // on the clipboard adds no files.
  const QString onClipboard = clipboard ? clipboard->text() : QString();
  QStringList files;
  if (const auto& embed = notesEditorLastCopiedEmbed(); embed && embed->signature == onClipboard) {
    if (const auto file = referencedNoteFile(embed->insertMap, embed->source.assetDirectory)) files << *file;
  }
  if (const auto& selection = notesEditorLastCopiedSelection();
      selection && selection->delta.is_array() && selection->plainText == onClipboard) {
    for (const auto& op : selection->delta) {
      if (!op.is_object() || !op.contains("insert")) continue;
      if (const auto file = referencedNoteFile(op["insert"], selection->source.assetDirectory)) files << *file;
    }
  }
  // Called even with an empty list, for instance after copying plain text that refers to no files.
  NotesModuleStorage::setHeldAssetPaths(files);
}

// Pastes of embeds copied in another note bring their files along.
bool needsRebase(const NotesEditorCopySource& source, const InlineRichTextBlockEditor& target) {
  // Within the same note the relative paths already fit, so nothing is imported there. An unknown
  // owner or a target without an importer also rules it out.
  return !source.ownerId.isEmpty() && source.ownerId != target.config().ownerId && target.onImportReferencedFile;
}

}  // namespace

// Gives the insert map with its relative path replaced by the imported one. Wherever a step fails
// the map comes back unchanged, so the embed is still pasted, with its old path.
Json notesEditorRebaseCopiedEmbedInsertMap(const Json& insertMap, const QString& sourceAssetDirectory,
                                           const NotesReferencedFileImporter& importFile) {
  if (!insertMap.is_object()) return insertMap;
  for (const char* key : {"image", "video"}) {
    const auto it = insertMap.find(key);
    if (it == insertMap.end() || !it->is_string()) continue;
    const auto stored = rebasedPath(QString::fromStdString(it->get<std::string>()), sourceAssetDirectory, importFile);
    // A string under "image" or "video" settles the matter: if its file cannot be rebased, the
    // custom embed is not tried.
    if (!stored) return insertMap;
    Json rebased = insertMap;
    rebased[key] = stored->toStdString();
    return rebased;
  }
  const auto custom = insertMap.find("custom");
  if (custom == insertMap.end() || !custom->is_string()) return insertMap;
  const auto embed = NoteEditorDelta::customEmbedFromText(QString::fromStdString(custom->get<std::string>()));
  if (!embed) return insertMap;
  Json payload = Json::parse(embed->data.toStdString(), nullptr, false);
  if (!payload.is_object()) return insertMap;
  const auto path = payload.find("path");
  if (path == payload.end() || !path->is_string()) return insertMap;
  // Copied out before the payload is changed, because the name check below still needs the old
  // path after "path" has been overwritten.
  const QString oldPath = QString::fromStdString(path->get<std::string>());
  const auto stored = rebasedPath(oldPath, sourceAssetDirectory, importFile);
  if (!stored) return insertMap;
  payload["path"] = stored->toStdString();
  // The name follows the file only if it was just the old file name. With "files/a.pdf" stored as
  // "files/a-1.pdf", the name "a.pdf" becomes "a-1.pdf", while a name such as "Report" is kept.
  if (const auto name = payload.find("name");
      name != payload.end() && name->is_string() &&
      QString::fromStdString(name->get<std::string>()) == NoteEditorDelta::lastPathSegment(oldPath)) {
    payload["name"] = NoteEditorDelta::lastPathSegment(*stored).toStdString();
  }
  return NoteEditorDelta::customEmbedInsertMap(embed->type, payload);
}

// Only the inserts of embeds are rewritten. Attributes and text operations pass through, so the
// number of operations and their order stay the same. A delta that is not an array is returned
// untouched.
Json notesEditorRebaseCopiedDelta(const Json& delta, const QString& sourceAssetDirectory,
                                  const NotesReferencedFileImporter& importFile) {
  if (!delta.is_array()) return delta;
  Json out = Json::array();
  for (const auto& op : delta) {
    if (op.is_object() && op.contains("insert") && op["insert"].is_object()) {
      Json copy = op;
      copy["insert"] = notesEditorRebaseCopiedEmbedInsertMap(op["insert"], sourceAssetDirectory, importFile);
      out.push_back(std::move(copy));
    } else {
      out.push_back(op);
    }
  }
  return out;
}

void notesEditorCopyEmbedInsertMapToClipboard(const Json& insertMap, const InlineRichTextBlockEditor* source) {
  const QString signature = notesEditorClipboardSignatureForEmbedInsertMap(insertMap);
  notesEditorLastCopiedEmbed() = NotesEditorCopiedEmbed{insertMap, signature, copySourceOf(source)};
  notesEditorSetClipboardTextWithRetry(signature);
  // Must come last: it compares the remembered signature with the text now on the clipboard, so it
  // needs both to be written.
  holdCopiedFiles();
}

void notesEditorCutEmbedAtOffset(InlineRichTextBlockEditor& editor, int offset) {
  // A read-only editor keeps its embed, so a cut there amounts to a copy.
  if (editor.textEdit()->isReadOnly()) return;
  editor.replaceWithText(offset, 1, QString());
  editor.setSelection(offset, offset);
}

// Finds the embed touching a caret and returns it with its own offset, which may be one less than
// the one asked for. Offset 3 tries 3, then 2; offset 0 yields 0 twice and is tried once.
std::optional<std::pair<Json, int>> notesEditorEmbedInfoAtOffset(const InlineRichTextBlockEditor& editor, int offset) {
  const auto loaded = delta::Delta::fromJson(editor.currentDelta());
  if (!loaded) return std::nullopt;
  const int first = std::max(offset, 0);
  const int second = std::max(offset - 1, 0);
  // Each candidate once: at the offset, then just before it.
  const int candidates[] = {first, second};
  for (int index = 0; index < (second == first ? 1 : 2); ++index) {
    const auto op = loaded->characterAt(candidates[index]);
    if (op && op->isEmbed()) return std::pair{op->embed, candidates[index]};
  }
  return std::nullopt;
}

bool notesEditorCopySelectionToClipboard(InlineRichTextBlockEditor& editor, bool cut) {
  const int base = editor.selectionBase();
  const int extent = editor.selectionExtent();
  // Without a selection nothing is copied, and both the memory and the clipboard keep what they
  // had.
  if (base < 0 || extent < 0 || base == extent) return false;
  const int start = std::min(base, extent);
  const int end = std::max(base, extent);
  const Json slice = notesEditorDeltaSlice(editor.currentDelta(), start, end);
  QString plain;
  // Each embed stands as one object replacement character, so text positions match document
  // positions and a selection holding only an embed still has a text to be recognised by.
  for (const auto& op : slice) {
    plain += op["insert"].is_string() ? QString::fromStdString(op["insert"].get<std::string>())
                                      : QString(QChar::ObjectReplacementCharacter);
  }
  // The length is remembered along with the slice because the paste uses it to place the caret
  // after the inserted content.
  notesEditorLastCopiedSelection() = NotesEditorCopiedSelection{plain, slice, end - start, copySourceOf(&editor)};
  const bool written = notesEditorSetClipboardTextWithRetry(plain);
  holdCopiedFiles();
  // A cut removes the content only after the clipboard write succeeded; otherwise the content
  // could be lost from both places.
  if (!written) return false;
  if (cut && !editor.textEdit()->isReadOnly()) editor.replaceWithText(start, end - start, QString());
  return true;
}

// Takes the key only for ranges and embeds, and answers whether it did. On false nothing was
// copied or changed and the key is left to the caller.
bool notesEditorHandleEditorClipboardShortcut(QKeyEvent* event, InlineRichTextBlockEditor& editor) {
  if (event->type() != QEvent::KeyPress) return false;
  if (event->key() != Qt::Key_C && event->key() != Qt::Key_X) return false;
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  const bool cut = event->key() == Qt::Key_X;
  const int base = editor.selectionBase();
  const int extent = editor.selectionExtent();
  if (base < 0 || extent < 0) return false;
  // A range wider than one position is copied as rich content. Anything narrower, a bare caret
  // included, is checked for an embed at its start or just before it.
  if (std::abs(base - extent) > 1) {
    notesEditorCopySelectionToClipboard(editor, cut);
    return true;
  }
  const auto embed = notesEditorEmbedInfoAtOffset(editor, std::min(base, extent));
  if (!embed) return false;
  notesEditorCopyEmbedInsertMapToClipboard(embed->first, &editor);
  // Cuts at the offset where the embed was found, not at the caret, which may stand just after it.
  if (cut) notesEditorCutEmbedAtOffset(editor, embed->second);
  return true;
}

std::optional<NotesEditorClipboardSnapshot> notesEditorClipboardSnapshotFromMimeData(const QMimeData* data) {
  if (!data) return std::nullopt;
  NotesEditorClipboardSnapshot snapshot;
  // Image data is encoded again as PNG, so the importer gets one format whatever the clipboard
  // offered. A null image or a failed encoding leaves the image out, and the other formats still
  // count.
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (image.save(&buffer, "PNG") && !png.isEmpty()) snapshot.imageBytes = png;
    }
  }
  // Files are collected before the text is read, because the text is taken only when this list is
  // empty.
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

// The clipboard's own text comes first; the text drawn from the HTML is used only when there is
// none. Blank results count as none.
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
  // The image is stored before the editor is touched, so a failed import leaves the selection in
  // place. An empty selection has length 0, which makes the replacement a plain insertion at the
  // caret.
  const auto stored = importImage(bytes);
  if (!stored || stored->isEmpty()) return false;
  const int start = std::max(0, std::min(editor.selectionBase(), editor.selectionExtent()));
  const int end = std::max(start, std::max(editor.selectionBase(), editor.selectionExtent()));
  editor.replaceWithEmbed(start, end - start, notesEditorImageAttachmentEmbed(*stored));
  return true;
}

// Tries the richest form first and answers whether the paste was taken. False with text on the
// clipboard means that the caller still has to insert that text, as
// notesEditorPasteClipboardIntoSelection does.
bool notesEditorHandleRichTextClipboardPaste(InlineRichTextBlockEditor& editor,
                                             const NotesClipboardFilesInserter& insertFiles,
                                             const NotesClipboardImageImporter& importImage) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString engineText = clipboard ? clipboard->text() : QString();
  // Once another program has put a different text on the clipboard this no longer matches, and the
  // old embed is not pasted. If the map yields no embed object, the steps below go on.
  if (const auto& embed = notesEditorLastCopiedEmbed(); embed && engineText == embed->signature) {
    const Json insertMap = needsRebase(embed->source, editor)
                               ? notesEditorRebaseCopiedEmbedInsertMap(embed->insertMap, embed->source.assetDirectory,
                                                                       editor.onImportReferencedFile)
                               : embed->insertMap;
    if (const auto object = notesEditorEmbedObjectFromInsertMap(insertMap)) {
      const auto [start, end] = selectionRange(editor);
      editor.replaceWithEmbed(start, end - start, *object);
      return true;
    }
  }
  // An empty remembered text must not match: a clipboard holding only an image also gives empty
  // text, and the old selection would be pasted instead of the image.
  if (const auto& selection = notesEditorLastCopiedSelection();
      selection && !selection->plainText.isEmpty() && selection->plainText == engineText) {
    replaceSelectionWithDelta(editor,
                              needsRebase(selection->source, editor)
                                  ? notesEditorRebaseCopiedDelta(selection->delta, selection->source.assetDirectory,
                                                                 editor.onImportReferencedFile)
                                  : selection->delta,
                              selection->length);
    return true;
  }
  const auto snapshot = notesEditorReadDesktopClipboardSnapshot();
  if (!snapshot) return false;
  // Image bytes decide the result alone: if they cannot be stored, neither files nor HTML are
  // tried and the answer is false.
  if (snapshot->imageBytes) return notesEditorInsertLocalizedImageIntoController(editor, *snapshot->imageBytes, importImage);
  // Files that the inserter does not take fall through to the HTML and text below.
  if (!snapshot->files.isEmpty() && insertFiles && insertFiles(snapshot->files)) return true;
  if (snapshot->html && !snapshot->html->trimmed().isEmpty()) {
    // A web image is taken now and fetched; should that fail, the text that
    // this paste would otherwise have inserted follows at the then-current
    // selection.
    const QString fallback =
        engineText.isEmpty() ? notesEditorClipboardSnapshotPlainText(*snapshot).value_or(QString()) : engineText;
    if (notesEditorPasteHtmlImageIntoController(editor, importImage, *snapshot->html, fallback)) return true;
  }
  // Reached with text of its own on the clipboard, this step is skipped and the answer is false,
  // so that text is not inserted twice. It serves clipboards whose only text is inside HTML.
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

// Completes the rich paste with plain text for callers that need the whole job done here. False
// means that there was nothing to insert.
bool notesEditorPasteClipboardIntoSelection(InlineRichTextBlockEditor& editor,
                                            const NotesClipboardFilesInserter& insertFiles,
                                            const NotesClipboardImageImporter& importImage) {
  if (notesEditorHandleRichTextClipboardPaste(editor, insertFiles, importImage)) return true;
  // The text is read from the clipboard untrimmed, unlike a snapshot's text, so leading and
  // trailing spaces and line breaks are pasted too.
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = clipboard ? clipboard->text() : QString();
  if (text.isEmpty()) return false;
  const auto [start, end] = selectionRange(editor);
  editor.replaceWithText(start, end - start, text);
  return true;
}
