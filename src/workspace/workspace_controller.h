#pragma once

#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "workspace/workspace_effects.h"
#include "workspace/workspace_state.h"
#include "workspace/workspace_state_gateway.h"
#include "workspace/workspace_write_scope.h"
#include "core/storage/json.h"
#include "core/storage/read_cancellation.h"
#include "core/storage/write_failure.h"

// `load` fails with this when the store finds no structurally valid root:
// the seed is never written into a folder that failed validation (it may
// hold the user's data); the bootstrap asks for a root again.
class NoValidRootError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owns the one current WorkspaceState of a data root. Pages read `state()`
// and listen to `changed()` (emitted synchronously, listeners in connection
// order). Every change goes through `apply`: the module actions are pure
// and hand their result to it. Persists are chained: each writes the state
// of the moment it was requested, in request order, on a worker behind the
// store's queue, and a failed one does not stop the next.
class WorkspaceController : public QObject {
  Q_OBJECT

 public:
  // The key persists report their outcome under (writeFailed, writeSucceeded).
  static inline const QString kPersistWriteKey = QStringLiteral("workspace.persist");

  // A disk reload run during `load`, off the UI thread (notes scan,
  // navigation, passwords, canvases), in registration order.
  using LoadReloader = std::function<WorkspaceState(const WorkspaceState&)>;
  // A plain reload whose files are read ahead (navigation): given the
  // gateway's settings state (the seed with the settings files laid over
  // it), it reads beside the store read and returns the step that lays what
  // it read over the loaded state at its place in the order, as the plain
  // reload there would. So the read may use only the storage and what the
  // settings files set; the step gets the loaded state. A failed read fails
  // the load at that place. When the gateway has no settings state, both
  // run at that place on the loaded state.
  using AheadLoadReloader = std::function<LoadReloader(const WorkspaceState& settings)>;
  // A reload the workspace need not wait for (the notes scan): `read` starts
  // off the UI thread beside the store read, on the gateway's settings state
  // (the seed with the settings files laid over it), or when the gateway has
  // none, at its place in the load order on the state the store read gave:
  // so it may use only its own module's fields, the storage and what the
  // settings files set. The loaded workspace is shown meanwhile with `pending`
  // applied to it (e.g. the module's lists emptied). When `read` ends,
  // `merge` lays its result over the state of that moment on the UI thread
  // (only the module's own fields), listeners are notified once, nothing is
  // persisted.
  // `read` is handed the load's cancellation: set when the controller goes
  // (quit, another root, a failed load) before the read ended.
  // `leaveUnwritten` (none for a module the persist never writes) clears the
  // write scope's flags of the module's files: until `read` was merged, a
  // persist leaves them alone, since the state holds `pending`'s lists and
  // not what the files hold (after a failed read, for the controller's life).
  struct DeferredLoadReloader {
    std::function<WorkspaceState(const WorkspaceState&)> pending;
    std::function<WorkspaceState(const WorkspaceState&, const ReadCancellation&)> read;
    std::function<WorkspaceState(const WorkspaceState& current, const WorkspaceState& reloaded)> merge;
    std::function<void(WorkspaceWriteScope&)> leaveUnwritten;
    // The module it belongs to (see deferredLoadPending(module)).
    QString module;
  };

  // How long the destructor waits for the load's workers after cancelling.
  static constexpr std::chrono::milliseconds kStopLoadWait{5000};

  explicit WorkspaceController(std::shared_ptr<WorkspaceStateGateway> gateway, QObject* parent = nullptr);
  // Stops the load's background work first (stopLoad).
  ~WorkspaceController() override;

  const WorkspaceState& state() const { return state_; }
  // The one apply path of every action: puts `next` in place, notifies
  // unless silent, persists in notifyAndPersist mode, then starts the
  // effects. An effect that fails is logged and reported by effectFailed.
  void apply(WorkspaceState next, ApplyMode mode = ApplyMode::notifyAndPersist, WorkspaceEffects effects = {});
  void addLoadReloader(LoadReloader reloader);
  void addAheadLoadReloader(AheadLoadReloader reloader);
  // Registered in the same sequence as the plain reloaders: its read starts
  // where a plain reloader registered at that point would have run.
  void addDeferredLoadReloader(DeferredLoadReloader reloader);

