/*
 * Reads an update manifest and obtains an installer package, over HTTP or from a local file, and
 * passes files and addresses to the desktop. fetchManifest() and downloadPackage() check the
 * address first, answer a local file before returning, and otherwise start a GET tied to a timer
 * and a shared state object. The signal handlers note in that state why a request failed, and the
 * finished handler turns the note, the network error and the HTTP status into the callback's
 * answer. Download bytes are hashed as they are written, so the finished file is not read again.
 */
#include "features/update/infrastructure/http_app_update_backend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "core/platform/system_file_launcher.h"
#include "core/storage/json.h"
#include "features/update/domain/app_update_error.h"
#include "features/update/infrastructure/app_update_package_file.h"

namespace {

using Kind = AppUpdateError::Kind;

// Packs the error without throwing it, since signal handlers pass failures to a callback as a
// value.
std::exception_ptr failure(Kind kind, const QString& description) {
  return std::make_exception_ptr(AppUpdateError(kind, description));
}

QString strictUtf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end of the input an error, instead of holding it
  // back for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    throw AppUpdateError(Kind::format, QStringLiteral("Update manifest is not valid UTF-8."));
  }
  return text;
}

// Why a request ended, beyond what the reply itself says.
enum class EndReason { none, timedOut, closed, insecureRedirect, statusRejected, tooLarge };

// A manifest is a small JSON file; anything larger is not one.
constexpr qint64 kMaxManifestBytes = 8 * 1024 * 1024;

struct RequestState {
  // Set before abort(), because abort() can run the finished handler before it returns.
  EndReason reason = EndReason::none;
  bool finished = false;
  int status = 0;
};

std::optional<int> httpStatus(QNetworkReply* reply) {
  const QVariant value = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!value.isValid()) return std::nullopt;
  return value.toInt();
}

// The failure of a reply that ended with an error, by its end reason and
// the network error.
std::exception_ptr replyFailure(QNetworkReply* reply, const RequestState& state, const QString& statusPrefix) {
  // The noted reason comes first, because an aborted reply carries Qt's cancel error (5). Without
  // this order an oversized manifest sent with status 200 would be reported as a connection
  // failure.
  switch (state.reason) {
    case EndReason::timedOut:
      return failure(Kind::connection, QStringLiteral("The update server did not answer in time."));
    case EndReason::closed:
      return failure(Kind::connection, QStringLiteral("The update request was cancelled."));
    case EndReason::insecureRedirect:
      return failure(Kind::other, appUpdateInsecureAddressText());
    case EndReason::statusRejected:
      return failure(Kind::http, statusPrefix + QString::number(state.status));
    case EndReason::tooLarge:
      return failure(Kind::format, QStringLiteral("Update manifest is too large."));
    case EndReason::none:
      break;
  }
  if (const auto status = httpStatus(reply); status && (*status < 200 || *status > 299)) {
    return failure(Kind::http, statusPrefix + QString::number(*status));
  }
  const int code = static_cast<int>(reply->error());
  // Qt numbers network errors from 1 and proxy errors from 101, so host not found (3) is a
  // connection failure, while content errors from 201 on count as HTTP failures.
  if (code >= 1 && code < 200) return failure(Kind::connection, reply->errorString());
  return failure(Kind::http, reply->errorString());
}

// Total bytes of the body, -1 when unknown or when it arrives compressed.
qint64 bodyTotal(QNetworkReply* reply) {
  const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  // For a compressed body Content-Length counts encoded bytes, while the download counts the
  // decoded bytes it reads, so the two cannot be compared.
  if (!encoding.isEmpty() && encoding != "identity") return -1;
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (!length.isValid()) return -1;
  bool ok = false;
  const qint64 total = length.toLongLong(&ok);
  return ok ? total : -1;
}

std::optional<QString> headerText(QNetworkReply* reply, const QByteArray& name) {
  // Keeps a missing header apart from one that is present but empty.
  if (!reply->hasRawHeader(name)) return std::nullopt;
  return QString::fromUtf8(reply->rawHeader(name));
}

void verifyFile(const QString& path, const QString& expected) {
  if (!sha256Matches(sha256HexOfFile(path), expected)) {
    throw AppUpdateError(Kind::integrity, appUpdateIntegrityFailureText());
  }
}

