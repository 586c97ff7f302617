#include "workspace/workspace_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPromise>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/heap_release.h"
#include "core/storage/keyed_serial_queue.h"
#include "core/storage/serial_queue.h"
#include "core/time/clock.h"
#include "workspace/workspace_seed.h"

namespace {

QFuture<void> completedFuture() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

// QtConcurrent hands a worker's exception on wrapped in QUnhandledException
// (whose text is only "std::exception"); callers get the original back.
template <class T>
QFuture<T> unwrapWorkerFailure(QFuture<T> future) {
  return future.onFailed([](const QUnhandledException& e) -> T {
    if (e.exception()) std::rethrow_exception(e.exception());
    throw;
  });
}

// The context of continuations that follow a worker (load reads, effects):
// the application, which outlives every controller, with each continuation
// checking its controller (a QPointer, read on the UI thread). A
// continuation whose context is the controller itself is posted from the
// worker after the worker's own function returned; stopLoad's wait may
// already have ended then, and the controller be gone by the time the post
// lands (Qt checks the context once, on the worker, before posting).
QObject* workerContinuationContext() { return QCoreApplication::instance(); }

}  // namespace

WorkspaceController::WorkspaceController(std::shared_ptr<WorkspaceStateGateway> gateway, QObject* parent)
    : QObject(parent), gateway_(std::move(gateway)), state_(WorkspaceSeed::build()) {
  persistState_->chain = completedFuture();
  persistState_->gateway = gateway_;
  QPointer<WorkspaceController> self(this);
  persistState_->reportOutcome = [self](const std::optional<WriteFailure>& failure) {
    QObject* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, failure] {
          if (self) self->noteWriteOutcome(kPersistWriteKey, failure);
        },
        Qt::QueuedConnection);
  };
}

WorkspaceController::~WorkspaceController() { stopLoad(kStopLoadWait); }

std::shared_ptr<void> WorkspaceController::LoadWork::begin(const std::shared_ptr<LoadWork>& work) {
  {
    std::lock_guard lock(work->mutex);
    ++work->running;
  }
  return std::shared_ptr<void>(nullptr, [work](void*) {
    std::lock_guard lock(work->mutex);
    --work->running;
    work->ended.notify_all();
  });
}

bool WorkspaceController::stopLoad(std::chrono::milliseconds timeout) {
  loadWork_->cancel.cancel();
  std::unique_lock lock(loadWork_->mutex);
  const bool ended = loadWork_->ended.wait_for(lock, timeout, [this] { return loadWork_->running == 0; });
  if (!ended) {
    DiagnosticLog::error(QStringLiteral("workspace.load_stop"),
                         QStringLiteral("load workers still running after %1 ms").arg(timeout.count()));
  }
  return ended;
}

void WorkspaceController::addLoadReloader(LoadReloader reloader) {
  reloaders_.push_back({std::move(reloader), std::nullopt});
}

void WorkspaceController::addDeferredLoadReloader(DeferredLoadReloader reloader) {
  reloaders_.push_back({{}, std::move(reloader)});
}

void WorkspaceController::addAheadLoadReloader(AheadLoadReloader reloader) {
  reloaders_.push_back({{}, std::nullopt, std::move(reloader)});
}

QFuture<void> WorkspaceController::deferredLoadDone() const {
  if (!deferredPending_ || !deferredDone_) return completedFuture();
  return deferredDone_->future();
}

std::optional<WorkspaceState> WorkspaceController::lastPersistedState() const {
  std::lock_guard lock(persistState_->mutex);
  return persistState_->lastPersisted;
}

QFuture<void> WorkspaceController::persistChain() const {
  std::lock_guard lock(persistState_->mutex);
  return persistState_->chain;
}

