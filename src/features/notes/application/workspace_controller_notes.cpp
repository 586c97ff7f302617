/*
 * Carries out the actions on notes and folders: most tree and trash actions change the storage
 * first, then patch copies of the lists to match and settle the active folder, active note and
 * open folders. Text and star edits go the other way: the record changes in memory and the write
 * is returned as an effect for the caller to run. Two forms of state are served,
 * NotesWorkspaceState with plain vectors and WorkspaceState with shared lists, and the bridge
 * functions convert between them while keeping an equal list's pointer. The input state is left as
 * it was, except by the renameNote overload that consumes it.
 */
#include "features/notes/application/workspace_controller_notes.h"

#include <QSet>
#include <algorithm>
#include <type_traits>

#include "core/diagnostics/diagnostic_log.h"
#include "workspace/workspace_store.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"

using Actions = WorkspaceControllerNotesActions;

namespace {

// Returns what the step returns, so callers can take a new id straight from a measured storage
// call. The name goes through fromLatin1 and must stay within Latin-1.
template <class F>
auto timed(const char* name, F&& step) {
  return DiagnosticLog::measure(QString::fromLatin1(name), std::forward<F>(step));
}

// `id` with its leading `oldId` replaced by `newId`.
QString rebase(const QString& id, const QString& oldId, const QString& newId) { return newId + id.mid(oldId.size()); }

// pathIsInsideFolder also accepts the folder itself; this leaves it out, for callers that treat
// the folder's own record separately from its contents.
bool strictlyInside(const QString& id, const QString& folderId) {
  return id != folderId && Actions::pathIsInsideFolder(id, folderId);
}

// The pointer leads into the list that was searched. It dangles once that list is changed or
// destroyed, so callers copy the record before they remove or insert anything.
template <class Notes>
const NoteEntry* findNote(const Notes& notes, const QString& id) {
  for (const auto& n : notes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

// Keeps the order of the other records and does nothing when the id is absent. Callers run it
// before inserting a record, so that an id is not listed twice.
template <class T>
void removeId(std::vector<T>& list, const QString& id) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; }), list.end());
}

// The answer to a request that does nothing: the state is copied with its lists, and the result's
// other fields keep their defaults.
NotesActionResult unchanged(const NotesWorkspaceState& state) {
  NotesActionResult result;
  result.state = state;
  return result;
}

}  // namespace

// --- bridge to the workspace state ---

namespace {

// Decides whether a list counts as changed. A field that is not compared here is no change: an
// update to that field alone would be dropped, because the helpers below keep the old list when
// the records are equal.
bool sameEntry(const NoteEntry& a, const NoteEntry& b) {
  return a.id == b.id && a.folderId == b.folderId && a.title == b.title && a.relativePath == b.relativePath &&
         a.fileName == b.fileName && a.extension == b.extension && a.kind == b.kind && a.content.sameAs(b.content) &&
         a.createdAt == b.createdAt && a.updatedAt == b.updatedAt && a.starred == b.starred && a.tags == b.tags &&
         a.trashedAt == b.trashedAt;
}

// The same rule for folders: a new field of the record has to be added here before a change to it
// can reach the workspace state.
bool sameFolder(const NoteFolder& a, const NoteFolder& b) {
  return a.id == b.id && a.name == b.name && a.parentId == b.parentId && a.createdAt == b.createdAt &&
         a.trashedAt == b.trashedAt;
}

// Whether two lists hold the same records in the same order; chunks two
// note lists share are not walked.
template <class A, class B, class Same>
bool sameRecords(const A& a, const B& b, Same same) {
  if constexpr (std::is_same_v<A, B> && std::is_same_v<A, NoteList>) {
    return a.sameAs(b, same);
  } else {
    // The sizes are compared first because this form of std::equal reads as many items from `a` as
    // `b` holds and would run past a shorter list.
    return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin(), same);
  }
}

template <class T, class Same>
SharedList<T> keepOrReplace(const SharedList<T>& current, const std::vector<T>& next, Same same) {
  // Returning the current pointer rather than an equal copy lets code that compares list pointers
  // see that nothing changed. A null current list is replaced even by an empty one.
  if (current && sameRecords(*current, next, same)) return current;
  return makeSharedList(next);
}

// A list of a result moved into a shared list: the started list itself when
// the result equals it.
template <class T, class Same>
SharedList<T> shareOrKeep(const SharedList<T>& started, std::vector<T>&& next, Same same) {
  if (started && sameRecords(*started, next, same)) return started;
  return makeSharedList(std::move(next));
}

// The shared list of a result for the state of now: as it is while the state
// holds the list the action started from, else the state's list when equal.
template <class L, class Same>
std::shared_ptr<const L> adoptShared(const std::shared_ptr<const L>& current, const std::weak_ptr<const L>& started,
                                     const std::shared_ptr<const L>& next, Same same) {
  // The cases go from cheap to costly. The same pointer, or no result, keeps the current list; if
  // the state still holds the list the action started from, the result is taken without comparing;
  // only a list replaced meanwhile is compared record by record.
  if (current == next || !next) return current;
  // The started list is held weakly, so it is not kept alive for this test. Once it is gone lock()
  // gives null, which cannot equal the current list tested just before; a raw address could be
  // reused by a newer list.
  if (current && current == started.lock()) return next;
  if (current && sameRecords(*current, *next, same)) return current;
  return next;
}

}  // namespace

// Consumes the lists of an action's result and records which lists the action started from. Here
// the records are compared with the started ones, so that adoptNotesState can often settle a list
// later by comparing pointers alone.
NotesSharedLists Actions::shareNotesLists(const WorkspaceState& started, NotesSnapshot&& lists) {
  NotesSharedLists shared;
  shared.folders = shareOrKeep(started.folders, std::move(lists.folders), sameFolder);
  shared.notes = shareOrKeep(started.notes, std::move(lists.notes), sameEntry);
  shared.trashFolders = shareOrKeep(started.trashFolders, std::move(lists.trashFolders), sameFolder);
  shared.trashNotes = shareOrKeep(started.trashNotes, std::move(lists.trashNotes), sameEntry);
  shared.startedFolders = started.folders;
  shared.startedNotes = started.notes;
  shared.startedTrashFolders = started.trashFolders;
  shared.startedTrashNotes = started.trashNotes;
  return shared;
}

WorkspaceState Actions::adoptNotesState(const WorkspaceState& state, const NotesWorkspaceState& notes,
                                        const NotesSharedLists& lists) {
  WorkspaceStateChanges changes;
  changes.folders = adoptShared(state.folders, lists.startedFolders, lists.folders, sameFolder);
  changes.notes = adoptShared(state.notes, lists.startedNotes, lists.notes, sameEntry);
  changes.trashFolders = adoptShared(state.trashFolders, lists.startedTrashFolders, lists.trashFolders, sameFolder);
  changes.trashNotes = adoptShared(state.trashNotes, lists.startedTrashNotes, lists.trashNotes, sameEntry);
  const std::vector<QString> open(notes.openFolders.begin(), notes.openFolders.end());
  changes.openFolders = keepOrReplace(state.openFolders, open, std::equal_to<QString>());
  changes.activeFolderId = notes.activeFolderId;
  changes.activeNoteId = notes.activeNoteId;
  return state.copyWith(changes);
}

// Copies every record of the four lists, which grows with the number of notes. A list that is not
// set becomes an empty one. Actions that need only the selection can start from notesSelectionOf
// instead.
NotesWorkspaceState Actions::notesStateOf(const WorkspaceState& state) {
  NotesWorkspaceState notes;
  notes.dataRoot = state.storage.path;
  if (state.folders) notes.lists.folders = *state.folders;
  if (state.notes) notes.lists.notes = state.notes->toVector();
  if (state.trashFolders) notes.lists.trashFolders = *state.trashFolders;
  if (state.trashNotes) notes.lists.trashNotes = state.trashNotes->toVector();
  notes.activeFolderId = state.activeFolderId;
  notes.activeNoteId = state.activeNoteId;
  if (state.openFolders) notes.openFolders = QStringList(state.openFolders->begin(), state.openFolders->end());
  return notes;
}