  // Loads the state of the configured root once; later calls return the
  // first call's future. Listeners are notified once on success (on the
  // UI thread); a failure is logged and the controller stays unloaded.
  // Without a valid root the load fails with NoValidRootError.
  QFuture<void> load();
  bool isLoaded() const { return loaded_; }
  // Whether the load's read is still going on its worker: false before
  // load() and once the worker has returned, even while the state it read
  // waits for the UI thread to adopt it.
  bool loadReadRunning() const { return loaded_ && !loadRead_.isFinished(); }
  bool loadSucceeded() const { return loadSucceeded_; }
  // Whether deferred reloads of the load still run (set from the start of
  // the load until they were merged or failed).
  bool deferredLoadPending() const { return deferredPending_; }
  // Whether the deferred reload of this module (its `module` name) still
  // runs: its lists are `pending`'s, not what its files hold.
  bool deferredLoadPending(const QString& module) const { return pendingModules_.contains(module); }
  // Completes (never fails) on the UI thread once the deferred reloads were
  // merged or failed; at once when none is pending. Actions that need their
  // module's data wait for it.
  QFuture<void> deferredLoadDone() const;
  // The reason of the last failed deferred reload (also sent as
  // deferredLoadFailed), for pages built after it failed.
  std::optional<QString> deferredLoadFailure() const { return deferredFailure_; }
  // The load's reads belong to this controller's root: cancels the ones
  // still running (the notes scan stops at its next file or folder; nothing
  // it read is merged) and waits, at most `timeout`, for the load's workers
  // to end. Answers whether none is left running.
  bool stopLoad(std::chrono::milliseconds timeout = kStopLoadWait);

  void notify();
  void notifyAndPersist();
  // Writes the current state behind every earlier persist; fails with the
  // write's failure. Requests made while a write runs are joined into one
  // write of the newest state, whose scope covers everything since the last
  // successful write; each request's future ends with that write.
  QFuture<void> persist();
  // As persist, but a failure is only logged.
  QFuture<void> persistInBackground();
  // The chain's tail: completes (never fails) when every persist requested
  // so far ended. Meant for waiting; a QFuture keeps only one continuation.
  QFuture<void> persistChain() const;
  // A future of its own (free for a continuation) that ends, never failing,
  // once every persist requested so far ended; at once when none runs.
  QFuture<void> whenEarlierPersistsEnd();

  // While a password gate operation runs (unlock, lock, set-up, migration,
  // import), persists requested meanwhile leave the passwords module alone:
  // the operation writes it itself and then persists the state it read, so
  // a persist captured before it can never drop what it wrote. Holds nest.
  void holdPasswordsWrites() { ++passwordsWriteHolds_; }
  void releasePasswordsWrites() {
    if (passwordsWriteHolds_ > 0) --passwordsWriteHolds_;
  }
  bool passwordsWritesHeld() const { return passwordsWriteHolds_ > 0; }
  // The vault and entry lists a password reload just read: the vault files
  // hold exactly them, so a persist of these very list objects writes the
  // index only (an unlock does not re-encrypt what it just decrypted). Any
  // edit makes new lists, which are written as usual.
  void notePasswordListsAsStored(SharedList<PasswordVault> vaults, SharedList<PasswordEntry> entries) {
    std::lock_guard lock(persistState_->mutex);
    persistState_->storedPasswordVaults = std::move(vaults);
    persistState_->storedPasswordEntries = std::move(entries);
  }

  // After a data-root switch: nothing this controller persists from now on
  // reaches any root.
  void freeze();
  bool isFrozen() const { return persistState_->frozen.load(); }

  // --- core operations ---
  void setRoute(WorkspaceRoute route);
  void reorderPrimaryRoutes(int oldIndex, int newIndex);
  void setPrimaryRouteVisibility(WorkspaceRoute route, bool visible);
  void updatePreferences(std::optional<bool> scheduleShowCompletedEvents = std::nullopt,
                         std::optional<bool> scheduleShowTaskDueItems = std::nullopt);
  // Puts the list into the state and repairs the task-board selection; no
  // notification, no persist.
  void applyBoards(SharedList<TaskWorkspace> workspaces);
  static WorkspaceState withBoards(const WorkspaceState& state, SharedList<TaskWorkspace> workspaces);

  // The ten counts of a state for diagnostics records.
  static Json stateScale(const WorkspaceState& state);
  Json stateScale() const { return stateScale(state_); }

  std::optional<WorkspaceState> lastPersistedState() const;

  // Reloads of `load` (the modules register them), each reading its
  // module's files of the state's root on the root I/O queue and repairing
  // its selection (current when still present, else the first).
  static WorkspaceState reloadNavigationFromStorage(const WorkspaceState& state);
  // The navigation reload as an ahead reload: its files are read at once.
  static LoadReloader readNavigationAhead(const WorkspaceState& settings);
  static WorkspaceState reloadPasswordsFromStorage(const WorkspaceState& state);
  static WorkspaceState reloadCanvasesFromStorage(const WorkspaceState& state);