QFuture<void> WorkspaceController::whenEarlierPersistsEnd() {
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  QFuture<void> done = waiter->future();
  {
    std::lock_guard lock(persistState_->mutex);
    // The newest request is the one waiting to be written, else the one
    // being written.
    if (persistState_->next) {
      persistState_->next->tails.push_back(waiter);
      return done;
    }
    if (persistState_->writing) {
      persistState_->runningTails.push_back(waiter);
      return done;
    }
  }
  waiter->finish();
  return done;
}

QFuture<void> WorkspaceController::load() {
  if (loaded_) return loadFuture_;
  loaded_ = true;
  // The load's threads grow their heaps side by side; until it is done
  // (keepFreeTopsSmall below) they do so in large steps.
  heap_release::growHeapsInLargeSteps();
  auto gateway = gateway_;
  auto reloaders = reloaders_;
  const WorkspaceState seed = state_;
  // The reads of the deferred reloaders, started by the load's worker at
  // their place in the order; merged on the UI thread after the load.
  struct DeferredRead {
    std::size_t index;
    DeferredLoadReloader reloader;
    QFuture<WorkspaceState> read;
  };
  auto deferredReads = std::make_shared<std::vector<DeferredRead>>();
  const bool anyDeferred =
      std::any_of(reloaders.begin(), reloaders.end(), [](const Reloader& r) { return r.deferred.has_value(); });
  const bool anyAhead =
      std::any_of(reloaders.begin(), reloaders.end(), [](const Reloader& r) { return bool(r.ahead); });
  if (anyDeferred) {
    deferredPending_ = true;
    deferredDone_ = std::make_shared<QPromise<void>>();
    deferredDone_->start();
    std::lock_guard lock(persistState_->mutex);
    for (std::size_t i = 0; i < reloaders.size(); ++i) {
      if (!reloaders[i].deferred) continue;
      pendingModules_ << reloaders[i].deferred->module;
      if (reloaders[i].deferred->leaveUnwritten) persistState_->unread[i] = reloaders[i].deferred->leaveUnwritten;
    }
  }
  // Every worker of the load is counted until it has returned, so that
  // stopLoad (and the destructor) can wait for them: a read left running
  // past the controller would outlive the root it belongs to, and at exit
  // the process itself.
  auto work = loadWork_;
  auto loadedState = QtConcurrent::run(&SerialQueue::pool(), [gateway, reloaders, seed, deferredReads, work, anyAhead,
                                                              running = LoadWork::begin(work)]() {
    std::optional<WorkspaceState> current;
    return DiagnosticLog::measure(
        QStringLiteral("workspace.load"),
        [&]() {
          try {
            heap_release::useLargePagesOnThisThread();
            work->cancel.throwIfCancelled();
            auto startDeferred = [&](std::size_t index, const WorkspaceState& on) {
              auto readStep = reloaders[index].deferred->read;
              deferredReads->push_back(
                  {index, *reloaders[index].deferred,
                   QtConcurrent::run(&SerialQueue::pool(), [readStep, on, work, running = LoadWork::begin(work)] {
                     heap_release::useLargePagesOnThisThread();
                     return readStep(on, work->cancel);
                   })});
            };
            // The ahead reads need only their own module's fields and the
            // settings: when the gateway can give the settings' state at
            // once, they start on it beside the store read instead of after.
            // The deferred reads start after the store read: the notes scan
            // beside it took the processors the module reads needed, and
            // the store read, which the first screen waits for, ended
            // later by more than the scan gained.
            std::optional<WorkspaceState> settings;
            try {
              if (anyAhead) settings = gateway->settingsState();
            } catch (const std::exception& e) {
              // Only an earlier start is lost: the store read below reads
              // the same files and reports what is wrong with them.
              DiagnosticLog::error(QStringLiteral("workspace.load"), QString::fromUtf8(e.what()));
            }
            // The ahead reads start beside the store read; their steps are
            // taken at their places below. Each is counted as the load's
            // work, so a load that fails first still waits for them to end.
            // They stand for reloads that ran on the root's queue: they
            // begin once the jobs it held before this load have ended (the
            // writes of a workspace that had the root before), and the store
            // read, queued just after, holds the queue while they run.
            std::vector<std::optional<QFuture<LoadReloader>>> aheadReads(reloaders.size());
            if (settings) {
              std::optional<QFuture<void>> queueReached;
              for (std::size_t i = 0; i < reloaders.size(); ++i) {
                if (reloaders[i].ahead) {
                  if (!queueReached) {
                    queueReached = KeyedSerialQueue::storage().enqueue(KeyedSerialQueue::kRootIoKey, [] {});
                  }
                  aheadReads[i] = queueReached->then(&SerialQueue::pool(), [read = reloaders[i].ahead, on = *settings,
                                                                            running = LoadWork::begin(work)] {
                    heap_release::useLargePagesOnThisThread();
                    return read(on);
                  });
                }
              }
            }
            std::optional<WorkspaceState> read = awaitFuture(gateway->read());
            if (!read) throw NoValidRootError("No structurally valid data root is configured");
            WorkspaceState state = std::move(*read);
            state = withBoards(state, state.workspaces);
            for (std::size_t i = 0; i < reloaders.size(); ++i) {
              const Reloader& reload = reloaders[i];
              work->cancel.throwIfCancelled();
              if (reload.ahead) {
                const LoadReloader step = aheadReads[i] ? awaitFuture(*aheadReads[i]) : reload.ahead(state);
                state = step(state);
                continue;
              }
              if (reload.plain) {
                state = reload.plain(state);
                continue;
              }
              startDeferred(i, state);
            }
            for (const auto& deferred : *deferredReads) {
              if (deferred.reloader.pending) state = deferred.reloader.pending(state);
            }
            current = state;
            return state;
          } catch (...) {
            // A refused load shows nothing: the reads it started stop too.
            work->cancel.cancel();
            throw;
          }
        },
        [&]() { return stateScale(current.value_or(seed)); });
  });
  loadRead_ = loadedState;
  QPointer<WorkspaceController> self(this);
  // The state is adopted on the UI thread; the returned future completes
  // once listeners have been told.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  loadFuture_ = promise->future();
  auto deferredDone = deferredDone_;
  auto finishDeferred = [self, deferredDone] {
    // The load's workers freed far more than the state keeps (file texts,
    // parsed JSON, the notes scan's buffers on many threads).
    heap_release::keepFreeTopsSmall();
    heap_release::releaseFreePagesSoon();
    if (self && self->deferredDone_ == deferredDone) {
      self->deferredPending_ = false;
      self->pendingModules_.clear();
    }
    if (self && self->loadSucceeded_) self->gateway_->loaded(self->state_);
    if (deferredDone) deferredDone->finish();
  };
  unwrapWorkerFailure(loadedState)
      .then(workerContinuationContext(),
            [self, promise, deferredReads, finishDeferred](WorkspaceState state) {
              if (self) {
                {
                  std::lock_guard lock(self->persistState_->mutex);
                  self->persistState_->lastPersisted = state;
                }
                self->state_ = std::move(state);
                self->loadSucceeded_ = true;
                emit self->changed();
                self->mergeDeferredReads(deferredReads, finishDeferred);
              } else {
                finishDeferred();
              }
              promise->finish();
            })
      .onFailed(workerContinuationContext(), [promise, finishDeferred]() {
        finishDeferred();
        // Passed on as thrown (NoValidRootError stays itself).
        promise->setException(std::current_exception());
        promise->finish();
      });
  return loadFuture_;
}

