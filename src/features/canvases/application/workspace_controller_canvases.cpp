/*
 * Changes the canvas part of the workspace state and keeps the files on disk in step with it.
 * Structural changes put a new list into the state first; a root-queue job then writes that list
 * and reads the tree back, and the read is adopted or the change rolled back. Opening a canvas or
 * saving a scene replaces one entry and writes that canvas without a reload. The ledger ties the
 * two paths together by numbering openings and saves, so a read begun earlier cannot replace them.
 * Shared lists are never edited in place: each change works on a copy.
 */
#include "features/canvases/application/workspace_controller_canvases.h"

#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <algorithm>
#include <stdexcept>

#include "core/diagnostics/diagnostic_log.h"
#include "core/storage/path_utils.h"
#include "core/storage/serial_queue.h"
#include "core/threads/ui_thread.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/canvases/infrastructure/canvases_module_storage.h"
#include "workspace/workspace_module_storages.h"
#include "workspace/workspace_store.h"

namespace {

using Actions = WorkspaceControllerCanvasesActions;

// Scene saves and openings by canvas id, numbered in the order they were
// made (UI thread only): a read that was started before one of them must
// not put an older scene back into the state.
struct SaveLedger {
  // Number of the last noted change. The first one gets 1, so 0 can stand for a canvas that was
  // never noted.
  quint64 counter = 0;
  // Holds just the newest number for a canvas, which is enough because a read only asks whether
  // anything happened after it started.
  QHash<QString, quint64> lastChange;
};

// One ledger serves the whole process, whichever controller makes the change.
SaveLedger& ledger() {
  static SaveLedger value;
  return value;
}

void noteCanvasChanged(const QString& canvasId) { ledger().lastChange.insert(canvasId, ++ledger().counter); }

// Wraps a value in a finished future, so an early exit looks to the caller like completed queue
// work. finish() has to run before the promise goes out of scope, because a QPromise destroyed
// unfinished cancels its future.
template <class T>
QFuture<T> ready(T value) {
  QPromise<T> promise;
  promise.start();
  promise.addResult(std::move(value));
  promise.finish();
  return promise.future();
}

// Separate from the template because QPromise<void> has no addResult. Actions return it when there
// is nothing to do, so an unknown canvas id counts as success and not as an error.
QFuture<void> readyVoid() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

QString rootOf(const WorkspaceState& state) { return state.storage.path; }

std::vector<CanvasWorkspace> seedList() { return buildCanvasSeedWorkspaces(); }

// An id left out is handed on as unset, which differs from an empty string: createCanvasWorkspace
// passes an empty canvas id to select no canvas at all.
WorkspaceState withCanvases(const WorkspaceState& state, SharedList<CanvasWorkspace> workspaces,
                            std::optional<QString> workspaceId = std::nullopt,
                            std::optional<QString> canvasId = std::nullopt) {
  WorkspaceStateChanges changes;
  changes.activeCanvasWorkspaceId = std::move(workspaceId);
  changes.activeCanvasId = std::move(canvasId);
  changes.canvasWorkspaces = std::move(workspaces);
  return state.copyWith(changes);
}

// Puts a list into the state and publishes it for the persist.
void adoptList(WorkspaceController& controller, SharedList<CanvasWorkspace> workspaces, ApplyMode mode,
               std::optional<QString> workspaceId = std::nullopt, std::optional<QString> canvasId = std::nullopt) {
  const WorkspaceState& state = controller.state();
  // Published before apply, so whatever apply notifies already finds this list published. The root
  // is also read here, while the state reference still shows the state before the change.
  workspace_module_storages::publishCanvases(rootOf(state), workspaces);
  controller.apply(withCanvases(state, std::move(workspaces), std::move(workspaceId), std::move(canvasId)), mode);
}

// The read list with every canvas saved or opened after `since` taken from
// the current state, so that a reload never undoes a newer scene.
std::vector<CanvasWorkspace> keepNewerScenes(std::vector<CanvasWorkspace> read, const WorkspaceState& current,
                                             quint64 since) {
  for (CanvasWorkspace& workspace : read) {
    for (CanvasFile& canvas : workspace.canvases) {
      // Example: a reload starts at counter 4, so since is 4. A save made meanwhile gets 5 and its
      // scene is kept; a canvas last noted at 4 or earlier takes what was read.
      if (ledger().lastChange.value(canvas.id, 0) <= since) continue;
      const auto location = Actions::findCanvasLocation(current, canvas.id);
      // A canvas noted in the ledger but gone from the state has no newer scene to offer, so the
      // read entry stays as it is.
      if (!location) continue;
      // Only the scene, its element count and the two times come from the state. Name and relative
      // path stay as read, so what the write settled on disk still arrives.
      canvas = canvas.copyWith({.updatedAt = location->canvas.updatedAt,
                                .lastOpenedAt = location->canvas.lastOpenedAt,
                                .elementCount = location->canvas.elementCount,
                                .scene = location->canvas.scene});
    }
  }
  return read;
}

// Adopts a read of the tree: selections by the rules (against the state
// as it is now), scenes saved meanwhile kept.
void adoptRead(WorkspaceController& controller, std::vector<CanvasWorkspace> read, quint64 since,
               const CanvasReloadOptions& options) {
  const WorkspaceState& current = controller.state();
  std::vector<CanvasWorkspace> merged = keepNewerScenes(std::move(read), current, since);
  // The workspace is settled first because the canvas is then looked up inside it. Both use the
  // merged list, so the chosen ids exist in what is adopted.
  const QString workspaceId =
      Actions::resolveNextActiveCanvasWorkspaceId(current, merged, options.preferredCanvasWorkspaceId);
  const QString canvasId = Actions::resolveNextActiveCanvasId(current, merged, options.preferredCanvasId, workspaceId);
  adoptList(controller, makeSharedList(std::move(merged)), options.notify ? ApplyMode::notify : ApplyMode::silent,
            workspaceId, canvasId);
}

// The structural step: the list goes into the state (and to the persist)
// at once, then one job on the root queue writes it and reads the tree
// back. On success the read is adopted; on failure `rollback` runs and the
// failure is passed on.
template <class R, class Done>
QFuture<R> writeAndReload(WorkspaceController& controller, SharedList<CanvasWorkspace> list, ApplyMode putMode,
                          std::optional<QString> putWorkspaceId, std::optional<QString> putCanvasId,
                          CanvasReloadOptions reload, std::function<void()> rollback, Done done) {
  const QString root = rootOf(controller.state());
  // Taken before the list is adopted: a listener that saves a scene during the notification then
  // gets a higher number, and the read below cannot undo it.
  const quint64 since = ledger().counter;
  adoptList(controller, list, putMode, std::move(putWorkspaceId), std::move(putCanvasId));
  // Write and read share one job so that no other root-queue job falls between them. The job
  // captures the root and the shared list by value and never touches the controller.
  auto job = WorkspaceStore::enqueueRootIo([root, list] {
    CanvasesModuleStorage::write(root, *list);
    return CanvasesModuleStorage::read(root, seedList());
  });
  WorkspaceController* target = &controller;
  // The controller is the context object, so the continuation runs on its thread and is dropped if
  // it is destroyed first; that keeps the raw target pointer valid. Taking the future, not its
  // value, lets a failure reach the catch block.
  return ui_thread::after(job).then(&controller, [target, since, reload, rollback,
                                                  done](QFuture<std::vector<CanvasWorkspace>> f) -> R {
    std::vector<CanvasWorkspace> read;
    try {
      read = awaitFuture(f);
    } catch (...) {
      if (rollback) rollback();
      // Rethrowing after the rollback makes the returned future fail too, so the caller learns of
      // the error with the state already restored.
      throw;
    }
    adoptRead(*target, std::move(read), since, reload);
    // Runs after the read is adopted, so done looks results up in the reloaded state and not in
    // the list that was put there.
    return done(*target);
  });
}

// Puts the kept list back when the state still holds the one an action put
// there; a list changed since then is left to the next read.
std::function<void()> restoreIfUnchanged(WorkspaceController& controller, SharedList<CanvasWorkspace> put,
                                         SharedList<CanvasWorkspace> kept) {
  WorkspaceController* target = &controller;
  return [target, put, kept] {
    // A scene save or an opening during the write adopts a list of its own, and putting the kept
    // list back then would lose it.
    if (target->state().canvasWorkspaces != put) return;
    // No ids are passed, since the actions using this did not change the selection before their
    // write.
    adoptList(*target, kept, ApplyMode::silent);
  };
}

// Writes one canvas's files on the root queue. A canvas whose file is not
// where the state says (renamed or removed meanwhile, or not yet adopted
// after a create) gets the whole published list written, which creates or
// finds its file by id.
QFuture<void> writeCanvasFiles(const QString& root, const CanvasFile& canvas) {
  // The canvas is captured by value, so the job writes the scene as it was when queued, even if
  // the state moves on.
  return WorkspaceStore::enqueueRootIo([root, canvas] {
    const QString relative = canvas.relativePath.trimmed();
    // createCanvas leaves the relative path unset, so a scene saved before its reload arrives
    // fails this test and takes the fallback below.
    if (!relative.isEmpty() &&
        QFileInfo(PathUtils::join(PathUtils::trimTrailingSeparators(root), relative)).isFile()) {
      CanvasesModuleStorage::writeCanvasFile(root, canvas);
      return;
    }
    // Fetched when the job runs, not when it was queued, so it includes creates, renames and
    // deletes published in between.
    const SharedList<CanvasWorkspace> published = workspace_module_storages::publishedCanvases(root);
    if (!published) return;
    const bool listed = std::any_of(published->begin(), published->end(), [&canvas](const CanvasWorkspace& w) {
      return std::any_of(w.canvases.begin(), w.canvases.end(),
                         [&canvas](const CanvasFile& c) { return c.id == canvas.id; });
    });
    // A canvas no longer listed was deleted while this job waited. Nothing is written for it, so a
    // late save does not bring it back.
    if (listed) CanvasesModuleStorage::write(root, *published);
  });
}

}  // namespace

