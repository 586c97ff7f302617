/*
 * Turns drag and clipboard data into plain values a folder paste can use, and loads the image that
 * pasted HTML refers to. What the clipboard holds and how an image source is read is decided by
 * the note editor's helpers; the functions here reshape their results, mostly so that an empty
 * value stands for nothing. The path list is the exception: it is gathered here straight from the
 * MIME data.
 */
#include "features/notes/presentation/notes_folder_paste.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "features/notes/presentation/notes_editor_clipboard.h"
#include "features/notes/presentation/notes_editor_image_sources.h"
#include "features/notes/presentation/notes_editor_paste.h"

QStringList localPathsFromMime(const QMimeData* mime) {
  QStringList paths;
  if (!mime) return paths;
  auto add = [&](const QUrl& url) {
    if (!url.isLocalFile()) return;
    const QString path = url.toLocalFile();
    // The first occurrence wins, so a file listed in both formats keeps its place from the URL
    // list.
    if (!path.isEmpty() && !paths.contains(path)) paths << path;
  };
  if (mime->hasUrls()) {
    for (const auto& url : mime->urls()) add(url);
  }
  // "copy" or "cut" on the first line, one URL per following line.
  const QString gnome = QStringLiteral("x-special/gnome-copied-files");
  if (mime->hasFormat(gnome)) {
    const QStringList lines = QString::fromUtf8(mime->data(gnome)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) add(QUrl(lines[i].trimmed()));
  }
  return paths;
}

std::optional<NotesClipboardSnapshot> notesClipboardSnapshotFromMime(const QMimeData* mime) {
  // The editor's reader decides what the clipboard holds; a folder paste
  // only needs it in its own shape.
  const auto read = notesEditorClipboardSnapshotFromMimeData(mime);
  if (!read) return std::nullopt;
  NotesClipboardSnapshot snapshot;
  if (read->imageBytes) snapshot.imageBytes = *read->imageBytes;
  snapshot.files = read->files;
  if (read->html) snapshot.html = read->html->trimmed();
  if (read->text) snapshot.text = read->text->trimmed();
  return snapshot;
}

std::optional<NotesClipboardSnapshot> readDesktopClipboardSnapshot() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return std::nullopt;
  return notesClipboardSnapshotFromMime(clipboard->mimeData());
}

std::optional<QString> firstHtmlImageSource(const QString& html) { return notesEditorExtractFirstHtmlImageSource(html); }

std::optional<QByteArray> resolveLocalImageBytes(const QString& source) {
  // A web source gives no value, while a local one that can't be read gives empty bytes, so a
  // caller can tell the two apart.
  if (notesEditorIsWebImageSource(source.trimmed())) return std::nullopt;
  return notesEditorResolveLocalImageBytesFromSource(source).value_or(QByteArray());
}

void resolveImageBytesFromSource(const QString& source, QObject* context, std::function<void(QByteArray)> done) {
  notesEditorResolveImageBytesFromSource(source, context, [done = std::move(done)](std::optional<QByteArray> bytes) {
    done(bytes.value_or(QByteArray()));
  });
}