// The lists stay empty to avoid copying the records. Such a state must go back through
// adoptNotesSelection or the adoptNotesState that takes shared lists; the two-argument
// adoptNotesState would read the empty lists as a result and replace the real ones.
NotesWorkspaceState Actions::notesSelectionOf(const WorkspaceState& state) {
  NotesWorkspaceState notes;
  notes.dataRoot = state.storage.path;
  notes.activeFolderId = state.activeFolderId;
  notes.activeNoteId = state.activeNoteId;
  if (state.openFolders) notes.openFolders = QStringList(state.openFolders->begin(), state.openFolders->end());
  return notes;
}

// The counterpart of notesSelectionOf: it names no record list among the changes and keeps the
// pointer of the open folders when they are equal.
WorkspaceState Actions::adoptNotesSelection(const WorkspaceState& state, const NotesWorkspaceState& selection) {
  WorkspaceStateChanges changes;
  const std::vector<QString> open(selection.openFolders.begin(), selection.openFolders.end());
  changes.openFolders = keepOrReplace(state.openFolders, open, std::equal_to<QString>());
  changes.activeFolderId = selection.activeFolderId;
  changes.activeNoteId = selection.activeNoteId;
  return state.copyWith(changes);
}

WorkspaceState Actions::withNoteChanged(const WorkspaceState& state, const QString& noteId,
                                        const std::function<void(NoteEntry&)>& change) {
  // With no list or an unknown id, `change` is never called, so whatever a caller's lambda would
  // capture from the record keeps its initial value.
  if (!state.notes || !findNote(*state.notes, noteId)) return state;
  // Only the chunks holding the record are copied; the others are shared.
  const NoteList& notes = *state.notes;
  NoteList::Builder next;
  next.reserveChunks(notes.chunkCount() + 1);
  for (std::size_t c = 0; c < notes.chunkCount(); ++c) {
    const NoteList::ChunkPtr& chunk = notes.chunk(c);
    // With three chunks and the note in the second, the first and third are appended by pointer,
    // and only the second chunk's records are copied one by one. The order of the list stays the
    // same.
    const bool holds = std::any_of(chunk->begin(), chunk->end(), [&](const NoteEntry& n) { return n.id == noteId; });
    if (!holds) {
      next.appendChunk(chunk);
      continue;
    }
    for (const NoteEntry& n : *chunk) {
      NoteEntry copy = n;
      // Works on the copy, because the chunk is shared with the old state and with anyone still
      // holding it.
      if (copy.id == noteId) change(copy);
      next.push_back(std::move(copy));
    }
  }
  WorkspaceStateChanges changes;
  changes.notes = makeSharedList(std::move(next).finish());
  return state.copyWith(changes);
}

// Each result list is also its own started list, so adoptShared keeps the state's list at its
// first test while the state still holds it. renameNote begins with these and then replaces the
// notes list alone.
NotesSharedLists Actions::unchangedLists(const WorkspaceState& state) {
  NotesSharedLists lists;
  lists.folders = state.folders;
  lists.notes = state.notes;
  lists.trashFolders = state.trashFolders;
  lists.trashNotes = state.trashNotes;
  lists.startedFolders = state.folders;
  lists.startedNotes = state.notes;
  lists.startedTrashFolders = state.trashFolders;
  lists.startedTrashNotes = state.trashNotes;
  return lists;
}

// Needs the complete lists in notes.lists, since they are taken as the result. Equal lists keep
// their pointers, but finding that out compares the records one by one; the overload with shared
// lists avoids this when the state has not moved on.
WorkspaceState Actions::adoptNotesState(const WorkspaceState& state, const NotesWorkspaceState& notes) {
  WorkspaceStateChanges changes;
  changes.folders = keepOrReplace(state.folders, notes.lists.folders, sameFolder);
  changes.notes = keepOrReplace(state.notes, notes.lists.notes, sameEntry);
  changes.trashFolders = keepOrReplace(state.trashFolders, notes.lists.trashFolders, sameFolder);
  changes.trashNotes = keepOrReplace(state.trashNotes, notes.lists.trashNotes, sameEntry);
  const std::vector<QString> open(notes.openFolders.begin(), notes.openFolders.end());
  changes.openFolders = keepOrReplace(state.openFolders, open, std::equal_to<QString>());
  changes.activeFolderId = notes.activeFolderId;
  changes.activeNoteId = notes.activeNoteId;
  return state.copyWith(changes);
}

// --- messages ---

QString NotesMessages::folderDeleteFailure(const std::exception& error) {
  // Only a FileSystemError gets the busy message; an exception of another type gets the general
  // failure text.
  return dynamic_cast<const FileSystemError*>(&error) ? folderDeleteBusy : folderDeleteFailed;
}

// Only a NotesStorageError brings a text meant for the user. An empty result tells the caller that
// the exception was something else and needs its own message.
std::optional<QString> NotesMessages::refusal(const std::exception& error) {
  if (const auto* refused = dynamic_cast<const NotesStorageError*>(&error)) return refused->userMessage();
  return std::nullopt;
}

// --- helpers ---

bool Actions::pathIsInsideFolder(const QString& path, const QString& folderId) {
  const QString p = PathUtils::toSlashes(path.trimmed());
  const QString f = PathUtils::toSlashes(folderId.trimmed());
  // Empty ids and the root as the path are inside nothing. Without the test for an empty folder,
  // the prefix below would be a lone slash and would match a path that starts with one.
  if (p.isEmpty() || f.isEmpty() || p == kNotesRootId) return false;
  // A folder counts as inside itself. The added slash keeps neighbours apart: "notes/a/x.md" is
  // inside "notes/a", but "notes/ab/x.md" is not.
  return p == f || p.startsWith(f + QLatin1Char('/'));
}

QString Actions::folderIdOfPath(const QString& id) {
  const QString slashed = PathUtils::toSlashes(id);
  const qsizetype cut = slashed.lastIndexOf(QLatin1Char('/'));
  // Finds no parent for an id without a slash, or with its only slash at the start; both belong to
  // the root.
  if (cut <= 0) return kNotesRootId;
  const QString parent = slashed.left(cut);
  // "notes/a/x.md" gives "notes/a". "notes/x.md" gives "notes", the top directory, which the
  // records name by kNotesRootId instead.
  return parent == QLatin1String("notes") ? kNotesRootId : parent;
}

// Opens the folder and its ancestors, since a closed ancestor would hide it as well.
// expandedFolderIdsForSnapshot lists the ancestors only, so the folder itself is put into the
// chain first. Folders already open keep their places, and none is added twice.
QStringList Actions::withFolderRevealed(const NotesSnapshot& snapshot, QStringList openFolders,
                                        const QString& folderId) {
  if (folderId.isEmpty() || folderId == kNotesRootId) return openFolders;
  QStringList chain{folderId};
  chain << expandedFolderIdsForSnapshot(snapshot, folderId);
  for (const QString& id : chain) {
    if (!openFolders.contains(id)) openFolders << id;
  }
  return openFolders;
}

// The name of an attachment directory is derived from the note's id, so a text carried over to a
// new id must have its references renamed with it. The text is given as a string and no file is
// written here.
QString Actions::rebaseDraftContent(const QString& text, const QString& oldId, const QString& newId) {
  return NotesModuleStorage::rewriteAssetReferences(text, NotesModuleStorage::noteAssetsDirectoryName(oldId),
                                                    NotesModuleStorage::noteAssetsDirectoryName(newId));
}

// --- selection ---

