/*
 * Finds an icon for a link target and stores it as a PNG. For a web target, downloadIconBytes
 * normalizes the address, lists the candidate URLs and returns the first body that decodes as an
 * image; cacheIconImage writes a decoded image to disk, while localIconSourceFor and
 * desktopEntryIconName serve local targets. Each request runs a nested event loop, so a download
 * blocks its thread. Running requests share one atomic stop flag, which stopNavIconDownloads
 * raises while it waits for the pool. The replaceable fetcher sits in a slot guarded by a mutex.
 */
#include "features/navigation/infrastructure/navigation_target_icons.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "core/storage/storage_fs.h"

#ifndef ORVELLE_NAV_FAVICON_SERVICE
// fromBuild wraps this in QStringLiteral, so a build that defines it must supply a string literal,
// quotes included.
#define ORVELLE_NAV_FAVICON_SERVICE ""
#endif
#ifndef ORVELLE_NAV_ICO_SERVICE
#define ORVELLE_NAV_ICO_SERVICE ""
#endif

namespace {

constexpr int kMinimumBodyBytes = 32;
constexpr int kStopCheckMs = 50;

// Raised while the downloads are being stopped at exit.
std::atomic_bool downloadsStopping{false};

// Expands only a bare "~" and a leading "~/". mid(1) keeps the slash, so "~/a.txt" becomes the
// home path plus "/a.txt"; "~other/a.txt" passes through unchanged.
QString expandHome(const QString& path) {
  if (path == QStringLiteral("~")) return QDir::homePath();
  if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

// One GET; the body when the status is 2xx and it stayed within the limits.
std::optional<QByteArray> getBody(QNetworkAccessManager& network, const QUrl& address, const NavIconSources& sources) {
  QNetworkRequest request(address);
  request.setRawHeader("user-agent", "Pelmora/1.0");
  request.setTransferTimeout(sources.connectTimeoutMs);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = network.get(request);
  QEventLoop loop;
  bool tooLarge = false;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
    // The total is -1 while the length is unknown, so the received count is checked as well. A
    // declared length above the limit aborts at the first progress report.
    if (received > sources.maxBytes || total > sources.maxBytes) {
      tooLarge = true;
      reply->abort();
    }
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
  limit.start(sources.transferLimitMs);
  // The exit's stop reaches a request that waits on a silent server.
  QTimer stopCheck;
  QObject::connect(&stopCheck, &QTimer::timeout, reply, [reply] {
    if (downloadsStopping.load()) reply->abort();
  });
  stopCheck.start(kStopCheckMs);
  // The reply and both timers need this loop to make progress. A stop raised earlier skips it, and
  // the unfinished request then has no 2xx status, so no body is returned.
  if (!reply->isFinished() && !downloadsStopping.load()) loop.exec();
  stopCheck.stop();
  limit.stop();
  std::optional<QByteArray> body;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (!tooLarge && reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299) {
    body = reply->readAll();
  }
  reply->abort();
  // Deleted directly, since a pool thread may have no event loop left to run a deleteLater. The
  // connections whose lambdas refer to this function's locals go with the reply.
  delete reply;
  return body;
}

bool isDrivePath(const QString& text) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
  return drive.match(text).hasMatch();
}

}  // namespace

NavIconSources NavIconSources::fromBuild() {
  NavIconSources sources;
  sources.faviconService = QStringLiteral(ORVELLE_NAV_FAVICON_SERVICE);
  sources.icoService = QStringLiteral(ORVELLE_NAV_ICO_SERVICE);
  return sources;
}

bool isLikelyLocalNavTarget(const QString& target) {
  const QString text = target.trimmed();
  if (text.isEmpty()) return false;
  // Drive paths must be caught here: normalizeWebsiteUri would otherwise turn "C:/x" into an https
  // address with the host "c".
  if (isDrivePath(text)) return true;
  for (const char* prefix : {"\\\\", "./", ".\\", "../", "..\\", "/", "~/"}) {
    if (text.startsWith(QLatin1String(prefix))) return true;
  }
  const QFileInfo info(text);
  // A bare name is local only if it exists, and a relative one is looked up from the working
  // directory. The prefixes above count without such a check.
  return info.exists();
}

std::optional<QUrl> normalizeWebsiteUri(const QString& target) {
  const QString text = target.trimmed();
  if (text.isEmpty() || isLikelyLocalNavTarget(text)) return std::nullopt;
  QUrl url(text);
  if (url.isValid() && !url.host().trimmed().isEmpty()) {
    if (url.scheme().isEmpty()) url.setScheme(QStringLiteral("https"));
    // Only web addresses have a site icon: "file://host/x", "ftp://…" or
    // "ssh://…" ask nothing (the network layer would read files for the
    // first).
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return std::nullopt;
    return url;
  }
  // Text without a scheme lands here, and so does "localhost:8080/x": QUrl takes "localhost" for
  // the scheme and finds no host. With the prefix it has host "localhost" and port 8080.
  const QUrl withScheme(QStringLiteral("https://") + text);
  if (withScheme.isValid() && !withScheme.host().trimmed().isEmpty()) return withScheme;
  return std::nullopt;
}

