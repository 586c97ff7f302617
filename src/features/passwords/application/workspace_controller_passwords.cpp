/*
 * Edits the workspace state for vaults and entries, and runs the storage operations that open,
 * close, build or re-read the password module. The editing half works on copies: each action
 * returns a PasswordsActionResult, and the state in the controller moves only once that result is
 * passed to apply. The storage half goes mostly through runGate, which carries a GateOutcome from
 * the root queue back to the UI thread and swaps its lists into whatever state the controller
 * holds by then. Its order matters: hold the module's writes, wait for earlier persists, run the
 * step and the read, release the hold, then apply.
 */
#include "features/passwords/application/workspace_controller_passwords.h"

#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <exception>
#include <functional>

#include "core/storage/serial_queue.h"
#include "core/threads/ui_thread.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/passwords/application/passwords_queries.h"
#include "features/passwords/domain/password_selection.h"
#include "features/passwords/infrastructure/kdbx/kdbx_cancellation.h"
#include "features/passwords/infrastructure/password_secure_session.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "workspace/workspace_module_storages.h"
#include "workspace/workspace_store.h"

using Actions = WorkspaceControllerPasswordsActions;

namespace {

PasswordsActionResult unchanged(const WorkspaceState& state) { return {state, false, std::nullopt}; }

PasswordsActionResult changedTo(WorkspaceState state, std::optional<QString> value = std::nullopt) {
  return {std::move(state), true, std::move(value)};
}

// --- gate operations ---

// What one gate job hands back to the UI thread.
struct GateOutcome {
  // False: the storage refused (a wrong password at unlock); nothing read.
  bool accepted = true;
  // The module as read after the storage step (also, locked, after a
  // failed read, so the state follows the index on disk).
  std::optional<PasswordsSnapshot> snapshot;
  // May be set together with a snapshot: when the read fails but the second, locked read works,
  // the state takes the locked lists and the caller still gets the error.
  std::exception_ptr error;
  // The snapshot's lists, made shared on the worker together with the
  // entries' listing, so that the UI thread only swaps them in.
  SharedList<PasswordVault> vaults;
  // Filled by shareSnapshot only when there is a snapshot, so read both lists only after checking
  // it.
  SharedList<PasswordEntry> entries;
};

// Moves the snapshot's lists into shared lists and makes the listing the
// entries page reads (search text, order, health, counts) here, off the UI
// thread.
void shareSnapshot(GateOutcome& out) {
  if (!out.snapshot) return;
  // These moves empty the snapshot's own lists. Afterwards only its remaining fields, such as
  // entriesOrigin, may be read from it.
  out.vaults = makeSharedList(std::move(out.snapshot->vaults));
  out.entries = makeSharedList(std::move(out.snapshot->entries));
  // The result is dropped on purpose: the call is made so that the listing is already known when
  // the UI asks. It has to be given this very list object, because listings are kept per list
  // object and an equal copy would not find it.
  passwords_queries::passwordsListing(out.entries);
}

// The storage step of a gate job, run inside the root queue. Answers whether
// it was accepted; it may fill `snapshot` with the module's read itself.
using GateStep = std::function<bool(const QString& root, std::optional<PasswordsSnapshot>& snapshot)>;

// Runs on the caller's thread up to the queueing and returns at once. The returned future ends
// after the state was swapped, so a continuation on it sees the new lists. Failures travel as
// GateOutcome::error and not as an exception of this future; gateVoid and unlockPasswordModule
// turn them back into one.
QFuture<GateOutcome> runGate(WorkspaceController& controller, GateStep step) {
  const WorkspaceState state = controller.state();
  const QString root = state.storage.path;
  const SharedList<PasswordVault> vaults = state.passwordVaults;
  const SharedList<PasswordEntry> entries = state.passwordEntries;
  // Persists requested from now on leave the module to this job.
  controller.holdPasswordsWrites();
  // Asked for after the hold, so that no persist can slip in between: one requested earlier is
  // waited for, one requested later skips the module.
  const QFuture<void> earlier = controller.whenEarlierPersistsEnd();
  // The job is copied into several closures below; the shared pointer lets those copies use one
  // step with its captures.
  auto storageStep = std::make_shared<GateStep>(std::move(step));
  auto read = [=]() {
    GateOutcome out;
    try {
      out.accepted = (*storageStep)(root, out.snapshot);
    } catch (...) {
      // The storage step leaves the session as its contract says.
      out.error = std::current_exception();
      // Without a snapshot the UI thread only ends the hold and leaves the lists in the state as
      // they were.
      return out;
    }
    // A refused step needs no read, and a step that has filled the snapshot itself, as unlock
    // does, must not cause the vaults to be read a second time.
    if (!out.accepted || out.snapshot) return out;
    try {
      out.snapshot = PasswordsModuleStorage::read(root, *entries, *vaults);
    } catch (...) {
      // Kept even if the read below succeeds, so the caller learns that the operation failed.
      out.error = std::current_exception();
      // No unlocked session without its entries: the next persist would
      // rebuild the vault files from a list that lacks them.
      if (PasswordSecureSession::instance().isUnlockedFor(root)) PasswordsModuleStorage::lock();
      try {
        out.snapshot = PasswordsModuleStorage::read(root, *entries, *vaults);
      } catch (...) {
        // With no snapshot the state keeps its present lists; the error already stored is the one
        // reported.
        out.snapshot.reset();
      }
    }
    return out;
  };
  // Wraps the read so that each of its return paths passes through shareSnapshot while still on
  // the worker.
  auto job = [read]() {
    GateOutcome out = read();
    shareSnapshot(out);
    return out;
  };
  // The job is queued once every earlier persist ended (whatever its
  // outcome); nothing waits on a thread meanwhile.
  auto result = std::make_shared<QPromise<GateOutcome>>();
  result->start();
  // Two continuations below can call enqueue, one for a finished future and one for a cancelled
  // one. The first call sets the flag and queues the job; a further call sees true and returns, so
  // the storage step cannot run twice.
  auto queued = std::make_shared<std::atomic<bool>>(false);
  auto enqueue = [result, queued, job]() {
    if (queued->exchange(true)) return;
    WorkspaceStore::enqueueRootIo(job).then([result](GateOutcome out) {
      result->addResult(std::move(out));
      result->finish();
    });
  };
  // A copy that is not const, since QFuture::then cannot be called on a const future.
  QFuture<void> afterEarlier = earlier;
  // Taking the QFuture itself as argument lets the first handler run after a failed persist too,
  // where a handler without it would be skipped. Cancellation does not reach that handler and is
  // caught by onCanceled.
  afterEarlier.then([enqueue](QFuture<void>) { enqueue(); }).onCanceled([enqueue] { enqueue(); });
  QFuture<GateOutcome> outcome = result->future();
  QPointer<WorkspaceController> self(&controller);
  return ui_thread::after(outcome).then(&controller, [self, root](GateOutcome out) {
    if (!self) return out;
    // Comes before the checks below, so the hold also ends after a refusal, an error or a frozen
    // controller. It must also come before apply, whose persist would otherwise still leave the
    // passwords module out.
    self->releasePasswordsWrites();
    if (self->isFrozen()) {
      // The data root was switched while the job ran: nothing of it may
      // stay unlocked behind the new root's back.
      if (PasswordSecureSession::instance().isUnlockedFor(root)) PasswordsModuleStorage::lock();
      return out;
    }
    if (out.snapshot) {
      // Built on the controller's state of this moment, not on the one captured at the start, so
      // that changes made elsewhere in the workspace while the job ran are kept.
      WorkspaceState next = workspace_module_storages::withPasswordsLists(self->state(), out.vaults, out.entries,
                                                                         out.snapshot->entriesOrigin);
      // Must stand before apply: next is moved away there, and the persist it requests should
      // already find these lists noted as stored.
      self->notePasswordListsAsStored(next.passwordVaults, next.passwordEntries);
      self->apply(std::move(next), ApplyMode::notifyAndPersist);
    }
    return out;
  });
}

// For steps whose answer carries no news: the accepted flag is dropped, and an error is rethrown
// into the returned future. The state has already been swapped by then.
QFuture<void> gateVoid(WorkspaceController& controller, GateStep step) {
  return runGate(controller, std::move(step)).then([](GateOutcome out) {
    if (out.error) std::rethrow_exception(out.error);
  });
}

}  // namespace

