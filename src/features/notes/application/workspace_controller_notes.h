#pragma once

// The notes actions of the workspace controller, kept free of widgets and of
// the controller itself: each action takes the notes part of the workspace
// state, does its disk work through NotesModuleStorage (timed under its
// "notes.*" record name), and returns the new notes state with what the
// controller must do next (notify, persist) and what the caller shows.
//
// Actions that touch the disk are synchronous and meant to run off the UI
// thread; the controller adopts the returned state on the UI thread. A disk
// failure is logged by the timing wrapper and rethrown; the state is then
// left as it was.

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

#include "features/notes/domain/note_tree_entities.h"
#include "workspace/workspace_effects.h"
#include "workspace/workspace_state.h"
#include "core/storage/serial_queue.h"
#include "features/notes/domain/notes_snapshot.h"
#include "core/storage/read_cancellation.h"

// The fields of WorkspaceState that the notes actions read and change.
struct NotesWorkspaceState {
  QString dataRoot;  // WorkspaceState.storage.path
  NotesSnapshot lists;
  QString activeFolderId;
  QString activeNoteId;  // "" = none
  QStringList openFolders;
};

// The notes lists of an action's result as the workspace state holds them,
// made on the worker that ran the action (see shareNotesLists): the UI
// thread then adopts them by swapping pointers instead of copying and
// comparing every record. `started*` are the lists of the state the action
// started from (not kept alive: only their identity matters).
struct NotesSharedLists {
  SharedList<NoteFolder> folders;
  SharedList<NoteEntry> notes;
  SharedList<NoteFolder> trashFolders;
  SharedList<NoteEntry> trashNotes;
  std::weak_ptr<const std::vector<NoteFolder>> startedFolders;
  std::weak_ptr<const NoteList> startedNotes;
  std::weak_ptr<const std::vector<NoteFolder>> startedTrashFolders;
  std::weak_ptr<const NoteList> startedTrashNotes;
};

struct NotesActionResult {
  NotesWorkspaceState state;
  // False when the action stopped at its guard: nothing to notify.
  bool changed = false;
  // False for content saves and star toggles: notify without a persist.
  bool persist = true;
  // What the action returns to its caller (a new id, an attachment reference).
  std::optional<QString> value;
  // A message for the caller to show.
  std::optional<QString> message;
  // Notes whose id changed (renamed, moved, or inside a renamed or moved
  // folder): old id -> new id. An open editor carries its draft across.
  QHash<QString, QString> movedNotes;
  // Files the controller writes once the state is in place (note contents
  // and star sidecars); their failures reach the user.
  WorkspaceEffects effects;
};

// Texts the callers of the notes actions show.
namespace NotesMessages {
inline const QString folderDeleteBusy =
    QStringLiteral("删除目录失败：仍有文件被占用。请关闭正在使用该目录、笔记或附件的程序后重试。");
inline const QString folderDeleteFailed = QStringLiteral("删除目录失败：应用当前无法完成删除，请稍后再试。");
inline const QString dropHeldNothing = QStringLiteral("当前拖拽内容里没有可导入的文件或目录。");
inline const QString pasteUnusable = QStringLiteral("当前剪贴板内容无法作为文件粘贴到目录。");
inline const QString pasteEmpty = QStringLiteral("剪贴板里没有可粘贴的文件。");
inline const QString trashEmptied = QStringLiteral("垃圾桶已清空。");
// The message for a failed folder deletion: the busy text for a
// file-system error, the general one otherwise.
QString folderDeleteFailure(const std::exception& error);
// The message of a refused request (a folder imported into itself), if the
// failure is one.
std::optional<QString> refusal(const std::exception& error);
}  // namespace NotesMessages

class WorkspaceControllerNotesActions {
 public:
  // Runs an action (or any disk step) on a worker thread, so that scans and
  // file work never hold up the UI thread; the controller adopts the result
  // on the UI thread with QFuture::then(context, ...).
  template <class F>
  static auto inBackground(F&& action) {
    return QtConcurrent::run(&SerialQueue::pool(), std::forward<F>(action));
  }