namespace {

// The first choice that works wins: the preferred folder if it is the root or still exists, the
// folder of the preferred note, the folder of the first note, the first folder, then the root. A
// preferred folder therefore outranks the folder of a preferred note.
template <class Notes>
QString nextActiveFolderId(const std::vector<NoteFolder>& folders, const Notes& notes,
                           const std::optional<QString>& preferredFolderId,
                           const std::optional<QString>& preferredNoteId) {
  if (preferredFolderId) {
    if (*preferredFolderId == kNotesRootId) return *preferredFolderId;
    for (const auto& f : folders) {
      if (f.id == *preferredFolderId) return f.id;
    }
  }
  if (preferredNoteId) {
    if (const NoteEntry* note = findNote(notes, *preferredNoteId)) return note->folderId;
  }
  if (!notes.empty()) return notes.front().folderId;
  if (!folders.empty()) return folders.front().id;
  return kNotesRootId;
}

// An empty preferred id and a missing one differ. Empty means that no note shall be active, as
// after setActiveFolder; missing, or an id no longer listed, asks for a replacement.
template <class Notes>
QString nextActiveNoteId(const Notes& notes, const QString& activeFolderId,
                         const std::optional<QString>& preferredNoteId) {
  if (preferredNoteId) {
    if (preferredNoteId->isEmpty()) return QString();
    if (findNote(notes, *preferredNoteId)) return *preferredNoteId;
  }
  for (const auto& n : notes) {
    if (n.folderId == activeFolderId) return n.id;
  }
  // Used when the active folder holds no note directly: the first note of the whole list is taken,
  // so the active note can lie outside the active folder.
  if (!notes.empty()) return notes.front().id;
  return QString();
}

// Gives the ancestors of the folder, nearest first, without the folder itself: for "notes/a/b/c"
// with its parents recorded, "notes/a/b" and then "notes/a".
QStringList expandedFolderIds(const std::vector<NoteFolder>& folders, const QString& activeFolderId) {
  QStringList out;
  if (activeFolderId.isEmpty() || activeFolderId == kNotesRootId) return out;
  const auto folderOf = [&folders](const QString& id) -> const NoteFolder* {
    for (const auto& f : folders) {
      if (f.id == id) return &f;
    }
    return nullptr;
  };
  const NoteFolder* current = folderOf(activeFolderId);
  while (current && current->parentId) {
    const QString parent = *current->parentId;
    // A parent that is already listed means the links form a loop; stopping there keeps the walk
    // finite.
    if (parent.isEmpty() || parent == kNotesRootId || out.contains(parent)) break;
    const NoteFolder* next = folderOf(parent);
    // A parent id without a record is not reported, so the tree is never asked to open a folder
    // that the list does not hold.
    if (!next) break;
    out << parent;
    current = next;
  }
  return out;
}

}  // namespace

QString Actions::resolveNextActiveFolderId(const NotesSnapshot& snapshot, const std::optional<QString>& preferredFolderId,
                                           const std::optional<QString>& preferredNoteId) {
  return nextActiveFolderId(snapshot.folders, snapshot.notes, preferredFolderId, preferredNoteId);
}

QString Actions::resolveNextActiveNoteId(const NotesSnapshot& snapshot, const QString& activeFolderId,
                                         const std::optional<QString>& preferredNoteId) {
  return nextActiveNoteId(snapshot.notes, activeFolderId, preferredNoteId);
}

QStringList Actions::expandedFolderIdsForSnapshot(const NotesSnapshot& snapshot, const QString& activeFolderId) {
  return expandedFolderIds(snapshot.folders, activeFolderId);
}

namespace {

// Settles the selection against new lists and leaves next.lists empty for the caller to fill. The
// folder is chosen before the note, because the note's fallback looks in the folder just chosen.
template <class Notes>
NotesWorkspaceState selectionForLists(const NotesWorkspaceState& state, const std::vector<NoteFolder>& folders,
                                      const Notes& notes, const std::optional<QString>& preferredFolderId,
                                      const std::optional<QString>& preferredNoteId) {
  NotesWorkspaceState next;
  next.dataRoot = state.dataRoot;
  next.activeFolderId = nextActiveFolderId(folders, notes, preferredFolderId, preferredNoteId);
  next.activeNoteId = nextActiveNoteId(notes, next.activeFolderId, preferredNoteId);
  // Open folders that no longer exist, and repeated ids, are dropped here; the ancestors of the
  // active folder are opened afterwards. A renamed or moved folder has a new id, so its old entry
  // falls out of the open list.
  QSet<QString> known;
  for (const auto& f : folders) known.insert(f.id);
  QStringList open;
  for (const QString& id : state.openFolders) {
    if (known.contains(id) && !open.contains(id)) open << id;
  }
  for (const QString& id : expandedFolderIds(folders, next.activeFolderId)) {
    if (!open.contains(id)) open << id;
  }
  next.openFolders = open;
  return next;
}

}  // namespace

NotesWorkspaceState Actions::selectionFor(const NotesWorkspaceState& state, const std::vector<NoteFolder>& folders,
                                          const std::vector<NoteEntry>& notes,
                                          const std::optional<QString>& preferredFolderId,
                                          const std::optional<QString>& preferredNoteId) {
  return selectionForLists(state, folders, notes, preferredFolderId, preferredNoteId);
}

NotesWorkspaceState Actions::selectionFor(const NotesWorkspaceState& state, const std::vector<NoteFolder>& folders,
                                          const NoteList& notes, const std::optional<QString>& preferredFolderId,
                                          const std::optional<QString>& preferredNoteId) {
  return selectionForLists(state, folders, notes, preferredFolderId, preferredNoteId);
}

NotesWorkspaceState Actions::applyNotesSnapshot(const NotesWorkspaceState& state, NotesSnapshot snapshot,
                                                const std::optional<QString>& preferredFolderId,
                                                const std::optional<QString>& preferredNoteId) {
  // Every field but the lists, which the snapshot replaces (copying them
  // first would copy every record).
  NotesWorkspaceState next = selectionFor(state, snapshot.folders, snapshot.notes, preferredFolderId, preferredNoteId);
  // The lists are moved only after selectionFor has read them by reference; moving them earlier
  // would settle the selection against empty lists.
  next.lists = std::move(snapshot);
  return next;
}

// Marks the result as changed without comparing the snapshot with the old lists; the share and
// adopt helpers above find equal lists later.
NotesActionResult Actions::applied(const NotesWorkspaceState& state, NotesSnapshot snapshot,
                                   const std::optional<QString>& preferredFolderId,
                                   const std::optional<QString>& preferredNoteId) {
  NotesActionResult result;
  result.state = applyNotesSnapshot(state, std::move(snapshot), preferredFolderId, preferredNoteId);
  result.changed = true;
  return result;
}

// --- reload ---

NotesActionResult Actions::reloadNotesFromStorage(const NotesWorkspaceState& state,
                                                  const std::optional<QString>& preferredFolderId,
                                                  const std::optional<QString>& preferredNoteId,
                                                  const ReadCancellation* cancel) {
  // The lists in `state` are not consulted: what the storage reads replaces them completely. Only
  // the root, the open folders and the preferred ids carry over.
  NotesSnapshot snapshot = NotesModuleStorage::read(state.dataRoot, cancel);
  return applied(state, std::move(snapshot), preferredFolderId, preferredNoteId);
}

// Asks for the present selection again. If the active note's file has gone, the usual fallback
// picks another note; an empty active note id stays empty.
NotesActionResult Actions::refreshNotes(const NotesWorkspaceState& state) {
  return reloadNotesFromStorage(state, state.activeFolderId, state.activeNoteId);
}

// --- tree ---