// The lower-cased name is tested first, so "Setup.EXE" counts as a program even without an execute
// bit. The permission then catches programs with other names.
bool looksRunnable(const QFileInfo& info) {
  static const QStringList programs{QStringLiteral(".exe"), QStringLiteral(".appimage"), QStringLiteral(".run"),
                                    QStringLiteral(".sh"),  QStringLiteral(".bin"),      QStringLiteral(".bat"),
                                    QStringLiteral(".cmd"), QStringLiteral(".com"),      QStringLiteral(".desktop")};
  const QString lower = info.fileName().toLower();
  for (const QString& extension : programs) {
    if (lower.endsWith(extension)) return true;
  }
  return info.isExecutable();
}

}  // namespace

HttpAppUpdateBackend::HttpAppUpdateBackend(AppUpdateNetworkTimeouts timeouts, QObject* parent)
    : QObject(parent), timeouts_(timeouts), network_(new QNetworkAccessManager(this)) {}

// Runs while the members still exist, because aborting a reply leads into finished handlers that
// use active_.
HttpAppUpdateBackend::~HttpAppUpdateBackend() { close(); }

bool HttpAppUpdateBackend::isLoopbackHost(const QString& host) {
  const QString lower = host.trimmed().toLower();
  if (lower == QStringLiteral("localhost")) return true;
  const QHostAddress address(lower);
  return !address.isNull() && address.isLoopback();
}

bool HttpAppUpdateBackend::isPermittedAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // file: passes here, so the redirect handlers rule out local targets themselves.
  if (scheme == QStringLiteral("https") || scheme == QStringLiteral("file")) return true;
  return scheme == QStringLiteral("http") && isLoopbackHost(url.host());
}

QUrl HttpAppUpdateBackend::parseAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  // A bare "update.json" has no scheme and is refused as relative. A file: address may lack a
  // host, every other scheme needs one.
  if (!url.isValid() || url.isRelative() ||
      (url.scheme().compare(QStringLiteral("file"), Qt::CaseInsensitive) != 0 && url.host().isEmpty())) {
    throw AppUpdateError(Kind::format, QStringLiteral("Invalid update address: %1").arg(address.trimmed()));
  }
  return url;
}

AppUpdateManifest HttpAppUpdateBackend::parseManifestText(const QString& text) {
  Json value;
  try {
    value = parseJson(text);
  } catch (const std::exception& e) {
    throw AppUpdateError(Kind::format, QString::fromUtf8(e.what()));
  }
  if (!value.is_object()) {
    throw AppUpdateError(Kind::format, QStringLiteral("Update manifest must be a JSON object."));
  }
  // Kept apart from the parse step because the kinds differ: bad syntax is a format failure, a
  // wrong field type is not.
  try {
    return AppUpdateManifest::fromJson(value);
  } catch (const JsonTypeError& e) {
    throw AppUpdateError(Kind::other, QString::fromUtf8(e.what()));
  }
}

QNetworkReply* HttpAppUpdateBackend::startGet(const QUrl& url, bool acceptJson) {
  QNetworkRequest request(url);
  if (acceptJson) request.setRawHeader("Accept", "application/json");
  // With this policy Qt follows a redirect only after redirectAllowed() is emitted, so each caller
  // must connect to redirected and decide there.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  // Lets close() reach the reply; the finished handlers take it out again.
  active_.append(QPointer<QNetworkReply>(reply));
  return reply;
}

void HttpAppUpdateBackend::close() {
  // Works on a copy, because a finished handler run by abort() changes active_. A request that a
  // callback starts meanwhile lands in the emptied list and is not aborted.
  const auto replies = active_;
  active_.clear();
  for (const auto& reply : replies) {
    if (reply && reply->isRunning()) {
      // Must precede abort(), since the finished handler reads this mark to tell a cancelled
      // request from a network failure.
      reply->setProperty("orvelleClosed", true);
      reply->abort();
    }
  }
}