  // --- bridge to the workspace state ---
  // The notes fields of the workspace state.
  static NotesWorkspaceState notesStateOf(const WorkspaceState& state);
  // The workspace state with the notes fields of `notes`. A list equal to
  // the one the state holds keeps its identity, so a persist sees only the
  // lists that really changed.
  static WorkspaceState adoptNotesState(const WorkspaceState& state, const NotesWorkspaceState& notes);
  // The lists of `lists` (an action's result started from `started`) as
  // shared lists, moved, not copied: a list equal to the one `started`
  // holds is that list. Meant for the worker thread that ran the action.
  static NotesSharedLists shareNotesLists(const WorkspaceState& started, NotesSnapshot&& lists);
  // adoptNotesState with lists made by shareNotesLists (`notes.lists` is not
  // read): a list the state still holds as the action started takes the
  // shared one as it is; a list changed since then is compared, and kept
  // when equal.
  static WorkspaceState adoptNotesState(const WorkspaceState& state, const NotesWorkspaceState& notes,
                                        const NotesSharedLists& lists);
  // The notes fields of the state but its lists (left empty): what the
  // selection actions read and change, without a copy of every record.
  static NotesWorkspaceState notesSelectionOf(const WorkspaceState& state);
  // The state with the selection and open folders of `selection`; its lists
  // stay the same objects (`selection.lists` is not read).
  static WorkspaceState adoptNotesSelection(const WorkspaceState& state, const NotesWorkspaceState& selection);
  // The state with note `noteId`'s record changed by `change`: a new notes
  // list that shares every chunk but the record's with the old one; every
  // other list stays the same object. Nothing changes (the same state) when no note has
  // that id.
  static WorkspaceState withNoteChanged(const WorkspaceState& state, const QString& noteId,
                                        const std::function<void(NoteEntry&)>& change);
  // The lists of `state` as a result's shared lists that change nothing.
  static NotesSharedLists unchangedLists(const WorkspaceState& state);

  // --- snapshot and selection ---
  static NotesSnapshot snapshotFromState(const NotesWorkspaceState& state) { return state.lists; }
  static NotesWorkspaceState applyNotesSnapshot(const NotesWorkspaceState& state, NotesSnapshot snapshot,
                                                const std::optional<QString>& preferredFolderId,
                                                const std::optional<QString>& preferredNoteId);
  static QString resolveNextActiveFolderId(const NotesSnapshot& snapshot, const std::optional<QString>& preferredFolderId,
                                           const std::optional<QString>& preferredNoteId);
  static QString resolveNextActiveNoteId(const NotesSnapshot& snapshot, const QString& activeFolderId,
                                         const std::optional<QString>& preferredNoteId);
  static QStringList expandedFolderIdsForSnapshot(const NotesSnapshot& snapshot, const QString& activeFolderId);

  // --- helpers ---
  static bool pathIsInsideFolder(const QString& path, const QString& folderId);
  static QString folderIdOfPath(const QString& id);
  // `openFolders` with the folder and every folder above it added, so that
  // what lies in it shows in the tree.
  static QStringList withFolderRevealed(const NotesSnapshot& snapshot, QStringList openFolders,
                                        const QString& folderId);
  // A draft of note `oldId` with its attachment references renamed for the
  // note's new file name `newId` (an open editor adopts it after a rename).
  static QString rebaseDraftContent(const QString& text, const QString& oldId, const QString& newId);