 signals:
  void changed();
  // An effect of an applied action failed: its name and the reason.
  void effectFailed(const QString& name, const QString& reason);
  // A write ended, on the UI thread: a persist under kPersistWriteKey, an
  // effect under its name and target (WorkspaceEffect). A failure is sent
  // every time; a success tells that what an earlier failure under the
  // same key missed is on disk now (a persist writes everything since the
  // last successful one; an effect rewrites the whole file).
  void writeFailed(const QString& key, const WriteFailure& failure);
  void writeSucceeded(const QString& key);
  // A deferred reload of the load failed (after the workspace was shown):
  // the reason; the module's lists stay as `pending` left them.
  void deferredLoadFailed(const QString& reason);

 private:
  std::shared_ptr<WorkspaceStateGateway> gateway_;
  WorkspaceState state_;
  // Plain and deferred reloaders in registration order (exactly one set).
  struct Reloader {
    LoadReloader plain;
    std::optional<DeferredLoadReloader> deferred;
    AheadLoadReloader ahead;
  };
  std::vector<Reloader> reloaders_;
  bool deferredPending_ = false;
  QStringList pendingModules_;
  std::optional<QString> deferredFailure_;
  std::shared_ptr<QPromise<void>> deferredDone_;
  // The load's workers (the load itself and the deferred reads) and their
  // cancellation; shared with the workers, which may outlive a wait.
  struct LoadWork {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    ReadCancellation cancel;
    // Counts one worker until the returned token is dropped.
    static std::shared_ptr<void> begin(const std::shared_ptr<LoadWork>& work);
  };
  std::shared_ptr<LoadWork> loadWork_ = std::make_shared<LoadWork>();
  bool loaded_ = false;
  bool loadSucceeded_ = false;
  int passwordsWriteHolds_ = 0;
  QFuture<void> loadFuture_;
  QFuture<WorkspaceState> loadRead_;
  // Shared with the write continuations, which may outlive the controller.
  // At most one write is in flight; persists requested meanwhile wait as
  // one `next` write of the newest state, and every caller's promise ends
  // with the write that covers its state. No thread ever waits for another.
  struct PendingWrite {
    WorkspaceState state;
    std::int64_t requestedAt = 0;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;
    // Every request it covers came while a password gate operation ran:
    // the write leaves the passwords module alone. A request from before
    // the operation keeps it in (the operation waits for that write).
    bool passwordsHeld = false;
    // The chain's futures of the same requests; they never fail.
    std::vector<std::shared_ptr<QPromise<void>>> tails;
    // The modules `state` holds stand-ins for (deferred reads not merged
    // when it was requested): taken with the state, since a write may start
    // after the merge while still holding the state from before it.
    std::vector<std::function<void(WorkspaceWriteScope&)>> unread;
  };
  struct PersistState {
    std::mutex mutex;
    // Tells the controller, on its thread, how a write ended (the failure,
    // or none after a success).
    std::function<void(const std::optional<WriteFailure>& failure)> reportOutcome;
    std::shared_ptr<WorkspaceStateGateway> gateway;
    QFuture<void> chain;
    bool writing = false;
    std::optional<PendingWrite> next;
    // The chain futures of the write that runs now.
    std::vector<std::shared_ptr<QPromise<void>>> runningTails;
    std::optional<WorkspaceState> lastPersisted;
    std::atomic<bool> frozen{false};
    // The password lists a reload read (see notePasswordListsAsStored).
    SharedList<PasswordVault> storedPasswordVaults;
    SharedList<PasswordEntry> storedPasswordEntries;
    // The deferred reloads not merged yet (by reloader index): a persist
    // requested meanwhile leaves their modules alone (leaveUnwritten).
    std::map<std::size_t, std::function<void(WorkspaceWriteScope&)>> unread;
  };
  static void startWrite(const std::shared_ptr<PersistState>& shared, PendingWrite write);
  // Merges each deferred read as it ends; `finished` runs once all ended.
  template <class Reads>
  void mergeDeferredReads(const std::shared_ptr<Reads>& reads, std::function<void()> finished);
  void noteWriteOutcome(const QString& key, const std::optional<WriteFailure>& failure);
  std::shared_ptr<PersistState> persistState_ = std::make_shared<PersistState>();
};