QList<QUrl> navIconAddresses(const QUrl& uri, const NavIconSources& sources) {
  QList<QUrl> out;
  if (uri.host().trimmed().isEmpty()) return out;
  const QString full = uri.toString(QUrl::FullyEncoded);
  if (!sources.faviconService.trimmed().isEmpty()) {
    QUrl first(sources.faviconService.trimmed());
    first.setPath(QStringLiteral("/s2/favicons"));
    // The whole address is percent-encoded so that its own "&" and "=" cannot split the query:
    // "?p=1&q=2" travels as "%3Fp%3D1%26q%3D2".
    first.setQuery(QStringLiteral("domain_url=") + QString::fromLatin1(QUrl::toPercentEncoding(full)) +
                       QStringLiteral("&sz=64"),
                   QUrl::StrictMode);
    if (first.isValid() && !first.host().isEmpty()) out.push_back(first);
  }
  if (!sources.icoService.trimmed().isEmpty()) {
    QUrl second(sources.icoService.trimmed());
    second.setPath(QStringLiteral("/ip3/") + uri.host() + QStringLiteral(".ico"));
    if (second.isValid() && !second.host().isEmpty()) out.push_back(second);
  }
  QUrl site;
  site.setScheme(uri.scheme().isEmpty() ? QStringLiteral("https") : uri.scheme());
  site.setHost(uri.host());
  if (uri.port() >= 0) site.setPort(uri.port());
  site.setPath(QStringLiteral("/favicon.ico"));
  out.push_back(site);
  return out;
}

QImage decodeIconImage(const QByteArray& body) {
  QBuffer buffer;
  buffer.setData(body);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QImage best;
  // imageCount is 0 for formats that cannot report a count, so at least one read is tried.
  const int count = std::max(1, reader.imageCount());
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    const QImage image = reader.read();
    if (image.isNull()) break;
    // Compares by area, so of 16x16 (256), 48x48 (2304) and 32x32 (1024) the second wins. On a tie
    // the earlier image stays.
    if (best.isNull() || image.width() * image.height() > best.width() * best.height()) best = image;
  }
  return best;
}

std::optional<QByteArray> downloadIconBytes(const QString& target, const NavIconSources& sources) {
  const std::optional<QUrl> uri = normalizeWebsiteUri(target);
  if (!uri || uri->host().trimmed().isEmpty()) return std::nullopt;
  // Created on the calling thread, because a network manager may be used only from the thread it
  // belongs to.
  QNetworkAccessManager network;
  std::optional<QByteArray> answer;
  for (const QUrl& address : navIconAddresses(*uri, sources)) {
    if (downloadsStopping.load()) break;
    std::optional<QByteArray> body = getBody(network, address, sources);
    if (!body || body->size() < kMinimumBodyBytes) continue;
    // Only images are kept: an error page served with 200 moves on.
    if (decodeIconImage(*body).isNull()) continue;
    answer = std::move(body);
    break;
  }
  network.clearConnectionCache();
  return answer;
}

QThreadPool& navIconDownloadPool() {
  // Never destroyed: a download still running when the statics go is what
  // the exit's stop waits for, not the pool's destructor.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(4);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

bool stopNavIconDownloads(std::chrono::milliseconds timeout) {
  QThreadPool& pool = navIconDownloadPool();
  // The flag goes up before the queue is cleared, so a running download neither finishes its wait
  // nor moves on to its next address. It comes down after the wait so that later downloads work.
  downloadsStopping.store(true);
  pool.clear();
  const bool done = pool.waitForDone(static_cast<int>(timeout.count()));
  downloadsStopping.store(false);
  return done;
}

bool cacheIconImage(const QImage& image, const QString& iconPath) {
  if (image.isNull() || iconPath.trimmed().isEmpty() || QFileInfo::exists(iconPath)) return false;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The PNG is encoded in memory first, so a failed encoding leaves no file behind.
  if (!image.save(&buffer, "PNG")) return false;
  StorageFs::writeFileAtomically(iconPath, png, true);
  return true;
}

std::optional<QString> localIconSourceFor(const QString& target) {
  const QString text = target.trimmed();
  if (text.isEmpty() || !isLikelyLocalNavTarget(text)) return std::nullopt;
  const QFileInfo info(expandHome(text));
  if (!info.isFile()) return std::nullopt;
  return info.absoluteFilePath();
}

std::optional<QString> desktopEntryIconName(const QString& desktopFileText) {
  bool inEntry = false;
  for (const QString& raw : desktopFileText.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inEntry || !line.startsWith(QStringLiteral("Icon"))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // The key must match exactly: "Icon = app" yields "app", while "Icon[de]=app" and
    // "IconSize=48" are passed over.
    if (eq < 0 || line.left(eq).trimmed() != QStringLiteral("Icon")) continue;
    const QString value = line.mid(eq + 1).trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

namespace {

std::mutex& fetcherMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<NavTargetIconFetcher>& fetcherSlot() {
  static std::shared_ptr<NavTargetIconFetcher> slot;
  return slot;
}

}  // namespace

std::shared_ptr<NavTargetIconFetcher> NavTargetIconFetcher::current() {
  std::lock_guard lock(fetcherMutex());
  auto& slot = fetcherSlot();
  // Created on first use or after a reset to null. Callers get a shared pointer, so a fetcher
  // replaced during a fetch lives until that caller lets go of it.
  if (!slot) slot = std::make_shared<NetworkNavTargetIconFetcher>();
  return slot;
}

void NavTargetIconFetcher::setCurrent(std::shared_ptr<NavTargetIconFetcher> fetcher) {
  std::lock_guard lock(fetcherMutex());
  fetcherSlot() = std::move(fetcher);
}
