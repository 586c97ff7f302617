/*
 * Turns the folders, notes and open-folder ids of a WorkspaceState into sorted tree rows, and
 * decides what a selection, a drag or a drop on those rows means. explorerRows indexes the state
 * and walks it recursively; visibleExplorerItemIds reduces the rows to the ordered ids that range
 * selection works on. Rows and selections use prefixed item ids, while the state uses bare ones,
 * so the drag and drop rules strip the prefix before they look a record up. Top-level folders have
 * no parent, whereas top-level notes name kNotesRootId as their folder, and several functions here
 * translate between the two forms.
 */
#include "features/notes/application/notes_explorer_model.h"

#include <QRegularExpression>

#include <QHash>
#include <QSet>
#include <algorithm>

// The root row's id also starts with the folder prefix, so isFolder accepts it and this returns
// "__notes_root__" for it.
QString ExplorerIds::bareId(const QString& itemId) {
  if (isNote(itemId)) return itemId.mid(notePrefix.size());
  if (isFolder(itemId)) return itemId.mid(folderPrefix.size());
  return {};
}

QString NotesExplorerTexts::selectedBadge(int count) { return QStringLiteral("已选 %1 项").arg(count); }
QString NotesExplorerTexts::dragCount(int count) { return QStringLiteral("已选择 %1 项").arg(count); }

QString notesTreeSortModeLabel(NotesTreeSortMode mode) {
  // Without a default branch, compilers that check enum switches can point out a mode added later.
  // The return after the switch only serves values outside the enum.
  switch (mode) {
    case NotesTreeSortMode::nameAsc:
      return QStringLiteral("名称升序");
    case NotesTreeSortMode::nameDesc:
      return QStringLiteral("名称降序");
    case NotesTreeSortMode::createdAsc:
      return QStringLiteral("创建时间升序");
    case NotesTreeSortMode::createdDesc:
      return QStringLiteral("创建时间降序");
  }
  return {};
}

// Names that differ only in case compare as equal. Digits are compared as characters, so "10"
// sorts before "2".
int compareNames(const QString& a, const QString& b) { return a.toLower().compare(b.toLower(), Qt::CaseSensitive); }

// Times are compared as text, so the result follows real time only when both strings use the same
// format with the largest unit first. Equal times fall back to the name.
int compareCreatedValues(const QString& a, const QString& b, const QString& nameA, const QString& nameB) {
  const int byTime = a.compare(b, Qt::CaseSensitive);
  return byTime != 0 ? byTime : compareNames(nameA, nameB);
}

namespace {

// Descending modes swap the arguments instead of using a separate rule, so the name tie-break
// turns round too: for "a" and "b" created at the same time, createdAsc gives a, b and createdDesc
// gives b, a.
int compareByMode(NotesTreeSortMode mode, const QString& nameA, const QString& createdA, const QString& nameB,
                  const QString& createdB) {
  switch (mode) {
    case NotesTreeSortMode::nameAsc:
      return compareNames(nameA, nameB);
    case NotesTreeSortMode::nameDesc:
      return compareNames(nameB, nameA);
    case NotesTreeSortMode::createdAsc:
      return compareCreatedValues(createdA, createdB, nameA, nameB);
    case NotesTreeSortMode::createdDesc:
      return compareCreatedValues(createdB, createdA, nameA, nameB);
  }
  return 0;
}

}  // namespace

int compareNoteFolders(NotesTreeSortMode mode, const NoteFolder& a, const NoteFolder& b) {
  return compareByMode(mode, a.name, a.createdAt, b.name, b.createdAt);
}

// Sorts by file name although rows normally show the title, so the drawn labels can look out of
// order when the two differ.
int compareNoteEntries(NotesTreeSortMode mode, const NoteEntry& a, const NoteEntry& b) {
  return compareByMode(mode, a.fileName, a.createdAt, b.fileName, b.createdAt);
}

QString noteTitleLabel(const NoteEntry& note) {
  const QString title = note.title.trimmed();
  return title.isEmpty() ? NotesExplorerTexts::untitledNote : title;
}

