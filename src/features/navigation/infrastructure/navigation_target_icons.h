#pragma once

// Icons of link targets, cached as "<title>.icon.png" beside the link file.
// A local program or document gets the desktop's icon for it (through a
// LocalTargetIconProvider the page supplies); a web target gets a site icon
// downloaded from up to three addresses: two optional site-icon services
// (build settings, empty by default so that only the site itself is asked)
// and the site's own "/favicon.ico". A body is kept only when it decodes as
// an image; it is stored as PNG and never replaced while the file exists.
// Downloads block their thread and must run off the UI thread.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

struct NavIconSources {
  // Base addresses (scheme, host and port) of the two site-icon services:
  // the first answers "/s2/favicons?domain_url=<uri>&sz=64", the second
  // "/ip3/<host>.ico". Empty skips a service.
  QString faviconService;
  QString icoService;
  // No progress for this long (connecting included) ends an address.
  int connectTimeoutMs = 6000;
  // An address that takes longer in all is given up.
  int transferLimitMs = 20000;
  // Larger bodies are not read to the end.
  qint64 maxBytes = 1024 * 1024;

  // The services this build was configured with.
  static NavIconSources fromBuild();
};

// Whether a target names something on this machine: a drive or network
// path, "./", "../", "/" or "~/" in front, or an existing file or folder.
bool isLikelyLocalNavTarget(const QString& target);
// The web address a target stands for ("https" when it names no scheme);
// none for local or unusable targets.
std::optional<QUrl> normalizeWebsiteUri(const QString& target);
// The addresses tried, in order.
QList<QUrl> navIconAddresses(const QUrl& uri, const NavIconSources& sources);
// The first answer of 32 bytes or more with a 2xx status that decodes as an
// image; none when every address failed. Blocks; one network session of
// its own, closed at the end.
std::optional<QByteArray> downloadIconBytes(const QString& target, const NavIconSources& sources);
// Downloads wait on the network: they run on a pool of their own, away from
// the UI thread, the file queues and the global pool.
class QThreadPool;
QThreadPool& navIconDownloadPool();
// At exit: the downloads in flight give up their request (within ~50 ms),
// those not started are dropped, and the pool is waited for at most
// `timeout`. A download thread must not outlive the application object and
// the process's statics it uses. False when one was still running at the
// end. Downloads started later run as before.
bool stopNavIconDownloads(std::chrono::milliseconds timeout);

// The largest image in a body (ICO files hold several); null when the body
// is no image.
QImage decodeIconImage(const QByteArray& body);
// Writes the image as PNG at the icon path (parents created) unless a file
// is there already. False when nothing was written.
bool cacheIconImage(const QImage& image, const QString& iconPath);
// The existing local file (not a folder) a target names, "~" expanded.
std::optional<QString> localIconSourceFor(const QString& target);
// The "Icon" key of a desktop entry's [Desktop Entry] group.
std::optional<QString> desktopEntryIconName(const QString& desktopFileText);

// The icon the desktop shows for a local file; implemented where images
// of the desktop's icon theme can be drawn.
class LocalTargetIconProvider {
 public:
  virtual ~LocalTargetIconProvider() = default;
  virtual QImage iconFor(const QString& filePath) = 0;
};

// Where web icons come from; replaceable (tests and benchmarks use no
// network).
class NavTargetIconFetcher {
 public:
  virtual ~NavTargetIconFetcher() = default;
  // Blocking, off the UI thread: an image body for the target, or none.
  virtual std::optional<QByteArray> fetch(const QString& target) = 0;

  static std::shared_ptr<NavTargetIconFetcher> current();
  // nullptr returns to the network fetcher with the build's sources.
  static void setCurrent(std::shared_ptr<NavTargetIconFetcher> fetcher);
};

class NetworkNavTargetIconFetcher final : public NavTargetIconFetcher {
 public:
  explicit NetworkNavTargetIconFetcher(NavIconSources sources = NavIconSources::fromBuild())
      : sources_(std::move(sources)) {}
  std::optional<QByteArray> fetch(const QString& target) override { return downloadIconBytes(target, sources_); }

 private:
  NavIconSources sources_;
};