template <class Reads>
void WorkspaceController::mergeDeferredReads(const std::shared_ptr<Reads>& reads, std::function<void()> finished) {
  if (reads->empty()) {
    finished();
    return;
  }
  auto remaining = std::make_shared<std::size_t>(reads->size());
  auto oneEnded = [remaining, finished] {
    if (--*remaining == 0) finished();
  };
  QPointer<WorkspaceController> self(this);
  for (const auto& deferred : *reads) {
    auto merge = deferred.reloader.merge;
    const std::size_t index = deferred.index;
    const QString module = deferred.reloader.module;
    // The module's reload ended (merged or not): no longer pending. A
    // module whose read failed stays out of the writes.
    auto moduleEnded = [self, module, oneEnded] {
      if (self) self->pendingModules_.removeOne(module);
      oneEnded();
    };
    unwrapWorkerFailure(deferred.read)
        .then(workerContinuationContext(),
              [self, merge, index, moduleEnded](WorkspaceState reloaded) {
                if (self) {
                  {
                    std::lock_guard lock(self->persistState_->mutex);
                    if (self->persistState_->lastPersisted) {
                      self->persistState_->lastPersisted = merge(*self->persistState_->lastPersisted, reloaded);
                    }
                    self->persistState_->unread.erase(index);
                  }
                  self->state_ = merge(self->state_, reloaded);
                }
                moduleEnded();
                if (self) emit self->changed();
              })
        .onFailed(workerContinuationContext(), [moduleEnded](const ReadCancelledError&) {
          // Stopped on purpose (stopLoad): the workspace is going away.
          moduleEnded();
        })
        .onFailed(workerContinuationContext(), [self, moduleEnded](const std::exception& e) {
          const QString reason = QString::fromUtf8(e.what());
          DiagnosticLog::error(QStringLiteral("workspace.load"), reason);
          moduleEnded();
          if (self) {
            self->deferredFailure_ = reason;
            emit self->deferredLoadFailed(reason);
            emit self->changed();
          }
        })
        .onFailed(workerContinuationContext(), [self, moduleEnded]() {
          DiagnosticLog::error(QStringLiteral("workspace.load"), QStringLiteral("unknown failure"));
          moduleEnded();
          if (self) {
            self->deferredFailure_ = QStringLiteral("unknown failure");
            emit self->deferredLoadFailed(*self->deferredFailure_);
            emit self->changed();
          }
        });
  }
}

