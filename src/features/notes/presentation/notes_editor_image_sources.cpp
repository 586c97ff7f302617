/*
 * Turns an image source (data URI, file, absolute path or web address) into bytes that are known
 * to decode, then stores them through an importer and inserts the result into a note. Local
 * sources are resolved at once, while web sources go through a replaceable process-wide fetcher
 * that answers from the event loop. A separate cache uses the same fetcher to show web images
 * without storing them: a miss starts a load, and a signal tells when the picture is ready or has
 * failed.
 */
#include "features/notes/presentation/notes_editor_image_sources.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <mutex>

#include "core/diagnostics/diagnostic_log.h"
#include "core/time/clock.h"
#include "core/storage/path_utils.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_clipboard.h"

namespace {

// Local files share the byte limit of a default web fetch.
constexpr qint64 kMaxLocalImageBytes = NotesWebImageFetchLimits{}.maxBytes;

// Expects a source that starts with "data:image/", which the caller checks. In
// "data:image/png;base64,QUJD" the comma is at index 21, so the 16 characters from index 5 give
// the media type "image/png" and the single parameter "base64".
std::optional<QByteArray> decodeDataUri(const QString& source) {
  // data:image/<subtype>[;name=value]*[;base64],<payload>
  const qsizetype comma = source.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  QStringList parts = source.mid(5, comma - 5).split(QLatin1Char(';'));
  const QString mediaType = parts.takeFirst().trimmed();
  if (mediaType.size() <= 6) return std::nullopt;  // "image/" and nothing after it
  bool base64 = false;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString part = parts[i].trimmed();
    if (part.compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0) {
      // The base64 mark counts only as the last parameter; with another one after it the whole URI
      // is refused.
      if (i != parts.size() - 1) return std::nullopt;
      base64 = true;
    } else if (!part.contains(QLatin1Char('='))) {
      // An empty parameter, as in "image/png;,", has no "=" and is refused here too.
      return std::nullopt;
    }
  }
  // Percent decoding comes before base64, because "+", "/" and "=" may themselves be written as
  // percent escapes.
  const QByteArray payload = QByteArray::fromPercentEncoding(source.mid(comma + 1).toUtf8());
  if (!base64) return payload;
  // The strict decoder below stops at characters outside its alphabet, so line breaks and spaces
  // in a wrapped payload are removed first.
  QByteArray compact;
  compact.reserve(payload.size());
  for (const char c : payload) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact += c;
  }
  auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

std::optional<QByteArray> readImageFile(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxLocalImageBytes) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Asks for one byte more than the limit, so a file that grew after the size check is noticed and
  // not silently cut off.
  QByteArray bytes = file.read(kMaxLocalImageBytes + 1);
  if (bytes.size() > kMaxLocalImageBytes) return std::nullopt;
  return bytes;
}

// The last gate of each local and web lookup: bytes that do not decode as a picture become none,
// so callers need no check of their own.
std::optional<QByteArray> imageOnly(std::optional<QByteArray> bytes) {
  if (!bytes || !notesEditorBytesDecodeAsImage(*bytes)) return std::nullopt;
  return bytes;
}

std::mutex& fetcherMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hold fetcherMutex() while using the returned reference; the slot itself has no locking.
std::shared_ptr<NotesWebImageFetcher>& fetcherSlot() {
  static std::shared_ptr<NotesWebImageFetcher> fetcher;
  return fetcher;
}

// Calls `done(none)` from the event loop, so that every answer of a fetch
// arrives the same way.
void answerNoneLater(QObject* context, NotesWebImageFetchDone done) {
  // The timer is tied to the owner, so the answer is dropped when the owner is destroyed first.
  // With neither a context nor an application there is no owner to tie it to, and the answer comes
  // directly.
  QObject* owner = context ? context : QCoreApplication::instance();
  if (!owner) {
    done(std::nullopt);
    return;
  }
  QTimer::singleShot(0, owner, [done = std::move(done)] { done(std::nullopt); });
}

bool isRedirectStatus(int status) { return status >= 300 && status < 400; }

}  // namespace

// --- fetching ---

