#pragma once

// Records of the app update: the manifest that a release server publishes,
// the release chosen for this platform, the controller's status and its
// immutable snapshot, and the version comparison.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "core/storage/json.h"

// The version this build reports; the update check compares against it.
QString appBuiltInVersion();

// Platform keys of this build's release entries, most specific first; when
// none of them is present, the first key beginning with `prefix` is taken
// (case-sensitive). Another platform's build sets its own list here.
struct AppUpdatePlatformKeys {
  QStringList exactKeys;
  QString prefix;
};
const AppUpdatePlatformKeys& appUpdatePlatformKeys();

// The installer of a release. A package whose url is empty counts as absent.
struct AppUpdatePackage {
  QString url;
  QString sha256;
  std::optional<QString> fileName;

  bool operator==(const AppUpdatePackage&) const = default;
};

struct AppUpdatePlatformRelease {
  QString version;
  std::optional<AppUpdatePackage> package;
  QStringList notes;
  std::optional<QDateTime> publishedAt;
  std::optional<QString> releasePageUrl;
};

struct AppUpdateManifest {
  QString version;
  QStringList notes;
  std::optional<QDateTime> publishedAt;
  std::optional<QString> releasePageUrl;
  // Both maps keep the document's key order.
  std::vector<std::pair<QString, AppUpdatePackage>> packages;
  std::vector<std::pair<QString, AppUpdatePlatformRelease>> platforms;

  // Reads a manifest object. A string or array field holding another JSON
  // type throws JsonTypeError naming the field.
  static AppUpdateManifest fromJson(const Json& object);
  // The release for this build's platform keys, or none.
  std::optional<AppUpdatePlatformRelease> releaseForCurrentPlatform() const;
  std::optional<AppUpdatePackage> legacyPackageForCurrentPlatform() const;
};

// Splits at every run of non-digits; each segment becomes an integer (0 when it
// does not parse).
std::vector<long long> parseNumericParts(const QString& version);
// Negative when a is lower than b, 0 when equal, positive when higher.
int compareVersionStrings(const QString& a, const QString& b);

enum class AppUpdateStatus {
  idle,
  unconfigured,
  checking,
  upToDate,
  available,
  downloading,
  downloaded,
  openingInstaller,
  failed,
};

QString appUpdateStatusName(AppUpdateStatus status);

// Fields to replace in `AppUpdateSnapshot::copyWith`. A clear flag wins over a
// value given for the same field.
struct AppUpdateSnapshotChange {
  std::optional<AppUpdateStatus> status = std::nullopt;
  std::optional<QString> latestVersion = std::nullopt;
  std::optional<QDateTime> lastCheckedAt = std::nullopt;
  std::optional<QDateTime> publishedAt = std::nullopt;
  std::optional<QStringList> releaseNotes = std::nullopt;
  std::optional<AppUpdatePackage> package = std::nullopt;
  std::optional<QString> releasePageUrl = std::nullopt;
  std::optional<QString> errorMessage = std::nullopt;
  std::optional<double> downloadProgress = std::nullopt;
  std::optional<QString> downloadedInstallerPath = std::nullopt;
  std::optional<bool> hasUnreadUpdate = std::nullopt;
  bool clearLatestVersion = false;
  bool clearPublishedAt = false;
  bool clearPackage = false;
  bool clearReleasePageUrl = false;
  bool clearErrorMessage = false;
  bool clearDownloadProgress = false;
  bool clearDownloadedInstallerPath = false;
};

// What the settings page shows of the update; replaced as a whole.
struct AppUpdateSnapshot {
  QString currentVersion;
  AppUpdateStatus status = AppUpdateStatus::idle;
  std::optional<QString> latestVersion;
  std::optional<QDateTime> lastCheckedAt;
  std::optional<QDateTime> publishedAt;
  QStringList releaseNotes;
  std::optional<AppUpdatePackage> package;
  std::optional<QString> releasePageUrl;
  std::optional<QString> errorMessage;
  std::optional<double> downloadProgress;
  std::optional<QString> downloadedInstallerPath;
  bool hasUnreadUpdate = false;

  static AppUpdateSnapshot initial(const QString& currentVersion, bool hasManifestUrl);
  AppUpdateSnapshot copyWith(const AppUpdateSnapshotChange& change) const;
  bool hasPackage() const { return package.has_value() && !package->url.trimmed().isEmpty(); }
  bool hasDownloadedInstaller() const {
    return downloadedInstallerPath.has_value() && !downloadedInstallerPath->trimmed().isEmpty();
  }
};
