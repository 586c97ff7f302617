/*
 * Turns an update manifest's JSON into typed records, picks the release meant for this platform,
 * ranks version strings and derives new update snapshots. AppUpdateManifest::fromJson reads the
 * top-level fields first, because the platform entries parsed after them inherit missing notes,
 * date and release page from them. releaseForCurrentPlatform then looks up the platform keys,
 * falling back to the top-level fields and the packages map only when no platform entry was kept.
 * A string or notes field of the wrong type throws, whereas a blank value or an unreadable date
 * counts as absent.
 */
#include "features/update/domain/app_update_models.h"

#include "core/time/clock.h"
#include "core/time/date_time_format.h"

#ifndef ORVELLE_VERSION
#define ORVELLE_VERSION "1.4.0"
#endif

QString appBuiltInVersion() { return QStringLiteral(ORVELLE_VERSION); }

// The table is built on the first call and lives until the program ends. The order of exactKeys is
// the order of preference: a manifest holding both linux and linux-x64 yields the linux-x64 entry.
const AppUpdatePlatformKeys& appUpdatePlatformKeys() {
  static const AppUpdatePlatformKeys keys{
      {QStringLiteral("linux-x64"), QStringLiteral("linux"), QStringLiteral("linux-x86_64")},
      QStringLiteral("linux")};
  return keys;
}

namespace {

QString fieldLabel(const char* field) { return QString::fromLatin1(field); }

// A string field: missing or null is none; another type makes the manifest
// unreadable.
std::optional<QString> optionalString(const Json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    throw JsonTypeError(
        QStringLiteral("Update manifest field \"%1\" must be a string.").arg(fieldLabel(field)).toStdString());
  }
  return fromStd(it->get<std::string>());
}

QString trimmedString(const Json& object, const char* field) {
  return optionalString(object, field).value_or(QString()).trimmed();
}

std::optional<QString> nonBlank(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// The text form of one element of a notes array.
QString noteText(const Json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return fromStd(value.get<std::string>());
  return fromStd(value.dump());
}

// Notes: missing or null is none; each element as text, trimmed, blanks
// dropped.
std::optional<QStringList> optionalNotes(const Json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) {
    throw JsonTypeError(
        QStringLiteral("Update manifest field \"%1\" must be an array.").arg(fieldLabel(field)).toStdString());
  }
  QStringList notes;
  for (const auto& element : *it) {
    const QString text = noteText(element).trimmed();
    if (!text.isEmpty()) notes.append(text);
  }
  // An empty array gives an empty list, not none, which lets a platform entry override the
  // manifest's notes with no notes at all.
  return notes;
}

// A value of another JSON type throws through optionalString, but text that does not parse as a
// date is dropped as none, so a bad date does not cost the whole manifest.
std::optional<QDateTime> optionalDateTime(const Json& object, const char* field) {
  const auto text = nonBlank(optionalString(object, field).value_or(QString()));
  if (!text) return std::nullopt;
  const auto micros = parseIsoDateTimeMicros(*text);
  if (!micros) return std::nullopt;
  return localDateTimeFromMicros(*micros);
}

AppUpdatePackage packageFromJson(const Json& object) {
  AppUpdatePackage package;
  package.url = trimmedString(object, "url");
  package.sha256 = trimmedString(object, "sha256");
  package.fileName = nonBlank(optionalString(object, "fileName").value_or(QString()));
  return package;
}

std::optional<AppUpdatePackage> usablePackage(const AppUpdatePackage& package) {
  if (package.url.isEmpty()) return std::nullopt;
  return package;
}

// Returns a pointer into entries, valid while the vector is unchanged. Keys that became equal
// after trimming are kept as separate pairs, and the first one wins.
template <typename T>
const T* findKey(const std::vector<std::pair<QString, T>>& entries, const QString& key) {
  for (const auto& [name, value] : entries) {
    if (name == key) return &value;
  }
  return nullptr;
}