std::vector<NoteFolder> childFolders(const WorkspaceState& state, const std::optional<QString>& parentId,
                                     NotesTreeSortMode mode) {
  std::vector<NoteFolder> result;
  for (const auto& folder : *state.folders) {
    // Both sides are optionals, so an absent parentId matches only folders without a parent.
    // Passing kNotesRootId would not select the top level.
    if (folder.parentId == parentId) result.push_back(folder);
  }
  // Testing for less than zero makes equal items compare as false, which std::sort requires. The
  // sort is not stable, so folders that compare as equal have no fixed order.
  std::sort(result.begin(), result.end(),
            [mode](const NoteFolder& a, const NoteFolder& b) { return compareNoteFolders(mode, a, b) < 0; });
  return result;
}

std::vector<NoteEntry> childNotes(const WorkspaceState& state, const std::optional<QString>& folderId,
                                  NotesTreeSortMode mode) {
  // Notes at the top carry kNotesRootId rather than an absent folder, so a missing folderId has to
  // be translated before the comparison.
  const QString folder = folderId.value_or(kNotesRootId);
  std::vector<NoteEntry> result;
  for (const auto& note : *state.notes) {
    if (note.folderId == folder) result.push_back(note);
  }
  std::sort(result.begin(), result.end(),
            [mode](const NoteEntry& a, const NoteEntry& b) { return compareNoteEntries(mode, a, b) < 0; });
  return result;
}

QString targetFolderLabel(const WorkspaceState& state, const QString& folderId) {
  if (folderId == kNotesRootId) return NotesExplorerTexts::rootPathLabel;
  for (const auto& folder : *state.folders) {
    if (folder.id == folderId) return folderPathLabel(state, folderId);
  }
  // The id is copied because replace works in place. An unlisted "notes/Work/2024" becomes "Work /
  // 2024", with backslashes accepted as separators; "notes" alone leaves no names and yields the
  // root label.
  QStringList names = QString(folderId).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!names.isEmpty() && names.front() == QLatin1String("notes")) names.removeFirst();
  return names.isEmpty() ? NotesExplorerTexts::rootPathLabel : names.join(QStringLiteral(" / "));
}

bool isKeptAsideCopyName(const QString& fileName) {
  // The expression is compiled once, on first use. It needs at least one digit and must reach the
  // end of the name: "a.note.unreadable-12" matches, "a.note.unreadable-12.txt" does not.
  static const QRegularExpression copy(QStringLiteral("\\.unreadable-[0-9]+$"));
  return copy.match(fileName).hasMatch();
}

QString noteRowLabel(const NoteEntry& note) {
  // Both conditions count: a note of another kind keeps its title even if its file name has this
  // ending.
  if (note.kind == NoteEntryKind::binaryFile && isKeptAsideCopyName(note.fileName)) return note.fileName;
  return noteTitleLabel(note);
}

QString folderPathLabel(const WorkspaceState& state, const QString& folderId) {
  if (folderId == kNotesRootId) return NotesExplorerTexts::rootPathLabel;
  QHash<QString, const NoteFolder*> byId;
  // The index stores pointers into the state's folder list, so it must not outlive this call or a
  // change to that list.
  for (const auto& folder : *state.folders) byId.insert(folder.id, &folder);
  const NoteFolder* current = byId.value(folderId);
  if (!current) return NotesExplorerTexts::rootPathLabel;
  QStringList names;
  // A parent chain never loops on disk; the bound guards records that do.
  for (int guard = 0; current && guard <= byId.size(); ++guard) {
    names.prepend(current->name);
    // A parent id with no record ends the walk, so the label then starts at the highest folder
    // that was found.
    current = current->parentId ? byId.value(*current->parentId) : nullptr;
  }
  return names.join(QStringLiteral(" / "));
}

namespace {

// One linear search serves both note containers. The result points into the container passed in,
// so it is valid only as long as that container and its elements stay put; an unknown id gives
// nullptr.
template <class Notes>
const NoteEntry* findIn(const Notes& notes, const QString& id) {
  for (const auto& note : notes) {
    if (note.id == id) return &note;
  }
  return nullptr;
}

}  // namespace

const NoteEntry* findNoteEntry(const std::vector<NoteEntry>& notes, const QString& id) { return findIn(notes, id); }
const NoteEntry* findNoteEntry(const NoteList& notes, const QString& id) { return findIn(notes, id); }