void NotesNetworkImageFetcher::fetch(const QUrl& url, QObject* context, NotesWebImageFetchDone done) {
  const QString scheme = url.scheme();
  // Anything but a valid http or https address with a host is answered with none, without opening
  // a connection.
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty() || !QCoreApplication::instance()) {
    answerNoneLater(context, std::move(done));
    return;
  }
  // The client belongs to the application, not to the context: a context
  // that goes away only cancels the request, and no answer can arrive
  // while the context is half destroyed.
  auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
  // Redirects from http to https are followed, those from https to http are not. A chain of more
  // than 10 ends in an error and so in none.
  manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkRequest request(url);
  request.setMaximumRedirectsAllowed(10);
  QNetworkReply* reply = manager->get(request);

  struct Progress {
    QByteArray body;
    bool failed = false;     // time-out, too large or a status outside 2xx
    bool cancelled = false;  // the context went away
  };
  // Shared by the handlers below, which outlive this call.
  auto progress = std::make_shared<Progress>();
  const qint64 cap = limits_.maxBytes;
  // The abort is queued: aborting from inside the reply's own signals
  // upsets its error bookkeeping. Nothing received after this counts.
  const auto giveUp = [reply, progress] {
    // The timer, the headers and the body can each give up; only the first one queues an abort.
    // The abort leads to finished, where the flag turns the answer into none.
    if (progress->failed) return;
    progress->failed = true;
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
  };

  // Started once and not restarted by progress, so it limits the whole exchange, redirects
  // included. As a child of the manager it is deleted with it.
  auto* timer = new QTimer(manager);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, giveUp);
  timer->start(std::max(1, limits_.timeoutMs));

  // Bytes collected from a redirect response must not end up in front of the real picture.
  QObject::connect(reply, &QNetworkReply::redirected, reply, [progress] { progress->body.clear(); });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, giveUp] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Headers without a status yet, and those of a redirect, are not judged; the final response
    // brings its own.
    if (status == 0 || isRedirectStatus(status)) return;
    if (status < 200 || status > 299) return giveUp();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A declared length above the limit ends the request before the body is loaded. A response
    // without a length is caught by the running count in readyRead.
    if (length.isValid() && length.toLongLong() > cap) giveUp();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, progress, cap, giveUp] {
    if (progress->failed) return;
    progress->body += reply->readAll();
    // A body of exactly the limit is accepted; one byte more gives up.
    if (progress->body.size() > cap) giveUp();
  });

  QPointer<QObject> guard(context);
  // The guard is null both for a caller that passed no context and for a context that has died.
  // This flag tells them apart, so only the second loses its answer.
  const bool hasContext = context != nullptr;
  if (context) {
    QObject::connect(context, &QObject::destroyed, reply, [reply, progress] {
      // Must be set before abort(), which can emit finished at once; the handler there has to see
      // the flag already.
      progress->cancelled = true;
      reply->abort();
    });
  }
  // Runs for success, failure and cancellation alike, which makes it the one place that releases
  // the request and answers.
  QObject::connect(reply, &QNetworkReply::finished, manager,
                   [reply, manager, timer, progress, cap, guard, hasContext, done = std::move(done)] {
                     timer->stop();
                     std::optional<QByteArray> body;
                     const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                     if (!progress->failed && reply->error() == QNetworkReply::NoError && status >= 200 &&
                         status <= 299) {
                       // Picks up bytes that readyRead has not delivered yet, hence the second
                       // check against the limit.
                       progress->body += reply->readAll();
                       if (progress->body.size() <= cap) body = std::move(progress->body);
                     }
                     // Deletion is deferred because this still runs inside a signal of the reply.
                     // It comes before the early return, so cancelled requests are released as
                     // well.
                     reply->deleteLater();
                     manager->deleteLater();
                     if (progress->cancelled || (hasContext && !guard)) return;
                     done(std::move(body));
                   });
}

std::shared_ptr<NotesWebImageFetcher> notesEditorWebImageFetcher() {
  std::lock_guard lock(fetcherMutex());
  auto& slot = fetcherSlot();
  // Created on first use, and again after the slot was set to null. The caller gets a shared
  // pointer, so replacing the fetcher does not destroy one that is still held.
  if (!slot) slot = std::make_shared<NotesNetworkImageFetcher>();
  return slot;
}

std::shared_ptr<NotesWebImageFetcher> notesEditorSetWebImageFetcher(std::shared_ptr<NotesWebImageFetcher> fetcher) {
  std::lock_guard lock(fetcherMutex());
  // The former fetcher, possibly null, goes back to the caller, who can put it back later.
  auto previous = std::move(fetcherSlot());
  fetcherSlot() = std::move(fetcher);
  return previous;
}