// --- pure steps ---

std::optional<CanvasLocation> Actions::findCanvasLocation(const WorkspaceState& state, const QString& canvasId) {
  // Searches all workspaces, so callers need only the canvas id. The first match wins, which takes
  // canvas ids to be unique across workspaces.
  for (const CanvasWorkspace& workspace : *state.canvasWorkspaces) {
    for (const CanvasFile& canvas : workspace.canvases) {
      if (canvas.id == canvasId) return CanvasLocation{canvas, workspace.id};
    }
  }
  return std::nullopt;
}

SharedList<CanvasWorkspace> Actions::replaceCanvasInState(const SharedList<CanvasWorkspace>& workspaces,
                                                          const CanvasFile& canvas, const QString& workspaceId) {
  // Works on a copy because the old list may still be in use by a queued write or a rollback. If
  // either id is unknown, the result is simply an unchanged copy.
  std::vector<CanvasWorkspace> out = *workspaces;
  for (CanvasWorkspace& workspace : out) {
    if (workspace.id != workspaceId) continue;
    for (CanvasFile& existing : workspace.canvases) {
      if (existing.id == canvas.id) existing = canvas;
    }
  }
  return makeSharedList(std::move(out));
}

// The round trip through text gives a scene that shares nothing with its source. Either half can
// throw; saveCanvasScene turns that into a failed future.
Json Actions::cloneCanvasScene(const Json& scene) { return Json::parse(scene.dump()); }