const NoteFolder* findNoteFolder(const std::vector<NoteFolder>& folders, const QString& id) {
  for (const auto& folder : folders) {
    if (folder.id == id) return &folder;
  }
  return nullptr;
}

namespace {

// Lookup tables built once per explorerRows call, so that walkLevel need not scan the whole state
// for every folder. The pointers refer to records owned by the state.
struct TreeIndex {
  QHash<QString, std::vector<const NoteFolder*>> foldersByParent;  // "" = top level
  QHash<QString, std::vector<const NoteEntry*>> notesByFolder;
  QSet<QString> open;
};

// Appends the rows of one level: each folder, directly followed by its own contents if it is open,
// then the notes of the level. An empty parentKey stands for the top level.
void walkLevel(const TreeIndex& index, const WorkspaceState& state, NotesTreeSortMode mode, const QString& parentKey,
               int depth, std::vector<ExplorerRow>& rows, QSet<QString>& visiting) {
  // value returns a copy, so sorting leaves the index alone, and a key that is absent gives an
  // empty list without being added. The contains checks for hasChildren rely on that: a key exists
  // only if something was filed under it.
  std::vector<const NoteFolder*> folders = index.foldersByParent.value(parentKey);
  std::sort(folders.begin(), folders.end(),
            [mode](const NoteFolder* a, const NoteFolder* b) { return compareNoteFolders(mode, *a, *b) < 0; });
  for (const NoteFolder* folder : folders) {
    ExplorerRow row;
    row.kind = ExplorerRow::Kind::folder;
    row.itemId = ExplorerIds::folder(folder->id);
    row.id = folder->id;
    row.depth = depth;
    row.label = folder->name;
    row.open = index.open.contains(folder->id);
    row.hasChildren = index.foldersByParent.contains(folder->id) || index.notesByFolder.contains(folder->id);
    rows.push_back(row);
    // visiting holds the folders on the path now being descended. A folder met again on its own
    // path still gets a row but is not entered, which stops endless recursion when records loop.
    if (row.open && !visiting.contains(folder->id)) {
      visiting.insert(folder->id);
      walkLevel(index, state, mode, folder->id, depth + 1, rows, visiting);
      // Taken out again so that the set describes the current path only, not every folder seen so
      // far.
      visiting.remove(folder->id);
    }
  }
  // The same level has two keys at the top: folders are filed under the empty string, notes under
  // kNotesRootId.
  std::vector<const NoteEntry*> notes = index.notesByFolder.value(parentKey.isEmpty() ? kNotesRootId : parentKey);
  std::sort(notes.begin(), notes.end(),
            [mode](const NoteEntry* a, const NoteEntry* b) { return compareNoteEntries(mode, *a, *b) < 0; });
  for (const NoteEntry* note : notes) {
    ExplorerRow row;
    row.kind = ExplorerRow::Kind::note;
    row.itemId = ExplorerIds::note(note->id);
    row.id = note->id;
    row.depth = depth;
    row.label = noteRowLabel(*note);
    row.noteKind = note->kind;
    row.starred = note->starred;
    rows.push_back(row);
  }
}

}  // namespace

std::vector<ExplorerRow> explorerRows(const WorkspaceState& state, NotesTreeSortMode mode) {
  TreeIndex index;
  // Folders without a parent go under the empty string, the key the walk starts with. A folder or
  // note whose parent has no record is filed under a key the walk never reaches, so it gets no
  // row.
  for (const auto& folder : *state.folders) index.foldersByParent[folder.parentId.value_or(QString())].push_back(&folder);
  for (const auto& note : *state.notes) index.notesByFolder[note.folderId].push_back(&note);
  for (const auto& id : *state.openFolders) index.open.insert(id);
  std::vector<ExplorerRow> rows;
  ExplorerRow root;
  root.kind = ExplorerRow::Kind::root;
  root.itemId = ExplorerIds::root;
  root.id = kNotesRootId;
  root.label = NotesExplorerTexts::rootLabel;
  rows.push_back(root);
  QSet<QString> visiting;
  // The root row has depth 0, so its direct children start at 1. Its own open and hasChildren
  // flags keep their default of false; the top level is listed regardless.
  walkLevel(index, state, mode, QString(), 1, rows, visiting);
  return rows;
}