NotesActionResult Actions::createFolder(const NotesWorkspaceState& state, const QString& name,
                                        const std::optional<QString>& parentId) {
  const QString trimmed = name.trimmed();
  // A blank name is turned away before the storage is called, so nothing is created on disk.
  if (trimmed.isEmpty()) return unchanged(state);
  // The storage comes first because it decides the id. If it throws, no result exists and the
  // caller's state is still the one from before.
  const QString newId = timed("notes.createFolder",
                              [&] { return NotesModuleStorage::createFolder(state.dataRoot, trimmed, parentId); });
  NotesSnapshot snapshot = snapshotFromState(state);
  NoteFolder folder;
  folder.id = newId;
  folder.name = trimmed;
  // A top-level folder has no parent, whichever form the caller used.
  if (parentId && !parentId->isEmpty() && *parentId != kNotesRootId) folder.parentId = parentId;
  folder.createdAt = currentTimestamp();
  snapshot.folders.push_back(folder);
  // The new folder becomes active while the open note stays active, even though it lies in another
  // folder.
  auto result = applied(state, std::move(snapshot), newId, state.activeNoteId);
  result.value = newId;
  return result;
}

NotesActionResult Actions::createNote(const NotesWorkspaceState& state, const QString& folderId, const QString& title) {
  const QString trimmed = title.trimmed();
  if (trimmed.isEmpty()) return unchanged(state);
  const QString newId = timed("notes.create",
                              [&] { return NotesModuleStorage::createNativeNote(state.dataRoot, trimmed, folderId); });
  // The record is read back from the storage rather than built here, so it matches the file just
  // created.
  const auto entry = NotesModuleStorage::readNoteEntry(state.dataRoot, newId, folderId);
  NotesSnapshot snapshot = snapshotFromState(state);
  removeId(snapshot.notes, newId);
  // New notes go to the front of the list. If the entry could not be read the note is not listed,
  // and the selection below falls back to another one.
  if (entry) snapshot.notes.insert(snapshot.notes.begin(), *entry);
  auto result = applied(state, std::move(snapshot), folderId, newId);
  // The new note shows in the tree even when its folder was closed.
  result.state.openFolders = withFolderRevealed(result.state.lists, result.state.openFolders, folderId);
  result.value = newId;
  return result;
}

NotesActionResult Actions::renameNote(const NotesWorkspaceState& state, const QString& noteId, const QString& title) {
  return renameNoteIn(state, snapshotFromState(state), noteId, title);
}

// For a caller that gives up its state: the lists are moved through the rename instead of copied.
// The state passed in is left without lists.
NotesActionResult Actions::renameNote(NotesWorkspaceState&& state, const QString& noteId, const QString& title) {
  NotesSnapshot lists = std::move(state.lists);
  // A moved-from vector has no defined contents; clearing it makes the copy of `state` that
  // renameNoteIn may return start from empty lists.
  state.lists = NotesSnapshot{};
  return renameNoteIn(state, std::move(lists), noteId, title);
}

NotesActionResult Actions::renameNoteIn(const NotesWorkspaceState& state, NotesSnapshot snapshot, const QString& noteId,
                                        const QString& title) {
  const QString trimmed = title.trimmed();
  const NoteEntry* found = findNote(snapshot.notes, noteId);
  if (trimmed.isEmpty() || !found) {
    NotesActionResult result = unchanged(state);
    // `state` may have handed its lists over, so a refused rename must put them back into the
    // result; otherwise it would come out with no notes.
    result.state.lists = std::move(snapshot);
    return result;
  }
  // A copy, because `found` points into snapshot.notes, from which the record is removed below.
  const NoteEntry old = *found;
  const QString newId =
      timed("notes.rename", [&] { return NotesModuleStorage::renameNote(state.dataRoot, old, trimmed); });
  // The entry is read back: the file holds the references of its new name.
  const auto entry = NotesModuleStorage::readNoteEntry(state.dataRoot, newId, old.folderId);
  removeId(snapshot.notes, noteId);
  // The new id is removed too, in case a record with it is already listed. When the name leads to
  // the same id, this second call finds nothing.
  removeId(snapshot.notes, newId);
  if (entry) snapshot.notes.insert(snapshot.notes.begin(), *entry);
  auto result = applied(state, std::move(snapshot), old.folderId, newId);
  result.value = newId;
  // Only a real change of id is reported, so a rename that ends at the same path does not count as
  // a move.
  if (newId != noteId) result.movedNotes.insert(noteId, newId);
  return result;
}

// Renames without copying every record. `result.state` carries the selection only, and the lists
// come back through `lists`, which is filled before the first return so that a refused rename also
// hands over valid lists. Adopt the result with the adoptNotesState that takes shared lists.
NotesActionResult Actions::renameNote(const WorkspaceState& started, const QString& noteId, const QString& title,
                                      NotesSharedLists& lists) {
  lists = unchangedLists(started);
  NotesActionResult result;
  result.state = notesSelectionOf(started);
  // Stand in for lists that are not set, so the references below always have something to refer
  // to.
  static const NoteList noNotes;
  static const std::vector<NoteFolder> noFolders;
  const NoteList& notes = started.notes ? *started.notes : noNotes;
  const std::vector<NoteFolder>& folders = started.folders ? *started.folders : noFolders;
  const QString trimmed = title.trimmed();
  const NoteEntry* found = findNote(notes, noteId);
  if (trimmed.isEmpty() || !found) return result;
  const NoteEntry old = *found;
  const QString dataRoot = result.state.dataRoot;
  const QString newId = timed("notes.rename", [&] { return NotesModuleStorage::renameNote(dataRoot, old, trimmed); });
  // The entry is read back: the file holds the references of its new name.
  std::optional<NoteEntry> entry = NotesModuleStorage::readNoteEntry(dataRoot, newId, old.folderId);
  // The renamed record first, then every other one in its order: what
  // removing both ids and inserting the entry at the front gives. The
  // chunks that hold neither id are shared with the started list.
  std::vector<std::size_t> dropped;
  // Collects positions in ascending order, which the loop over the gaps below relies on. Both ids
  // can occur, and one id can occur more than once.
  for (auto it = notes.begin(); it != notes.end(); ++it) {
    if (it->id == noteId || it->id == newId) dropped.push_back(it.index());
  }
  NoteList::Builder built;
  built.reserveChunks(notes.chunkCount() + 2);
  if (entry) built.push_back(std::move(*entry));
  std::size_t from = 0;
  // Copies the stretches between the dropped positions. With 8 records and positions 2 and 5
  // dropped, it appends 0 to 1 and 3 to 4, and the call after the loop appends 6 to 7.
  for (const std::size_t i : dropped) {
    built.append(notes, from, i);
    from = i + 1;
  }
  built.append(notes, from, notes.size());
  NoteList next = std::move(built).finish();
  // Must run before `next` is moved into the shared list below, since it reads the records to find
  // the new active note.
  result.state = selectionFor(result.state, folders, next, old.folderId, newId);
  result.changed = true;
  // A record's id changed, or its own rename left the list as it was.
  lists.notes = newId != noteId || !started.notes || !next.sameAs(*started.notes, sameEntry)
                    ? makeSharedList(std::move(next))
                    : started.notes;
  result.value = newId;
  if (newId != noteId) result.movedNotes.insert(noteId, newId);
  return result;
}

// Follows the active folder through a change of path. With "notes/a" becoming "notes/b", the
// active "notes/a" becomes "notes/b" and "notes/a/x" becomes "notes/b/x"; a folder elsewhere, such
// as "notes/ab", is returned as it is.
std::optional<QString> Actions::preferredFolderAfterPrefix(const NotesWorkspaceState& state, const QString& oldId,
                                                           const QString& newId) {
  const QString active = state.activeFolderId;
  if (active == oldId) return newId;
  if (!pathIsInsideFolder(active, oldId)) return active;
  return rebase(active, oldId, newId);
}

