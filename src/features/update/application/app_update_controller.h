#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "features/update/domain/app_update_models.h"
#include "features/update/infrastructure/http_app_update_backend.h"

// The build's default manifest address (an https address of a static JSON
// file ending in /ombrix/update.json), set at configure time with
// ORVELLE_UPDATE_MANIFEST_URL; empty when the build has none.
QString appUpdateDefaultManifestUrl();

struct AppUpdateControllerOptions {
  // The default manifest address; unset takes the build's.
  std::optional<QString> defaultManifestUrl;
  // The version to compare against; empty takes the built-in one.
  QString currentVersion;
  AppUpdateNetworkTimeouts timeouts;
  int firstCheckDelayMs = 15 * 1000;
  int checkIntervalMs = 86400 * 1000;
};

// Finds out whether a newer release exists, downloads and verifies its
// installer and hands it to the desktop. One per shell. Every change of the
// snapshot emits snapshotChanged at once; the settings page draws it and the
// navigation rail shows the unread badge from it.
class AppUpdateController : public QObject {
  Q_OBJECT

 public:
  // Stores a completed check's time (microseconds since the epoch); may throw.
  using RecordCheckTime = std::function<void(std::int64_t micros)>;
  // Completion of an asynchronous operation: a failure passed on to the
  // caller, or null. Outcomes themselves are in the snapshot.
  using Done = std::function<void(std::exception_ptr)>;

  AppUpdateController(std::optional<std::int64_t> lastCheckedAtMicros,
                      std::optional<QString> manifestUrlOverride, RecordCheckTime onCheckRecorded,
                      AppUpdateControllerOptions options = {}, QObject* parent = nullptr);
  ~AppUpdateController() override;

  // A controller on launcher.json's lastUpdateCheckAt and updateManifestUrl
  // that records checks there. An unreadable launcher.json counts as empty.
  static std::unique_ptr<AppUpdateController> fromLauncherSettings(AppUpdateControllerOptions options = {},
                                                                   QObject* parent = nullptr);

  // Trimmed; "0.1.0-dev" when blank.
  static QString normalizeVersion(const QString& version);
  // The trimmed override when not blank, else the trimmed default.
  QString normalizeManifestUrl(const std::optional<QString>& overrideUrl) const;
  // The trimmed text when it is an absolute http or https address.
  static std::optional<QString> safeUri(const std::optional<QString>& text);

  const AppUpdateSnapshot& snapshot() const { return snapshot_; }
  // Starts the schedule once; later calls do nothing.
  void start();
  void checkForUpdates(bool manual = false, Done done = {});
  void runPrimaryAction(Done done = {});
  void downloadLatestPackage(Done done = {});
  void openUri(const QString& address, Done done = {});
  void updateManifestUrl(const std::optional<QString>& overrideUrl);
  void markUpdateSeen();
  QString primaryActionLabel() const;
  std::optional<QString> configuredManifestUrl() const;
  QString defaultManifestUrl() const { return defaultManifestUrl_; }
  bool hasUnreadUpdate() const { return snapshot_.hasUnreadUpdate; }
  // True without a last check, or when it lies on another local calendar day.
  bool shouldRunAutomaticCheck(const QDateTime& now) const;
  // Stops both timers, aborts requests in flight and stops notifying.
  void dispose();

  bool isBusy() const { return busy_; }
  bool isFirstCheckScheduled() const { return firstCheckTimer_.isActive(); }
  bool isPeriodicCheckScheduled() const { return periodicTimer_.isActive(); }
  int firstCheckDelayMs() const { return firstCheckTimer_.interval(); }
  int periodicIntervalMs() const { return periodicTimer_.interval(); }
  HttpAppUpdateBackend& backend() { return *backend_; }

 signals:
  void snapshotChanged();
  // A check, download or open has ended (with any outcome).
  void operationFinished();

 private:
  void setSnapshot(const AppUpdateSnapshot& next);
  void recordCheckTime(std::int64_t micros);
  void finish(const Done& done, std::exception_ptr error);
  bool isDownloadedInstallerAddress(const QString& address) const;

  HttpAppUpdateBackend* backend_;
  QString currentVersion_;
  QString defaultManifestUrl_;
  QString manifestUrl_;
  RecordCheckTime onCheckRecorded_;
  AppUpdateSnapshot snapshot_;
  QTimer firstCheckTimer_;
  QTimer periodicTimer_;
  int firstCheckDelayMs_;
  int checkIntervalMs_;
  bool started_ = false;
  bool busy_ = false;
  bool disposed_ = false;
};