void WorkspaceController::notify() { emit changed(); }

void WorkspaceController::noteWriteOutcome(const QString& key, const std::optional<WriteFailure>& failure) {
  if (failure) {
    emit writeFailed(key, *failure);
  } else {
    emit writeSucceeded(key);
  }
}

void WorkspaceController::apply(WorkspaceState next, ApplyMode mode, WorkspaceEffects effects) {
  state_ = std::move(next);
  if (mode == ApplyMode::notifyAndPersist) {
    notifyAndPersist();
  } else if (mode == ApplyMode::notify) {
    notify();
  }
  QPointer<WorkspaceController> self(this);
  for (WorkspaceEffect& effect : effects) {
    if (!effect.start) continue;
    const QString name = effect.name;
    const QString key = effect.target.isEmpty() ? name : name + QLatin1Char(':') + effect.target;
    QFuture<void> running;
    try {
      running = effect.start();
    } catch (const std::exception& error) {
      DiagnosticLog::error(name, QString::fromUtf8(error.what()));
      emit effectFailed(name, QString::fromUtf8(error.what()));
      noteWriteOutcome(key, WriteFailure::of(error));
      continue;
    }
    unwrapWorkerFailure(running)
        .then(workerContinuationContext(), [self, key] {
          if (self) self->noteWriteOutcome(key, std::nullopt);
        })
        .onFailed(workerContinuationContext(), [self, name, key](const std::exception& error) {
          DiagnosticLog::error(name, QString::fromUtf8(error.what()));
          if (!self) return;
          emit self->effectFailed(name, QString::fromUtf8(error.what()));
          self->noteWriteOutcome(key, WriteFailure::of(error));
        });
  }
}

void WorkspaceController::notifyAndPersist() {
  notify();
  persistInBackground();
}