// Does the same for the active note. An empty id is passed on as an empty value, not as a missing
// one, so nextActiveNoteId does not pick a note where none was active.
std::optional<QString> Actions::preferredNoteAfterPrefix(const NotesWorkspaceState& state, const QString& oldId,
                                                         const QString& newId) {
  const QString active = state.activeNoteId;
  if (!active.isEmpty() && pathIsInsideFolder(active, oldId)) return rebase(active, oldId, newId);
  return active;
}

// Shared by renaming and moving: replaces the front part of the ids of a folder and its contents
// once the storage has done its work. `movedParentId` has two levels: unset leaves the parent
// alone, while set to an empty value makes the folder a top-level one.
NotesActionResult Actions::applyFolderPrefix(const NotesWorkspaceState& state, const QString& newId, const QString& oldId,
                                             const std::optional<QString>& preferredFolderId,
                                             const std::optional<QString>& preferredNoteId,
                                             const std::optional<QString>& renamedFolderName,
                                             const std::optional<std::optional<QString>>& movedParentId) {
  NotesSnapshot snapshot = snapshotFromState(state);
  // The folder's own record takes the new id, name or parent as given. Records below it keep the
  // rest of their path, so only the front of the id is exchanged.
  for (auto& folder : snapshot.folders) {
    if (folder.id == oldId) {
      folder.id = newId;
      if (renamedFolderName) folder.name = *renamedFolderName;
      if (movedParentId) folder.parentId = *movedParentId;
    } else if (strictlyInside(folder.id, oldId)) {
      folder.id = rebase(folder.id, oldId, newId);
      // Direct children name the folder itself as their parent, and pathIsInsideFolder accepts it,
      // so they are rebased along with the deeper levels.
      if (folder.parentId && pathIsInsideFolder(*folder.parentId, oldId)) {
        folder.parentId = rebase(*folder.parentId, oldId, newId);
      }
    }
  }
  QHash<QString, QString> moved;
  for (auto& note : snapshot.notes) {
    if (!strictlyInside(note.id, oldId)) continue;
    const QString before = note.id;
    note.id = rebase(note.id, oldId, newId);
    // rebase cuts by length and does not check the front, so relativePath must begin with the same
    // folder path as the id.
    note.relativePath = rebase(note.relativePath, oldId, newId);
    // Derived from the id that was just rebased; computed any earlier it would name the old
    // folder.
    note.folderId = folderIdOfPath(note.id);
    if (note.id != before) moved.insert(before, note.id);
  }
  auto result = applied(state, std::move(snapshot), preferredFolderId, preferredNoteId);
  result.value = newId;
  result.movedNotes = std::move(moved);
  return result;
}

NotesActionResult Actions::renameFolder(const NotesWorkspaceState& state, const QString& folderId, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return unchanged(state);
  const QString newId =
      timed("notes.renameFolder", [&] { return NotesModuleStorage::renameFolder(state.dataRoot, folderId, trimmed); });
  // The unset last argument leaves the parent as it is, since a rename does not move the folder.
  return applyFolderPrefix(state, newId, folderId, preferredFolderAfterPrefix(state, folderId, newId),
                           preferredNoteAfterPrefix(state, folderId, newId), trimmed, std::nullopt);
}

NotesActionResult Actions::moveNotesToFolder(const NotesWorkspaceState& state, const QStringList& noteIds,
                                             const QString& targetFolderId) {
  // The set removes repeated ids, so a note named twice is moved once.
  const QSet<QString> wanted(noteIds.begin(), noteIds.end());
  if (wanted.isEmpty()) return unchanged(state);
  std::vector<NoteEntry> moving;
  for (const auto& note : state.lists.notes) {
    // Notes already in the target folder are left out; moving them would ask the storage to place
    // a file where it already is. If no note remains, nothing is touched.
    if (wanted.contains(note.id) && note.folderId != targetFolderId) moving.push_back(note);
  }
  if (moving.empty()) return unchanged(state);
  const QString activeNote = state.activeNoteId;
  std::optional<QString> preferredNote = activeNote;
  QHash<QString, QString> movedTo;
  // The storage moves the notes one after another and returns the id each one got, which can carry
  // another file name than before. The lists are patched only after the last one.
  timed("notes.moveMany", [&] {
    for (const auto& note : moving) {
      const QString newId = NotesModuleStorage::moveNote(state.dataRoot, note, targetFolderId);
      movedTo.insert(note.id, newId);
      // The active note stays active under its new id; the old id would no longer be found in the
      // patched list.
      if (note.id == activeNote) preferredNote = newId;
    }
  });
  NotesSnapshot snapshot = snapshotFromState(state);
  for (auto& note : snapshot.notes) {
    const auto it = movedTo.constFind(note.id);
    if (it == movedTo.cend()) continue;
    const QString oldId = note.id;
    note.folderId = targetFolderId;
    note.id = it.value();
    note.relativePath = it.value();
    // The storage renamed the attachment folder with a numbered file name
    // and rewrote the file; the record follows.
    // A text not read yet is read from the rewritten file when asked for.
    if (note.kind == NoteEntryKind::nativeNote && note.content.isHeld()) {
      note.content = rebaseDraftContent(note.content.heldText(), oldId, note.id);
    }
    // The file name comes from the id the storage gave, since the move may have numbered it. The
    // title is that name without its extension: with ".md", "plan 2.md" has 9 - 3 = 6 characters
    // left, "plan 2".
    note.fileName = StorageFs::entityName(note.id);
    note.title = note.fileName.left(note.fileName.size() - note.extension.size());
  }
  // If the active note was among the requested ones, the selection goes to the target folder with
  // it; otherwise the active folder stays.
  const std::optional<QString> preferredFolder =
      wanted.contains(activeNote) ? std::optional<QString>(targetFolderId) : std::optional<QString>(state.activeFolderId);
  auto result = applied(state, std::move(snapshot), preferredFolder, preferredNote);
  // The moved notes show in the tree even when their new folder was closed.
  result.state.openFolders = withFolderRevealed(result.state.lists, result.state.openFolders, targetFolderId);
  for (auto it = movedTo.cbegin(); it != movedTo.cend(); ++it) {
    // A note whose id came back the same is not reported as moved.
    if (it.key() != it.value()) result.movedNotes.insert(it.key(), it.value());
  }
  return result;
}

NotesActionResult Actions::moveFolder(const NotesWorkspaceState& state, const QString& folderId,
                                      const QString& targetFolderId) {
  // A folder cannot go into itself or into one of its own descendants: its path would then have to
  // contain itself. This is settled before the storage is called.
  if (targetFolderId == folderId || pathIsInsideFolder(targetFolderId, folderId)) return unchanged(state);
  const QString newId = timed("notes.moveFolder", [&] {
    return NotesModuleStorage::moveFolder(state.dataRoot, folderId, targetFolderId);
  });
  // Stays empty for a move to the top level, whether the caller named the root or gave an empty
  // id. The outer optional passed below is set in both cases, so the old parent is cleared and not
  // kept.
  std::optional<QString> parent;
  if (!targetFolderId.isEmpty() && targetFolderId != kNotesRootId) parent = targetFolderId;
  return applyFolderPrefix(state, newId, folderId, preferredFolderAfterPrefix(state, folderId, newId),
                           preferredNoteAfterPrefix(state, folderId, newId), std::nullopt,
                           std::optional<std::optional<QString>>(parent));
}

// --- trash ---

