/*
 * Runs the update cycle as a state machine whose visible state is one snapshot, replaced by a
 * changed copy at each step. A timer or the user starts a check, the backend answers with a
 * manifest, and the release picked from it supplies the package that a download and then an open
 * work on. A running check is marked by busy_, a running download or open by the snapshot's
 * status, and new checks and downloads are refused while either holds. Failures become a status
 * and a readable message in the snapshot; done receives an error only when storing the check time
 * failed.
 */
#include "features/update/application/app_update_controller.h"

#include <QUrl>

#include "workspace/workspace_store.h"
#include "core/time/clock.h"
#include "features/update/domain/app_update_error.h"
#include "features/update/infrastructure/app_update_package_file.h"
#include "features/update/domain/app_update_texts.h"

#ifndef ORVELLE_UPDATE_MANIFEST_URL
#define ORVELLE_UPDATE_MANIFEST_URL ""
#endif

QString appUpdateDefaultManifestUrl() { return QString::fromUtf8(ORVELLE_UPDATE_MANIFEST_URL).trimmed(); }

namespace {

QString trimmedOr(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// Accepts a file URL or a loopback host, so a manifest served by this machine counts as local just
// like one read from its disk.
bool isLocalAddress(const QString& address) {
  const QUrl url(address.trimmed());
  return url.isLocalFile() || HttpAppUpdateBackend::isLoopbackHost(url.host());
}

}  // namespace

// Nothing is scheduled here: the timers are only connected, and start must be called to arm them.
// A blank currentVersion option gives way to the built-in version before normalising.
AppUpdateController::AppUpdateController(std::optional<std::int64_t> lastCheckedAtMicros,
                                         std::optional<QString> manifestUrlOverride,
                                         RecordCheckTime onCheckRecorded, AppUpdateControllerOptions options,
                                         QObject* parent)
    : QObject(parent),
      backend_(new HttpAppUpdateBackend(options.timeouts, this)),
      currentVersion_(normalizeVersion(options.currentVersion.trimmed().isEmpty() ? appBuiltInVersion()
                                                                                  : options.currentVersion)),
      defaultManifestUrl_(options.defaultManifestUrl.value_or(appUpdateDefaultManifestUrl()).trimmed()),
      onCheckRecorded_(std::move(onCheckRecorded)),
      firstCheckDelayMs_(options.firstCheckDelayMs),
      checkIntervalMs_(options.checkIntervalMs) {
  // Resolved in the body because normalizeManifestUrl reads defaultManifestUrl_, which must
  // already be set.
  manifestUrl_ = normalizeManifestUrl(manifestUrlOverride);
  snapshot_ = AppUpdateSnapshot::initial(currentVersion_, !manifestUrl_.isEmpty());
  if (lastCheckedAtMicros) snapshot_.lastCheckedAt = localDateTimeFromMicros(*lastCheckedAtMicros);
  firstCheckTimer_.setSingleShot(true);
  connect(&firstCheckTimer_, &QTimer::timeout, this, [this] { checkForUpdates(false); });
  connect(&periodicTimer_, &QTimer::timeout, this, [this] { checkForUpdates(false); });
}

// Disposing in the destructor body stops the timers and closes the backend before the members go
// away; after an earlier dispose it does nothing.
AppUpdateController::~AppUpdateController() { dispose(); }

namespace {

// A launcher value, or none when launcher.json cannot be read (the bootstrap
// reports that file itself).
template <typename Read>
auto launcherValueOrNone(Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const LauncherFileError&) {
    // Only LauncherFileError is swallowed; another exception type reaches the caller of
    // fromLauncherSettings.
    return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<AppUpdateController> AppUpdateController::fromLauncherSettings(AppUpdateControllerOptions options,
                                                                             QObject* parent) {
  const std::optional<std::int64_t> lastCheckedAt =
      launcherValueOrNone([] { return WorkspaceStore::configuredLastUpdateCheckAt(); });
  const std::optional<QString> overrideUrl =
      launcherValueOrNone([] { return WorkspaceStore::configuredUpdateManifestUrl(); });
  return std::make_unique<AppUpdateController>(
      lastCheckedAt, overrideUrl, [](std::int64_t micros) { WorkspaceStore::recordLastUpdateCheckAt(micros); },
      std::move(options), parent);
}

QString AppUpdateController::normalizeVersion(const QString& version) {
  const QString trimmed = version.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("0.1.0-dev") : trimmed;
}

QString AppUpdateController::normalizeManifestUrl(const std::optional<QString>& overrideUrl) const {
  const QString trimmed = trimmedOr(overrideUrl);
  return trimmed.isEmpty() ? defaultManifestUrl_ : trimmed;
}

// Relative addresses, addresses without a host and schemes other than http and https give none, so
// "update.json" and an ftp address are both refused.
std::optional<QString> AppUpdateController::safeUri(const std::optional<QString>& text) {
  const QString trimmed = trimmedOr(text);
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
  if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return std::nullopt;
  return trimmed;
}

std::optional<QString> AppUpdateController::configuredManifestUrl() const {
  if (manifestUrl_.isEmpty()) return std::nullopt;
  return manifestUrl_;
}

// Compares calendar dates, not elapsed time: after a check at 23:59 another is due at 00:01, while
// a check at 00:01 still counts at 23:59 that day.
bool AppUpdateController::shouldRunAutomaticCheck(const QDateTime& now) const {
  if (!snapshot_.lastCheckedAt || !snapshot_.lastCheckedAt->isValid()) return true;
  return snapshot_.lastCheckedAt->toLocalTime().date() != now.toLocalTime().date();
}

// The snapshot is replaced before the signal goes out, so slots read the new state. After dispose
// the state can still change, but silently.
void AppUpdateController::setSnapshot(const AppUpdateSnapshot& next) {
  snapshot_ = next;
  if (!disposed_) emit snapshotChanged();
}

// done runs even after dispose, when the signal is withheld, so a waiting caller still gets its
// completion.
void AppUpdateController::finish(const Done& done, std::exception_ptr error) {
  if (!disposed_) emit operationFinished();
  if (done) done(error);
}

void AppUpdateController::start() {
  if (started_ || disposed_) return;
  started_ = true;
  if (manifestUrl_.isEmpty()) {
    setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::unconfigured}));
    return;
  }
  // A check already made today skips only the first one; the periodic timer is armed either way.
  // With the default options they fire after 15 seconds and every 24 hours (86400 * 1000 ms).
  if (shouldRunAutomaticCheck(Clock::current().nowLocal())) {
    firstCheckTimer_.start(firstCheckDelayMs_);
  } else {
    setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::idle}));
  }
  periodicTimer_.start(checkIntervalMs_);
}