// --- queries ---

std::optional<PasswordEntry> Actions::passwordEntryById(const WorkspaceState& state, const QString& entryId) {
  // The first match wins when several entries share an id, and the caller gets a copy that
  // outlives the list.
  for (const PasswordEntry& entry : *state.passwordEntries) {
    if (entry.id == entryId) return entry;
  }
  return std::nullopt;
}

QString Actions::resolveNextActivePasswordVaultId(const std::vector<PasswordVault>& vaults,
                                                  const std::optional<QString>& preferredVaultId) {
  return password_selection::resolveNextActivePasswordVaultId(vaults, preferredVaultId);
}

QString Actions::resolveNextActivePasswordEntryId(const std::vector<PasswordEntry>& entries, const QString& vaultId,
                                                  const std::optional<QString>& preferredEntryId) {
  return password_selection::resolveNextActivePasswordEntryId(entries, vaultId, preferredEntryId);
}

// --- vault actions ---

PasswordsActionResult Actions::createPasswordVault(const WorkspaceState& state, const QString& description,
                                                   const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return unchanged(state);
  PasswordVault vault;
  vault.id = MicrosIdSource::nextId(QStringLiteral("password-vault"));
  vault.name = trimmed;
  vault.description = description.trimmed();
  vault.format = QStringLiteral("kdbx");
  // The list in the state is shared with other holders, so the edit goes to a copy that becomes a
  // new shared list. The other actions do the same.
  std::vector<PasswordVault> vaults = *state.passwordVaults;
  vaults.push_back(vault);
  // The empty entry id is passed explicitly, since a field left out of copyWith keeps its value
  // and would leave an entry of another vault selected.
  return changedTo(state.copyWith({.activePasswordVaultId = vault.id,
                                   .activePasswordEntryId = QString(),
                                   .passwordVaults = makeSharedList(std::move(vaults))}),
                   vault.id);
}