QFuture<void> WorkspaceController::persist() {
  auto shared = persistState_;
  if (shared->frozen.load()) return completedFuture();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // The chain's tail is a future of its own: a QFuture keeps only its last
  // continuation, so the caller's and the chain's waiters never share one.
  auto tail = std::make_shared<QPromise<void>>();
  tail->start();
  const std::int64_t requestedAt = Clock::current().nowMicros();
  std::optional<PendingWrite> start;
  {
    std::lock_guard lock(shared->mutex);
    shared->chain = tail->future();
    const bool held = passwordsWriteHolds_ > 0;
    std::vector<std::function<void(WorkspaceWriteScope&)>> unread;
    for (const auto& [index, leave] : shared->unread) unread.push_back(leave);
    if (shared->writing) {
      // Joined with whatever waits: one write of the newest state.
      if (!shared->next) shared->next = PendingWrite{state_, requestedAt, {}, true, {}};
      shared->next->state = state_;
      shared->next->waiters.push_back(promise);
      shared->next->tails.push_back(tail);
      shared->next->passwordsHeld = shared->next->passwordsHeld && held;
      shared->next->unread = std::move(unread);
    } else {
      shared->writing = true;
      start = PendingWrite{state_, requestedAt, {promise}, held, {tail}, std::move(unread)};
    }
  }
  if (start) startWrite(shared, std::move(*start));
  return done;
}

void WorkspaceController::startWrite(const std::shared_ptr<PersistState>& shared, PendingWrite write) {
  std::optional<WorkspaceState> last;
  SharedList<PasswordVault> storedVaults;
  SharedList<PasswordEntry> storedEntries;
  {
    std::lock_guard lock(shared->mutex);
    last = shared->lastPersisted;
    storedVaults = shared->storedPasswordVaults;
    storedEntries = shared->storedPasswordEntries;
    // Appended: a waiter may have come between the previous write's end
    // and this start, and it waits for this write.
    for (auto& tail : write.tails) shared->runningTails.push_back(std::move(tail));
    write.tails.clear();
  }
  // A controller frozen by a data-root switch writes nothing more.
  auto finish = [shared](const PendingWrite& finished, std::exception_ptr failure) {
    std::optional<PendingWrite> following;
    std::optional<PendingWrite> dropped;
    std::vector<std::shared_ptr<QPromise<void>>> tails;
    {
      std::lock_guard lock(shared->mutex);
      tails = std::move(shared->runningTails);
      shared->runningTails.clear();
      if (!failure) shared->lastPersisted = finished.state;
      if (shared->next && !shared->frozen.load()) {
        following = std::move(shared->next);
      } else {
        // Frozen: the write waiting behind this one goes nowhere; its
        // callers are told it ended, and no stale write stays queued.
        dropped = std::move(shared->next);
        shared->writing = false;
      }
      shared->next.reset();
    }
    for (const auto& waiter : finished.waiters) {
      if (failure) waiter->setException(failure);
      waiter->finish();
    }
    for (const auto& tail : tails) tail->finish();
    if (dropped) {
      for (const auto& waiter : dropped->waiters) waiter->finish();
      for (const auto& tail : dropped->tails) tail->finish();
    }
    if (following) startWrite(shared, std::move(*following));
  };
  if (shared->frozen.load()) {
    std::optional<PendingWrite> dropped;
    std::vector<std::shared_ptr<QPromise<void>>> tails;
    {
      std::lock_guard lock(shared->mutex);
      tails = std::move(shared->runningTails);
      shared->runningTails.clear();
      dropped = std::move(shared->next);
      shared->next.reset();
      shared->writing = false;
    }
    for (const auto& waiter : write.waiters) waiter->finish();
    for (const auto& tail : tails) tail->finish();
    if (dropped) {
      for (const auto& waiter : dropped->waiters) waiter->finish();
      for (const auto& tail : dropped->tails) tail->finish();
    }
    return;
  }
  WorkspaceWriteScope scope = WorkspaceWriteScope::diff(last, write.state);
  if (write.passwordsHeld) scope.passwords = false;
  // A module whose files have not been read yet is never written.
  for (const auto& leave : write.unread) leave(scope);
  // Lists a reload just read are what the vault files hold.
  if (scope.passwordVaultFiles && storedVaults && write.state.passwordVaults == storedVaults &&
      write.state.passwordEntries == storedEntries) {
    scope.passwordVaultFiles = false;
  }
  const std::int64_t waitMicros = Clock::current().nowMicros() - write.requestedAt;
  auto fields = [scope, waitMicros, state = write.state]() {
    Json record = Json::object();
    record["queueWaitMs"] = std::max<std::int64_t>(0, waitMicros / 1000);
    record["modules"] = WorkspaceWriteScope::describe(scope).join(QLatin1Char(',')).toStdString();
    const Json scale = stateScale(state);
    for (auto it = scale.begin(); it != scale.end(); ++it) record[it.key()] = it.value();
    return record;
  };
  QElapsedTimer timer;
  timer.start();
  QFuture<void> running;
  try {
    running = shared->gateway->write(write.state, scope);
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("workspace.persist"), QString::fromUtf8(error.what()));
    if (shared->reportOutcome) shared->reportOutcome(WriteFailure::of(error));
    finish(write, std::current_exception());
    return;
  }
  auto pending = std::make_shared<PendingWrite>(std::move(write));
  running.then([shared, finish, pending, timer, fields](QFuture<void> ended) {
    std::exception_ptr failure;
    try {
      ended.waitForFinished();
    } catch (const QUnhandledException& wrapped) {
      failure = wrapped.exception() ? wrapped.exception() : std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
    QString reason;
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
      } catch (...) {
        reason = QStringLiteral("unknown failure");
      }
      DiagnosticLog::error(QStringLiteral("workspace.persist"), reason);
    } else {
      DiagnosticLog::finishMeasure(QStringLiteral("workspace.persist"), timer.nsecsElapsed() / 1000, fields);
    }
    if (shared->reportOutcome) {
      shared->reportOutcome(failure ? std::optional<WriteFailure>(WriteFailure::of(failure)) : std::nullopt);
    }
    finish(*pending, failure);
  });
}