QString Actions::resolveNextActiveCanvasWorkspaceId(const WorkspaceState& state,
                                                    const std::vector<CanvasWorkspace>& workspaces,
                                                    const std::optional<QString>& preferred) {
  if (workspaces.empty()) return QString();
  auto has = [&workspaces](const QString& id) {
    return std::any_of(workspaces.begin(), workspaces.end(), [&id](const CanvasWorkspace& w) { return w.id == id; });
  };
  // Preferred id first, then the active one, then the first workspace. With workspaces a and b and
  // b active, a read that returns only a finds no b and selects a.
  if (preferred && has(*preferred)) return *preferred;
  if (has(state.activeCanvasWorkspaceId)) return state.activeCanvasWorkspaceId;
  return workspaces.front().id;
}

QString Actions::resolveNextActiveCanvasId(const WorkspaceState& state, const std::vector<CanvasWorkspace>& workspaces,
                                           const std::optional<QString>& preferred, const QString& workspaceId) {
  const CanvasWorkspace* chosen = nullptr;
  for (const CanvasWorkspace& w : workspaces) {
    if (w.id == workspaceId) {
      chosen = &w;
      break;
    }
  }
  // An unknown workspace id falls back to the first workspace, while an empty result means that no
  // canvas is selected.
  if (!chosen && !workspaces.empty()) chosen = &workspaces.front();
  if (!chosen || chosen->canvases.empty()) return QString();
  auto has = [chosen](const QString& id) {
    return std::any_of(chosen->canvases.begin(), chosen->canvases.end(),
                       [&id](const CanvasFile& c) { return c.id == id; });
  };
  // A preferred or active canvas counts only if it lies in the chosen workspace, so the two
  // selected ids cannot point into different workspaces.
  if (preferred && has(*preferred)) return *preferred;
  if (has(state.activeCanvasId)) return state.activeCanvasId;
  return chosen->canvases.front().id;
}