PasswordsActionResult Actions::updatePasswordVault(const WorkspaceState& state, const QString& description,
                                                   const QString& name, const QString& vaultId) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return unchanged(state);
  std::vector<PasswordVault> vaults = *state.passwordVaults;
  for (PasswordVault& vault : vaults) {
    if (vault.id == vaultId) vault = vault.copyWith(trimmed, description.trimmed());
  }
  return changedTo(state.copyWith({.passwordVaults = makeSharedList(std::move(vaults))}));
}

PasswordsActionResult Actions::deletePasswordVault(const WorkspaceState& state, const QString& vaultId) {
  std::vector<PasswordVault> vaults;
  for (const PasswordVault& vault : *state.passwordVaults) {
    if (vault.id != vaultId) vaults.push_back(vault);
  }
  std::vector<PasswordEntry> entries;
  for (const PasswordEntry& entry : *state.passwordEntries) {
    if (entry.vaultId != vaultId) entries.push_back(entry);
  }
  // Resolved from the filtered lists without a preferred id, so the selection moves to the first
  // remaining vault even if the deleted one was not active. With no vault left both ids become
  // empty.
  const QString activeVault = resolveNextActivePasswordVaultId(vaults);
  const QString activeEntry = activeVault.isEmpty() ? QString() : resolveNextActivePasswordEntryId(entries, activeVault);
  return changedTo(state.copyWith({.activePasswordVaultId = activeVault,
                                   .activePasswordEntryId = activeEntry,
                                   .passwordVaults = makeSharedList(std::move(vaults)),
                                   .passwordEntries = makeSharedList(std::move(entries))}));
}

PasswordsActionResult Actions::reorderPasswordVaults(const WorkspaceState& state, int newIndex, int oldIndex) {
  std::vector<PasswordVault> vaults = *state.passwordVaults;
  const int count = static_cast<int>(vaults.size());
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count) return unchanged(state);
  // Erasing the moved vault shifts those behind it one place forward, so a move to the right loses
  // one. With A B C D, old 0 and new 3 give target 2 and B C A D; old 3 and new 1 keep target 1
  // and give A D B C. A new index equal to the count thus lands at the end.
  const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
  PasswordVault moved = vaults[static_cast<std::size_t>(oldIndex)];
  vaults.erase(vaults.begin() + oldIndex);
  vaults.insert(vaults.begin() + target, std::move(moved));
  return changedTo(state.copyWith({.passwordVaults = makeSharedList(std::move(vaults))}));
}

PasswordsActionResult Actions::selectPasswordVault(const WorkspaceState& state, const QString& vaultId) {
  return changedTo(state.copyWith({.activePasswordVaultId = resolveNextActivePasswordVaultId(*state.passwordVaults, vaultId),
                                   .activePasswordEntryId = QString()}));
}

// --- entry actions ---

PasswordsActionResult Actions::createPasswordEntry(const WorkspaceState& state, const QString& account, bool favorite,
                                                   const QString& notes, const QString& password,
                                                   const QStringList& tags, const QString& title,
                                                   const QString& vaultId, const QString& website) {
  const QString trimmed = title.trimmed();
  if (trimmed.isEmpty()) return unchanged(state);
  PasswordEntry entry;
  entry.id = MicrosIdSource::nextId(QStringLiteral("password-entry"));
  entry.vaultId = vaultId;
  entry.title = trimmed;
  entry.account = account.trimmed();
  // Stored exactly as typed, unlike the trimmed texts around it, because blanks at its ends can be
  // part of a password.
  entry.password = password;
  entry.website = website.trimmed();
  entry.notes = notes.trimmed();
  entry.tags = password_selection::cleanPasswordTags(tags);
  entry.favorite = favorite;
  entry.updatedAt = currentTimestamp();
  std::vector<PasswordEntry> entries = *state.passwordEntries;
  entries.push_back(entry);
  return changedTo(state.copyWith({.activePasswordVaultId = vaultId,
                                   .activePasswordEntryId = entry.id,
                                   .passwordEntries = makeSharedList(std::move(entries))}),
                   entry.id);
}