// The three keys in order, then the first key with the prefix.
template <typename T>
const T* pickForPlatform(const std::vector<std::pair<QString, T>>& entries) {
  const AppUpdatePlatformKeys& keys = appUpdatePlatformKeys();
  for (const QString& key : keys.exactKeys) {
    if (const T* found = findKey(entries, key)) return found;
  }
  // Reached only when no exact key is there; a key such as linux-x64-deb would match here, while
  // Linux-x64 would not, as case counts.
  for (const auto& [name, value] : entries) {
    if (name.startsWith(keys.prefix, Qt::CaseSensitive)) return &value;
  }
  return nullptr;
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool hasAsciiLetter(const QString& text) {
  for (const QChar c : text) {
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
      return true;
    }
  }
  return false;
}

}  // namespace

AppUpdateManifest AppUpdateManifest::fromJson(const Json& object) {
  AppUpdateManifest manifest;
  manifest.version = trimmedString(object, "version");
  manifest.notes = optionalNotes(object, "notes").value_or(QStringList());
  manifest.publishedAt = optionalDateTime(object, "publishedAt");
  manifest.releasePageUrl = nonBlank(optionalString(object, "releasePageUrl").value_or(QString()));

  const auto packages = object.find("packages");
  if (packages != object.end() && packages->is_object()) {
    for (const auto& [rawKey, value] : packages->items()) {
      const QString key = fromStd(rawKey).trimmed();
      // Entries with a blank key or a non-object value are skipped, so one malformed entry does
      // not reject the manifest; a mistyped field inside an accepted entry still throws.
      if (key.isEmpty() || !value.is_object()) continue;
      manifest.packages.emplace_back(key, packageFromJson(value));
    }
  }

  const auto platforms = object.find("platforms");
  if (platforms != object.end() && platforms->is_object()) {
    for (const auto& [rawKey, value] : platforms->items()) {
      const QString key = fromStd(rawKey).trimmed();
      if (key.isEmpty() || !value.is_object()) continue;
      AppUpdatePlatformRelease release;
      release.version = trimmedString(value, "version");
      const auto packageValue = value.find("package");
      if (packageValue != value.end() && packageValue->is_object()) {
        release.package = usablePackage(packageFromJson(*packageValue));
      }
      // A release may hold its installer in a nested package object or put url, sha256 and
      // fileName directly on itself. The nested form wins when its url is not blank.
      if (!release.package) release.package = usablePackage(packageFromJson(value));
      release.notes = optionalNotes(value, "notes").value_or(manifest.notes);
      release.publishedAt = optionalDateTime(value, "publishedAt");
      if (!release.publishedAt) release.publishedAt = manifest.publishedAt;
      release.releasePageUrl = nonBlank(optionalString(value, "releasePageUrl").value_or(QString()));
      if (!release.releasePageUrl) release.releasePageUrl = manifest.releasePageUrl;
      // Dropping an entry without a version matters to releaseForCurrentPlatform, which tests
      // whether platforms is empty. Its fields have been read by now, so a mistyped one has
      // already thrown.
      if (release.version.isEmpty()) continue;
      manifest.platforms.emplace_back(key, std::move(release));
    }
  }
  return manifest;
}

std::optional<AppUpdatePackage> AppUpdateManifest::legacyPackageForCurrentPlatform() const {
  // The key is settled before the url is looked at: if the chosen package has an empty url the
  // result is none, and no other key is tried.
  if (const AppUpdatePackage* found = pickForPlatform(packages)) return usablePackage(*found);
  return std::nullopt;
}

std::optional<AppUpdatePlatformRelease> AppUpdateManifest::releaseForCurrentPlatform() const {
  // One kept platform entry is enough to make platforms authoritative: when none of its keys fits,
  // the answer is none even if the top-level version is filled in.
  if (!platforms.empty()) {
    if (const AppUpdatePlatformRelease* found = pickForPlatform(platforms)) return *found;
    return std::nullopt;
  }
  if (version.isEmpty()) return std::nullopt;
  AppUpdatePlatformRelease release;
  release.version = version;
  release.notes = notes;
  release.publishedAt = publishedAt;
  release.releasePageUrl = releasePageUrl;
  release.package = legacyPackageForCurrentPlatform();
  return release;
}