CanvasWorkspace Actions::reorderedWorkspace(const CanvasWorkspace& workspace, int oldIndex, int newIndex) {
  std::vector<CanvasFile> canvases = workspace.canvases;
  const int count = static_cast<int>(canvases.size());
  // newIndex may equal the count, meaning behind the last canvas; oldIndex must name an existing
  // one.
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count) {
    throw std::out_of_range("canvas position out of range");
  }
  // newIndex is a gap counted before the removal, so a move to the right shifts by one. With a, b,
  // c, moving 0 to 3 gives target 2 and the order b, c, a; moving 2 to 0 keeps target 0 and gives
  // c, a, b.
  const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
  CanvasFile moved = canvases[static_cast<std::size_t>(oldIndex)];
  canvases.erase(canvases.begin() + oldIndex);
  canvases.insert(canvases.begin() + target, std::move(moved));
  // Rebuilt from the moved list, so canvasOrder and the canvases agree. It must be done before the
  // list is moved into copyWith.
  QStringList order;
  for (const CanvasFile& canvas : canvases) order.push_back(canvas.id);
  return workspace.copyWith({.canvases = std::move(canvases), .canvasOrder = order});
}

// --- actions ---

QFuture<void> Actions::reloadCanvasesFromStorage(WorkspaceController& controller, const CanvasReloadOptions& options) {
  const QString root = rootOf(controller.state());
  // Noted before the job is queued, so every opening or save from here on outranks what the read
  // brings.
  const quint64 since = ledger().counter;
  WorkspaceController* target = &controller;
  return ui_thread::after(
             WorkspaceStore::enqueueRootIo([root] { return CanvasesModuleStorage::read(root, seedList()); }))
      .then(&controller, [target, since, options](QFuture<std::vector<CanvasWorkspace>> f) {
        // If the read failed, awaitFuture throws here: the state stays as it was and the returned
        // future carries the error. No rollback is needed, as nothing was put in beforehand.
        adoptRead(*target, awaitFuture(f), since, options);
      });
}

