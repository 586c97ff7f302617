#pragma once

// Image sources of the note editor's clipboard: the bytes an image source
// names (a data: URI, a file: address, an absolute local path or a web
// address), storing them as a note attachment and inserting the image, the
// localisation of rich text taken from outside, and the process-wide cache
// of web images that the inline image embed draws.
//
// Every source gives bytes only when they decode as an image; anything
// that cannot be read, fetched or decoded gives none and never an error.
// Web addresses are fetched without blocking the UI: the answer arrives
// later on the UI thread. A fetch gives up after 20 s, and as soon as the
// announced length or the bytes received pass 50 MB; a status outside
// 200-299 gives none; redirects are followed (never from https to http).

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "core/storage/json.h"
#include "features/notes/presentation/notes_editor_paste.h"

class InlineRichTextBlockEditor;

// --- fetching web images ---

struct NotesWebImageFetchLimits {
  int timeoutMs = 20'000;                 // the whole request, redirects included
  qint64 maxBytes = 50LL * 1024 * 1024;   // announced or received body
};

// Answered once on the UI thread: the body of a 2xx answer, or none.
using NotesWebImageFetchDone = std::function<void(std::optional<QByteArray> body)>;

// Gets the body of a web address. Implementations answer asynchronously
// and never call `done` once `context` is destroyed (the request is then
// dropped).
class NotesWebImageFetcher {
 public:
  virtual ~NotesWebImageFetcher() = default;
  virtual void fetch(const QUrl& url, QObject* context, NotesWebImageFetchDone done) = 0;
};

// The fetcher over QNetworkAccessManager: a fresh client per request that
// sets no headers of its own and is closed (the connection aborted) in
// every case, the limits above enforced.
class NotesNetworkImageFetcher final : public NotesWebImageFetcher {
 public:
  explicit NotesNetworkImageFetcher(NotesWebImageFetchLimits limits = {}) : limits_(limits) {}
  const NotesWebImageFetchLimits& limits() const { return limits_; }
  void fetch(const QUrl& url, QObject* context, NotesWebImageFetchDone done) override;

 private:
  NotesWebImageFetchLimits limits_;
};

// The fetcher used by the paste and the web image cache (a
// NotesNetworkImageFetcher with the default limits unless replaced).
std::shared_ptr<NotesWebImageFetcher> notesEditorWebImageFetcher();
// Replaces it (tests use shorter limits); null restores the default.
// Answers the previous one.
std::shared_ptr<NotesWebImageFetcher> notesEditorSetWebImageFetcher(std::shared_ptr<NotesWebImageFetcher> fetcher);

// --- resolving sources ---

// Whether the trimmed source starts with "http://" or "https://".
bool notesEditorIsWebImageSource(const QString& source);
// Whether the bytes decode as an image.
bool notesEditorBytesDecodeAsImage(const QByteArray& bytes);

// The synchronous part of the resolver, for callers that cannot wait: a
// "data:image/" URI (Base64 or percent-encoded), a "file://" address or an
// absolute path (a leading "/", "\\" or a drive letter with separator) to
// an image file of at most 50 MB. Web addresses and anything else: none.
std::optional<QByteArray> notesEditorResolveLocalImageBytesFromSource(const QString& source);

using NotesImageBytesDone = std::function<void(std::optional<QByteArray> bytes)>;
// Every source: local ones are answered before this returns; a web address
// is fetched (through `fetcher`, else the process-wide one) and answered
// later on the UI thread, only when the body decodes as an image. `done` is
// not called once `context` (when given) is destroyed.
void notesEditorResolveImageBytesFromSource(const QString& source, QObject* context, NotesImageBytesDone done,
                                            std::shared_ptr<NotesWebImageFetcher> fetcher = nullptr);

// A synchronous resolver: a source to its bytes or none.
using NotesImageSourceResolver = std::function<std::optional<QByteArray>(const QString& source)>;

// --- storing and inserting ---

