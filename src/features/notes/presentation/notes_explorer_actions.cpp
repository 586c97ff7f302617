/*
 * Queues the explorer's disk actions so that one runs at a time, and adopts their results into the
 * controller on the UI thread. A call wraps its work in a job and returns a future at once; the
 * job takes the controller's state only when its turn comes, works on it in the background, and
 * its continuation adopts the result, ends the future and starts the next job. Selection changes
 * skip the queue and are applied at once. The queue and its busy flag have no lock, so enqueue,
 * the continuations and the selection calls belong on the UI thread.
 */
#include "features/notes/presentation/notes_explorer_actions.h"

#include <QUnhandledException>

#include "core/threads/foreground_work.h"

using Actions = WorkspaceControllerNotesActions;

// Rethrows to look at the type, so `failure` must not be null. A wrapper holding an exception
// gives that inner one; a wrapper without one, or another type, comes back unchanged.
std::exception_ptr originalFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const QUnhandledException& wrapped) {
    if (wrapped.exception()) return wrapped.exception();
  } catch (...) {
  }
  return failure;
}

NotesExplorerActions::NotesExplorerActions(WorkspaceController* controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

NotesWorkspaceState NotesExplorerActions::notesState() const {
  return controller_ ? Actions::notesStateOf(controller_->state()) : NotesWorkspaceState{};
}

// An idle queue starts the job inside this call, so the job's first steps run before enqueue
// returns; otherwise it waits its turn.
void NotesExplorerActions::enqueue(std::function<void()> job) {
  jobs_.push_back(std::move(job));
  if (!busy_) next();
}

// Each job must lead to one call of next() when it ends, or the jobs behind it never run. With A
// and B enqueued, A starts and sets busy_, B only waits; A's end calls next(), which starts B, and
// B's end finds the queue empty and clears busy_.
void NotesExplorerActions::next() {
  if (jobs_.empty()) {
    busy_ = false;
    return;
  }
  busy_ = true;
  // Taken out of the queue before it runs, so the job is no longer in the deque if running it
  // changes the queue.
  auto job = std::move(jobs_.front());
  jobs_.pop_front();
  job();
}

void NotesExplorerActions::adopt(const NotesActionResult& result) {
  if (!controller_ || !result.changed) return;
  // Listeners hear of the new ids while the controller still has the old state. One of them may
  // destroy the controller, hence the second check before apply.
  if (!result.movedNotes.isEmpty()) emit notesMoved(result.movedNotes);
  if (!controller_) return;
  controller_->apply(Actions::adoptNotesState(controller_->state(), result.state),
                     result.persist ? ApplyMode::notifyAndPersist : ApplyMode::notify, result.effects);
}

WorkspaceState NotesExplorerActions::startingState() const {
  return controller_ ? controller_->state() : WorkspaceState{};
}

void NotesExplorerActions::adoptShared(const NotesActionResult& result, const NotesSharedLists& lists) {
  if (!controller_ || !result.changed) return;
  if (!result.movedNotes.isEmpty()) emit notesMoved(result.movedNotes);
  if (!controller_) return;
  controller_->apply(Actions::adoptNotesState(controller_->state(), result.state, lists),
                     result.persist ? ApplyMode::notifyAndPersist : ApplyMode::notify, result.effects);
}

namespace {

// What a worker hands back: the action's result and its lists, shared.
struct SharedResult {
  NotesActionResult result;
  NotesSharedLists lists;
};

}  // namespace

QFuture<NotesActionResult> NotesExplorerActions::run(Action action, bool writes) {
  // The state shares its lists; the worker makes the notes state of it,
  // and moves the result's lists into shared lists, so the UI thread
  // neither copies nor compares the records.
  return runShared(
      [action = std::move(action)](const WorkspaceState& started, NotesSharedLists& lists) {
        NotesActionResult result = action(Actions::notesStateOf(started));
        lists = Actions::shareNotesLists(started, std::move(result.state.lists));
        return result;
      },
      writes);
}

QFuture<NotesActionResult> NotesExplorerActions::runShared(SharedAction action, bool writes) {
  // Shared because std::function needs a copyable job, while a QPromise can only be moved.
  auto promise = std::make_shared<QPromise<NotesActionResult>>();
  promise->start();
  QFuture<NotesActionResult> future = promise->future();
  enqueue([this, action = std::move(action), promise, writes] {
    // Must come before startingState() below, so that whatever this hook writes into the
    // controller is part of the state the worker gets.
    if (beforeDiskAction) beforeDiskAction();
    // The capture runs startingState() on the UI thread when the job starts, not when it was
    // enqueued: a second queued rename sees the ids the first one left.
    ui_thread::after(Actions::inBackground([action, started = startingState()] {
      // The person waits for this step: the search texts' build, which may
      // be running on every processor, waits for it (bounded).
      const foreground_work::Scope first;
      SharedResult shared;
      shared.result = action(started, shared.lists);
      return shared;
    })).then(this, [this, promise, writes](QFuture<SharedResult> done) {
      std::optional<WriteFailure> failed;
      bool succeeded = false;
      try {
        SharedResult shared = done.takeResult();
        // Adopted before the result is added, so whoever waits on the future already finds the new
        // state in the controller. An exception thrown while adopting ends the future as a failure
        // too.
        adoptShared(shared.result, shared.lists);
        promise->addResult(std::move(shared.result));
        succeeded = true;
      } catch (...) {
        const std::exception_ptr failure = originalFailure(std::current_exception());
        promise->setException(failure);
        const WriteFailure write = WriteFailure::of(failure);
        // Only a failure with a system code or with paths counts as a write failure. A refusal has
        // neither, so it reaches the future but sends neither signal.
        if (write.osCode != 0 || !write.paths.isEmpty()) failed = write;
      }
      promise->finish();
      if (writes && failed) emit writeFailed(*failed);
      if (writes && succeeded) emit writeSucceeded();
      // Last, after the future has ended and the signals are out: a later job's future therefore
      // ends after this one's.
      next();
    });
  });
  return future;
}

void NotesExplorerActions::adoptSelection(const NotesActionResult& result) {
  if (!controller_ || !result.changed) return;
  controller_->apply(Actions::adoptNotesSelection(controller_->state(), result.state),
                     result.persist ? ApplyMode::notifyAndPersist : ApplyMode::notify, result.effects);
}

// The selection actions read the selection and, for a note, its record in
// the shared list: no record is copied or compared.
void NotesExplorerActions::toggleNote(const QString& noteId) {
  if (!controller_) return;
  const WorkspaceState& state = controller_->state();
  // Stands in for a missing list. As a named object it lets the conditional below yield a
  // reference; a temporary there would force a copy of the list.
  static const NoteList none;
  adoptSelection(Actions::toggleNote(Actions::notesSelectionOf(state), state.notes ? *state.notes : none, noteId));
}
void NotesExplorerActions::setActiveFolder(const QString& folderId) {
  if (controller_) adoptSelection(Actions::setActiveFolder(Actions::notesSelectionOf(controller_->state()), folderId));
}
void NotesExplorerActions::toggleFolder(const QString& folderId) {
  if (controller_) adoptSelection(Actions::toggleFolder(Actions::notesSelectionOf(controller_->state()), folderId));
}

QFuture<NotesActionResult> NotesExplorerActions::refreshNotes() {
  // With writes false the refresh sends neither writeFailed nor writeSucceeded; its failure is
  // seen on the future alone.
  return run([](const NotesWorkspaceState& s) { return Actions::refreshNotes(s); }, /*writes=*/false);
}
QFuture<NotesActionResult> NotesExplorerActions::createFolder(const QString& name,
                                                              const std::optional<QString>& parentId) {
  return run([name, parentId](const NotesWorkspaceState& s) { return Actions::createFolder(s, name, parentId); });
}
QFuture<NotesActionResult> NotesExplorerActions::createNote(const QString& folderId, const QString& title) {
  QPointer<NotesExplorerActions> self(this);
  return ui_thread::after(
             run([folderId, title](const NotesWorkspaceState& s) { return Actions::createNote(s, folderId, title); }))
      .then(this, [self](const NotesActionResult& result) {
        // Skipped when the action failed, as the exception then passes straight to the returned
        // future. The signal goes out before that future ends.
        if (self && result.value) emit self->noteCreated(*result.value);
        return result;
      });
}
QFuture<NotesActionResult> NotesExplorerActions::renameNote(const QString& noteId, const QString& title) {
  return runShared([noteId, title](const WorkspaceState& started, NotesSharedLists& lists) {
    return Actions::renameNote(started, noteId, title, lists);
  });
}
QFuture<NotesActionResult> NotesExplorerActions::renameFolder(const QString& folderId, const QString& name) {
  return run([folderId, name](const NotesWorkspaceState& s) { return Actions::renameFolder(s, folderId, name); });
}
QFuture<NotesActionResult> NotesExplorerActions::moveFolder(const QString& folderId, const QString& target) {
  return run([folderId, target](const NotesWorkspaceState& s) { return Actions::moveFolder(s, folderId, target); });
}
QFuture<NotesActionResult> NotesExplorerActions::moveNotesToFolder(const QStringList& noteIds, const QString& target) {
  return run(
      [noteIds, target](const NotesWorkspaceState& s) { return Actions::moveNotesToFolder(s, noteIds, target); });
}
QFuture<NotesActionResult> NotesExplorerActions::deleteNote(const QString& noteId) {
  return run([noteId](const NotesWorkspaceState& s) { return Actions::deleteNote(s, noteId); });
}
QFuture<NotesActionResult> NotesExplorerActions::deleteFolder(const QString& folderId) {
  // The selection moves out of the folder before its files move.
  static const NoteList none;
  // Worked out and shown at once on the UI thread, even while other jobs still wait; the delete
  // itself joins the queue afterwards.
  const auto before =
      controller_ ? Actions::selectionBeforeFolderDelete(Actions::notesSelectionOf(controller_->state()),
                                                         controller_->state().notes ? *controller_->state().notes : none,
                                                         folderId)
                  : std::nullopt;
  if (before) {
    NotesActionResult shown;
    shown.state = *before;
    shown.changed = true;
    // Only an interim view: the delete's own result is adopted later and decides there whether to
    // persist.
    shown.persist = false;
    adoptSelection(shown);
  }
  return run([folderId](const NotesWorkspaceState& s) { return Actions::deleteFolder(s, folderId); });
}
QFuture<NotesActionResult> NotesExplorerActions::restoreTrashNote(const QString& trashId) {
  return run([trashId](const NotesWorkspaceState& s) { return Actions::restoreTrashNote(s, trashId); });
}
QFuture<NotesActionResult> NotesExplorerActions::restoreTrashFolder(const QString& trashId) {
  return run([trashId](const NotesWorkspaceState& s) { return Actions::restoreTrashFolder(s, trashId); });
}
QFuture<NotesActionResult> NotesExplorerActions::permanentlyDeleteTrashNote(const QString& trashId) {
  return run([trashId](const NotesWorkspaceState& s) { return Actions::permanentlyDeleteTrashNote(s, trashId); });
}
QFuture<NotesActionResult> NotesExplorerActions::permanentlyDeleteTrashFolder(const QString& trashId) {
  return run([trashId](const NotesWorkspaceState& s) { return Actions::permanentlyDeleteTrashFolder(s, trashId); });
}
QFuture<NotesActionResult> NotesExplorerActions::emptyNotesTrash() {
  return run([](const NotesWorkspaceState& s) { return Actions::emptyNotesTrash(s); });
}
QFuture<QString> NotesExplorerActions::importFileIntoFolder(const QString& folderId, const QString& path) {
  // Goes through compute, so beforeDiskAction is not called, no state is adopted and no write
  // signal is sent. The caller has to run refreshNotes() for the imported file to show.
  return compute<QString>(
      [folderId, path](const NotesWorkspaceState& s) { return Actions::importFileIntoFolder(s, folderId, path); });
}
QFuture<std::optional<QString>> NotesExplorerActions::importDirectoryIntoFolder(const QString& folderId,
                                                                                const QString& path) {
  return compute<std::optional<QString>>([folderId, path](const NotesWorkspaceState& s) {
    return Actions::importDirectoryIntoFolder(s, folderId, path);
  });
}
QFuture<QString> NotesExplorerActions::importClipboardImageIntoFolder(const QString& folderId, const QByteArray& png) {
  return compute<QString>([folderId, png](const NotesWorkspaceState& s) {
    return Actions::importClipboardImageIntoFolder(s, folderId, png);
  });
}