void HttpAppUpdateBackend::fetchManifest(const QString& address, ManifestDone done) {
  QUrl url;
  try {
    url = parseAddress(address);
    if (!isPermittedAddress(url)) throw AppUpdateError(Kind::other, appUpdateInsecureAddressText());
  } catch (...) {
    done(std::nullopt, std::current_exception());
    return;
  }
  // This branch calls back before returning, so callers must be ready for an answer during the
  // call.
  if (url.isLocalFile()) {
    try {
      QFile file(url.toLocalFile());
      if (!file.open(QIODevice::ReadOnly)) {
        throw AppUpdateError(Kind::other,
                             QStringLiteral("Cannot read update manifest %1: %2").arg(file.fileName(), file.errorString()));
      }
      done(parseManifestText(strictUtf8(file.readAll())), nullptr);
    } catch (...) {
      done(std::nullopt, std::current_exception());
    }
    return;
  }
  readRemoteText(url, [done](std::optional<QString> text, std::exception_ptr error) {
    if (error) {
      done(std::nullopt, error);
      return;
    }
    try {
      done(parseManifestText(*text), nullptr);
    } catch (...) {
      done(std::nullopt, std::current_exception());
    }
  });
}

void HttpAppUpdateBackend::readRemoteText(const QUrl& url, TextDone done) {
  // The caller has to check the first address; only redirect targets are checked here.
  QNetworkReply* reply = startGet(url, true);
  auto state = std::make_shared<RequestState>();
  // Owned by the reply, so the timer cannot outlive the request it would abort.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, reply, [reply, state] {
    state->reason = EndReason::timedOut;
    reply->abort();
  });
  timer->start(timeouts_.connectMs);
  connect(reply, &QNetworkReply::redirected, reply, [reply, state](const QUrl& target) {
    if (isPermittedAddress(target) && !target.isLocalFile()) {
      emit reply->redirectAllowed();
    } else {
      state->reason = EndReason::insecureRedirect;
      reply->abort();
    }
  });
  const int transferMs = timeouts_.transferMs;
  connect(reply, &QNetworkReply::metaDataChanged, reply, [timer, transferMs, state] {
    // From the headers on, the same timer runs with the transfer limit. Body bytes do not renew
    // it, so it bounds the whole body and not the gaps between chunks.
    if (!state->finished) timer->start(transferMs);
  });
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, state](qint64 received, qint64) {
    // Exactly 8388608 bytes still pass, one more does not. Testing the reason keeps later progress
    // signals from queuing a second abort.
    if (state->finished || state->reason != EndReason::none || received <= kMaxManifestBytes) return;
    state->reason = EndReason::tooLarge;
    // Queued so that the abort runs after Qt has returned from emitting this signal. Should the
    // reply finish first, the noted reason still makes it a failure.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, state, timer, done] {
    if (state->finished) return;
    state->finished = true;
    timer->stop();
    active_.removeAll(QPointer<QNetworkReply>(reply));
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->property("orvelleClosed").toBool()) state->reason = EndReason::closed;
    if (reply->error() != QNetworkReply::NoError || state->reason != EndReason::none) {
      done(std::nullopt, replyFailure(reply, *state, QStringLiteral("Unexpected manifest status: ")));
      return;
    }
    const auto status = httpStatus(reply);
    // A reply can end without a network error and still lack a 2xx status; a missing status is
    // shown as 0.
    if (!status || *status < 200 || *status > 299) {
      done(std::nullopt, failure(Kind::http, QStringLiteral("Unexpected manifest status: ") +
                                                 QString::number(status.value_or(0))));
      return;
    }
    try {
      done(strictUtf8(reply->readAll()), nullptr);
    } catch (...) {
      done(std::nullopt, std::current_exception());
    }
  });
}

namespace {

// One download in flight: the target file, the running digest and counts.
struct DownloadState : RequestState {
  AppUpdatePackage package;
  HttpAppUpdateBackend::Progress onProgress;
  HttpAppUpdateBackend::DownloadDone done;
  // Null until beginBody() has opened the target, and null again when opening fails.
  std::unique_ptr<QFile> file;
  QCryptographicHash hash{QCryptographicHash::Sha256};
  qint64 received = 0;
  // Stays -1 when the length is unknown, which turns off the completeness checks.
  qint64 total = -1;
  bool started = false;
  // A folder, name or write failure on this machine. It is kept apart from the reason so that the
  // abort after it is not taken for a network error.
  std::exception_ptr localFailure;

