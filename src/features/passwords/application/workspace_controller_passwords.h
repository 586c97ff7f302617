#pragma once

// The password module's actions on the workspace state and its gate
// operations.
//
// Actions are pure: each takes the state and returns the next one; `apply`
// hands a changed result to the controller (notify and persist). No action
// touches a file: the persist writes the vaults (the vault files while
// unlocked, the secure index while locked, the legacy folders while the
// module is not set up). Actions keep `passwordEntriesOrigin`; only a
// reload sets it.
//
// Gate operations (unlock, lock, set-up, migration, KDBX import) each run as
// one job on the root I/O queue, after every persist requested before them:
// the storage call, then the module's read. bcrypt and key derivation never
// run on the UI thread. Persists requested while the job runs leave the
// passwords module alone; the UI thread then adopts the read (selection
// rules below), notifies and persists. A read that fails after the storage
// call leaves the module locked (no unlocked session without its entries)
// and reports the error.

#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "features/passwords/domain/password_records.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_state.h"

class KdbxCancellation;

struct PasswordsActionResult {
  WorkspaceState state;
  // False when the action stopped at its guard: nothing to notify or persist.
  bool changed = false;
  // The id of a created vault or entry.
  std::optional<QString> value;
};

class WorkspaceControllerPasswordsActions {
 public:
  // --- queries and selection rules ---
  static std::optional<PasswordEntry> passwordEntryById(const WorkspaceState& state, const QString& entryId);
  static QString resolveNextActivePasswordVaultId(const std::vector<PasswordVault>& vaults,
                                                  const std::optional<QString>& preferredVaultId = std::nullopt);
  static QString resolveNextActivePasswordEntryId(const std::vector<PasswordEntry>& entries, const QString& vaultId,
                                                  const std::optional<QString>& preferredEntryId = std::nullopt);

  // --- vault actions (work in every state of the module) ---
  // Blank name: unchanged. Appends "password-vault-<micros>", makes it the
  // active vault and clears the active entry.
  static PasswordsActionResult createPasswordVault(const WorkspaceState& state, const QString& description,
                                                   const QString& name);
  // Blank name: unchanged. Every vault of the id takes the trimmed texts.
  static PasswordsActionResult updatePasswordVault(const WorkspaceState& state, const QString& description,
                                                   const QString& name, const QString& vaultId);
  // Removes the vault and its entries; the first remaining vault becomes
  // active with its first entry. Changes also when no vault had the id.
  static PasswordsActionResult deletePasswordVault(const WorkspaceState& state, const QString& vaultId);
  // As a reorderable list reports a drop: nothing unless 0 <= old < n and
  // 0 <= new <= n; the new index counts positions before the removal.
  static PasswordsActionResult reorderPasswordVaults(const WorkspaceState& state, int newIndex, int oldIndex);
  // Unknown ids select the first vault; the active entry is cleared.
  static PasswordsActionResult selectPasswordVault(const WorkspaceState& state, const QString& vaultId);

  // --- entry actions (reached from the unlocked page) ---
  static PasswordsActionResult createPasswordEntry(const WorkspaceState& state, const QString& account, bool favorite,
                                                   const QString& notes, const QString& password,
                                                   const QStringList& tags, const QString& title,
                                                   const QString& vaultId, const QString& website);
  static PasswordsActionResult updatePasswordEntry(const WorkspaceState& state, const QString& account,
                                                   const QString& entryId, bool favorite, const QString& notes,
                                                   const QString& password, const QStringList& tags,
                                                   const QString& title, const QString& vaultId,
                                                   const QString& website);
  static PasswordsActionResult deletePasswordEntry(const WorkspaceState& state, const QString& entryId);
  static PasswordsActionResult selectPasswordEntry(const WorkspaceState& state, const QString& entryId);
  // lastUsedAt = now (nothing else); changes also when no entry had the id.
  static PasswordsActionResult markPasswordEntryUsed(const WorkspaceState& state, const QString& entryId);

  // Puts a changed result in place with notify and persist.
  static void apply(WorkspaceController& controller, const PasswordsActionResult& result);

  // --- gate operations ---
  // The module's status for the state's data root (read on the root queue).
  static QFuture<PasswordModuleStatus> inspectPasswordModule(WorkspaceController& controller);
  // False when the password does not match; true once the vaults were read
  // and adopted. A set `cancel` stops the vault reads (KdbxCancelledError)
  // and leaves the module locked.
  static QFuture<bool> unlockPasswordModule(WorkspaceController& controller, const QString& password,
                                            std::shared_ptr<KdbxCancellation> cancel = nullptr);
  // Closes the session after every earlier persist reached the files, then
  // reloads (the entries leave the state).
  static QFuture<void> lockPasswordModule(WorkspaceController& controller);
  static QFuture<void> initializePasswordModule(WorkspaceController& controller, const QString& password);
  static QFuture<void> migrateLegacyPasswordsToKdbx(WorkspaceController& controller, const QString& password);
  static QFuture<void> importKdbxPasswordVault(WorkspaceController& controller, const QString& masterPassword,
                                               const QString& sourcePassword, const QString& sourcePath,
                                               std::shared_ptr<KdbxCancellation> cancel = nullptr);
  // Re-reads the module into the state, as a gate operation without a
  // storage step; with `persist` it notifies and persists.
  static QFuture<void> reloadPasswordsFromStorage(WorkspaceController& controller, bool persist);
};