QFuture<void> WorkspaceController::persistInBackground() {
  return persist().onFailed([](const std::exception& e) {
    DiagnosticLog::error(QStringLiteral("workspace.persist"), QString::fromUtf8(e.what()));
  });
}

void WorkspaceController::freeze() { persistState_->frozen.store(true); }

void WorkspaceController::setRoute(WorkspaceRoute route) {
  DiagnosticLog::event(QStringLiteral("route.change"), Json{{"route", workspaceRouteName(route).toStdString()}});
  WorkspaceStateChanges changes{.route = route};
  if (route == WorkspaceRoute::boards && !state_.workspaces->empty()) {
    const TaskWorkspace& first = state_.workspaces->front();
    changes.activeWorkspaceId = first.id;
    changes.activeBoardId = first.boards.empty() ? QString() : first.boards.front().id;
  } else if (route == WorkspaceRoute::passwords) {
    changes.activePasswordVaultId = state_.passwordVaults->empty() ? QString() : state_.passwordVaults->front().id;
    changes.activePasswordEntryId = QString();
  }
  state_ = state_.copyWith(changes);
  notifyAndPersist();
}

void WorkspaceController::reorderPrimaryRoutes(int oldIndex, int newIndex) {
  std::vector<WorkspaceRoute> order = *state_.routeOrder;
  const int length = static_cast<int>(order.size());
  if (oldIndex < 0 || oldIndex >= length || newIndex < 0 || newIndex > length) return;
  if (newIndex > oldIndex) --newIndex;
  const WorkspaceRoute moved = order[oldIndex];
  order.erase(order.begin() + oldIndex);
  order.insert(order.begin() + newIndex, moved);
  WorkspaceStateChanges changes;
  changes.routeOrder = makeSharedList(std::move(order));
  state_ = state_.copyWith(changes);
  notifyAndPersist();
}