QFuture<std::optional<CanvasFile>> Actions::createCanvas(WorkspaceController& controller, const QString& name,
                                                         const QString& workspaceId) {
  const QString trimmed = name.trimmed();
  // A whole copy of the state: the rollback needs its selection, and the workspaces reference
  // below must outlive the change of the controller's state.
  const WorkspaceState kept = controller.state();
  const auto& workspaces = *kept.canvasWorkspaces;
  const bool known = std::any_of(workspaces.begin(), workspaces.end(),
                                 [&workspaceId](const CanvasWorkspace& w) { return w.id == workspaceId; });
  // A blank name or an unknown workspace yields an empty result and not a failure, and nothing is
  // written.
  if (trimmed.isEmpty() || !known) return ready(std::optional<CanvasFile>());

  CanvasFile canvas;
  canvas.id = MicrosIdSource::nextId(QStringLiteral("canvas"));
  canvas.name = trimmed;
  canvas.updatedAt = currentTimestamp();
  canvas.lastOpenedAt = currentTimestamp();
  canvas.elementCount = 0;
  canvas.scene = createEmptyCanvasScene(trimmed);
  std::vector<CanvasWorkspace> next = workspaces;
  for (CanvasWorkspace& w : next) {
    if (w.id != workspaceId) continue;
    w.canvases.push_back(canvas);
    // The id goes into canvasOrder as well, since the list and its order have to name the same
    // canvases.
    w.canvasOrder.push_back(canvas.id);
  }
  const QString canvasId = canvas.id;
  WorkspaceController* target = &controller;
  // A failed write or read takes the new canvas out again and restores the
  // selection the user had.
  auto rollback = [target, kept, canvasId] {
    // Starts from the state at the time of failure, not from the kept one, so other changes made
    // during the write survive and only the new canvas is removed.
    std::vector<CanvasWorkspace> restored = *target->state().canvasWorkspaces;
    for (CanvasWorkspace& w : restored) {
      std::erase_if(w.canvases, [&canvasId](const CanvasFile& c) { return c.id == canvasId; });
      w.canvasOrder.removeAll(canvasId);
    }
    adoptList(*target, makeSharedList(std::move(restored)), ApplyMode::notify, kept.activeCanvasWorkspaceId,
              kept.activeCanvasId);
  };
  // The new ids are given twice: once to select the canvas at once, and once as preferred ids so
  // that the reload keeps it selected.
  return writeAndReload<std::optional<CanvasFile>>(
      controller, makeSharedList(std::move(next)), ApplyMode::notify, workspaceId, canvasId,
      {.preferredCanvasWorkspaceId = workspaceId, .preferredCanvasId = canvasId}, rollback,
      [canvasId](WorkspaceController& c) -> std::optional<CanvasFile> {
        // Looked up again so the caller gets the canvas as read back from disk, or nothing if the
        // read did not return it.
        const auto location = findCanvasLocation(c.state(), canvasId);
        if (!location) return std::nullopt;
        return location->canvas;
      });
}

QFuture<std::optional<CanvasWorkspace>> Actions::createCanvasWorkspace(WorkspaceController& controller,
                                                                       const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return ready(std::optional<CanvasWorkspace>());
  const WorkspaceState kept = controller.state();
  CanvasWorkspace workspace;
  workspace.id = MicrosIdSource::nextId(QStringLiteral("canvas-workspace"));
  workspace.name = trimmed;
  std::vector<CanvasWorkspace> next = *kept.canvasWorkspaces;
  next.push_back(workspace);
  const QString workspaceId = workspace.id;
  WorkspaceController* target = &controller;
  // Removes only the new workspace from whatever list is current, then selects the earlier
  // workspace and canvas again.
  auto rollback = [target, kept, workspaceId] {
    std::vector<CanvasWorkspace> restored = *target->state().canvasWorkspaces;
    std::erase_if(restored, [&workspaceId](const CanvasWorkspace& w) { return w.id == workspaceId; });
    adoptList(*target, makeSharedList(std::move(restored)), ApplyMode::notify, kept.activeCanvasWorkspaceId,
              kept.activeCanvasId);
  };
  // The canvas id is empty because the new workspace has none, and the previously active canvas
  // belongs to another workspace.
  return writeAndReload<std::optional<CanvasWorkspace>>(
      controller, makeSharedList(std::move(next)), ApplyMode::notify, workspaceId, QString(),
      {.preferredCanvasWorkspaceId = workspaceId, .preferredCanvasId = QString()}, rollback,
      [workspaceId](WorkspaceController& c) -> std::optional<CanvasWorkspace> {
        for (const CanvasWorkspace& w : *c.state().canvasWorkspaces) {
          if (w.id == workspaceId) return w;
        }
        return std::nullopt;
      });
}