NotesActionResult Actions::deleteNote(const NotesWorkspaceState& state, const QString& noteId) {
  const auto trashId = timed("notes.delete", [&] { return NotesModuleStorage::deleteNote(state.dataRoot, noteId); });
  std::optional<NoteEntry> trashed;
  // Read back under its trash id with the root as its folder, which is the mark by which the trash
  // list recognises files trashed on their own.
  if (trashId) trashed = NotesModuleStorage::readNoteEntry(state.dataRoot, *trashId, kNotesRootId, true);
  NotesSnapshot snapshot = snapshotFromState(state);
  removeId(snapshot.notes, noteId);
  if (trashed) {
    removeId(snapshot.trashNotes, trashed->id);
    snapshot.trashNotes.insert(snapshot.trashNotes.begin(), *trashed);
  }
  // Left unset when the deleted note was the active one, so that a replacement is chosen, first
  // from the same folder. An empty string here would leave no note active.
  std::optional<QString> preferredNote;
  if (state.activeNoteId != noteId) preferredNote = state.activeNoteId;
  return applied(state, std::move(snapshot), state.activeFolderId, preferredNote);
}

namespace {

// Moves the selection out of a folder that is about to go: to the first note outside it, or to the
// root with no note when none is left. An empty result means that neither the active folder nor
// the active note lies inside, so nothing has to move.
template <class Notes>
std::optional<NotesWorkspaceState> selectionBeforeFolderDeleteIn(const NotesWorkspaceState& selection,
                                                                 const Notes& notes, const QString& folderId) {
  if (!Actions::pathIsInsideFolder(selection.activeFolderId, folderId) &&
      !Actions::pathIsInsideFolder(selection.activeNoteId, folderId)) {
    return std::nullopt;
  }
  NotesWorkspaceState next = selection;
  next.activeFolderId = kNotesRootId;
  next.activeNoteId.clear();
  for (const auto& note : notes) {
    if (!Actions::pathIsInsideFolder(note.id, folderId)) {
      next.activeFolderId = note.folderId;
      next.activeNoteId = note.id;
      break;
    }
  }
  return next;
}

}  // namespace

std::optional<NotesWorkspaceState> Actions::selectionBeforeFolderDelete(const NotesWorkspaceState& state,
                                                                        const QString& folderId) {
  NotesWorkspaceState selection = state;
  // The search uses only the selection and the notes of `state`, so the helper's copy need not
  // carry the lists; they are put back only if the selection moved.
  selection.lists = NotesSnapshot{};
  auto next = selectionBeforeFolderDeleteIn(selection, state.lists.notes, folderId);
  if (next) next->lists = state.lists;
  return next;
}

std::optional<NotesWorkspaceState> Actions::selectionBeforeFolderDelete(const NotesWorkspaceState& selection,
                                                                        const NoteList& notes,
                                                                        const QString& folderId) {
  return selectionBeforeFolderDeleteIn(selection, notes, folderId);
}

NotesActionResult Actions::deleteFolder(const NotesWorkspaceState& state, const QString& folderId) {
  // The selection is moved first and stays moved even when the storage returns no trash id below.
  NotesWorkspaceState current = selectionBeforeFolderDelete(state, folderId).value_or(state);
  const auto trashId =
      timed("notes.deleteFolder", [&] { return NotesModuleStorage::deleteFolder(current.dataRoot, folderId); });
  if (!trashId) {
    NotesActionResult result;
    result.state = current;
    // The lists are the same as before here, so only a moved selection counts as a change.
    result.changed = current.activeFolderId != state.activeFolderId || current.activeNoteId != state.activeNoteId;
    return result;
  }
  // Taken once, so that the folder and its contents carry the same time of deletion.
  const QString label = currentTimestamp();
  NotesSnapshot snapshot = snapshotFromState(current);
  std::vector<NoteFolder> keptFolders;
  std::vector<NoteFolder> trashedFolders;
  for (auto folder : snapshot.folders) {
    if (!pathIsInsideFolder(folder.id, folderId)) {
      keptFolders.push_back(std::move(folder));
      continue;
    }
    if (folder.id == folderId) {
      // The deleted folder loses its parent and so becomes a row of the trash list. Folders below
      // it keep a parent, rebased to the trash id, and are found only as its children.
      folder.parentId.reset();
    } else if (folder.parentId && pathIsInsideFolder(*folder.parentId, folderId)) {
      folder.parentId = rebase(*folder.parentId, folderId, *trashId);
    }
    // Must come after the tests above, which still compare the record by its old id.
    folder.id = rebase(folder.id, folderId, *trashId);
    folder.trashedAt = label;
    trashedFolders.push_back(std::move(folder));
  }
  std::vector<NoteEntry> keptNotes;
  std::vector<NoteEntry> trashedNotes;
  for (auto note : snapshot.notes) {
    if (!pathIsInsideFolder(note.id, folderId)) {
      keptNotes.push_back(std::move(note));
      continue;
    }
    note.id = rebase(note.id, folderId, *trashId);
    note.relativePath = rebase(note.relativePath, folderId, *trashId);
    // Gives the trash folder's id for a note directly inside it, so such a note appears as that
    // folder's child and not as a row of its own.
    note.folderId = folderIdOfPath(note.id);
    note.trashedAt = label;
    trashedNotes.push_back(std::move(note));
  }
  snapshot.folders = std::move(keptFolders);
  snapshot.notes = std::move(keptNotes);
  // The newly trashed records go in front of the older ones and keep their order among themselves.
  snapshot.trashFolders.insert(snapshot.trashFolders.begin(), trashedFolders.begin(), trashedFolders.end());
  snapshot.trashNotes.insert(snapshot.trashNotes.begin(), trashedNotes.begin(), trashedNotes.end());
  return applied(current, std::move(snapshot), current.activeFolderId, current.activeNoteId);
}

NotesActionResult Actions::restoreTrashNote(const NotesWorkspaceState& state, const QString& trashId) {
  const auto restored =
      timed("notes.restore", [&] { return NotesModuleStorage::restoreTrashNote(state.dataRoot, trashId); });
  if (!restored) return unchanged(state);
  // The folder is taken from the path the storage restored to, and the record is read back from
  // there instead of being carried over from the trash list.
  const auto entry = NotesModuleStorage::readNoteEntry(state.dataRoot, *restored, folderIdOfPath(*restored));
  NotesSnapshot snapshot = snapshotFromState(state);
  removeId(snapshot.notes, *restored);
  if (entry) snapshot.notes.insert(snapshot.notes.begin(), *entry);
  removeId(snapshot.trashNotes, trashId);
  // The restored note is not selected; callers find its new id in `value`.
  auto result = applied(state, std::move(snapshot), state.activeFolderId, state.activeNoteId);
  result.value = *restored;
  return result;
}

NotesActionResult Actions::restoreTrashFolder(const NotesWorkspaceState& state, const QString& trashId) {
  const auto restored =
      timed("notes.restoreFolder", [&] { return NotesModuleStorage::restoreTrashFolder(state.dataRoot, trashId); });
  // The storage did not restore the folder, so both the trash lists and the normal ones stay as
  // they are.
  if (!restored) return unchanged(state);
  NotesSnapshot snapshot = snapshotFromState(state);
  std::vector<NoteFolder> keptTrash;
  for (auto folder : snapshot.trashFolders) {
    if (!pathIsInsideFolder(folder.id, trashId)) {
      keptTrash.push_back(std::move(folder));
      continue;
    }
    if (folder.id == trashId) {
      // The record lost its parent when it was trashed, so the parent is worked out from the
      // restored path. A path directly below the top directory gives no parent, which is how a
      // top-level folder is recorded.
      const QString parent = folderIdOfPath(*restored);
      folder.parentId = parent == kNotesRootId ? std::nullopt : std::optional<QString>(parent);
    } else if (folder.parentId && pathIsInsideFolder(*folder.parentId, trashId)) {
      // Must test the parent against the trash id; a nested folder still names its trashed parent
      // at this point.
      folder.parentId = rebase(*folder.parentId, trashId, *restored);
    }
    folder.id = rebase(folder.id, trashId, *restored);
    folder.trashedAt.clear();
    snapshot.folders.push_back(std::move(folder));
  }
  snapshot.trashFolders = std::move(keptTrash);
  std::vector<NoteEntry> keptTrashNotes;
  for (auto note : snapshot.trashNotes) {
    if (!pathIsInsideFolder(note.id, trashId)) {
      keptTrashNotes.push_back(std::move(note));
      continue;
    }
    note.id = rebase(note.id, trashId, *restored);
    note.relativePath = rebase(note.relativePath, trashId, *restored);
    note.folderId = folderIdOfPath(note.id);
    // The record joins the normal list again, so the time of deletion must go.
    note.trashedAt.clear();
    snapshot.notes.push_back(std::move(note));
  }
  snapshot.trashNotes = std::move(keptTrashNotes);
  auto result = applied(state, std::move(snapshot), state.activeFolderId, state.activeNoteId);
  result.value = *restored;
  return result;
}