// Keeps the drawing order, which selectRange depends on when it cuts a range out of such a list.
// Contents of closed folders are absent.
QStringList visibleExplorerItemIds(const WorkspaceState& state, NotesTreeSortMode mode) {
  QStringList ids;
  for (const auto& row : explorerRows(state, mode)) {
    if (row.kind != ExplorerRow::Kind::root) ids << row.itemId;
  }
  return ids;
}

// --- selection ---

void ExplorerSelection::setSingle(const QString& id) {
  ids = QStringList{id};
  anchor = id;
}

// Removing an item moves the anchor only if that item was the anchor; it then passes to the last
// id left, or to none. Adding an item makes it the anchor.
void ExplorerSelection::toggle(const QString& id) {
  if (ids.contains(id)) {
    ids.removeAll(id);
    if (anchor == id) anchor = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.last());
    return;
  }
  ids << id;
  anchor = id;
}

void ExplorerSelection::selectRange(const QStringList& visible, const QString& id) {
  // The range starts at the anchor, else at the last selected id, else at the clicked row itself,
  // which then gives a range of one.
  const QString from = anchor ? *anchor : (ids.isEmpty() ? id : ids.last());
  const qsizetype a = visible.indexOf(from);
  const qsizetype b = visible.indexOf(id);
  if (a < 0 || b < 0) {
    setSingle(id);
    return;
  }
  // Works in both directions: with a, b, c, d visible, going from d to b has indices 3 and 1, so
  // three ids are taken from index 1: b, c, d. The old selection is replaced, in visible order.
  ids = visible.mid(std::min(a, b), std::abs(a - b) + 1);
  // The anchor stays where the range began, so a further range pivots on the same row.
  anchor = from;
}

bool ExplorerSelection::clear() {
  if (ids.isEmpty() && !anchor) return false;
  ids.clear();
  anchor.reset();
  return true;
}

void ExplorerSelection::rebaseFolder(const QString& oldFolderId, const QString& newFolderId) {
  const auto rebased = [&](const QString& itemId) {
    const QString id = ExplorerIds::bareId(itemId);
    // The slash keeps siblings apart: renaming "notes/a" must not touch "notes/ab". An id outside
    // the folder comes back unchanged.
    if (id != oldFolderId && !id.startsWith(oldFolderId + QLatin1Char('/'))) return itemId;
    const QString prefix = ExplorerIds::isNote(itemId) ? ExplorerIds::notePrefix : ExplorerIds::folderPrefix;
    // Only the leading folder part is exchanged: moving "notes/a" to "notes/b" turns
    // "note:notes/a/x.note" into "note:notes/b/x.note".
    return prefix + newFolderId + id.mid(oldFolderId.size());
  };
  for (QString& itemId : ids) itemId = rebased(itemId);
  // An anchor left with the old id would no longer be found among the visible rows, and the next
  // range would shrink to a single row.
  if (anchor) anchor = rebased(*anchor);
}

void ExplorerSelection::syncWithActiveState(const WorkspaceState& state) {
  if (!ids.isEmpty()) return;
  if (!state.activeNoteId.isEmpty()) {
    setSingle(ExplorerIds::note(state.activeNoteId));
  } else if (!state.activeFolderId.isEmpty() && state.activeFolderId != kNotesRootId) {
    setSingle(ExplorerIds::folder(state.activeFolderId));
  }
}

SelectionGesture selectionGestureFor(Qt::KeyboardModifiers modifiers) {
  // Shift is tested first, so Ctrl+Shift gives a range and not a toggle.
  if (modifiers & Qt::ShiftModifier) return SelectionGesture::range;
  if (modifiers & Qt::ControlModifier) return SelectionGesture::toggle;
  return SelectionGesture::single;
}

// --- drag and drop ---

namespace {

// True only for ids strictly below one of the folders; a folder's own id does not count, so
// callers test equality themselves.
bool insideAny(const QString& id, const QStringList& folderIds) {
  for (const auto& folder : folderIds) {
    if (id.startsWith(folder + QLatin1Char('/'))) return true;
  }
  return false;
}

}  // namespace