namespace {

// The structural actions that do not change the selection before their
// write: the list goes into the state silently and comes back on failure.
QFuture<void> structural(WorkspaceController& controller, std::vector<CanvasWorkspace> next,
                         const CanvasReloadOptions& reload) {
  // The same put list goes to the state and to the restore check; a second makeSharedList there
  // would break the test for an unchanged state. The preferred ids in reload take effect only once
  // the read is adopted.
  const SharedList<CanvasWorkspace> kept = controller.state().canvasWorkspaces;
  const SharedList<CanvasWorkspace> put = makeSharedList(std::move(next));
  return writeAndReload<void>(controller, put, ApplyMode::silent, std::nullopt, std::nullopt, reload,
                              restoreIfUnchanged(controller, put, kept), [](WorkspaceController&) {});
}

}  // namespace

QFuture<void> Actions::duplicateCanvas(WorkspaceController& controller, const QString& canvasId) {
  const auto location = findCanvasLocation(controller.state(), canvasId);
  if (!location) return readyVoid();
  // Built from an empty CanvasFile and not copied, so the relative path of the original is not
  // taken over; otherwise both canvases would name the same file.
  CanvasFile copy;
  copy.id = MicrosIdSource::nextId(QStringLiteral("canvas"));
  copy.name = location->canvas.name + QStringLiteral(" Copy");
  copy.updatedAt = currentTimestamp();
  copy.elementCount = location->canvas.elementCount;
  copy.scene = cloneCanvasScene(location->canvas.scene);
  // The name is stored in the scene as well as in the entry, so both must change together. A scene
  // that is not an object is left alone.
  if (copy.scene.is_object()) copy.scene["name"] = jsonText(copy.name);
  std::vector<CanvasWorkspace> next = *controller.state().canvasWorkspaces;
  for (CanvasWorkspace& w : next) {
    if (w.id != location->workspaceId) continue;
    // Appended at the end of its workspace, not beside the original. Two copies of "Plan" are both
    // called "Plan Copy" and differ by id.
    w.canvases.push_back(copy);
    w.canvasOrder.push_back(copy.id);
  }
  return structural(controller, std::move(next),
                    {.preferredCanvasWorkspaceId = location->workspaceId, .preferredCanvasId = copy.id});
}

QFuture<void> Actions::renameCanvas(WorkspaceController& controller, const QString& canvasId, const QString& name) {
  const QString trimmed = name.trimmed();
  const auto location = findCanvasLocation(controller.state(), canvasId);
  // A blank name or an unknown canvas ends here with success, leaving state and files as they are.
  if (trimmed.isEmpty() || !location) return readyVoid();
  Json scene = cloneCanvasScene(location->canvas.scene);
  if (scene.is_object()) scene["name"] = jsonText(trimmed);
  // The last opened time is not given, so a rename counts as an update but not as an opening.
  const CanvasFile renamed =
      location->canvas.copyWith({.name = trimmed, .updatedAt = currentTimestamp(), .scene = std::move(scene)});
  SharedList<CanvasWorkspace> next =
      replaceCanvasInState(controller.state().canvasWorkspaces, renamed, location->workspaceId);
  return structural(controller, *next,
                    {.preferredCanvasWorkspaceId = location->workspaceId, .preferredCanvasId = canvasId});
}