NotesActionResult Actions::permanentlyDeleteTrashNote(const NotesWorkspaceState& state, const QString& trashId) {
  // The record is dropped only after the storage call has returned; if that throws, the item stays
  // in the caller's list.
  timed("notes.purge", [&] { NotesModuleStorage::permanentlyDeleteTrashNote(state.dataRoot, trashId); });
  NotesSnapshot snapshot = snapshotFromState(state);
  removeId(snapshot.trashNotes, trashId);
  return applied(state, std::move(snapshot), state.activeFolderId, state.activeNoteId);
}

NotesActionResult Actions::permanentlyDeleteTrashFolder(const NotesWorkspaceState& state, const QString& trashId) {
  timed("notes.purgeFolder", [&] { NotesModuleStorage::permanentlyDeleteTrashFolder(state.dataRoot, trashId); });
  NotesSnapshot snapshot = snapshotFromState(state);
  auto& folders = snapshot.trashFolders;
  // The match includes the folder itself, so its own record goes together with the folders nested
  // below it.
  folders.erase(std::remove_if(folders.begin(), folders.end(),
                               [&](const NoteFolder& f) { return pathIsInsideFolder(f.id, trashId); }),
                folders.end());
  auto& notes = snapshot.trashNotes;
  notes.erase(std::remove_if(notes.begin(), notes.end(),
                             [&](const NoteEntry& n) { return pathIsInsideFolder(n.id, trashId); }),
              notes.end());
  return applied(state, std::move(snapshot), state.activeFolderId, state.activeNoteId);
}

NotesActionResult Actions::emptyNotesTrash(const NotesWorkspaceState& state) {
  timed("notes.emptyTrash", [&] { NotesModuleStorage::emptyTrash(state.dataRoot); });
  NotesSnapshot snapshot = snapshotFromState(state);
  snapshot.trashFolders.clear();
  snapshot.trashNotes.clear();
  auto result = applied(state, std::move(snapshot), state.activeFolderId, state.activeNoteId);
  // Sets a message for the caller to show, which the other trash actions here do not do.
  result.message = NotesMessages::trashEmptied;
  return result;
}

// --- content, star, selection ---

NotesActionResult Actions::updateNoteContent(const NotesWorkspaceState& state, const QString& noteId,
                                             const QString& content) {
  NotesActionResult result;
  result.state = state;
  result.changed = true;
  // The text travels to the file in the returned effect, so the result is not marked for
  // persisting.
  result.persist = false;
  // What the file held as the app knew it: the save keeps a version another
  // program wrote meanwhile.
  std::optional<QString> base;
  for (auto& note : result.state.lists.notes) {
    if (note.id != noteId) continue;
    // Must be read before copyWith below replaces the content; afterwards only the new text would
    // be left. When no known text is held for this id, readText supplies it.
    base = note.content.knownAt(note.id);
    if (!base) base = note.readText();
    note = note.copyWith(content, currentTimestamp());
  }
  result.effects = rewriteNoteContent(result.state, noteId, base);
  return result;
}

// Does the same on shared lists: only the chunk holding the note is copied, which matters because
// an edit would otherwise copy every record.
Actions::ContentUpdate Actions::updateNoteContent(const WorkspaceState& state, const QString& noteId,
                                                  const QString& content) {
  ContentUpdate update;
  // What the file held as the app knew it: the save keeps a version another
  // program wrote meanwhile.
  std::optional<QString> base;
  // The change runs inside this call, so `base` is filled by the time the effect below captures
  // it.
  update.state = withNoteChanged(state, noteId, [&](NoteEntry& note) {
    base = note.content.knownAt(note.id);
    if (!base) base = note.readText();
    note = note.copyWith(content, currentTimestamp());
  });
  update.changed = true;
  const NoteEntry* entry = update.state.notes ? findNote(*update.state.notes, noteId) : nullptr;
  // An unknown note, a binary file or a text not held in memory gives an update without a write.
  if (!entry || entry->kind == NoteEntryKind::binaryFile || !entry->content.isHeld()) return update;
  const QString root = state.storage.path;
  const NoteEntry saved = *entry;
  // The effect captures copies of the root, the record and the base text. It can run after the
  // state has been replaced and still writes the text of this edit.
  update.effects = {{QStringLiteral("notes.write"),
                     [root, saved, base] {
                       return NotesModuleStorage::writeNoteContent(root, saved, saved.content.heldText(), base);
                     },
                     noteId}};
  return update;
}

Actions::ContentUpdate Actions::toggleNoteStar(const WorkspaceState& state, const QString& noteId) {
  ContentUpdate update;
  update.state = withNoteChanged(state, noteId, [](NoteEntry& note) {
    note.starred = !note.starred;
    note.trashedAt.clear();
  });
  update.changed = true;
  // Looked up again in the new state, so the effect saves the star as it is after the change.
  if (const NoteEntry* entry = update.state.notes ? findNote(*update.state.notes, noteId) : nullptr) {
    const QString root = state.storage.path;
    const NoteEntry saved = *entry;
    // The star has its own writer and is filed under the note's id with ".meta.json" added, apart
    // from the text write, which uses the plain id.
    update.effects.push_back({QStringLiteral("notes.write"),
                              [root, saved] { return NotesModuleStorage::writeNoteStar(root, saved); },
                              noteId + QStringLiteral(".meta.json")});
  }
  return update;
}

// Only builds the write; nothing reaches the disk until the caller runs the effect. `base` is the
// text the file is believed to hold, handed through to the storage unchanged.
WorkspaceEffects Actions::rewriteNoteContent(const NotesWorkspaceState& state, const QString& noteId,
                                             const std::optional<QString>& base) {
  const NoteEntry* entry = findNote(state.lists.notes, noteId);
  // Only a text set in memory is written: a text not read yet is the file's.
  if (!entry || entry->kind == NoteEntryKind::binaryFile || !entry->content.isHeld()) return {};
  const QString root = state.dataRoot;
  const NoteEntry saved = *entry;
  return {{QStringLiteral("notes.write"),
           [root, saved, base] { return NotesModuleStorage::writeNoteContent(root, saved, saved.content.heldText(), base); },
           noteId}};
}

// The same effect built from shared lists; a state without a notes list gives none.
WorkspaceEffects Actions::rewriteNoteContent(const WorkspaceState& state, const QString& noteId,
                                             const std::optional<QString>& base) {
  const NoteEntry* entry = state.notes ? findNote(*state.notes, noteId) : nullptr;
  if (!entry || entry->kind == NoteEntryKind::binaryFile || !entry->content.isHeld()) return {};
  const QString root = state.storage.path;
  const NoteEntry saved = *entry;
  return {{QStringLiteral("notes.write"),
           [root, saved, base] { return NotesModuleStorage::writeNoteContent(root, saved, saved.content.heldText(), base); },
           noteId}};
}