  // --- reload ---
  // The notes reload of the controller's load: a full scan of the notes
  // tree of the state's root, selection repaired. The controller cancels it
  // when the workspace goes (quit, another root) before it ends.
  static WorkspaceState reloadNotesIntoWorkspace(const WorkspaceState& state, const ReadCancellation& cancel);
  // The same reload run after the workspace is shown: the state until the
  // scan ends has empty notes lists (selection kept); the scan's notes
  // fields (lists, selection, open folders) are then laid over the state of
  // that moment.
  static WorkspaceState notesPendingScan(const WorkspaceState& state);
  static WorkspaceState mergeScannedNotes(const WorkspaceState& current, const WorkspaceState& scanned);
  static NotesActionResult reloadNotesFromStorage(const NotesWorkspaceState& state,
                                                  const std::optional<QString>& preferredFolderId,
                                                  const std::optional<QString>& preferredNoteId,
                                                  const ReadCancellation* cancel = nullptr);
  static NotesActionResult refreshNotes(const NotesWorkspaceState& state);

  // --- tree ---
  static NotesActionResult createFolder(const NotesWorkspaceState& state, const QString& name,
                                        const std::optional<QString>& parentId);
  static NotesActionResult createNote(const NotesWorkspaceState& state, const QString& folderId, const QString& title);
  static NotesActionResult renameNote(const NotesWorkspaceState& state, const QString& noteId, const QString& title);
  // The same, taking the lists of `state` instead of copying them.
  static NotesActionResult renameNote(NotesWorkspaceState&& state, const QString& noteId, const QString& title);
  // The same on the workspace state's shared lists: the new notes list is
  // the renamed record first, then every other record in its order, sharing
  // the chunks the rename did not touch with the started list (no record
  // copied but those of the touched chunks); the folder and trash lists
  // stay the state's. The result's `state.lists` are empty; its lists are
  // in `lists`.
  static NotesActionResult renameNote(const WorkspaceState& started, const QString& noteId, const QString& title,
                                      NotesSharedLists& lists);
  static NotesActionResult renameFolder(const NotesWorkspaceState& state, const QString& folderId, const QString& name);
  static NotesActionResult moveNotesToFolder(const NotesWorkspaceState& state, const QStringList& noteIds,
                                             const QString& targetFolderId);
  static NotesActionResult moveFolder(const NotesWorkspaceState& state, const QString& folderId,
                                      const QString& targetFolderId);

  // --- trash ---
  static NotesActionResult deleteNote(const NotesWorkspaceState& state, const QString& noteId);
  // The selection shown before a folder's deletion starts on disk: when the
  // active folder or note lies inside the folder, the first note outside it
  // (or the root and none). Nothing when the selection stays.
  static std::optional<NotesWorkspaceState> selectionBeforeFolderDelete(const NotesWorkspaceState& state,
                                                                        const QString& folderId);
  // The same with the selection of `selection` (its lists not read) and
  // the notes list `notes`; the result's lists are empty.
  static std::optional<NotesWorkspaceState> selectionBeforeFolderDelete(const NotesWorkspaceState& selection,
                                                                        const NoteList& notes,
                                                                        const QString& folderId);
  // Applies that selection itself when the caller has not done so.
  static NotesActionResult deleteFolder(const NotesWorkspaceState& state, const QString& folderId);
  static NotesActionResult restoreTrashNote(const NotesWorkspaceState& state, const QString& trashId);
  static NotesActionResult restoreTrashFolder(const NotesWorkspaceState& state, const QString& trashId);
  static NotesActionResult permanentlyDeleteTrashNote(const NotesWorkspaceState& state, const QString& trashId);
  static NotesActionResult permanentlyDeleteTrashFolder(const NotesWorkspaceState& state, const QString& trashId);
  static NotesActionResult emptyNotesTrash(const NotesWorkspaceState& state);