// --- resolving ---

bool notesEditorIsWebImageSource(const QString& source) {
  const QString trimmed = source.trimmed();
  return trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"));
}

bool notesEditorBytesDecodeAsImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer);
  // Decodes the whole picture, not just its header, so the cost grows with the picture's size.
  return !reader.read().isNull();
}

std::optional<QByteArray> notesEditorResolveLocalImageBytesFromSource(const QString& rawSource) {
  const QString source = rawSource.trimmed();
  if (source.isEmpty()) return std::nullopt;
  // The forms are tried from the most specific to the least. What matches none of them, such as
  // the relative path "assets/p.png", gives none.
  if (source.startsWith(QLatin1String("data:image/"))) return imageOnly(decodeDataUri(source));
  if (source.startsWith(QLatin1String("file://"))) {
    const QUrl url(source);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    return imageOnly(readImageFile(url.toLocalFile()));
  }
  // Web addresses are refused here because this function answers at once; fetching them is left to
  // notesEditorResolveImageBytesFromSource.
  if (notesEditorIsWebImageSource(source)) return std::nullopt;
  if (PathUtils::isAbsolute(source)) return imageOnly(readImageFile(source));
  return std::nullopt;
}

void notesEditorResolveImageBytesFromSource(const QString& rawSource, QObject* context, NotesImageBytesDone done,
                                            std::shared_ptr<NotesWebImageFetcher> fetcher) {
  if (!done) return;
  const QString source = rawSource.trimmed();
  if (!notesEditorIsWebImageSource(source)) {
    // A local source calls done before this function returns, a web source later, so callers must
    // cope with both orders. The context matters only for the web case.
    done(notesEditorResolveLocalImageBytesFromSource(source));
    return;
  }
  if (!fetcher) fetcher = notesEditorWebImageFetcher();
  fetcher->fetch(QUrl(source), context, [done = std::move(done)](std::optional<QByteArray> body) {
    // A server can answer 200 with an error page; the decode check turns that into none.
    done(imageOnly(std::move(body)));
  });
}

// --- storing and inserting ---

std::optional<QString> notesEditorStoreImageSourceLocally(const NotesClipboardImageImporter& importImage,
                                                          const QString& source,
                                                          const NotesImageSourceResolver& resolve) {
  if (!importImage) return std::nullopt;
  // Without a resolver only local sources work, so a web address ends in none and nothing is
  // imported.
  const auto bytes = resolve ? resolve(source) : notesEditorResolveLocalImageBytesFromSource(source);
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  const auto stored = importImage(*bytes);
  if (!stored || stored->isEmpty()) return std::nullopt;
  return stored;
}

void notesEditorStoreImageSourceLocallyAsync(const NotesClipboardImageImporter& importImage, const QString& source,
                                             QObject* context, std::function<void(std::optional<QString>)> done) {
  if (!done) return;
  notesEditorResolveImageBytesFromSource(
      source, context, [importImage, done = std::move(done)](std::optional<QByteArray> bytes) {
        // Reuses the synchronous function for its importer and empty checks. The resolver ignores
        // its argument and hands back the bytes already fetched; capturing them by reference works
        // because it is called before this statement ends.
        done(notesEditorStoreImageSourceLocally(
            importImage, QString(), [&bytes](const QString&) { return bytes; }));
      });
}

bool notesEditorInsertLocalizedImageSourceIntoController(InlineRichTextBlockEditor& editor,
                                                         const NotesClipboardImageImporter& importImage,
                                                         const QString& source) {
  const auto bytes = notesEditorResolveLocalImageBytesFromSource(source);
  // False also covers web sources, which the local resolver does not load.
  if (!bytes) return false;
  return notesEditorInsertLocalizedImageIntoController(editor, *bytes, importImage);
}