void AppUpdateController::recordCheckTime(std::int64_t micros) {
  if (onCheckRecorded_) onCheckRecorded_(micros);
}

// A refused call completes done at once with null and emits no operationFinished. Otherwise the
// outcome arrives in the backend's callback, where both the success and the failure path clear
// busy_ and end in finish.
void AppUpdateController::checkForUpdates(bool manual, Done done) {
  if (busy_ || disposed_ || snapshot_.status == AppUpdateStatus::downloading ||
      snapshot_.status == AppUpdateStatus::openingInstaller) {
    if (done) done(nullptr);
    return;
  }
  if (manifestUrl_.isEmpty()) {
    AppUpdateSnapshotChange change{.status = AppUpdateStatus::unconfigured, .clearErrorMessage = true};
    // This time lives in the snapshot alone; it is not passed to recordCheckTime, since no check
    // took place.
    if (manual) change.lastCheckedAt = localDateTimeFromMicros(Clock::current().nowMicros());
    setSnapshot(snapshot_.copyWith(change));
    finish(done, nullptr);
    return;
  }
  // Set before the snapshot is published, so a slot that answers the signal by asking for another
  // check is turned away.
  busy_ = true;
  setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::checking, .clearErrorMessage = true}));

  backend_->fetchManifest(manifestUrl_, [this, done](std::optional<AppUpdateManifest> manifest,
                                                     std::exception_ptr error) {
    if (!error) {
      try {
        const auto release = manifest->releaseForCurrentPlatform();
        // One clock reading serves the snapshot and the recorder, so the shown and the stored time
        // agree.
        const std::int64_t micros = Clock::current().nowMicros();
        const QDateTime checkTime = localDateTimeFromMicros(micros);
        // A fresh answer voids an earlier download: its path and progress are cleared, so an
        // installer from a previous manifest is not offered with the new release.
        AppUpdateSnapshotChange change{.lastCheckedAt = checkTime,
                                       .clearErrorMessage = true,
                                       .clearDownloadProgress = true,
                                       .clearDownloadedInstallerPath = true};
        // A manifest without a release for this platform counts as up to date, with the running
        // version given as the latest.
        if (!release) {
          change.status = AppUpdateStatus::upToDate;
          change.latestVersion = currentVersion_;
          change.publishedAt = manifest->publishedAt;
          // The clear flag accompanies an absent date, so that a date from an earlier check does
          // not linger.
          change.clearPublishedAt = !manifest->publishedAt.has_value();
          change.releaseNotes = manifest->notes;
          change.clearPackage = true;
          change.clearReleasePageUrl = true;
          change.hasUnreadUpdate = false;
        } else {
          // An equal or lower version ends as up to date, though its notes, package and page
          // address are still taken over.
          const bool newer = compareVersionStrings(release->version, currentVersion_) > 0;
          change.latestVersion = release->version;
          change.publishedAt = release->publishedAt;
          change.clearPublishedAt = !release->publishedAt.has_value();
          change.releaseNotes = release->notes;
          change.package = release->package;
          change.clearPackage = !release->package.has_value();
          change.releasePageUrl = release->releasePageUrl;
          change.clearReleasePageUrl = !release->releasePageUrl.has_value();
          if (newer) {
            change.status = AppUpdateStatus::available;
            // The unread flag is raised once per version. If 1.3.0 was announced and seen, the
            // next check finds latestVersion already at 1.3.0 and keeps the flag cleared; finding
            // 1.4.0 raises it again.
            const bool alreadyAnnounced = snapshot_.latestVersion && *snapshot_.latestVersion == release->version;
            change.hasUnreadUpdate = alreadyAnnounced ? snapshot_.hasUnreadUpdate : true;
          } else {
            change.status = AppUpdateStatus::upToDate;
            change.hasUnreadUpdate = false;
          }
        }
        setSnapshot(snapshot_.copyWith(change));
        // If storing the time throws, the catch below sends this check down the failure path,
        // which replaces the result just published.
        recordCheckTime(micros);
        // Cleared before finish, so that done or a slot on operationFinished can start the next
        // operation.
        busy_ = false;
        finish(done, nullptr);
        return;
      } catch (...) {
        error = std::current_exception();
      }
    }
    // A failed check is stamped and recorded too, so shouldRunAutomaticCheck counts it like a
    // successful one.
    const std::int64_t micros = Clock::current().nowMicros();
    setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::failed,
                                    .lastCheckedAt = localDateTimeFromMicros(micros),
                                    .errorMessage = humanizeError(error),
                                    .clearDownloadProgress = true}));
    // The check's own error is already in the snapshot. Only a failure to store the time goes to
    // done, and it is held back until busy_ is cleared, or later checks would be refused.
    std::exception_ptr passOn;
    try {
      recordCheckTime(micros);
    } catch (...) {
      passOn = std::current_exception();
    }
    busy_ = false;
    finish(done, passOn);
  });
}

