/*
 * Keeps a small JSON object of app-wide settings in launcher.json and prepares the data root
 * folder that it points to. Each setter reads the whole object, changes its own key and writes the
 * object back, so the other keys survive. Root paths pass through normalizeRootPath before they
 * are stored, checked or created, so differently typed forms of a path compare alike. The last
 * root read or saved is also held in process memory behind a mutex, which lets
 * defaultStorageProfile work without opening the launcher.
 */
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"

namespace {

std::mutex& rootMutex() {
  static std::mutex m;
  return m;
}

// Hold rootMutex for as long as the returned reference is used; the accessors below copy the value
// out while the lock is still held.
std::optional<QString>& lastRoot() {
  static std::optional<QString> root;
  return root;
}

QString envTrimmed(const char* name) { return qEnvironmentVariable(name).trimmed(); }

// USERPROFILE, or HOME when USERPROFILE is not set at all.
QString homeFolder() {
  // A USERPROFILE that is set but blank gives an empty home and does not fall through to HOME;
  // callers then use the current folder.
  if (qEnvironmentVariableIsSet("USERPROFILE")) return envTrimmed("USERPROFILE");
  return envTrimmed("HOME");
}

}  // namespace

QString WorkspaceStore::trimTrailingSeparators(const QString& path) { return PathUtils::trimTrailingSeparators(path); }

QString WorkspaceStore::join(const QString& base, const QString& part) { return PathUtils::join(base, part); }

void WorkspaceStore::writeTextFile(const QString& path, const QString& text) {
  StorageFs::writeFileAtomically(path, text, false);
}

