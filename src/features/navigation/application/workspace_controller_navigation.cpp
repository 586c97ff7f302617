/*
 * Carries out changes to bookmark spaces, categories and links on disk, then brings the workspace
 * state in line with the disk. An action notes the data root and the held category list, queues a
 * job on the root's queue and gets an Outcome back; run passes its snapshot to adopt and completes
 * the caller's future. To spare large reads, readBack reads links just for the categories named to
 * it and lays held links into the others, with a whole read as the fallback. Bulk imports go
 * through the same queue in timed batches.
 */
#include "features/navigation/application/workspace_controller_navigation.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <QUnhandledException>
#include <future>
#include <memory>
#include <system_error>

#include "core/diagnostics/diagnostic_log.h"
#include "core/storage/json_fields.h"
#include "core/storage/path_utils.h"
#include "core/threads/ui_thread.h"
#include "core/time/date_time_format.h"
#include "workspace/workspace_store.h"

using Actions = WorkspaceControllerNavigationActions;
using Storage = NavigationModuleStorage;

namespace {

template <class T>
QFuture<T> ready(T value) {
  // Makes a future that is finished from the start, for answers known without a job.
  QPromise<T> promise;
  promise.start();
  promise.addResult(std::move(value));
  promise.finish();
  return promise.future();
}

QFuture<void> readyVoid() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

// A QFuture carries an exception that is not a QException inside a QUnhandledException. This takes
// the original out, so that callers can catch its own type; when the wrapper holds none, or the
// failure was never wrapped, it comes back unchanged.
std::exception_ptr unwrapped(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const QUnhandledException& wrapped) {
    if (wrapped.exception()) return wrapped.exception();
  } catch (...) {
  }
  return failure;
}

// The tags a link's metadata entry holds now (none when it has none).
QStringList storedTags(const QString& dataRoot, const QString& itemId) {
  Storage::StampedMetadata read = Storage::readStampedMetadata(dataRoot);
  const Json& items = Storage::itemMetadataMap(read.metadata);
  const auto it = items.find(toStd(itemId));
  QStringList tags;
  if (it != items.end()) tags = json_fields::optTextListStrict(*it, "tags").value_or(QStringList());
  // Only looked at: the visit's change takes it next.
  Storage::keepMetadata(dataRoot, std::move(read));
  return tags;
}

// Whether the state holds a link with this id: looked for in the category
// its id names first (a link id is its file's path), then everywhere.
bool holdsNavItem(const WorkspaceState& state, const QString& itemId) {
  const auto holds = [&](const NavCategory& category) {
    return std::any_of(category.items.begin(), category.items.end(),
                       [&](const NavItem& item) { return item.id == itemId; });
  };
  // The id usually leads straight to one category, so its links are searched before those of all
  // the others. The second pass still finds a link that sits in a category its id does not name.
  const QString categoryId = Storage::categoryIdForItemId(itemId);
  for (const NavCategory& category : *state.navCategories) {
    if (category.id == categoryId && holds(category)) return true;
  }
  return std::any_of(state.navCategories->begin(), state.navCategories->end(), holds);
}

}  // namespace

