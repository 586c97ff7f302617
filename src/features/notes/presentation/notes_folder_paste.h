#pragma once

// What a paste into a notes folder can use from the desktop clipboard:
// copied files (URL lists and the desktop's copied-files type), image bytes,
// HTML and text; and the image an HTML fragment refers to.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMimeData;

struct NotesClipboardSnapshot {
  QByteArray imageBytes;  // PNG; empty when none
  QStringList files;      // local paths, in order
  QString html;           // trimmed; empty when none
  QString text;           // trimmed; empty when none
};

// None when the data holds no image, no file, no HTML and no text.
std::optional<NotesClipboardSnapshot> notesClipboardSnapshotFromMime(const QMimeData* mime);
// The application clipboard's snapshot.
std::optional<NotesClipboardSnapshot> readDesktopClipboardSnapshot();
// Local paths of the URLs of drag or clipboard data (file URLs only, then
// the desktop's copied-files list), without repeats.
QStringList localPathsFromMime(const QMimeData* mime);

// The source of the first img element (a src attribute, data-src included),
// trimmed; none when there is none or it is blank.
std::optional<QString> firstHtmlImageSource(const QString& html);

// The bytes of the image a source names (the note editor's resolver: a
// data: URI, a file: URI or an absolute local path at once, an http(s)
// address by a download of at most 20 s and 50 MB; only bytes that decode
// as an image). `done` gets empty bytes when nothing could be read; it is
// not called when `context` is gone first.
void resolveImageBytesFromSource(const QString& source, QObject* context, std::function<void(QByteArray)> done);
// The synchronous part: data:, file: and local paths; none for web
// addresses and anything else.
std::optional<QByteArray> resolveLocalImageBytes(const QString& source);