// Does nothing but complete done without a package or while a check, download or open runs. busy_
// stays untouched: the downloading status itself keeps out further checks and downloads.
void AppUpdateController::downloadLatestPackage(Done done) {
  if (disposed_ || !snapshot_.hasPackage() || snapshot_.status == AppUpdateStatus::downloading ||
      snapshot_.status == AppUpdateStatus::openingInstaller || busy_) {
    if (done) done(nullptr);
    return;
  }
  // Copied so that the request keeps its own package while the snapshot is replaced below.
  const AppUpdatePackage package = *snapshot_.package;
  setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::downloading,
                                  .downloadProgress = 0.0,
                                  .clearErrorMessage = true,
                                  .clearDownloadedInstallerPath = true}));
  // Download failures are reported through the snapshot, and done still gets null. The package is
  // kept, so the download can be started again.
  const auto fail = [this, done](std::exception_ptr error) {
    setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::failed,
                                    .errorMessage = humanizeError(error),
                                    .clearDownloadProgress = true,
                                    .clearDownloadedInstallerPath = true}));
    finish(done, nullptr);
  };
  // A package on this machine is only taken from a manifest on this machine:
  // a remote manifest may not point the app at local files.
  if (QUrl(package.url.trimmed()).isLocalFile() && !isLocalAddress(manifestUrl_)) {
    fail(std::make_exception_ptr(AppUpdateError(AppUpdateError::Kind::other, appUpdateInsecureAddressText())));
    return;
  }
  backend_->downloadPackage(
      package,
      [this](qint64 received, qint64 total) {
        // Without a total there is no fraction to show, and a late report must not turn a finished
        // or failed status back into downloading.
        if (total <= 0 || snapshot_.status != AppUpdateStatus::downloading) return;
        // For example, 512 of 2048 bytes gives 0.25; a count beyond the announced total is held at
        // 1.0.
        const double fraction = std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0);
        setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::downloading, .downloadProgress = fraction}));
      },
      [this, done, fail](std::optional<QString> path, std::exception_ptr error) {
        if (error) return fail(error);
        setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::downloaded,
                                        .downloadProgress = 1.0,
                                        .downloadedInstallerPath = *path,
                                        .clearErrorMessage = true}));
        finish(done, nullptr);
      });
}

// Both sides pass through QUrl and toLocalFile, so an encoded address matches the plain path: a
// space written as %20 equals a real one.
bool AppUpdateController::isDownloadedInstallerAddress(const QString& address) const {
  if (!snapshot_.hasDownloadedInstaller()) return false;
  const QUrl url(address.trimmed());
  return url.isLocalFile() && url.toLocalFile() == QUrl::fromLocalFile(snapshot_.downloadedInstallerPath->trimmed()).toLocalFile();
}