Actions::WorkspaceControllerNavigationActions(WorkspaceController* controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

// --- pure rules ---

QString Actions::resolveNextActiveNavSpaceId(const std::vector<NavSpace>& spaces,
                                             const std::optional<QString>& preferredId, const QString& currentId) {
  if (spaces.empty()) return QString();
  auto has = [&](const QString& id) {
    return std::any_of(spaces.begin(), spaces.end(), [&](const NavSpace& s) { return s.id == id; });
  };
  // The preferred space wins if it exists, then the current one, then the first. With spaces a and
  // b, a preferred x and a current b, the answer is b.
  if (preferredId && has(*preferredId)) return *preferredId;
  if (has(currentId)) return currentId;
  return spaces.front().id;
}

WorkspaceState Actions::withNavigationSnapshot(const WorkspaceState& state, const NavigationSnapshot& snapshot,
                                               const std::optional<QString>& preferredSpaceId) {
  // Copies the snapshot and leaves the work to the overload that takes it over.
  return withNavigationSnapshot(state, NavigationSnapshot(snapshot), preferredSpaceId);
}

WorkspaceState Actions::withNavigationSnapshot(const WorkspaceState& state, NavigationSnapshot&& snapshot,
                                               const std::optional<QString>& preferredSpaceId) {
  WorkspaceStateChanges changes;
  // The active space has to be settled before the next line moves the spaces out of the snapshot.
  changes.activeNavSpaceId = resolveNextActiveNavSpaceId(snapshot.spaces, preferredSpaceId, state.activeNavSpaceId);
  changes.navSpaces = makeSharedList(std::move(snapshot.spaces));
  changes.navCategories = makeSharedList(std::move(snapshot.categories));
  return state.copyWith(changes);
}

std::optional<std::pair<NavCategory, NavItem>> Actions::findNavItem(const WorkspaceState& state,
                                                                    const QString& itemId) {
  for (const NavCategory& category : *state.navCategories) {
    for (const NavItem& item : category.items) {
      // The pair holds copies, including all links of the category, so it stays valid when the
      // state is replaced.
      if (item.id == itemId) return std::make_pair(category, item);
    }
  }
  return std::nullopt;
}

namespace {

// Category ids as the read gives them (their path segments joined by "/").
QSet<QString> normalizedIds(const QStringList& ids) {
  QSet<QString> out;
  for (const QString& id : ids) out.insert(PathUtils::segments(id).join(QLatin1Char('/')));
  return out;
}

}  // namespace

bool Actions::withHeldLinks(std::vector<NavCategory>& categories, const std::vector<NavCategory>& held,
                            const QStringList& readIds) {
  // Categories that were read keep their links, the others take theirs from held. With s/a read
  // and s/a and s/b held, s/b gets the held links; a category s/c that is neither read nor held
  // gives false. By then earlier categories may be filled already, so after false the list must be
  // thrown away.
  const QSet<QString> read = normalizedIds(readIds);
  // The map points into held, which must not change during the call.
  QHash<QString, const NavCategory*> byId;
  byId.reserve(static_cast<qsizetype>(held.size()));
  for (const NavCategory& category : held) byId.insert(category.id, &category);
  for (NavCategory& category : categories) {
    if (read.contains(category.id)) continue;
    const NavCategory* kept = byId.value(category.id, nullptr);
    if (!kept) return false;
    category.items = kept->items;
  }
  return true;
}

// --- running jobs ---

namespace {

// Actions::CopiedLinks.
using LinksById = QHash<QString, std::vector<NavItem>>;

// The links of the held categories other than `readIds`.
LinksById copyHeldLinks(const std::vector<NavCategory>& held, const QStringList& readIds) {
  // The categories that were read are left out, since their held links are out of date and copying
  // them would be wasted.
  const QSet<QString> read = normalizedIds(readIds);
  LinksById out;
  out.reserve(static_cast<qsizetype>(held.size()));
  for (const NavCategory& category : held) {
    if (!read.contains(category.id)) out.insert(category.id, category.items);
  }
  return out;
}

// withHeldLinks over links copied already: they are moved in.
bool withCopiedLinks(std::vector<NavCategory>& categories, LinksById&& copied, const QStringList& readIds) {
  const QSet<QString> read = normalizedIds(readIds);
  for (NavCategory& category : categories) {
    if (read.contains(category.id)) continue;
    const auto it = copied.find(category.id);
    if (it == copied.end()) return false;
    // Moving empties the copied entry, so the map is used up after one call, even one that ends in
    // false.
    category.items = std::move(it.value());
  }
  return true;
}

}  // namespace

void Actions::readBack(Outcome& out, const QString& root, const SharedList<NavCategory>& held,
                       const QStringList& categoryIds, std::future<CopiedLinks>* copied) {
  // Fills the outcome's snapshot after a change. The tree comes from disk, with links for
  // categoryIds, and the rest are laid in from the prepared copy if there is one, else from held.
  // Without a held list, or when a category is missing from it, everything is read.
  NavigationSnapshot snapshot = Storage::readCategories(root, categoryIds);
  bool laid = false;
  if (held && copied && copied->valid()) {
    // get() waits for the copying thread and can be called once; valid() is false when no thread
    // was started.
    laid = withCopiedLinks(snapshot.categories, copied->get(), categoryIds);
  } else if (held) {
    laid = withHeldLinks(snapshot.categories, *held, categoryIds);
  }
  if (laid) {
    // The list used and the ids read travel with the snapshot, so adopt can tell whether the
    // state's list has been replaced since and knows which links to keep.
    out.base = held;
    out.readIds = categoryIds;
  } else {
    snapshot = Storage::read(root);
    // A whole read depends on no held list; the null base makes adopt take it as it is.
    out.base = nullptr;
    out.readIds.clear();
  }
  out.snapshot = std::move(snapshot);
}

Actions::Outcome Actions::changeLinks(const QString& root, const SharedList<NavCategory>& held,
                                     const QStringList& categoryIds, const std::function<void(Outcome&)>& change,
                                     bool readsWithoutValue) {
  // Runs a change to links and the read after it, on the job's thread. A change that gives no
  // value has nothing to show, so it is not followed by a read and the state stays. Changes that
  // return nothing pass readsWithoutValue to get the read anyway.
  Outcome out;
  // The other categories' links (100,000 at the largest) are copied while
  // the change writes; the read after it lays them in.
  std::future<CopiedLinks> copied;
  if (held) {
    try {
      // The captured list keeps the links alive while the thread copies them. The future's
      // destructor waits for that thread, so the copy never outlasts this call, even where no read
      // follows.
      copied = std::async(std::launch::async, [held, categoryIds] { return copyHeldLinks(*held, categoryIds); });
    } catch (const std::system_error&) {
      // No thread to be had: the read copies them itself.
    }
  }
  try {
    change(out);
  } catch (...) {
    // The failure is kept in the outcome instead of being thrown: a change may stop halfway, and
    // run can then show what did reach the disk before it reports the error.
    out.failure = std::current_exception();
    try {
      readBack(out, root, held, categoryIds, &copied);
      // Nothing reached the disk: the state stays as it is.
      if (held && (*out.snapshot).categories == *held) out.snapshot = SnapshotSlot();
    } catch (...) {
      // What the disk holds cannot be read either: the state stays.
      out.snapshot = SnapshotSlot();
    }
    return out;
  }
  if (out.value || readsWithoutValue) readBack(out, root, held, categoryIds, &copied);
  return out;
}

SharedList<NavCategory> Actions::heldCategories() const {
  // Called on the UI thread before a job is queued; the shared list then lets the job read it
  // without touching the controller. An empty result leads to a whole read.
  return controller_ ? controller_->state().navCategories : SharedList<NavCategory>();
}

bool Actions::adopt(WorkspaceController& controller, NavigationSnapshot&& snapshot,
                    const SharedList<NavCategory>& base, const QStringList& readIds,
                    const std::optional<QString>& preferredSpaceId, ApplyMode mode) {
  // Puts a snapshot into the state. If the state's list is still the one the job built on, or the
  // snapshot was read whole, it goes in directly. Otherwise the links that were not read are laid
  // in again from the present list. False means that was not possible: nothing was applied, and
  // the snapshot is half filled and of no more use.
  const WorkspaceState& state = controller.state();
  // An action adopted after this one was queued changed the list: the
  // categories this one did not read take their links from it.
  if (base && state.navCategories != base && !withHeldLinks(snapshot.categories, *state.navCategories, readIds)) {
    return false;
  }
  controller.apply(withNavigationSnapshot(state, std::move(snapshot), preferredSpaceId), mode);
  return true;
}

QString Actions::dataRoot() const { return controller_ ? controller_->state().storage.path : QString(); }

QString Actions::currentSpaceId() const {
  if (!controller_) return QString();
  const WorkspaceState& state = controller_->state();
  const NavSpace* space = currentNavSpaceIn(*state.navSpaces, state.activeNavSpaceId);
  // When no space is found, the stored id is returned as it stands.
  return space ? space->id : state.activeNavSpaceId;
}

template <class T>
QFuture<T> Actions::run(Job job, std::function<T(const Outcome&)> value, bool notify) {
  // Queues the job and completes the future when it is done: first the snapshot goes into the
  // state, then a failure is thrown or the value is handed out. A caller waiting on the future
  // therefore finds the state already updated.
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  // The root is fixed at the call, so the job works on it even if another one is loaded before its
  // turn comes.
  const QString root = dataRoot();
  QPointer<WorkspaceController> controller = controller_;
  QPointer<Actions> self(this);
  ui_thread::after(WorkspaceStore::enqueueRootIo([root, job] { return job(root); }))
      .then(this, [self, controller, root, promise, value, notify](QFuture<Outcome> done) {
        try {
          const Outcome outcome = done.result();
          // A tree read under a data root that is no longer the loaded one
          // (the user switched roots meanwhile) is not shown.
          if (outcome.snapshot && controller && controller->state().storage.path == root &&
              !adopt(*controller, std::move(*outcome.snapshot), outcome.base, outcome.readIds,
                     outcome.preferredSpaceId, notify ? ApplyMode::notify : ApplyMode::silent) &&
              self) {
            // The present list could not supply the missing links, so the whole tree is read in a
            // new job. The caller's future does not wait for that one.
            self->reloadNavigationFromStorage(outcome.preferredSpaceId, notify);
          }
          // Thrown after the snapshot was adopted, so a change that failed halfway is both shown
          // and reported.
          if (outcome.failure) std::rethrow_exception(outcome.failure);
          if constexpr (std::is_void_v<T>) {
            (void)value;
          } else {
            promise->addResult(value(outcome));
          }
        } catch (...) {
          const std::exception_ptr failure = unwrapped(std::current_exception());
          try {
            std::rethrow_exception(failure);
          } catch (const std::exception& error) {
            // The log takes the text of a std::exception; a failure of another kind goes to the
            // caller without an entry.
            DiagnosticLog::error(QStringLiteral("navigation.action_failed"), QString::fromUtf8(error.what()));
          } catch (...) {
          }
          promise->setException(failure);
        }
        // Reached after success and failure alike; a future that is never finished would keep its
        // caller waiting.
        promise->finish();
      });
  return future;
}

// The empty value function is never called, as run leaves it out when T is void.
QFuture<void> Actions::runVoid(Job job) { return run<void>(std::move(job), {}); }


// --- links ---

QFuture<std::optional<QString>> Actions::createNavItem(const QString& categoryId, const QString& description,
                                                       const std::optional<QString>& emoji, bool favorite,
                                                       const QStringList& tags, const QString& title,
                                                       const QString& url) {
  // The list is taken here and not in the job, which runs on another thread. The same holds for
  // the other actions below.
  const SharedList<NavCategory> held = heldCategories();
  return run<std::optional<QString>>(
      [=](const QString& root) {
        return changeLinks(root, held, {categoryId}, [&](Outcome& out) {
          out.value = Storage::createItem(root, categoryId, description, emoji, favorite, tags, title, url);
        }, false);
      },
      [](const Outcome& o) { return o.value; });
}

// --- bulk import ---

namespace {

// The file work of one batch: a save queued behind a batch waits at most
// about this long.
constexpr qint64 kBatchMs = 150;

}  // namespace

namespace {

// What an import's jobs share, touched only by them, one after another on
// the root's queue: the free names and the links written so far.
struct ImportWork {
  std::shared_ptr<NavigationModuleStorage::ImportNames> names;
  QStringList ids;
  // ids and tags grow together batch by batch, so that tags[i] belongs to ids[i].
  std::vector<QStringList> tags;
  bool recorded = false;

  // meta.json records the links written, once.
  void record(const QString& root, const QString& categoryId) {
    if (recorded) return;
    // Set before the write, so a write that throws is not tried a second time.
    recorded = true;
    Storage::recordCreatedItems(root, categoryId, ids, tags);
  }
};

}  // namespace

// The state of one import. The pending continuation keeps it alive, while runningImport_ merely
// watches it. next, made and the hooks are used on the UI thread; work is filled on the root's
// queue.
struct Actions::ImportRun {
  QString root;
  QString categoryId;
  std::shared_ptr<const std::vector<NavItemDraft>> drafts;
  ImportHooks hooks;
  std::size_t next = 0;
  // The links the batches made so far (counted on the UI thread).
  int made = 0;
  std::shared_ptr<ImportWork> work = std::make_shared<ImportWork>();
  std::shared_ptr<QPromise<QStringList>> promise;
};

Actions::~WorkspaceControllerNavigationActions() {
  const std::shared_ptr<ImportRun> import = runningImport_.lock();
  // An import whose last job is queued records its links there.
  if (!import || !import->work) return;
  // When the object goes in the middle of an import, no further batch is started, but link files
  // may already be written. This job takes its place behind the batch still queued, so it records
  // that batch's links as well. It holds work by itself and needs nothing of the object.
  WorkspaceStore::enqueueRootIo([root = import->root, categoryId = import->categoryId, work = import->work] {
    try {
      work->record(root, categoryId);
    } catch (const std::exception& error) {
      DiagnosticLog::error(QStringLiteral("navigation.import_failed"), QString::fromUtf8(error.what()));
    }
  });
}

QFuture<QStringList> Actions::createNavItems(const QString& categoryId, std::vector<NavItemDraft> drafts,
                                             ImportHooks hooks) {
  // Without drafts nothing is queued and no hook is called.
  if (drafts.empty()) return ready(QStringList());
  auto import = std::make_shared<ImportRun>();
  import->root = dataRoot();
  import->categoryId = categoryId;
  import->drafts = std::make_shared<const std::vector<NavItemDraft>>(std::move(drafts));
  import->hooks = std::move(hooks);
  import->promise = std::make_shared<QPromise<QStringList>>();
  import->promise->start();
  QFuture<QStringList> future = import->promise->future();
  runningImport_ = import;
  runImportBatch(import);
  return future;
}

void Actions::runImportBatch(const std::shared_ptr<ImportRun>& import) {
  // Runs one batch and comes back here when it is done. With 250 drafts, a batch that ends at next
  // = 120 reports progress (120, 250), and the following one starts at 120. The end is tested
  // before the stop request, so a stop that arrives during the last batch changes nothing.
  if (import->next >= import->drafts->size()) {
    finishImport(import, nullptr);
    return;
  }
  if (import->hooks.stopRequested && import->hooks.stopRequested()) {
    finishImport(import, nullptr);
    // The hook is called when the last job is queued, not when it is done. finishImport has taken
    // drafts and work out of the run by now, but made is still there.
    if (import->hooks.stopped) import->hooks.stopped(import->made);
    return;
  }
  const QString root = import->root;
  const QString categoryId = import->categoryId;
  const auto drafts = import->drafts;
  const auto work = import->work;
  const std::size_t from = import->next;
  const qint64 budget = import->hooks.batchMs.value_or(kBatchMs);
  ui_thread::after(WorkspaceStore::enqueueRootIo([=] {
    Storage::ItemsBatch batch = Storage::createItemFiles(root, categoryId, *drafts, from, budget, work->names);
    // Added on the queue's thread, not in the continuation, so the links are known to the closing
    // job even if the continuation never runs.
    work->ids += batch.ids;
    work->tags.insert(work->tags.end(), batch.tags.begin(), batch.tags.end());
    return batch;
  }))
      .then(this, [this, import](QFuture<Storage::ItemsBatch> done) {
        Storage::ItemsBatch batch;
        try {
          batch = done.result();
        } catch (...) {
          // A batch that throws as a whole returns no counts, so next and made keep their values
          // from the batch before.
          finishImport(import, unwrapped(std::current_exception()));
          return;
        }
        import->next = batch.next;
        import->made += static_cast<int>(batch.ids.size());
        // A batch can also return a failure together with the links it made before it; those have
        // been counted just above.
        if (batch.failure) {
          finishImport(import, batch.failure);
          return;
        }
        if (import->hooks.progress) {
          import->hooks.progress(static_cast<int>(import->next), static_cast<int>(import->drafts->size()));
        }
        // The next batch is queued only now, which lets saves that came in meanwhile go first.
        runImportBatch(import);
      });
}

void Actions::finishImport(const std::shared_ptr<ImportRun>& import, std::exception_ptr failure) {
  // The link files made so far are on disk, whatever stopped the import:
  // meta.json records them once, the reload shows them, then the ids (or
  // the failure) go to the caller.
  struct Finish {
    QStringList ids;
    Outcome read;
    std::exception_ptr failure;
  };
  const QString root = import->root;
  const QString categoryId = import->categoryId;
  // The drafts and the lists of what was made go with this last job and
  // are freed on its thread when it ends, not on the UI thread (100,000
  // of each).
  const auto work = std::move(import->work);
  // Both are moved out of the run, which lives on in the continuation and would otherwise keep
  // them until it ends. The empty work also tells the destructor that the closing job is queued.
  const auto drafts = std::move(import->drafts);
  QPointer<WorkspaceController> controller = controller_;
  QPointer<Actions> self(this);
  // Only the import's category is read again.
  const SharedList<NavCategory> held = heldCategories();
  ui_thread::after(WorkspaceStore::enqueueRootIo([=] {
    (void)drafts;
    Finish out;
    out.failure = failure;
    out.ids = work->ids;
    try {
      work->record(root, categoryId);
    } catch (...) {
      // The steps are tried one by one and the first failure is kept: links that could not be
      // recorded are still read back, and an error in the import itself is not hidden by a later
      // one.
      if (!out.failure) out.failure = std::current_exception();
    }
    try {
      // No copy was prepared for this read, so the held links are copied here.
      readBack(out.read, root, held, {categoryId});
    } catch (...) {
      if (!out.failure) out.failure = std::current_exception();
    }
    return out;
  })).then(this, [import, self, controller, root](QFuture<Finish> done) {
    QPromise<QStringList>& promise = *import->promise;
    Finish out;
    try {
      out = done.result();
    } catch (...) {
      out.failure = unwrapped(std::current_exception());
    }
    // As in run, the state is updated before the promise is settled. No space is preferred, so the
    // active one stays if it still exists.
    if (out.read.snapshot && controller && controller->state().storage.path == root &&
        !adopt(*controller, std::move(*out.read.snapshot), out.read.base, out.read.readIds, std::nullopt,
               ApplyMode::notify) &&
        self) {
      self->reloadNavigationFromStorage();
    }
    if (out.failure) {
      try {
        std::rethrow_exception(out.failure);
      } catch (const std::exception& error) {
        DiagnosticLog::error(QStringLiteral("navigation.import_failed"), QString::fromUtf8(error.what()));
      } catch (...) {
      }
      // After a failure the caller gets the exception and not the ids, even if some links were
      // made; those show up through the reload.
      promise.setException(out.failure);
    } else {
      promise.addResult(out.ids);
    }
    promise.finish();
  });
}

QFuture<std::optional<QString>> Actions::updateNavItem(const QString& categoryId, const QString& description,
                                                       const std::optional<QString>& emoji, bool favorite,
                                                       const QString& itemId, const QStringList& tags,
                                                       const QString& title, const QString& url) {
  // Both categories are read because a move changes both: if a link goes from a to b and b alone
  // were read, a would get its held links back and the link would appear twice. When the two are
  // the same, the id simply counts once.
  const SharedList<NavCategory> held = heldCategories();
  return run<std::optional<QString>>(
      [=](const QString& root) {
        // The link may go to another category.
        return changeLinks(root, held, {Storage::categoryIdForItemId(itemId), categoryId}, [&](Outcome& out) {
          out.value = Storage::updateItem(root, categoryId, description, emoji, favorite, itemId, tags, title, url);
        }, false);
      },
      [](const Outcome& o) { return o.value; });
}

QFuture<void> Actions::deleteNavItem(const QString& itemId) {
  const SharedList<NavCategory> held = heldCategories();
  return runVoid([=](const QString& root) {
    // deleteItem gives no value, so the last argument asks for the read.
    return changeLinks(root, held, {Storage::categoryIdForItemId(itemId)},
                       [&](Outcome&) { Storage::deleteItem(root, itemId); }, true);
  });
}

QFuture<std::optional<QString>> Actions::duplicateNavItem(const QString& itemId) {
  const SharedList<NavCategory> held = heldCategories();
  return run<std::optional<QString>>(
      [=](const QString& root) {
        return changeLinks(root, held, {Storage::categoryIdForItemId(itemId)},
                           [&](Outcome& out) { out.value = Storage::duplicateItem(root, itemId); }, false);
      },
      [](const Outcome& o) { return o.value; });
}

QFuture<void> Actions::moveNavItem(const QString& categoryId, int step, const QString& itemId) {
  // A step of 0 changes nothing, so no job is queued.
  if (step == 0) return readyVoid();
  const SharedList<NavCategory> held = heldCategories();
  return runVoid([=](const QString& root) {
    return changeLinks(root, held, {categoryId},
                       [&](Outcome&) { Storage::moveItem(root, categoryId, step, itemId); }, true);
  });
}

QFuture<void> Actions::toggleNavItemFavorite(const QString& itemId) {
  // A link the state does not hold is left alone: no job is queued and the future is finished at
  // once.
  if (!controller_ || !holdsNavItem(controller_->state(), itemId)) return readyVoid();
  const SharedList<NavCategory> held = heldCategories();
  return runVoid([=](const QString& root) {
    // The result is stored in out.value just to decide on the read; the caller's future carries
    // none.
    return changeLinks(root, held, {Storage::categoryIdForItemId(itemId)},
                       [&](Outcome& out) { out.value = Storage::toggleItemFavorite(root, itemId); }, false);
  });
}

QFuture<void> Actions::markNavItemVisited(const QString& itemId) {
  if (!controller_ || !holdsNavItem(controller_->state(), itemId)) return readyVoid();
  // Taken at the call, so it gives the time of the visit and not that of a write that had to wait.
  // The tags are the opposite case: the job reads them, so changes queued earlier are included.
  const QString stamp = currentTimestamp();
  const SharedList<NavCategory> held = heldCategories();
  return runVoid([=](const QString& root) {
    return changeLinks(root, held, {Storage::categoryIdForItemId(itemId)},
                       [&](Outcome&) { Storage::updateItemLastVisit(root, itemId, stamp, storedTags(root, itemId)); },
                       true);
  });
}

// --- categories ---

QFuture<std::optional<QString>> Actions::createNavCategory(const QString& description, const QString& name) {
  // The new category goes into the space shown at the call, even if another is selected before the
  // job runs.
  const QString spaceId = currentSpaceId();
  const SharedList<NavCategory> held = heldCategories();
  return run<std::optional<QString>>(
      [=](const QString& root) {
        Outcome out;
        out.value = Storage::createCategory(root, description, name, spaceId);
        // The new id is named because no held links exist for it; without it readBack would have
        // to read everything.
        if (out.value) readBack(out, root, held, {*out.value});
        return out;
      },
      [](const Outcome& o) { return o.value; });
}

QFuture<std::optional<QString>> Actions::updateNavCategory(const QString& categoryId, const QString& description,
                                                           const QString& name) {
  const SharedList<NavCategory> held = heldCategories();
  return run<std::optional<QString>>(
      [=](const QString& root) {
        Outcome out;
        out.value = Storage::updateCategory(root, categoryId, description, name);
        // A rename moves the folder: its links have new ids.
        if (out.value) readBack(out, root, held, {*out.value});
        return out;
      },
      [](const Outcome& o) { return o.value; });
}

QFuture<void> Actions::deleteNavCategory(const QString& categoryId) {
  const SharedList<NavCategory> held = heldCategories();
  return runVoid([=](const QString& root) {
    Storage::deleteCategory(root, categoryId);
    Outcome out;
    // No links need reading: the deleted category is no longer in the tree, and the others keep
    // their held links.
    readBack(out, root, held, {});
    return out;
  });
}

QFuture<std::optional<QString>> Actions::duplicateNavCategory(const QString& categoryId) {
  const SharedList<NavCategory> held = heldCategories();
  return run<std::optional<QString>>(
      [=](const QString& root) {
        Outcome out;
        out.value = Storage::duplicateCategory(root, categoryId);
        // The copy's links are read from disk under its new id; the original keeps its held ones.
        if (out.value) readBack(out, root, held, {*out.value});
        return out;
      },
      [](const Outcome& o) { return o.value; });
}

QFuture<void> Actions::moveNavCategory(const QString& categoryId, int step) {
  if (step == 0) return readyVoid();
  const QString spaceId = currentSpaceId();
  const SharedList<NavCategory> held = heldCategories();
  return runVoid([=](const QString& root) {
    Storage::moveCategory(root, categoryId, step, spaceId);
    Outcome out;
    // A move changes the order of the categories, which comes from the tree, and no links.
    readBack(out, root, held, {});
    return out;
  });
}

// --- spaces ---

QFuture<std::optional<QString>> Actions::createNavSpace(const QString& description, const QString& name) {
  const SharedList<NavCategory> held = heldCategories();
  return run<std::optional<QString>>(
      [=](const QString& root) {
        Outcome out;
        out.value = Storage::createSpace(root, description, name);
        if (out.value) {
          readBack(out, root, held, {});
          // Makes the new space the active one once the snapshot is adopted.
          out.preferredSpaceId = out.value;
        }
        return out;
      },
      [](const Outcome& o) { return o.value; });
}

QFuture<std::optional<QString>> Actions::renameNavSpace(const QString& description, const QString& name,
                                                        const QString& spaceId) {
  const SharedList<NavCategory> held = heldCategories();
  return run<std::optional<QString>>(
      [=](const QString& root) {
        Outcome out;
        out.value = Storage::updateSpace(root, description, name, spaceId);
        // A renamed space folder gives its categories new ids: those are
        // not held, and the whole tree is read.
        if (out.value) {
          readBack(out, root, held, {});
          // The space is preferred under the id it has after the rename, as the old one may be
          // gone. It becomes the active space even if another was shown before.
          out.preferredSpaceId = out.value;
        }
        return out;
      },
      [](const Outcome& o) { return o.value; });
}

bool Actions::canDeleteNavSpace() const { return controller_ && controller_->state().navSpaces->size() > 1; }

QFuture<bool> Actions::deleteNavSpace(const QString& spaceId) {
  // The last space cannot be deleted; the answer is then false and the disk is not touched.
  if (!canDeleteNavSpace()) return ready(false);
  const SharedList<NavCategory> held = heldCategories();
  return run<bool>(
      [=](const QString& root) {
        Storage::deleteSpace(root, spaceId);
        Outcome out;
        readBack(out, root, held, {});
        // Set once both the deletion and the read went through; if either throws, the future fails
        // instead of answering false.
        out.flag = true;
        return out;
      },
      [](const Outcome& o) { return o.flag; });
}

void Actions::selectNavSpace(const QString& spaceId) {
  if (!controller_) return;
  const WorkspaceState& state = controller_->state();
  const bool known = std::any_of(state.navSpaces->begin(), state.navSpaces->end(),
                                 [&](const NavSpace& s) { return s.id == spaceId; });
  if (!known) return;
  // Changes the state alone and queues no job; an unknown id was turned away above.
  controller_->apply(state.copyWith({.activeNavSpaceId = spaceId}), ApplyMode::notify);
}

QFuture<void> Actions::reorderNavSpaces(int newPosition, int oldPosition) {
  if (!controller_) return readyVoid();
  // A copy, since apply replaces the controller's state while the old lists are still needed for
  // the job and for going back.
  const WorkspaceState before = controller_->state();
  std::vector<NavSpace> spaces = *before.navSpaces;
  const int length = static_cast<int>(spaces.size());
  if (oldPosition < 0 || oldPosition >= length || newPosition < 0 || newPosition > length) return readyVoid();
  const NavSpace moved = spaces[static_cast<std::size_t>(oldPosition)];
  spaces.erase(spaces.begin() + oldPosition);
  // newPosition is a gap in the list before the removal, which is why it may equal the length.
  // Moving a in [a, b, c] from 0 to 3 leaves [b, c] and inserts at 2, giving [b, c, a]. Moving c
  // from 2 to 0 needs no correction.
  spaces.insert(spaces.begin() + (oldPosition < newPosition ? newPosition - 1 : newPosition), moved);
  WorkspaceStateChanges changes;
  changes.navSpaces = makeSharedList(std::move(spaces));
  const SharedList<NavSpace> optimistic = changes.navSpaces;
  // The new order is shown at once, before the disk has it; the job below confirms it or the
  // failure handler takes it back.
  controller_->apply(before.copyWith(changes), ApplyMode::notify);

  // The caller gets a second promise, not the future of run, so that on failure the old order is
  // back before the caller hears of it.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  QPointer<WorkspaceController> controller = controller_;
  const SharedList<NavSpace> previous = before.navSpaces;
  const SharedList<NavCategory> held = before.navCategories;
  ui_thread::after(run<void>(
      [=](const QString& root) {
        Storage::reorderSpaces(root, newPosition, oldPosition);
        Outcome out;
        readBack(out, root, held, {});
        return out;
      },
      {}))
      .then(this, [promise](QFuture<void> done) {
        // waitForFinished throws the job's failure again, which sends it on to onFailed; without
        // it a failed write would finish as a success.
        done.waitForFinished();
        promise->finish();
      })
      .onFailed([promise, controller, optimistic, previous]() {
        // The old order comes back unless something else replaced the list
        // meanwhile.
        if (controller && controller->state().navSpaces == optimistic) {
          WorkspaceStateChanges back;
          back.navSpaces = previous;
          controller->apply(controller->state().copyWith(back), ApplyMode::notify);
        }
        promise->setException(unwrapped(std::current_exception()));
        promise->finish();
      });
  return future;
}

QFuture<void> Actions::reloadNavigationFromStorage(const std::optional<QString>& preferredSpaceId, bool notify) {
  return run<void>(
      [=](const QString& root) {
        Outcome out;
        // Reads everything and sets no base, so adopt never refuses the result and a reload cannot
        // lead to another. It waits its turn on the root's queue and so sees what the jobs before
        // it wrote.
        out.snapshot = Storage::read(root);
        out.preferredSpaceId = preferredSpaceId;
        return out;
      },
      {}, notify);
}