  void discardFile() {
    if (!file) return;
    file->close();
    file->remove();
  }
};

// Status check, folder, name and file on the first bytes (or at the end of
// an empty body). Returns false and aborts when the download cannot go on.
bool beginBody(QNetworkReply* reply, DownloadState& state) {
  // A repeated call answers true even after a refusal, so callers must test the reason and
  // localFailure first.
  if (state.started) return true;
  state.started = true;
  const int status = httpStatus(reply).value_or(0);
  if (status < 200 || status > 299) {
    // The error body is read and dropped until the reply ends; no file is
    // created for it.
    state.status = status;
    state.reason = EndReason::statusRejected;
    return false;
  }
  try {
    const QString folder = ensureAppUpdateDownloadFolder();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // After redirects reply->url() is the final address, not the one from the manifest.
    const QString name = resolveDownloadedPackageFileName(
        headerText(reply, "Content-Disposition"), state.package.fileName,
        contentType.isEmpty() ? std::nullopt : std::optional<QString>(contentType), reply->url().toString());
    const QString target = containedDownloadPath(folder, name);
    // A link left under the name is replaced, never written through.
    if (QFileInfo(target).isSymLink()) QFile::remove(target);
    state.file = std::make_unique<QFile>(target);
    if (!state.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      const QString message = QStringLiteral("无法写入安装包：%1（%2）").arg(state.file->fileName(),
                                                                         state.file->errorString());
      // The message is built first because it reads the file object. After the reset discardFile()
      // has nothing to delete, so a file that could not be opened stays as it was.
      state.file.reset();
      throw AppUpdateError(Kind::other, message);
    }
    state.total = bodyTotal(reply);
  } catch (...) {
    // Recorded before abort(), whose finished handler looks at it.
    state.localFailure = std::current_exception();
    reply->abort();
    return false;
  }
  return true;
}

bool writeChunk(QNetworkReply* reply, DownloadState& state, const QByteArray& chunk) {
  // The finished handler passes whatever is left, often nothing; that is no failure and reports no
  // progress.
  if (chunk.isEmpty()) return true;
  if (state.file->write(chunk) != chunk.size()) {
    state.localFailure = failure(Kind::other, QStringLiteral("无法写入安装包：%1（%2）")
                                                  .arg(state.file->fileName(), state.file->errorString()));
    reply->abort();
    return false;
  }
  // Hashed and counted only after a full write, so digest and count match what the file was given.
  // With a total of 1000, chunks of 600 and 400 report 600, then 1000.
  state.hash.addData(chunk);
  state.received += chunk.size();
  if (state.onProgress) state.onProgress(state.received, state.total);
  return true;
}

}  // namespace

