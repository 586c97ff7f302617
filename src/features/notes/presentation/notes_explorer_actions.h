#pragma once

// Runs the notes actions of the explorer against a WorkspaceController: disk
// actions one after another on a worker thread, each starting from the
// controller's state of the moment it starts, their results adopted on the
// UI thread (notify, then persist unless the action says not to). Selection
// actions run at once on the UI thread.

#include <QFuture>
#include <exception>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <deque>
#include <functional>
#include <memory>

#include "core/storage/write_failure.h"
#include "core/threads/ui_thread.h"
#include "workspace/workspace_controller.h"
#include "features/notes/application/workspace_controller_notes.h"

// The failure a worker raised: QtConcurrent wraps exceptions that are not
// QExceptions in QUnhandledException; callers tell failures apart by type.
std::exception_ptr originalFailure(std::exception_ptr failure);

class NotesExplorerActions : public QObject {
  Q_OBJECT
 public:
  // An action owns the notes state it is given (made for it on the worker):
  // it may take the lists instead of copying them.
  using Action = std::function<NotesActionResult(NotesWorkspaceState&&)>;

  explicit NotesExplorerActions(WorkspaceController* controller, QObject* parent = nullptr);

  WorkspaceController* controller() const { return controller_; }

  // Called on the UI thread just before a state-changing disk action takes
  // its state: the open note's draft is written here, so a rename, move or
  // delete never starts without what was typed last.
  std::function<void()> beforeDiskAction;

  // A state-changing disk action; the future carries its result (or its
  // failure) once the state is adopted. The result's `state.lists` are left
  // empty: the lists went into the controller's state (read them there), so
  // that no one copies every record per action.
  QFuture<NotesActionResult> run(Action action, bool writes = true);
  // An action that works on the controller's state as it is (its lists
  // shared) and gives its lists shared itself: only what it changes is
  // made anew.
  using SharedAction = std::function<NotesActionResult(const WorkspaceState&, NotesSharedLists&)>;
  QFuture<NotesActionResult> runShared(SharedAction action, bool writes = true);
  // A disk step that does not change the state (imports); its value.
  template <class T>
  QFuture<T> compute(std::function<T(const NotesWorkspaceState&)> step) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    enqueue([this, step = std::move(step), promise] {
      ui_thread::after(WorkspaceControllerNotesActions::inBackground([step, started = startingState()] {
        return step(WorkspaceControllerNotesActions::notesStateOf(started));
      }))
          .then(this, [this, promise](QFuture<T> done) {
            try {
              promise->addResult(done.result());
            } catch (...) {
              promise->setException(originalFailure(std::current_exception()));
            }
            promise->finish();
            next();
          });
    });
    return future;
  }

  // UI-thread actions.
  void toggleNote(const QString& noteId);
  void setActiveFolder(const QString& folderId);
  void toggleFolder(const QString& folderId);
  // Applies a notes state computed on the UI thread.
  void adopt(const NotesActionResult& result);

  // --- the controller actions the explorer uses ---
  QFuture<NotesActionResult> refreshNotes();
  QFuture<NotesActionResult> createFolder(const QString& name, const std::optional<QString>& parentId);
  QFuture<NotesActionResult> createNote(const QString& folderId, const QString& title);
  QFuture<NotesActionResult> renameNote(const QString& noteId, const QString& title);
  QFuture<NotesActionResult> renameFolder(const QString& folderId, const QString& name);
  QFuture<NotesActionResult> moveFolder(const QString& folderId, const QString& targetFolderId);
  QFuture<NotesActionResult> moveNotesToFolder(const QStringList& noteIds, const QString& targetFolderId);
  QFuture<NotesActionResult> deleteNote(const QString& noteId);
  QFuture<NotesActionResult> deleteFolder(const QString& folderId);
  QFuture<NotesActionResult> restoreTrashNote(const QString& trashId);
  QFuture<NotesActionResult> restoreTrashFolder(const QString& trashId);
  QFuture<NotesActionResult> permanentlyDeleteTrashNote(const QString& trashId);
  QFuture<NotesActionResult> permanentlyDeleteTrashFolder(const QString& trashId);
  QFuture<NotesActionResult> emptyNotesTrash();
  QFuture<QString> importFileIntoFolder(const QString& folderId, const QString& path);
  QFuture<std::optional<QString>> importDirectoryIntoFolder(const QString& folderId, const QString& path);
  QFuture<QString> importClipboardImageIntoFolder(const QString& folderId, const QByteArray& png);

  NotesWorkspaceState notesState() const;

 signals:
  // Notes changed their ids (old id -> new id); emitted just before the
  // new state is applied.
  void notesMoved(const QHash<QString, QString>& movedNotes);
  // A disk action that writes (every one but the refresh) ended: failed on
  // a file-system error (refusals such as a taken name are not reported
  // here), or succeeded.
  void writeFailed(const WriteFailure& failure);
  void writeSucceeded();
  // createNote made this note (before the caller's continuation runs).
  void noteCreated(const QString& noteId);

 private:
  // The controller's state (its lists shared, not copied) for a worker.
  WorkspaceState startingState() const;
  // adopt() with the result's lists already shared on the worker.
  void adoptShared(const NotesActionResult& result, const NotesSharedLists& lists);
  // adopt() of a result that changes the selection only (its lists are
  // not read): the state's lists stay as they are.
  void adoptSelection(const NotesActionResult& result);
  void enqueue(std::function<void()> job);
  void next();

  QPointer<WorkspaceController> controller_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
};