QStringList normalizedDraggedSelection(const WorkspaceState& state, const QStringList& selection,
                                       const QString& draggedItemId) {
  if (!selection.contains(draggedItemId)) return {draggedItemId};
  // The selected folders are gathered in a first pass because a folder may stand later in the
  // selection than the items it covers.
  QStringList selectedFolders;
  for (const auto& id : selection) {
    if (ExplorerIds::isFolder(id)) selectedFolders << ExplorerIds::bareId(id);
  }
  QStringList kept;
  for (const auto& id : selection) {
    if (ExplorerIds::isFolder(id)) {
      const QString folder = ExplorerIds::bareId(id);
      bool covered = false;
      for (const auto& other : selectedFolders) {
        // With "notes/a" and "notes/a/b" both selected, only "notes/a" is kept, since dragging it
        // brings the inner folder along.
        if (other != folder && folder.startsWith(other + QLatin1Char('/'))) covered = true;
      }
      if (!covered) kept << id;
    } else if (ExplorerIds::isNote(id)) {
      const NoteEntry* note = findNoteEntry(*state.notes, ExplorerIds::bareId(id));
      if (!note) continue;
      // Two tests are needed: contains covers a note directly in a selected folder, insideAny one
      // in a deeper subfolder.
      if (selectedFolders.contains(note->folderId) || insideAny(note->folderId, selectedFolders)) continue;
      kept << id;
    }
  }
  // If filtering leaves nothing, for example because the selected notes have no records any more,
  // the drag still carries the row it began on.
  return kept.isEmpty() ? QStringList{draggedItemId} : kept;
}

bool canDropExplorerSelectionOnFolder(const WorkspaceState& state, const QStringList& itemIds,
                                      const QString& targetFolderId) {
  QStringList folderIds;
  QStringList noteIds;
  for (const auto& id : itemIds) {
    if (ExplorerIds::isFolder(id)) folderIds << ExplorerIds::bareId(id);
    if (ExplorerIds::isNote(id)) noteIds << ExplorerIds::bareId(id);
  }
  // A folder can be dropped neither on itself nor, by the next test, on anything below it; either
  // would cut it off from the tree.
  if (folderIds.contains(targetFolderId)) return false;
  if (insideAny(targetFolderId, folderIds)) return false;
  // Set once an item would really change its place. Dropping items where they already are is
  // refused, while in a mixed selection one item that moves is enough.
  bool moves = false;
  for (const auto& id : folderIds) {
    const NoteFolder* folder = findNoteFolder(*state.folders, id);
    // One missing record refuses the whole drop, even if other items could move.
    if (!folder) return false;
    if (folder->parentId.value_or(QString()) != targetFolderId) moves = true;
  }
  for (const auto& id : noteIds) {
    const NoteEntry* note = findNoteEntry(*state.notes, id);
    if (!note) return false;
    if (note->folderId != targetFolderId) moves = true;
  }
  return moves;
}

// Goes through the items in order and stops at the first that settles it: a missing record
// refuses, an item not yet at the top level accepts. Items already at the top decide nothing, so a
// selection made up of them is refused.
bool canDropExplorerSelectionOnRoot(const WorkspaceState& state, const QStringList& itemIds) {
  for (const auto& id : itemIds) {
    if (ExplorerIds::isFolder(id)) {
      const NoteFolder* folder = findNoteFolder(*state.folders, ExplorerIds::bareId(id));
      if (!folder) return false;
      if (folder->parentId) return true;
    } else if (ExplorerIds::isNote(id)) {
      const NoteEntry* note = findNoteEntry(*state.notes, ExplorerIds::bareId(id));
      if (!note) return false;
      if (note->folderId != kNotesRootId) return true;
    }
  }
  return false;
}

bool canDropExplorerSelection(const WorkspaceState& state, const QStringList& itemIds, const QString& targetFolderId) {
  // The root needs its own rule: a top-level folder has no parent, which the folder rule would
  // compare with kNotesRootId, find different and count as a move.
  return targetFolderId == kNotesRootId ? canDropExplorerSelectionOnRoot(state, itemIds)
                                        : canDropExplorerSelectionOnFolder(state, itemIds, targetFolderId);
}