void HttpAppUpdateBackend::downloadPackage(const AppUpdatePackage& package, Progress onProgress,
                                           DownloadDone done) {
  QUrl url;
  try {
    url = parseAddress(package.url);
    if (!isPermittedAddress(url)) throw AppUpdateError(Kind::other, appUpdateInsecureAddressText());
  } catch (...) {
    done(std::nullopt, std::current_exception());
    return;
  }
  if (url.isLocalFile()) {
    // A local installer is checked where it lies and never deleted.
    try {
      const QString path = url.toLocalFile();
      // The digest is taken from the file itself here, and onProgress is not called.
      verifyFile(path, package.sha256);
      done(path, nullptr);
    } catch (...) {
      done(std::nullopt, std::current_exception());
    }
    return;
  }

  QNetworkReply* reply = startGet(url, false);
  auto state = std::make_shared<DownloadState>();
  // Copied, because the caller's reference may be gone by the time the reply ends.
  state->package = package;
  state->onProgress = std::move(onProgress);
  state->done = std::move(done);
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, reply, [reply, state] {
    state->reason = EndReason::timedOut;
    reply->abort();
  });
  timer->start(timeouts_.connectMs);
  const int stallMs = timeouts_.stallMs;
  connect(reply, &QNetworkReply::redirected, reply, [reply, state](const QUrl& target) {
    if (isPermittedAddress(target) && !target.isLocalFile()) {
      emit reply->redirectAllowed();
    } else {
      state->reason = EndReason::insecureRedirect;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::metaDataChanged, reply, [timer, stallMs, state] {
    if (!state->finished) timer->start(stallMs);
  });
  connect(reply, &QNetworkReply::readyRead, reply, [reply, state, timer, stallMs] {
    if (state->finished) return;
    // Once refused, further bytes are only drained. They no longer renew the timer, so a slow
    // error body cannot hold the request open.
    if (state->reason != EndReason::none || state->localFailure) {
      reply->readAll();
      return;
    }
    // Each chunk restarts the limit, so a long download may go on as long as no gap exceeds
    // stallMs.
    timer->start(stallMs);
    if (!beginBody(reply, *state)) {
      reply->readAll();
      return;
    }
    // The result can be dropped: a failed write has already set localFailure and aborted the
    // reply.
    writeChunk(reply, *state, reply->readAll());
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, state, timer] {
    if (state->finished) return;
    state->finished = true;
    timer->stop();
    active_.removeAll(QPointer<QNetworkReply>(reply));
    reply->deleteLater();
    if (reply->property("orvelleClosed").toBool()) state->reason = EndReason::closed;
    // Deletes the partial file before reporting, so no failed download is left in the folder when
    // the callback runs.
    const auto fail = [&](std::exception_ptr error) {
      state->discardFile();
      state->done(std::nullopt, error);
    };
    // Tested before the reply's error, which after a local failure shows only the abort.
    if (state->localFailure) return fail(state->localFailure);
    if (reply->error() != QNetworkReply::NoError || state->reason != EndReason::none) {
      // A body cut short of its announced length is a broken response.
      if (state->reason == EndReason::none && state->total >= 0 && state->received < state->total &&
          httpStatus(reply).value_or(0) / 100 == 2) {
        // With 600 of 1000 bytes received, a dropped connection is thus an HTTP failure, where
        // replyFailure() would call it a connection failure.
        return fail(failure(Kind::http, reply->errorString()));
      }
      return fail(replyFailure(reply, *state, QStringLiteral("Unexpected download status: ")));
    }
    // An empty body sends no readyRead, so the status check and the file creation may happen here
    // for the first time.
    if (!beginBody(reply, *state)) {
      return fail(state->localFailure ? state->localFailure
                                      : failure(Kind::http, QStringLiteral("Unexpected download status: ") +
                                                                QString::number(state->status)));
    }
    if (!writeChunk(reply, *state, reply->readAll())) return fail(state->localFailure);
    // Catches a short body that ended without a network error. With an unknown total only the
    // digest can reveal it.
    if (state->total >= 0 && state->received < state->total) {
      return fail(failure(Kind::http, QStringLiteral("The download ended before it was complete.")));
    }
    // write() may only have filled QFile's buffer, so a full disk can first show here.
    if (!state->file->flush()) {
      return fail(failure(Kind::other, QStringLiteral("无法写入安装包：%1（%2）")
                                           .arg(state->file->fileName(), state->file->errorString())));
    }
    state->file->close();
    // Repeats the final count, so that an empty body reports progress at least once too.
    if (state->onProgress) state->onProgress(state->received, state->total);
    const QString digest = QString::fromLatin1(state->hash.result().toHex());
    if (!sha256Matches(digest, state->package.sha256)) {
      return fail(failure(Kind::integrity, appUpdateIntegrityFailureText()));
    }
    state->done(state->file->fileName(), nullptr);
  });
}

// Unlike the requests above, this reports failure by throwing to its caller.
void HttpAppUpdateBackend::openUri(const QString& address) {
  const QString trimmed = address.trimmed();
  const QUrl url(trimmed, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  try {
    if (scheme == QStringLiteral("file")) {
      const QFileInfo info(url.toLocalFile());
      if (!info.exists()) throw AppUpdateError(Kind::other, QStringLiteral("找不到已下载的安装包。"));
      // Downloaded code is never run by the app: a program is shown in its
      // folder for the user to start, anything else opens with its handler.
      if (looksRunnable(info)) {
        SystemFileLauncher::current().revealPath(info.absoluteFilePath());
      } else {
        SystemFileLauncher::current().openPath(info.absoluteFilePath());
      }
      return;
    }
    // Plain http is accepted for any host here, since the address goes to the launcher and not to
    // network_.
    if (url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
        !url.host().isEmpty()) {
      SystemFileLauncher::current().openPath(url.toString(QUrl::FullyEncoded));
      return;
    }
    throw AppUpdateError(Kind::format, QStringLiteral("Invalid address: %1").arg(trimmed));
  } catch (const AppUpdateError&) {
    throw;
  } catch (const std::exception& e) {
    throw AppUpdateError(Kind::other, QString::fromUtf8(e.what()));
  }
}