QString WorkspaceStore::launcherFilePath() {
  const QString appData = envTrimmed("APPDATA");
  if (!appData.isEmpty()) return join(join(appData, QStringLiteral("Ombrix")), QStringLiteral("launcher.json"));
  const QString xdg = envTrimmed("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as it would make the launcher's place depend on the
  // current folder.
  if (!xdg.isEmpty() && xdg.startsWith(QLatin1Char('/'))) {
    return join(join(xdg, QStringLiteral("Ombrix")), QStringLiteral("launcher.json"));
  }
  const QString home = homeFolder();
  if (!home.isEmpty()) return join(home, QStringLiteral(".config/Ombrix/launcher.json"));
  return join(QDir::currentPath(), QStringLiteral("Ombrix/launcher.json"));
}

Json WorkspaceStore::readLauncher() {
  const QString path = launcherFilePath();
  std::optional<QString> text;
  try {
    text = StorageFs::readTextFile(path);
  } catch (const FileSystemError& e) {
    // Read and parse failures both become LauncherFileError with the path, so callers need to
    // catch one type only.
    throw LauncherFileError(e.message(), path);
  }
  // Blank text has to be caught before the parser, which would reject it as malformed JSON.
  if (!text || text->trimmed().isEmpty()) return Json::object();
  Json parsed;
  try {
    parsed = Json::parse(text->toStdString());
  } catch (const Json::parse_error& e) {
    throw LauncherFileError(QStringLiteral("FormatException: ") + QString::fromUtf8(e.what()), path);
  }
  return parsed.is_object() ? parsed : Json::object();
}

void WorkspaceStore::writeLauncher(const Json& object) { writeTextFile(launcherFilePath(), prettyJson(object)); }

// A key holding an empty string counts as not set, so callers never receive an empty value.
std::optional<QString> WorkspaceStore::readLauncherText(const char* key) {
  const Json launcher = readLauncher();
  const QString value = StorageFs::readString(launcher, key);
  if (value.isEmpty()) return std::nullopt;
  return value;
}

void WorkspaceStore::rememberRoot(const QString& root) {
  std::lock_guard lock(rootMutex());
  lastRoot() = root;
}

std::optional<QString> WorkspaceStore::lastRootPath() {
  std::lock_guard lock(rootMutex());
  return lastRoot();
}

void WorkspaceStore::resetLastRootPath() {
  std::lock_guard lock(rootMutex());
  lastRoot().reset();
}

// Remembers the root without looking at the disk, so lastRootPath may name a folder that does not
// exist; validConfiguredRootPath is the checked form.
std::optional<QString> WorkspaceStore::configuredRootPath() {
  const auto raw = readLauncherText("rootPath");
  if (!raw) return std::nullopt;
  const QString root = normalizeRootPath(*raw);
  rememberRoot(root);
  return root;
}

std::optional<QString> WorkspaceStore::validConfiguredRootPath() {
  const auto raw = readLauncherText("rootPath");
  if (!raw) return std::nullopt;
  const QString root = normalizeRootPath(*raw);
  // Leaves before rememberRoot, so an invalid configured root does not replace the one remembered
  // earlier.
  if (!isRootStructurallyValid(root)) return std::nullopt;
  rememberRoot(root);
  return root;
}

std::optional<QString> WorkspaceStore::configuredRootBookmarkBase64() {
  return readLauncherText("rootBookmarkBase64");
}

std::optional<QString> WorkspaceStore::configuredUpdateManifestUrl() {
  return readLauncherText("updateManifestUrl");
}

std::optional<std::int64_t> WorkspaceStore::configuredLastUpdateCheckAt() {
  const auto raw = readLauncherText("lastUpdateCheckAt");
  if (!raw) return std::nullopt;
  return parseIsoDateTimeMicros(*raw);
}

void WorkspaceStore::saveConfiguredRootAccess(const QString& path, const std::optional<QString>& bookmarkBase64) {
  const QString root = normalizeRootPath(path);
  Json launcher = readLauncher();
  launcher["rootPath"] = root.toStdString();
  const QString bookmark = bookmarkBase64.value_or(QString()).trimmed();
  if (bookmark.isEmpty()) {
    // A missing or blank bookmark removes the old one, which belonged to the previously saved
    // path.
    launcher.erase("rootBookmarkBase64");
  } else {
    launcher["rootBookmarkBase64"] = bookmark.toStdString();
  }
  writeLauncher(launcher);
  // Comes after the write: if writeLauncher throws, memory still holds the former root, in step
  // with the file.
  rememberRoot(root);
}

void WorkspaceStore::configureRoot(const QString& path, const std::optional<QString>& bookmarkBase64) {
  const QString root = normalizeRootPath(path);
  // The folders come first, so a root that cannot be created throws before launcher.json is
  // changed to name it.
  ensureRootStructure(root);
  saveConfiguredRootAccess(root, bookmarkBase64);
}

void WorkspaceStore::recordLastUpdateCheckAt(std::int64_t micros) {
  Json launcher = readLauncher();
  // Stored as ISO text in UTC, the form that configuredLastUpdateCheckAt parses back to
  // microseconds.
  launcher["lastUpdateCheckAt"] = isoUtcFromMicros(micros).toStdString();
  writeLauncher(launcher);
}

void WorkspaceStore::configureUpdateManifestUrl(const std::optional<QString>& url) {
  Json launcher = readLauncher();
  const QString value = url.value_or(QString()).trimmed();
  if (value.isEmpty()) {
    launcher.erase("updateManifestUrl");
  } else {
    launcher["updateManifestUrl"] = value.toStdString();
  }
  writeLauncher(launcher);
}

// Does not test whether the file is really broken; that decision is the caller's. Once it is
// moved, readLauncher sees no file and starts from an empty object, so the setters work again.
std::optional<QString> WorkspaceStore::moveBrokenLauncherAside() {
  const QString path = launcherFilePath();
  if (!QFileInfo::exists(path)) return std::nullopt;
  QString target = path + QStringLiteral(".broken-") + QString::number(MicrosIdSource::next());
  // QFile::rename does not overwrite an existing target, so an earlier kept copy cannot be lost
  // here.
  if (!QFile::rename(path, target)) {
    throw FileSystemError(QStringLiteral("Cannot move launcher.json aside"), path);
  }
  return target;
}

QString WorkspaceStore::suggestedRootPath() {
  const QString home = homeFolder();
  if (!home.isEmpty()) return join(join(home, QStringLiteral("Documents")), QStringLiteral("Ombrix Vault"));
  return join(QDir::currentPath(), QStringLiteral("local_store"));
}

StorageProfile WorkspaceStore::defaultStorageProfile(const std::optional<QString>& root) {
  // Uses the remembered root and does not read launcher.json, so before any root was remembered
  // this gives the suggested one.
  const QString chosen = root ? *root : lastRootPath().value_or(suggestedRootPath());
  const QString path = normalizeRootPath(chosen);
  return {QStringLiteral("Local-first"), path, join(path, QStringLiteral("notes")), QStringLiteral("Manual export backup"),
          QStringLiteral("Local File Vault")};
}

// Only trims, leaving quotes and trailing separators in the text; normalizeRootPath removes those
// later.
QString WorkspaceStore::sanitizeRootPathForPrompt(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? suggestedRootPath() : trimmed;
}

QString WorkspaceStore::normalizeRootPath(const QString& path) {
  QString s = path.trimmed();
  s.remove(QLatin1Char('"'));
  s = trimTrailingSeparators(s);
  return s.isEmpty() ? suggestedRootPath() : s;
}

// ensureRootStructure matches the "passwords" entry by name to give it owner-only access, so
// rename it in both places.
const QStringList& WorkspaceStore::rootFolders() {
  static const QStringList folders{
      QStringLiteral("boards"),     QStringLiteral("canvases"),  QStringLiteral("notes"),
      QStringLiteral("schedule"),   QStringLiteral("stickies"),  QStringLiteral("navigation"),
      QStringLiteral("passwords"),  QStringLiteral("resources"), QStringLiteral("settings")};
  return folders;
}

bool WorkspaceStore::isRootStructurallyValid(const QString& path) {
  const QString root = normalizeRootPath(path);
  if (!QFileInfo(root).isDir()) return false;
  if (!QFileInfo(join(root, QStringLiteral("root.meta.json"))).isFile()) return false;
  // Stickies, passwords and resources are not required, so a root without them is still valid;
  // ensureRootStructure adds them.
  for (const char* required : {"boards", "canvases", "notes", "schedule", "navigation", "settings"}) {
    if (!QFileInfo(join(root, QString::fromLatin1(required))).isDir()) return false;
  }
  return true;
}

// Can be run again on an existing root: folders already there are accepted and only what is
// missing is created.
void WorkspaceStore::ensureRootStructure(const QString& path) {
  const QString root = normalizeRootPath(path);
  if (!QDir().mkpath(root)) throw FileSystemError(QStringLiteral("Creation failed"), root);
  for (const QString& folder : rootFolders()) {
    const QString full = join(root, folder);
    if (folder == QStringLiteral("passwords")) {
      // It holds the master password's hash and the vault files: a new one
      // is for its owner only (an existing one keeps its mode).
      if (!QFileInfo(full).isDir() &&
          !QDir(root).mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        throw FileSystemError(QStringLiteral("Creation failed"), full);
      }
      // Skips mkpath below, since this folder either exists already or was just made with its own
      // permissions.
      continue;
    }
    if (!QDir().mkpath(full)) throw FileSystemError(QStringLiteral("Creation failed"), full);
  }
  const QString marker = join(root, QStringLiteral("root.meta.json"));
  // Written last, so a new root whose folders failed halfway has no marker and does not pass
  // isRootStructurallyValid. An existing marker is kept whatever it contains.
  if (!QFileInfo::exists(marker)) {
    Json meta = Json::object();
    meta["schemaVersion"] = 1;
    meta["app"] = "Ombrix";
    writeTextFile(marker, prettyJson(meta));
  }
}