void WorkspaceController::setPrimaryRouteVisibility(WorkspaceRoute route, bool visible) {
  const auto& primary = primaryWorkspaceRoutes();
  if (std::find(primary.begin(), primary.end(), route) == primary.end()) return;
  std::vector<WorkspaceRoute> hidden = *state_.hiddenPrimaryRoutes;
  hidden.erase(std::remove(hidden.begin(), hidden.end(), route), hidden.end());
  if (!visible) hidden.push_back(route);
  const std::vector<WorkspaceRoute> normalized = normalizeHiddenPrimaryRoutes(hidden, *state_.routeOrder);
  auto sameMembers = [](std::vector<WorkspaceRoute> a, std::vector<WorkspaceRoute> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
  };
  if (sameMembers(normalized, *state_.hiddenPrimaryRoutes)) return;
  const auto visibleRoutes = buildVisiblePrimaryRoutes(*state_.routeOrder, normalized);
  WorkspaceStateChanges changes;
  changes.hiddenPrimaryRoutes = makeSharedList(normalized);
  changes.route = normalizeVisibleWorkspaceRoute(state_.route, visibleRoutes);
  state_ = state_.copyWith(changes);
  notifyAndPersist();
}

void WorkspaceController::updatePreferences(std::optional<bool> scheduleShowCompletedEvents,
                                            std::optional<bool> scheduleShowTaskDueItems) {
  PreferenceProfile preferences = state_.preferences;
  if (scheduleShowCompletedEvents) preferences.scheduleShowCompletedEvents = *scheduleShowCompletedEvents;
  if (scheduleShowTaskDueItems) preferences.scheduleShowTaskDueItems = *scheduleShowTaskDueItems;
  state_ = state_.copyWith({.preferences = preferences});
  notifyAndPersist();
}

WorkspaceState WorkspaceController::withBoards(const WorkspaceState& state, SharedList<TaskWorkspace> workspaces) {
  QString workspaceId;
  const TaskWorkspace* workspace = nullptr;
  if (!workspaces->empty()) {
    for (const auto& w : *workspaces) {
      if (w.id == state.activeWorkspaceId) workspace = &w;
    }
    if (!workspace) workspace = &workspaces->front();
    workspaceId = workspace->id;
  }
  QString boardId;
  if (workspace && !workspace->boards.empty()) {
    for (const auto& b : workspace->boards) {
      if (b.id == state.activeBoardId) boardId = b.id;
    }
    if (boardId.isEmpty()) boardId = workspace->boards.front().id;
  }
  WorkspaceStateChanges changes{.activeWorkspaceId = workspaceId, .activeBoardId = boardId};
  changes.workspaces = std::move(workspaces);
  return state.copyWith(changes);
}

void WorkspaceController::applyBoards(SharedList<TaskWorkspace> workspaces) {
  state_ = withBoards(state_, std::move(workspaces));
}

Json WorkspaceController::stateScale(const WorkspaceState& state) {
  std::size_t boards = 0;
  std::size_t tasks = 0;
  for (const auto& w : *state.workspaces) {
    boards += w.boards.size();
    for (const auto& b : w.boards) tasks += b.tasks.size();
  }
  Json scale = Json::object();
  scale["notes"] = state.notes->size();
  scale["folders"] = state.folders->size();
  scale["trashNotes"] = state.trashNotes->size();
  scale["workspaces"] = state.workspaces->size();
  scale["boards"] = boards;
  scale["tasks"] = tasks;
  scale["events"] = state.events->size();
  scale["stickies"] = state.stickyNotes->size();
  scale["canvases"] = state.canvasWorkspaces->size();
  scale["passwords"] = state.passwordEntries->size();
  return scale;
}