// Unlike a check or download this finishes before it returns, so done has run by then. Release
// pages pass through the openingInstaller status as well.
void AppUpdateController::openUri(const QString& address, Done done) {
  if (disposed_) {
    if (done) done(nullptr);
    return;
  }
  const bool installer = isDownloadedInstallerAddress(address);
  setSnapshot(snapshot_.copyWith({.status = AppUpdateStatus::openingInstaller, .clearErrorMessage = true}));
  try {
    if (installer) {
      // The file may have changed since it was verified; it is opened only
      // while it still matches the manifest's digest.
      const QString path = snapshot_.downloadedInstallerPath->trimmed();
      const QString expected = snapshot_.package ? snapshot_.package->sha256 : QString();
      if (!sha256Matches(sha256HexOfFile(path), expected)) {
        throw AppUpdateError(AppUpdateError::Kind::integrity, appUpdateIntegrityFailureText());
      }
    }
    backend_->openUri(address);
    // The installer path decides which status follows: downloaded while one is held, otherwise
    // available.
    setSnapshot(snapshot_.copyWith(
        {.status = snapshot_.hasDownloadedInstaller() ? AppUpdateStatus::downloaded : AppUpdateStatus::available}));
  } catch (...) {
    // The installer path survives this failure, whereas a failed download clears it.
    setSnapshot(snapshot_.copyWith(
        {.status = AppUpdateStatus::failed, .errorMessage = humanizeError(std::current_exception())}));
  }
  finish(done, nullptr);
}

QString AppUpdateController::primaryActionLabel() const {
  return appUpdatePrimaryAction(snapshot_, safeUri(snapshot_.releasePageUrl).has_value()).label;
}

// Uses the same function and inputs as primaryActionLabel, so label and action agree for a given
// snapshot. Change both together.
void AppUpdateController::runPrimaryAction(Done done) {
  const AppUpdatePrimaryAction action =
      appUpdatePrimaryAction(snapshot_, safeUri(snapshot_.releasePageUrl).has_value());
  switch (action.kind) {
    case AppUpdateActionKind::downloadPackage:
      downloadLatestPackage(std::move(done));
      return;
    case AppUpdateActionKind::openReleasePage:
      // The dereference relies on this kind being chosen only when the flag passed above was true.
      openUri(*safeUri(snapshot_.releasePageUrl), std::move(done));
      return;
    case AppUpdateActionKind::openInstaller:
      if (!snapshot_.hasDownloadedInstaller()) {
        setSnapshot(snapshot_.copyWith(
            {.status = AppUpdateStatus::failed, .errorMessage = QStringLiteral("找不到已下载的安装包。")}));
        finish(done, nullptr);
        return;
      }
      // openUri takes an address, not a path. isDownloadedInstallerAddress decodes this one again
      // and recognises the installer, which brings in the digest comparison.
      openUri(QUrl::fromLocalFile(snapshot_.downloadedInstallerPath->trimmed()).toString(QUrl::FullyEncoded),
              std::move(done));
      return;
    case AppUpdateActionKind::manualCheck:
      checkForUpdates(true, std::move(done));
      return;
    case AppUpdateActionKind::none:
      break;
  }
  // Reached only for the none kind; the other cases have already handed done on or completed it.
  if (done) done(nullptr);
}

// What was found at the old address says nothing about the new one, so release, package, download
// and error are dropped, while lastCheckedAt stays. A blank override returns to the default
// address. No check is started here.
void AppUpdateController::updateManifestUrl(const std::optional<QString>& overrideUrl) {
  const QString next = normalizeManifestUrl(overrideUrl);
  if (next == manifestUrl_) return;
  manifestUrl_ = next;
  setSnapshot(snapshot_.copyWith({.status = next.isEmpty() ? AppUpdateStatus::unconfigured : AppUpdateStatus::idle,
                                  .releaseNotes = QStringList(),
                                  .hasUnreadUpdate = false,
                                  .clearLatestVersion = true,
                                  .clearPublishedAt = true,
                                  .clearPackage = true,
                                  .clearReleasePageUrl = true,
                                  .clearErrorMessage = true,
                                  .clearDownloadProgress = true,
                                  .clearDownloadedInstallerPath = true}));
}

void AppUpdateController::markUpdateSeen() {
  // Returning early spares listeners a snapshotChanged without a change.
  if (!snapshot_.hasUnreadUpdate) return;
  setSnapshot(snapshot_.copyWith({.hasUnreadUpdate = false}));
}

void AppUpdateController::dispose() {
  if (disposed_) return;
  firstCheckTimer_.stop();
  periodicTimer_.stop();
  // Set before close, so that callbacks run by the closing backend cannot emit signals.
  disposed_ = true;
  backend_->close();
}