QFuture<void> Actions::reorderCanvases(WorkspaceController& controller, const QString& workspaceId, int oldIndex,
                                       int newIndex) {
  std::vector<CanvasWorkspace> next = *controller.state().canvasWorkspaces;
  // reorderedWorkspace throws on a bad position. The exception is turned into a failed future, so
  // callers handle it in the same place as a failed write.
  try {
    for (CanvasWorkspace& w : next) {
      if (w.id == workspaceId) w = reorderedWorkspace(w, oldIndex, newIndex);
    }
  } catch (...) {
    QPromise<void> failed;
    failed.start();
    failed.setException(std::current_exception());
    failed.finish();
    return failed.future();
  }
  // The active canvas is preferred, so reordering its workspace does not change what is selected.
  return structural(controller, std::move(next),
                    {.preferredCanvasWorkspaceId = workspaceId, .preferredCanvasId = controller.state().activeCanvasId});
}

QFuture<void> Actions::deleteCanvas(WorkspaceController& controller, const QString& canvasId) {
  const auto location = findCanvasLocation(controller.state(), canvasId);
  if (!location) return readyVoid();
  std::vector<CanvasWorkspace> next = *controller.state().canvasWorkspaces;
  for (CanvasWorkspace& w : next) {
    if (w.id != location->workspaceId) continue;
    std::erase_if(w.canvases, [&canvasId](const CanvasFile& c) { return c.id == canvasId; });
    w.canvasOrder.removeAll(canvasId);
  }
  // No canvas is preferred: if the active one was deleted, the reload picks the first one left, or
  // none. Until then the active id may match nothing, which currentCanvas covers by showing the
  // first canvas.
  return structural(controller, std::move(next), {.preferredCanvasWorkspaceId = location->workspaceId});
}

QFuture<bool> Actions::deleteCanvasWorkspace(WorkspaceController& controller, const QString& workspaceId) {
  // At least one canvas workspace must remain, so the last one is refused with false before
  // anything is changed.
  if (controller.state().canvasWorkspaces->size() <= 1) return ready(false);
  std::vector<CanvasWorkspace> next = *controller.state().canvasWorkspaces;
  std::erase_if(next, [&workspaceId](const CanvasWorkspace& w) { return w.id == workspaceId; });
  const SharedList<CanvasWorkspace> kept = controller.state().canvasWorkspaces;
  const SharedList<CanvasWorkspace> put = makeSharedList(std::move(next));
  // Calls writeAndReload directly because structural returns no value. True arrives only after the
  // write and the read back; an error there fails the future and does not give false.
  return writeAndReload<bool>(controller, put, ApplyMode::silent, std::nullopt, std::nullopt, {},
                              restoreIfUnchanged(controller, put, kept), [](WorkspaceController&) { return true; });
}

QFuture<void> Actions::renameCanvasWorkspace(WorkspaceController& controller, const QString& workspaceId,
                                             const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return readyVoid();
  std::vector<CanvasWorkspace> next = *controller.state().canvasWorkspaces;
  for (CanvasWorkspace& w : next) {
    // The empty description is passed along with the name, so a rename also clears the description
    // of the workspace.
    if (w.id == workspaceId) w = w.copyWith({.name = trimmed, .description = QString()});
  }
  return structural(controller, std::move(next),
                    {.preferredCanvasWorkspaceId = workspaceId, .preferredCanvasId = controller.state().activeCanvasId});
}

namespace {

// The select actions return nothing, so a failed write would go unnoticed without this. No context
// object is given, so the continuation may run on another thread and must not touch the state.
void logOpeningFailure(QFuture<void> write) {
  write.then([](QFuture<void> done) {
    try {
      awaitFuture(done);
    } catch (const std::exception& error) {
      DiagnosticLog::error(QStringLiteral("canvases.open"), QString::fromUtf8(error.what()));
    }
  });
}

}  // namespace