void notesEditorInsertLocalizedImageSourceIntoControllerAsync(InlineRichTextBlockEditor& editor,
                                                              const NotesClipboardImageImporter& importImage,
                                                              const QString& source,
                                                              std::function<void(bool inserted)> done) {
  QPointer<InlineRichTextBlockEditor> target(&editor);
  notesEditorResolveImageBytesFromSource(
      source, &editor, [target, importImage, done = std::move(done)](std::optional<QByteArray> bytes) {
        // The editor may have been closed or made read-only while the picture was loading. done is
        // not called then, so the fallback text of an HTML paste is not inserted either.
        if (!target || target->textEdit()->isReadOnly()) return;
        bool inserted = false;
        if (bytes) {
          try {
            inserted = notesEditorInsertLocalizedImageIntoController(*target, *bytes, importImage);
          } catch (const std::exception& error) {
            // The store failed; the paste ends here, as a synchronous one would.
            DiagnosticLog::error(QStringLiteral("notes.paste_image_store_failed"), QString::fromUtf8(error.what()));
            return;
          }
        }
        if (done) done(inserted);
      });
}

bool notesEditorPasteHtmlImageIntoController(InlineRichTextBlockEditor& editor,
                                             const NotesClipboardImageImporter& importImage, const QString& html,
                                             const QString& fallbackText) {
  const QString trimmed = html.trimmed();
  if (trimmed.isEmpty()) return false;
  const auto found = notesEditorExtractFirstHtmlImageSource(trimmed);
  if (!found) return false;
  // An attribute value in HTML carries its "&" as "&amp;".
  const QString source = notesEditorDecodeHtmlEntities(*found).trimmed();
  // A local image is settled here, and the result says whether it was inserted.
  if (!notesEditorIsWebImageSource(source)) {
    return notesEditorInsertLocalizedImageSourceIntoController(editor, importImage, source);
  }
  QPointer<InlineRichTextBlockEditor> target(&editor);
  notesEditorInsertLocalizedImageSourceIntoControllerAsync(
      editor, importImage, source, [target, fallbackText](bool inserted) {
        // The fallback text goes in only when the web image did not. The selection is read now and
        // not at paste time, since the user may have typed or moved the caret meanwhile.
        if (inserted || !target || fallbackText.isEmpty()) return;
        const int base = target->selectionBase();
        const int extent = target->selectionExtent();
        const int start = std::max(0, std::min(base, extent));
        const int end = std::max(start, std::max(base, extent));
        target->replaceWithText(start, end - start, fallbackText);
      });
  // True means that the paste has been taken over, not that the image arrived; that is known only
  // later.
  return true;
}

std::optional<Json> notesEditorLocalizeExternalRichPaste(const Json& delta, bool fromOutside,
                                                         const NotesClipboardImageImporter& importImage,
                                                         const NotesImageSourceResolver& resolve) {
  // None tells the caller that nothing was replaced, which is also the answer when no image could
  // be stored.
  if (!fromOutside || !delta.is_array()) return std::nullopt;
  Json rebuilt = Json::array();
  bool changed = false;
  for (const auto& op : delta) {
    // Each operation is copied in order, so text, other embeds and images that could not be stored
    // pass through as they were.
    Json copy = op;
    if (op.is_object()) {
      const auto insert = op.find("insert");
      if (insert != op.end() && insert->is_object()) {
        const auto image = insert->find("image");
        if (image != insert->end() && image->is_string()) {
          const QString source = QString::fromStdString(image->get<std::string>());
          const auto stored = notesEditorStoreImageSourceLocally(importImage, source, resolve);
          // A store that answers with the source itself changes nothing and does not count as a
          // change.
          if (stored && *stored != source) {
            copy["insert"] = notesEditorImageAttachmentCustomEmbed(*stored, std::nullopt, std::nullopt).toInsertMap();
            // The attributes described the insert that has just been replaced, so they go with it.
            copy.erase("attributes");
            changed = true;
          }
        }
      }
    }
    rebuilt.push_back(std::move(copy));
  }
  if (!changed) return std::nullopt;
  return rebuilt;
}

// --- the web image cache ---

namespace {

QImage decodeForDisplay(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  const int side = NotesWebImageCache::kMaxSide;
  // With a limit of S, a picture of 2S by S is decoded at S by S/2, which keeps the memory for a
  // huge picture down. When the format reports no size up front, it is decoded at full size.
  if (size.isValid() && (size.width() > side || size.height() > side)) {
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  }
  return reader.read();
}

qint64 nowMs() { return Clock::current().nowMicros() / 1000; }

}  // namespace