  // --- content, star, selection (no disk work: the writes are effects) ---
  static NotesActionResult updateNoteContent(const NotesWorkspaceState& state, const QString& noteId,
                                             const QString& content);
  // The same on the workspace state: the next state (the notes list copied
  // once with the note's new text, every other list shared) and the write.
  struct ContentUpdate {
    WorkspaceState state;
    bool changed = false;
    WorkspaceEffects effects;
  };
  static ContentUpdate updateNoteContent(const WorkspaceState& state, const QString& noteId, const QString& content);
  static ContentUpdate toggleNoteStar(const WorkspaceState& state, const QString& noteId);
  // The write of a note's current content as it stands in `state` (no
  // change of the state): a save that failed is made again with it.
  // `base`: the text the file held as the app knew it before the edit (see
  // NotesModuleStorage::writeNoteContent).
  static WorkspaceEffects rewriteNoteContent(const NotesWorkspaceState& state, const QString& noteId,
                                             const std::optional<QString>& base = std::nullopt);
  // The same on the workspace state (no record is copied).
  static WorkspaceEffects rewriteNoteContent(const WorkspaceState& state, const QString& noteId,
                                             const std::optional<QString>& base);
  static NotesActionResult toggleNoteStar(const NotesWorkspaceState& state, const QString& noteId);
  static NotesActionResult toggleNote(const NotesWorkspaceState& state, const QString& noteId);
  // The same with the selection of `selection` (its lists not read) and
  // the notes list `notes`.
  static NotesActionResult toggleNote(const NotesWorkspaceState& selection, const NoteList& notes,
                                      const QString& noteId);
  static NotesActionResult setActiveFolder(const NotesWorkspaceState& state, const QString& folderId);
  static NotesActionResult toggleFolder(const NotesWorkspaceState& state, const QString& folderId);

  // --- imports (the state is not changed; callers refresh) ---
  static QString importFileIntoNote(const NotesWorkspaceState& state, const QString& noteId, const QString& sourcePath);
  static QString importClipboardImageIntoNote(const NotesWorkspaceState& state, const QString& noteId,
                                              const QByteArray& png);
  static QString importFileIntoFolder(const NotesWorkspaceState& state, const QString& folderId,
                                      const QString& sourcePath);
  static std::optional<QString> importDirectoryIntoFolder(const NotesWorkspaceState& state, const QString& folderId,
                                                          const QString& sourcePath);
  static QString importClipboardImageIntoFolder(const NotesWorkspaceState& state, const QString& folderId,
                                                const QByteArray& png);

 private:
  static NotesActionResult renameNoteIn(const NotesWorkspaceState& state, NotesSnapshot snapshot, const QString& noteId,
                                        const QString& title);
  static NotesActionResult applyFolderPrefix(const NotesWorkspaceState& state, const QString& newId,
                                             const QString& oldId, const std::optional<QString>& preferredFolderId,
                                             const std::optional<QString>& preferredNoteId,
                                             const std::optional<QString>& renamedFolderName,
                                             const std::optional<std::optional<QString>>& movedParentId);
  static std::optional<QString> preferredFolderAfterPrefix(const NotesWorkspaceState& state, const QString& oldId,
                                                           const QString& newId);
  static std::optional<QString> preferredNoteAfterPrefix(const NotesWorkspaceState& state, const QString& oldId,
                                                         const QString& newId);
  static NotesActionResult applied(const NotesWorkspaceState& state, NotesSnapshot snapshot,
                                   const std::optional<QString>& preferredFolderId,
                                   const std::optional<QString>& preferredNoteId);
  // applyNotesSnapshot's selection and open folders for the lists given
  // (the result's lists are empty).
  static NotesWorkspaceState selectionFor(const NotesWorkspaceState& state, const std::vector<NoteFolder>& folders,
                                          const std::vector<NoteEntry>& notes,
                                          const std::optional<QString>& preferredFolderId,
                                          const std::optional<QString>& preferredNoteId);
  static NotesWorkspaceState selectionFor(const NotesWorkspaceState& state, const std::vector<NoteFolder>& folders,
                                          const NoteList& notes, const std::optional<QString>& preferredFolderId,
                                          const std::optional<QString>& preferredNoteId);
};