// The source's bytes (by `resolve`, the local resolver by default) stored
// by the importer; the stored path, or none when there were no bytes or the
// importer answered none or an empty path.
std::optional<QString> notesEditorStoreImageSourceLocally(const NotesClipboardImageImporter& importImage,
                                                          const QString& source,
                                                          const NotesImageSourceResolver& resolve = {});
// The same for any source, web addresses included: `done` gets the stored
// path or none, later for a web address; it is not called (and nothing is
// stored) once `context` (when given) is destroyed.
void notesEditorStoreImageSourceLocallyAsync(const NotesClipboardImageImporter& importImage, const QString& source,
                                             QObject* context, std::function<void(std::optional<QString>)> done);
// The stored image's "image_attachment" embed in place of the editor's
// selection, the caret after it; true when inserted. Local sources only.
bool notesEditorInsertLocalizedImageSourceIntoController(InlineRichTextBlockEditor& editor,
                                                         const NotesClipboardImageImporter& importImage,
                                                         const QString& source);
// The same for any source, web addresses included. The image is stored
// and replaces the selection current when the bytes arrive; `done` then
// learns whether it was inserted. Nothing is stored or inserted, and
// `done` is not called, when the editor is destroyed first; a read-only
// editor takes nothing (done(false)).
void notesEditorInsertLocalizedImageSourceIntoControllerAsync(InlineRichTextBlockEditor& editor,
                                                              const NotesClipboardImageImporter& importImage,
                                                              const QString& source,
                                                              std::function<void(bool inserted)> done = {});

// The paste step for HTML holding an image: the first image source of
// the HTML (character references decoded). A local source is inserted at
// once: the answer is whether it was. A web source is taken (answer true)
// and fetched; when the fetch ends the image replaces the then-current
// selection, or on failure the paste falls back to text at that selection:
// `fallbackText` (the snapshot's text when the clipboard had no plain text
// of its own, else the clipboard text the editor would have pasted). No
// image source: false.
bool notesEditorPasteHtmlImageIntoController(InlineRichTextBlockEditor& editor,
                                             const NotesClipboardImageImporter& importImage, const QString& html,
                                             const QString& fallbackText);

// Rich text taken from outside: every {"image": source} insert whose
// source stores under another path becomes the "image_attachment" custom
// embed of the stored path, its attributes dropped. None when the delta is
// not from outside or nothing changed. Synchronous: local sources only
// unless `resolve` is given.
std::optional<Json> notesEditorLocalizeExternalRichPaste(const Json& delta, bool fromOutside,
                                                         const NotesClipboardImageImporter& importImage,
                                                         const NotesImageSourceResolver& resolve = {});

// --- web images shown by the editor ---

// The web images of inline image embeds, fetched once per address and kept
// in memory (bounded by decoded size, least recently used dropped first).
// A failed address is not fetched again for a minute, so repaints do not
// hammer a dead server. Images larger than 4096 px on a side are kept
// scaled down to that.
class NotesWebImageCache : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxCostKb = 256 * 1024;  // decoded pixels, in KiB
  static constexpr int kMaxSide = 4096;
  static constexpr qint64 kRetryFailedAfterMs = 60'000;

  enum class State { Unknown, Loading, Ready, Failed };

  static NotesWebImageCache& instance();

  // The image when loaded; otherwise a null image, and a fetch is started
  // unless one is running or the address failed within the last minute.
  QImage image(const QString& url);
  State state(const QString& url) const;
  // Forgets every image and failure (running fetches still report).
  void clear();
  // The fetcher to use; null means the process-wide one.
  void setFetcher(std::shared_ptr<NotesWebImageFetcher> fetcher) { fetcher_ = std::move(fetcher); }

 signals:
  void imageReady(const QString& url);
  void imageFailed(const QString& url);

 private:
  explicit NotesWebImageCache(QObject* parent = nullptr);
  void finish(const QString& url, quint64 generation, const std::optional<QByteArray>& body);

  QCache<QString, QImage> images_;
  QSet<QString> loading_;
  QHash<QString, qint64> failedAt_;  // ms since the epoch
  std::shared_ptr<NotesWebImageFetcher> fetcher_;
  quint64 generation_ = 0;
};
