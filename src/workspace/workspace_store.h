#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "workspace/workspace_profiles.h"
#include "core/storage/json.h"
#include "core/storage/keyed_serial_queue.h"
#include "core/storage/serial_queue.h"
#include "core/storage/unreadable_file.h"
#include "core/storage/write_failure.h"

struct WorkspaceState;
struct WorkspaceReadBackLists;
struct WorkspaceWriteScope;
struct WorkspaceSettingsOverlay;

// One module's read or write failed; the message names the module
// ("boards: ...") so that the persist's log record says which one.
class WorkspaceModuleError : public std::runtime_error, public WriteFailureCarrier {
 public:
  // `failure`: the code and files of the write(s) behind it, when known.
  WorkspaceModuleError(const QString& module, const QString& cause, WriteFailure failure = {})
      : std::runtime_error((module + QStringLiteral(": ") + cause).toStdString()),
        module_(module),
        cause_(cause),
        failure_(std::move(failure)) {}
  const QString& module() const { return module_; }
  const QString& cause() const { return cause_; }
  const WriteFailure& writeFailure() const override { return failure_; }

 private:
  QString module_;
  QString cause_;
  WriteFailure failure_;
};

// What the user reads for the modules a WorkspaceModuleError names: the
// Chinese name of each ("passwords,stickies" -> "密码、便签"); a key without
// one stays as it is.
QString workspaceModuleNames(const QString& modules);

// launcher.json exists but cannot be read or parsed. Every launcher reader
// and writer fails with it, and so do the state read and write.
class LauncherFileError : public std::runtime_error {
 public:
  LauncherFileError(const QString& message, const QString& path)
      : std::runtime_error(message.toStdString()), path_(path) {}
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// The static gateway between the workspace and the disk: path helpers, the
// launcher file, the data root (and, in workspace_store_io, the state read
// and write). Launcher operations are synchronous and unqueued; each reads
// launcher.json anew.
class WorkspaceStore {
 public:
  // --- paths ---
  // base + "/" + part, with trailing separators of base and leading and
  // trailing separators of part removed; an empty side gives the other.
  static QString join(const QString& base, const QString& part);
  // Trimmed path without trailing "\" or "/", except "", a lone separator
  // and a drive root ("C:\").
  static QString trimTrailingSeparators(const QString& path);
  // Replaces the file's content through a flushed temporary file renamed
  // over the target; creates the parent folder. Throws FileSystemError.
  static void writeTextFile(const QString& path, const QString& text);

  // --- launcher.json ---
  // Where launcher.json lives: $APPDATA/Ombrix, else $XDG_CONFIG_HOME/Ombrix,
  // else <home>/.config/Ombrix, else <current folder>/Ombrix.
  static QString launcherFilePath();
  // The launcher object; empty when the file is missing, blank or holds
  // JSON that is not an object. Throws LauncherFileError when it does not
  // parse or cannot be read.
  static Json readLauncher();

  static std::optional<QString> configuredRootPath();
  static std::optional<QString> validConfiguredRootPath();
  static std::optional<QString> configuredRootBookmarkBase64();
  static std::optional<QString> configuredUpdateManifestUrl();
  // Microseconds since the epoch of lastUpdateCheckAt.
  static std::optional<std::int64_t> configuredLastUpdateCheckAt();

  static void configureRoot(const QString& path, const std::optional<QString>& bookmarkBase64 = std::nullopt);
  static void saveConfiguredRootAccess(const QString& path,
                                       const std::optional<QString>& bookmarkBase64 = std::nullopt);
  static void recordLastUpdateCheckAt(std::int64_t micros);
  static void configureUpdateManifestUrl(const std::optional<QString>& url);
  // Moves an unparsable launcher.json aside as launcher.json.broken-<stamp>
  // and returns the new path (nothing when there was no file).
  static std::optional<QString> moveBrokenLauncherAside();

  // --- the data root ---
  static QString suggestedRootPath();
  static QString sanitizeRootPathForPrompt(const QString& text);
  static QString normalizeRootPath(const QString& path);
  static bool isRootStructurallyValid(const QString& path);
  static void ensureRootStructure(const QString& path);
  // The folders of a root, in creation order.
  static const QStringList& rootFolders();