void Actions::selectCanvas(WorkspaceController& controller, const QString& canvasId) {
  const auto location = findCanvasLocation(controller.state(), canvasId);
  if (!location) return;
  WorkspaceStateChanges changes;
  changes.activeCanvasWorkspaceId = location->workspaceId;
  changes.activeCanvasId = canvasId;
  // The selection is applied before the opening is stamped, so listeners hear of it at once and
  // again when markCanvasOpened adopts its list.
  controller.apply(controller.state().copyWith(changes), ApplyMode::notify);
  logOpeningFailure(markCanvasOpened(controller, canvasId));
}

void Actions::selectCanvasWorkspace(WorkspaceController& controller, const QString& workspaceId) {
  const WorkspaceState& state = controller.state();
  const CanvasWorkspace* workspace = nullptr;
  for (const CanvasWorkspace& w : *state.canvasWorkspaces) {
    if (w.id == workspaceId) {
      workspace = &w;
      break;
    }
  }
  if (!workspace) return;
  QString canvasId;
  for (const CanvasFile& c : workspace->canvases) {
    if (c.id == state.activeCanvasId) canvasId = c.id;
  }
  // The active canvas is kept if it lies in this workspace, otherwise the first is taken. The id
  // is copied out because workspace points into the list of the state that apply replaces.
  if (canvasId.isEmpty() && !workspace->canvases.empty()) canvasId = workspace->canvases.front().id;
  WorkspaceStateChanges changes;
  changes.activeCanvasWorkspaceId = workspaceId;
  changes.activeCanvasId = canvasId;
  controller.apply(state.copyWith(changes), ApplyMode::notify);
  // An empty workspace has no canvas to stamp, so only the selection changes.
  if (!canvasId.isEmpty()) logOpeningFailure(markCanvasOpened(controller, canvasId));
}

QFuture<void> Actions::markCanvasOpened(WorkspaceController& controller, const QString& canvasId) {
  const auto location = findCanvasLocation(controller.state(), canvasId);
  if (!location) return readyVoid();
  // Only the opened time moves; the updated time stays, since looking at a canvas is not an edit.
  const CanvasFile opened = location->canvas.copyWith({.lastOpenedAt = currentTimestamp()});
  // From here a read already under way keeps this entry's times and scene from the state.
  noteCanvasChanged(canvasId);
  adoptList(controller, replaceCanvasInState(controller.state().canvasWorkspaces, opened, location->workspaceId),
            ApplyMode::notify, location->workspaceId, canvasId);
  return writeCanvasFiles(rootOf(controller.state()), opened);
}

QFuture<void> Actions::saveCanvasScene(WorkspaceController& controller, const QString& canvasId, const Json& scene) {
  const auto location = findCanvasLocation(controller.state(), canvasId);
  if (!location) return readyVoid();
  Json copy;
  try {
    // The scene is normalised with the canvas's name before it is compared. The stored scene gets
    // the same treatment below, so a mere difference in form does not count as a change.
    copy = normalizeCanvasScene(cloneCanvasScene(scene), location->canvas.name);
  } catch (...) {
    QPromise<void> failed;
    failed.start();
    failed.setException(std::current_exception());
    failed.finish();
    return failed.future();
  }
  // An unchanged scene (the editor re-reporting what it was given) is not
  // a change: nothing is stored, nothing written.
  if (copy == normalizeCanvasScene(location->canvas.scene, location->canvas.name)) return readyVoid();
  const CanvasFile saved = location->canvas.copyWith({.updatedAt = currentTimestamp(),
                                                      .lastOpenedAt = currentTimestamp(),
                                                      .elementCount = countCanvasSceneElements(copy),
                                                      .scene = copy});
  noteCanvasChanged(canvasId);
  // Passing both ids also makes the saved canvas the active one, together with its workspace.
  adoptList(controller, replaceCanvasInState(controller.state().canvasWorkspaces, saved, location->workspaceId),
            ApplyMode::notify, location->workspaceId, canvasId);
  // The state already holds the scene when the write is queued. If the write fails, the caller
  // gets the error and the new scene stays in the state.
  return writeCanvasFiles(rootOf(controller.state()), saved);
}