// Digits gather in segment until another character or the end flushes them. For example,
// "v1.10.2-beta3" gives 1, 10, 2, 3; runs of separators add nothing because flush ignores an empty
// segment.
std::vector<long long> parseNumericParts(const QString& version) {
  std::vector<long long> parts;
  QString segment;
  const auto flush = [&] {
    if (segment.isEmpty()) return;
    bool ok = false;
    const long long value = segment.toLongLong(&ok);
    parts.push_back(ok ? value : 0);
    segment.clear();
  };
  for (const QChar c : version) {
    if (isAsciiDigit(c)) {
      segment.append(c);
    } else {
      flush();
    }
  }
  // The last number has no separator after it, so without this call "1.4.0" would lose its 0.
  flush();
  return parts;
}

// Compares number by number, so 1.10.0 ranks above 1.9.0, and a missing part counts as 0. When the
// numbers agree, the text with an ASCII letter ranks lower if the other has none: 1.4.0-beta comes
// before 1.4.0. Plain text order settles the rest, so 0 is returned only for identical strings.
int compareVersionStrings(const QString& a, const QString& b) {
  const auto left = parseNumericParts(a);
  const auto right = parseNumericParts(b);
  const std::size_t length = std::max(left.size(), right.size());
  for (std::size_t i = 0; i < length; ++i) {
    const long long l = i < left.size() ? left[i] : 0;
    const long long r = i < right.size() ? right[i] : 0;
    if (l != r) return l < r ? -1 : 1;
  }
  const bool leftLetter = hasAsciiLetter(a);
  const bool rightLetter = hasAsciiLetter(b);
  if (leftLetter != rightLetter) return leftLetter ? -1 : 1;
  const int text = QString::compare(a, b, Qt::CaseSensitive);
  return text < 0 ? -1 : (text > 0 ? 1 : 0);
}

QString appUpdateStatusName(AppUpdateStatus status) {
  switch (status) {
    case AppUpdateStatus::idle: return QStringLiteral("idle");
    case AppUpdateStatus::unconfigured: return QStringLiteral("unconfigured");
    case AppUpdateStatus::checking: return QStringLiteral("checking");
    case AppUpdateStatus::upToDate: return QStringLiteral("upToDate");
    case AppUpdateStatus::available: return QStringLiteral("available");
    case AppUpdateStatus::downloading: return QStringLiteral("downloading");
    case AppUpdateStatus::downloaded: return QStringLiteral("downloaded");
    case AppUpdateStatus::openingInstaller: return QStringLiteral("openingInstaller");
    case AppUpdateStatus::failed: return QStringLiteral("failed");
  }
  return QString();
}

AppUpdateSnapshot AppUpdateSnapshot::initial(const QString& currentVersion, bool hasManifestUrl) {
  AppUpdateSnapshot snapshot;
  snapshot.currentVersion = currentVersion;
  snapshot.status = hasManifestUrl ? AppUpdateStatus::idle : AppUpdateStatus::unconfigured;
  return snapshot;
}

// Starts from a full copy, so an unset member of change means keep the old value. lastCheckedAt
// has no clear flag and, once set, can only be replaced; releaseNotes is emptied by passing an
// empty list, and currentVersion cannot be changed here.
AppUpdateSnapshot AppUpdateSnapshot::copyWith(const AppUpdateSnapshotChange& change) const {
  AppUpdateSnapshot next = *this;
  if (change.status) next.status = *change.status;
  if (change.lastCheckedAt) next.lastCheckedAt = change.lastCheckedAt;
  if (change.releaseNotes) next.releaseNotes = *change.releaseNotes;
  if (change.hasUnreadUpdate) next.hasUnreadUpdate = *change.hasUnreadUpdate;
  // Generic because the optional fields differ in type. Testing clear first is what makes the flag
  // win over a value.
  const auto apply = [](auto& field, const auto& value, bool clear) {
    if (clear) {
      field.reset();
    } else if (value) {
      field = value;
    }
  };
  apply(next.latestVersion, change.latestVersion, change.clearLatestVersion);
  apply(next.publishedAt, change.publishedAt, change.clearPublishedAt);
  apply(next.package, change.package, change.clearPackage);
  apply(next.releasePageUrl, change.releasePageUrl, change.clearReleasePageUrl);
  apply(next.errorMessage, change.errorMessage, change.clearErrorMessage);
  apply(next.downloadProgress, change.downloadProgress, change.clearDownloadProgress);
  apply(next.downloadedInstallerPath, change.downloadedInstallerPath, change.clearDownloadedInstallerPath);
  return next;
}