  // The storage profile of a root: the given one, else the last root, else
  // the suggested root, normalised; attachments under <root>/notes.
  static StorageProfile defaultStorageProfile(const std::optional<QString>& root = std::nullopt);

  // --- the state read and write (workspace_store_io.cpp) ---
  // Every read and write of the state runs on this one FIFO queue, off the
  // UI thread; a failed job does not stop the next.
  template <class F>
  static auto enqueueRootIo(F&& job) {
    return KeyedSerialQueue::storage().enqueue(KeyedSerialQueue::kRootIoKey, std::forward<F>(job));
  }
  // Upkeep on the same queue that gives way to every job queued after it.
  template <class F>
  static auto enqueueRootUpkeep(F&& job) {
    return KeyedSerialQueue::storage().enqueueWhenFree(KeyedSerialQueue::kRootIoKey, std::forward<F>(job));
  }

  // Synchronous; run inside the queue. `read` takes the valid configured
  // root (none: nothing is read); `readRoot` reads the given root.
  static std::optional<WorkspaceState> read();
  static WorkspaceState readRoot(const QString& root);
  // `state` with `notices` added to what its load could not use.
  static WorkspaceState withLoadNotices(const WorkspaceState& state, std::vector<unreadable_file::KeptCopy> notices);
  // `write` takes the configured root at the moment it runs (none: nothing
  // is written); `writeRoot` writes into the given root. Every module is
  // written even after another failed; the failures are then thrown together
  // as one WorkspaceModuleError naming each module.
  static void write(const WorkspaceState& state);
  static void write(const WorkspaceState& state, const WorkspaceWriteScope& scope);
  static void writeRoot(const QString& root, const WorkspaceState& state, const WorkspaceWriteScope& scope);
  // Queued forms. The root of a queued write is fixed when it is requested,
  // so a write requested for one root never lands in another after a
  // data-root switch. None: nothing is written.
  static QFuture<std::optional<WorkspaceState>> readQueued();
  static QFuture<void> writeQueued(const std::optional<QString>& root, const WorkspaceState& state,
                                   const WorkspaceWriteScope& scope);

  // settings/preferences.json and settings/ui_state.json.
  static QString preferencesFile(const QString& root);
  static QString uiStateFile(const QString& root);
  static Json preferencesJson(const WorkspaceState& state);
  static Json uiStateJson(const WorkspaceState& state);
  // Lays the two settings maps over the state; any failure keeps `state`.
  // Both maps empty: the state as it is. Otherwise preferences.json (not
  // empty) replaces the preferences whole, and of ui_state.json "route"
  // (the exact name of a route), "routeOrder", "hiddenPrimaryRoutes" and
  // "openFolders" (lists; their texts) and the selections, resourceNamespace
  // and resourceManagementSection (texts) replace the state's values; then
  // the state is normalised as its JSON form reads back
  // (WorkspaceState::withSettings; `readBack` as there).
  static WorkspaceState restoreSettingsState(const WorkspaceState& state, const Json& preferences, const Json& ui);
  static WorkspaceState restoreSettingsState(const WorkspaceState& state, const Json& preferences, const Json& ui,
                                             const WorkspaceReadBackLists& readBack);
  // The seed of `root` with its settings files laid over it as readRoot
  // lays them, read without keeping anything aside; none when a settings
  // file does not read cleanly (readRoot then keeps it aside and decides).
  static std::optional<WorkspaceState> settingsStateOf(const QString& root);
  // The values of the two maps that restoreSettingsState lays over a state.
  // Throws when preferences.json lacks a required value.
  static WorkspaceSettingsOverlay settingsOverlay(const Json& preferences, const Json& ui);

  // The last root read from or written to launcher.json in this process.
  static std::optional<QString> lastRootPath();
  static void resetLastRootPath();

 private:
  static void writeLauncher(const Json& object);
  static void rememberRoot(const QString& root);
  static std::optional<QString> readLauncherText(const char* key);
};