PasswordsActionResult Actions::updatePasswordEntry(const WorkspaceState& state, const QString& account,
                                                   const QString& entryId, bool favorite, const QString& notes,
                                                   const QString& password, const QStringList& tags,
                                                   const QString& title, const QString& vaultId,
                                                   const QString& website) {
  const QString trimmed = title.trimmed();
  if (trimmed.isEmpty()) return unchanged(state);
  const QString now = currentTimestamp();
  const QStringList cleaned = password_selection::cleanPasswordTags(tags);
  std::vector<PasswordEntry> entries = *state.passwordEntries;
  for (PasswordEntry& entry : entries) {
    if (entry.id != entryId) continue;
    // Fields not named here, such as lastUsedAt, keep their values. A different vaultId moves the
    // entry, and the selection set below follows it there.
    entry = entry.copyWith({.vaultId = vaultId,
                            .title = trimmed,
                            .account = account.trimmed(),
                            .password = password,
                            .website = website.trimmed(),
                            .notes = notes.trimmed(),
                            .tags = cleaned,
                            .favorite = favorite,
                            .updatedAt = now});
  }
  return changedTo(state.copyWith({.activePasswordVaultId = vaultId,
                                   .activePasswordEntryId = entryId,
                                   .passwordEntries = makeSharedList(std::move(entries))}));
}

PasswordsActionResult Actions::deletePasswordEntry(const WorkspaceState& state, const QString& entryId) {
  // A copy taken before the filtering, because its vaultId is still needed to choose the next
  // selection.
  const std::optional<PasswordEntry> deleted = passwordEntryById(state, entryId);
  if (!deleted) return unchanged(state);
  std::vector<PasswordEntry> entries;
  for (const PasswordEntry& entry : *state.passwordEntries) {
    if (entry.id != entryId) entries.push_back(entry);
  }
  // Prefers the vault of the deleted entry, which need not be the active one. The next entry is
  // picked from the filtered list, so the deleted id cannot come back as the active one.
  const QString activeVault = resolveNextActivePasswordVaultId(*state.passwordVaults, deleted->vaultId);
  const QString activeEntry = activeVault.isEmpty() ? QString() : resolveNextActivePasswordEntryId(entries, activeVault);
  return changedTo(state.copyWith({.activePasswordVaultId = activeVault,
                                   .activePasswordEntryId = activeEntry,
                                   .passwordEntries = makeSharedList(std::move(entries))}));
}

PasswordsActionResult Actions::selectPasswordEntry(const WorkspaceState& state, const QString& entryId) {
  const std::optional<PasswordEntry> entry = passwordEntryById(state, entryId);
  if (!entry) return unchanged(state);
  // Sets both ids together, since the detail card shows an entry only when its vault is the active
  // one.
  return changedTo(state.copyWith({.activePasswordVaultId = entry->vaultId, .activePasswordEntryId = entry->id}));
}

PasswordsActionResult Actions::markPasswordEntryUsed(const WorkspaceState& state, const QString& entryId) {
  const QString now = currentTimestamp();
  std::vector<PasswordEntry> entries = *state.passwordEntries;
  for (PasswordEntry& entry : entries) {
    // updatedAt stays as it is, so using an entry does not count as changing it.
    if (entry.id == entryId) entry = entry.copyWith({.lastUsedAt = now});
  }
  return changedTo(state.copyWith({.passwordEntries = makeSharedList(std::move(entries))}));
}

void Actions::apply(WorkspaceController& controller, const PasswordsActionResult& result) {
  if (result.changed) controller.apply(result.state, ApplyMode::notifyAndPersist);
}

// --- gate operations ---

QFuture<PasswordModuleStatus> Actions::inspectPasswordModule(WorkspaceController& controller) {
  const QString root = controller.state().storage.path;
  // Only reads, so it takes no hold on the writes and leaves the state alone; the root is copied
  // because the job runs later.
  return WorkspaceStore::enqueueRootIo([root] { return PasswordsModuleStorage::inspect(root); });
}