// Works on a full copy of the lists, unlike the overload for WorkspaceState, and returns the write
// as an effect in the same way.
NotesActionResult Actions::toggleNoteStar(const NotesWorkspaceState& state, const QString& noteId) {
  NotesActionResult result;
  result.state = state;
  result.changed = true;
  result.persist = false;
  for (auto& note : result.state.lists.notes) {
    if (note.id != noteId) continue;
    note.starred = !note.starred;
    note.trashedAt.clear();
  }
  if (const NoteEntry* entry = findNote(result.state.lists.notes, noteId)) {
    const QString root = state.dataRoot;
    const NoteEntry saved = *entry;
    result.effects.push_back({QStringLiteral("notes.write"),
                              [root, saved] { return NotesModuleStorage::writeNoteStar(root, saved); },
                              noteId + QStringLiteral(".meta.json")});
  }
  return result;
}

// Makes the note active and never switches it off: a second call with the same id leaves it
// active. The active folder follows the note, so the two agree afterwards.
NotesActionResult Actions::toggleNote(const NotesWorkspaceState& state, const QString& noteId) {
  const NoteEntry* note = findNote(state.lists.notes, noteId);
  if (!note) return unchanged(state);
  NotesActionResult result;
  result.state = state;
  result.state.activeNoteId = noteId;
  result.state.activeFolderId = note->folderId;
  result.changed = true;
  return result;
}

// For a selection without lists: the notes are passed separately and only read. An unknown id
// returns the selection untouched and unmarked.
NotesActionResult Actions::toggleNote(const NotesWorkspaceState& selection, const NoteList& notes,
                                      const QString& noteId) {
  NotesActionResult result;
  result.state = selection;
  const NoteEntry* note = findNote(notes, noteId);
  if (!note) return result;
  result.state.activeNoteId = noteId;
  result.state.activeFolderId = note->folderId;
  result.changed = true;
  return result;
}

NotesActionResult Actions::setActiveFolder(const NotesWorkspaceState& state, const QString& folderId) {
  NotesActionResult result;
  result.state = state;
  result.state.activeFolderId = folderId;
  // An empty id means that no note is active, and nextActiveNoteId respects it on a later refresh
  // instead of choosing one.
  result.state.activeNoteId.clear();
  if (!result.state.openFolders.contains(folderId)) result.state.openFolders << folderId;
  result.changed = true;
  return result;
}

// Changes only whether the folder is shown open; the active folder and note stay, even when they
// lie inside the folder being closed.
NotesActionResult Actions::toggleFolder(const NotesWorkspaceState& state, const QString& folderId) {
  NotesActionResult result;
  result.state = state;
  if (result.state.openFolders.contains(folderId)) {
    result.state.openFolders.removeAll(folderId);
  } else {
    result.state.openFolders << folderId;
  }
  result.changed = true;
  return result;
}

// --- imports ---

namespace {

// The reference leads into `state`, which must outlive its use. A missing note throws a
// NotesStorageError, whose text NotesMessages::refusal can show, so an import stops before the
// storage is called.
const NoteEntry& requireNote(const NotesWorkspaceState& state, const QString& noteId) {
  const NoteEntry* note = findNote(state.lists.notes, noteId);
  if (!note) throw NotesStorageError(QStringLiteral("笔记不存在：") + noteId);
  return *note;
}

}  // namespace

// Like the other imports below, this returns what the storage answers and leaves the state alone;
// the lists show an imported file only after they have been updated or read again.
QString Actions::importFileIntoNote(const NotesWorkspaceState& state, const QString& noteId, const QString& sourcePath) {
  const NoteEntry& note = requireNote(state, noteId);
  return timed("notes.importFile", [&] { return NotesModuleStorage::importFileIntoNote(state.dataRoot, note, sourcePath); });
}

QString Actions::importClipboardImageIntoNote(const NotesWorkspaceState& state, const QString& noteId,
                                              const QByteArray& png) {
  const NoteEntry& note = requireNote(state, noteId);
  return timed("notes.importImage",
               [&] { return NotesModuleStorage::importClipboardImageIntoNote(state.dataRoot, note, png); });
}

QString Actions::importFileIntoFolder(const NotesWorkspaceState& state, const QString& folderId,
                                      const QString& sourcePath) {
  return timed("notes.importFileToFolder",
               [&] { return NotesModuleStorage::importFileIntoFolder(state.dataRoot, folderId, sourcePath); });
}

std::optional<QString> Actions::importDirectoryIntoFolder(const NotesWorkspaceState& state, const QString& folderId,
                                                          const QString& sourcePath) {
  return timed("notes.importDirectory",
               [&] { return NotesModuleStorage::importDirectoryIntoFolder(state.dataRoot, folderId, sourcePath); });
}

QString Actions::importClipboardImageIntoFolder(const NotesWorkspaceState& state, const QString& folderId,
                                                const QByteArray& png) {
  return timed("notes.importImageToFolder",
               [&] { return NotesModuleStorage::importClipboardImageIntoFolder(state.dataRoot, folderId, png); });
}

WorkspaceState Actions::reloadNotesIntoWorkspace(const WorkspaceState& state, const ReadCancellation& cancel) {
  NotesWorkspaceState notes;
  notes.dataRoot = state.storage.path;
  // The four lists and the open folders are dereferenced without a test, so they must be set, as
  // notesPendingScan leaves the lists.
  notes.lists = NotesSnapshot{*state.folders, state.notes->toVector(), *state.trashFolders, state.trashNotes->toVector()};
  notes.activeFolderId = state.activeFolderId;
  notes.activeNoteId = state.activeNoteId;
  for (const auto& id : *state.openFolders) notes.openFolders << id;
  // No preferred ids are given, so the selection starts afresh: the first note read and its
  // folder, or the first folder with no note if there are none. Open folders that still exist stay
  // open.
  NotesActionResult result = reloadNotesFromStorage(notes, std::nullopt, std::nullopt, &cancel);
  // The lists read are moved into the state, not copied: 10,000 entries
  // are as many copies of every entry's texts.
  NotesWorkspaceState& next = result.state;
  WorkspaceStateChanges changes{.activeNoteId = next.activeNoteId, .activeFolderId = next.activeFolderId};
  changes.folders = makeSharedList(std::move(next.lists.folders));
  changes.notes = makeSharedList(std::move(next.lists.notes));
  changes.trashFolders = makeSharedList(std::move(next.lists.trashFolders));
  changes.trashNotes = makeSharedList(std::move(next.lists.trashNotes));
  // Built from the settled selection, so folders missing on disk are gone and the ancestors of the
  // active folder are open.
  changes.openFolders = makeSharedList(std::vector<QString>(next.openFolders.begin(), next.openFolders.end()));
  return state.copyWith(changes);
}

// Empties the lists without making them null, so code that dereferences them keeps working until
// the scan is merged. The selection and the open folders are not part of the change.
WorkspaceState Actions::notesPendingScan(const WorkspaceState& state) {
  WorkspaceStateChanges changes;
  changes.folders = makeSharedList(std::vector<NoteFolder>());
  changes.notes = makeSharedList(std::vector<NoteEntry>());
  changes.trashFolders = makeSharedList(std::vector<NoteFolder>());
  changes.trashNotes = makeSharedList(std::vector<NoteEntry>());
  return state.copyWith(changes);
}

// Takes the lists, the selection and the open folders from the scan and the rest from `current`,
// so changes made to other parts of the workspace while the scan ran are kept. The lists are
// passed on as shared pointers and no record is copied.
WorkspaceState Actions::mergeScannedNotes(const WorkspaceState& current, const WorkspaceState& scanned) {
  WorkspaceStateChanges changes{.activeNoteId = scanned.activeNoteId, .activeFolderId = scanned.activeFolderId};
  changes.folders = scanned.folders;
  changes.notes = scanned.notes;
  changes.trashFolders = scanned.trashFolders;
  changes.trashNotes = scanned.trashNotes;
  changes.openFolders = scanned.openFolders;
  return current.copyWith(changes);
}