// Costs are counted in kilobytes of pixels, see finish(). Without this call QCache would stay at
// its default maximum of 100.
NotesWebImageCache::NotesWebImageCache(QObject* parent) : QObject(parent) { images_.setMaxCost(kMaxCostKb); }

NotesWebImageCache& NotesWebImageCache::instance() {
  // The application owns the cache and deletes it; the QPointer then turns null, and a later call
  // creates a new cache instead of returning a dangling one.
  static QPointer<NotesWebImageCache> cache;
  if (!cache) cache = new NotesWebImageCache(QCoreApplication::instance());
  return *cache;
}

// Never waits for the network: a miss starts a load and returns a null image, and the caller asks
// again after imageReady.
QImage NotesWebImageCache::image(const QString& url) {
  if (const QImage* hit = images_.object(url)) return *hit;
  // Repaints ask for the same address again and again; the mark keeps it to one request at a time.
  if (loading_.contains(url)) return QImage();
  if (const auto failed = failedAt_.constFind(url); failed != failedAt_.constEnd()) {
    // A recent failure is not retried yet, otherwise each repaint would start another request for
    // a broken address.
    if (nowMs() - *failed < kRetryFailedAfterMs) return QImage();
    failedAt_.remove(url);
  }
  // Marked before the fetch, so that even a fetcher answering at once finds the mark to remove.
  loading_.insert(url);
  const auto fetcher = fetcher_ ? fetcher_ : notesEditorWebImageFetcher();
  const quint64 generation = generation_;
  fetcher->fetch(QUrl(url), this, [this, url, generation](std::optional<QByteArray> body) {
    finish(url, generation, body);
  });
  return QImage();
}

// Checks in the same order as image() but starts nothing. A failure old enough to be retried reads
// as Unknown.
NotesWebImageCache::State NotesWebImageCache::state(const QString& url) const {
  if (images_.contains(url)) return State::Ready;
  if (loading_.contains(url)) return State::Loading;
  if (const auto failed = failedAt_.constFind(url); failed != failedAt_.constEnd()) {
    if (nowMs() - *failed < kRetryFailedAfterMs) return State::Failed;
  }
  return State::Unknown;
}

void NotesWebImageCache::clear() {
  // Running loads are not cancelled; the new number makes their late answers stale.
  ++generation_;
  images_.clear();
  loading_.clear();
  failedAt_.clear();
}

void NotesWebImageCache::finish(const QString& url, quint64 generation, const std::optional<QByteArray>& body) {
  const auto settle = [this, url, generation](const QImage& image) {
    // An answer from before clear() is dropped whole. Otherwise it could refill the cache or
    // remove the loading mark of a newer request for the same address.
    if (generation != generation_) return;
    loading_.remove(url);
    if (image.isNull()) {
      // A bounded memory of failures: the oldest entries hardly matter.
      if (failedAt_.size() >= 4096) failedAt_.clear();
      failedAt_.insert(url, nowMs());
      emit imageFailed(url);
      return;
    }
    // At 4 bytes a pixel, 1000 by 500 is 2,000,000 bytes and costs 1953. A 10 by 10 icon would
    // round down to 0, so it is raised to 1 and still counts.
    const qint64 cost = std::max<qint64>(1, image.sizeInBytes() / 1024);
    // QCache takes ownership, and it deletes the picture and returns false when the cost exceeds
    // the whole cache. That is recorded as a failure, or the picture would be downloaded again on
    // each request.
    if (!images_.insert(url, new QImage(image), cost)) {
      failedAt_.insert(url, nowMs());
      emit imageFailed(url);
      return;
    }
    emit imageReady(url);
  };
  if (!body || body->isEmpty()) {
    // Goes through settle so that the loading mark is removed; left in place, it would block the
    // address until clear().
    settle(QImage());
    return;
  }
  // Decoding a large picture takes a while; it runs off the UI thread.
  auto* watcher = new QFutureWatcher<QImage>(this);
  // Connected before setFuture, so a quick decode cannot finish unnoticed. With the cache as
  // receiver, settle runs on the cache's thread and its tables need no lock.
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [watcher, settle] {
    const QImage image = watcher->result();
    watcher->deleteLater();
    settle(image);
  });
  // The worker gets its own QByteArray, because body is gone once this function returns.
  watcher->setFuture(QtConcurrent::run([bytes = *body] { return decodeForDisplay(bytes); }));
}