QFuture<bool> Actions::unlockPasswordModule(WorkspaceController& controller, const QString& password,
                                            std::shared_ptr<KdbxCancellation> cancel) {
  // The vault files are decrypted at once beside the root queue, where
  // earlier writes (of any module) may still run; the unlock's own step
  // waits for them in its turn and takes what still holds.
  const QString dataRoot = controller.state().storage.path;
  // The closure shares ownership of the cancel token, which therefore lives as long as this run;
  // without one, a null pointer is passed on.
  QFuture<std::shared_ptr<const PasswordVaultsReadAhead>> ahead = QtConcurrent::run(
      [dataRoot, password, cancel] { return PasswordsModuleStorage::readVaultsAhead(dataRoot, password, cancel.get()); });
  GateStep step = [password, cancel, ahead](const QString& root, std::optional<PasswordsSnapshot>& snapshot) mutable {
    // Blocks the root queue's worker, not the UI thread, until the decryption ends. An exception
    // from it is rethrown here and becomes the outcome's error in runGate.
    ahead.waitForFinished();
    const std::shared_ptr<const PasswordVaultsReadAhead> readAhead = ahead.result();
    PasswordsSnapshot read;
    if (!PasswordsModuleStorage::unlock(root, password, cancel.get(), &read, readAhead.get())) return false;
    // Set only after a successful unlock. A refusal leaves the snapshot empty, so a wrong password
    // changes nothing in the state.
    snapshot = std::move(read);
    return true;
  };
  return runGate(controller, std::move(step)).then([](GateOutcome out) {
    // Checked before the flag, because accepted starts as true and stays true when the step
    // throws; reading it first would report a failed unlock as a success.
    if (out.error) std::rethrow_exception(out.error);
    return out.accepted;
  });
}

QFuture<void> Actions::lockPasswordModule(WorkspaceController& controller) {
  return gateVoid(controller, [](const QString&, std::optional<PasswordsSnapshot>&) {
    // The read that runGate makes next finds the session closed, and so brings back the lists as
    // they are while locked.
    PasswordsModuleStorage::lock();
    return true;
  });
}

QFuture<void> Actions::initializePasswordModule(WorkspaceController& controller, const QString& password) {
  return gateVoid(controller, [password](const QString& root, std::optional<PasswordsSnapshot>&) {
    PasswordsModuleStorage::initializeSecureStore(root, password);
    return true;
  });
}

QFuture<void> Actions::migrateLegacyPasswordsToKdbx(WorkspaceController& controller, const QString& password) {
  return gateVoid(controller, [password](const QString& root, std::optional<PasswordsSnapshot>&) {
    PasswordsModuleStorage::migrateLegacyToKdbx(root, password);
    return true;
  });
}

QFuture<void> Actions::importKdbxPasswordVault(WorkspaceController& controller, const QString& masterPassword,
                                               const QString& sourcePassword, const QString& sourcePath,
                                               std::shared_ptr<KdbxCancellation> cancel) {
  // Captures by value, as the job runs after this call has returned; the shared token stays alive
  // with it.
  return gateVoid(controller, [=](const QString& root, std::optional<PasswordsSnapshot>&) {
    PasswordsModuleStorage::importKdbxVault(root, masterPassword, sourcePassword, sourcePath, cancel.get());
    return true;
  });
}

QFuture<void> Actions::reloadPasswordsFromStorage(WorkspaceController& controller, bool persist) {
  // The step does nothing but accept, so runGate goes straight on to its read and keeps the hold,
  // the wait and the locking after a failed read.
  if (persist) return gateVoid(controller, [](const QString&, std::optional<PasswordsSnapshot>&) { return true; });
  const WorkspaceState state = controller.state();
  const QString root = state.storage.path;
  QPointer<WorkspaceController> self(&controller);
  // This path neither holds the writes nor waits for earlier persists; it only takes its turn in
  // the root queue. If the read throws, the handler below is skipped and the returned future
  // carries the exception.
  return ui_thread::after(WorkspaceStore::enqueueRootIo([root, state] {
           GateOutcome out;
           out.snapshot = workspace_module_storages::readPasswordsSnapshot(root, state);
           shareSnapshot(out);
           return out;
         }))
      .then(&controller, [self](GateOutcome out) {
        // The result is dropped when the controller is gone or frozen, since it may belong to a
        // data root that is no longer in use.
        if (!self || self->isFrozen()) return;
        self->apply(workspace_module_storages::withPasswordsLists(self->state(), out.vaults, out.entries,
                                                                  out.snapshot->entriesOrigin),
                    ApplyMode::notify);
      });
}
