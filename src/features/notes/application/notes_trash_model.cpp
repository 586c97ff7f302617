/*
 * Lists the items of the notes trash and keeps a selection over them valid while the state
 * changes. The list functions copy matching records out of the state, sort them and turn them into
 * explorer ids, folders before files. TrashSelection works on those ids: its changes end in
 * applyFocus, which derives the active note or folder id from the focused one, and sync must run
 * after the state changed so that ids, anchor and focus refer to items that still exist. The trash
 * lists of the state are dereferenced without a test, so they must be set.
 */
#include "features/notes/application/notes_trash_model.h"

#include <algorithm>

QString NotesTrashTexts::emptyQuestion(int folders, int files) {
  return QStringLiteral("彻底删除垃圾桶中的 %1 个目录和%2 个文件？目录内的内容也会一并删除，且无法恢复。")
      .arg(folders)
      .arg(files);
}

QString NotesTrashTexts::deleteQuestion(const QString& name) {
  return QStringLiteral("彻底删除“%1”？删除后无法恢复。").arg(name);
}

QString NotesTrashTexts::kindLabel(NoteEntryKind kind) {
  switch (kind) {
    case NoteEntryKind::nativeNote:
      return QStringLiteral("笔记");
    case NoteEntryKind::textFile:
      return QStringLiteral("文本文件");
    case NoteEntryKind::binaryFile:
      return QStringLiteral("文件");
  }
  // Reached only for a value outside the enumerators; the label is then a null string.
  return {};
}

QString NotesTrashTexts::folderSubtitle(const NoteFolder& folder) {
  return QStringLiteral("目录 / 删除于 ") + folder.trashedAt;
}

QString NotesTrashTexts::noteSubtitle(const NoteEntry& note) {
  return kindLabel(note.kind) + QStringLiteral(" / 删除于 ") + note.trashedAt;
}

std::vector<NoteFolder> trashListFolders(const WorkspaceState& state) {
  std::vector<NoteFolder> result;
  for (const auto& folder : *state.trashFolders) {
    if (!folder.parentId) result.push_back(folder);
  }
  std::sort(result.begin(), result.end(), [](const NoteFolder& a, const NoteFolder& b) {
    // The times are passed swapped and the names are not: later times sort first, while equal
    // times fall back to names in ascending order.
    return compareCreatedValues(b.trashedAt, a.trashedAt, a.name, b.name) < 0;
  });
  return result;
}

std::vector<NoteEntry> trashListNotes(const WorkspaceState& state) {
  std::vector<NoteEntry> result;
  for (const auto& note : *state.trashNotes) {
    // A note trashed along with its folder has that folder's trash id here, so only notes trashed
    // on their own pass.
    if (note.folderId == kNotesRootId) result.push_back(note);
  }
  std::sort(result.begin(), result.end(), [](const NoteEntry& a, const NoteEntry& b) {
    return compareCreatedValues(b.trashedAt, a.trashedAt, a.fileName, b.fileName) < 0;
  });
  return result;
}

QStringList visibleTrashItemIds(const WorkspaceState& state) {
  QStringList ids;
  for (const auto& folder : trashListFolders(state)) ids << ExplorerIds::folder(folder.id);
  for (const auto& note : trashListNotes(state)) ids << ExplorerIds::note(note.id);
  return ids;
}

std::vector<NoteFolder> trashChildFolders(const WorkspaceState& state, const QString& parentId, NotesTreeSortMode mode) {
  std::vector<NoteFolder> result;
  for (const auto& folder : *state.trashFolders) {
    if (folder.parentId == parentId) result.push_back(folder);
  }
  std::sort(result.begin(), result.end(),
            [mode](const NoteFolder& a, const NoteFolder& b) { return compareNoteFolders(mode, a, b) < 0; });
  return result;
}

std::vector<NoteEntry> trashChildNotes(const WorkspaceState& state, const QString& folderId, NotesTreeSortMode mode) {
  std::vector<NoteEntry> result;
  for (const auto& note : *state.trashNotes) {
    if (note.folderId == folderId) result.push_back(note);
  }
  std::sort(result.begin(), result.end(),
            [mode](const NoteEntry& a, const NoteEntry& b) { return compareNoteEntries(mode, a, b) < 0; });
  return result;
}

QString trashFolderPathLabel(const WorkspaceState& state, const QString& folderId) {
  const QString trash = QStringLiteral("垃圾桶");
  const NoteFolder* current = findNoteFolder(*state.trashFolders, folderId);
  if (folderId == kNotesRootId || !current) return trash;
  QStringList names;
  // The guard ends the walk when parent links form a loop: with 3 trash folders at most 4 names
  // are collected. A parent id without a record also ends it, and the path then starts at the last
  // folder found.
  for (std::size_t guard = 0; current && guard <= state.trashFolders->size(); ++guard) {
    names.prepend(current->name);
    current = current->parentId ? findNoteFolder(*state.trashFolders, *current->parentId) : nullptr;
  }
  return trash + QStringLiteral(" / ") + names.join(QStringLiteral(" / "));
}

bool trashItemExists(const WorkspaceState& state, const QString& itemId) {
  if (ExplorerIds::isNote(itemId)) return findNoteEntry(*state.trashNotes, ExplorerIds::bareId(itemId)) != nullptr;
  if (ExplorerIds::isFolder(itemId)) return findNoteFolder(*state.trashFolders, ExplorerIds::bareId(itemId)) != nullptr;
  return false;
}

void TrashSelection::setSingle(const QString& id) {
  ids = QStringList{id};
  anchor = id;
  applyFocus(id);
}

void TrashSelection::toggle(const QStringList& visible, const QString& id) {
  // Switching an item off moves the focus to the first row still selected, in list order. With
  // rows A, B, C and A and C selected, toggling A focuses C. The anchor follows only if it was the
  // removed item.
  if (ids.contains(id)) {
    ids.removeAll(id);
    std::optional<QString> next;
    for (const auto& v : visible) {
      if (ids.contains(v)) {
        next = v;
        break;
      }
    }
    if (anchor == id) anchor = next;
    applyFocus(next);
    return;
  }
  ids << id;
  anchor = id;
  applyFocus(id);
}

void TrashSelection::selectRange(const QStringList& visible, const QString& id) {
  // The fixed end of the range is the anchor, else the item selected last, else the clicked item
  // itself, which gives a range of one.
  const QString from = anchor ? *anchor : (ids.isEmpty() ? id : ids.last());
  const qsizetype a = visible.indexOf(from);
  const qsizetype b = visible.indexOf(id);
  // An end that is no longer listed has no row to count from, so the click selects its item alone.
  if (a < 0 || b < 0) {
    setSingle(id);
    return;
  }
  // Works in both directions: from row 4 to row 1 it takes mid(1, 4), rows 1 to 4. The old
  // selection is replaced, and the anchor stays so that the next range starts from the same row.
  ids = visible.mid(std::min(a, b), std::abs(a - b) + 1);
  anchor = from;
  applyFocus(id);
}

// Clears both active ids before setting one, so a note and a folder are never active together.
void TrashSelection::applyFocus(const std::optional<QString>& id) {
  focused = id;
  activeTrashNoteId.clear();
  activeTrashFolderId.clear();
  if (!id) return;
  if (ExplorerIds::isNote(*id)) activeTrashNoteId = ExplorerIds::bareId(*id);
  if (ExplorerIds::isFolder(*id)) activeTrashFolderId = ExplorerIds::bareId(*id);
}

std::optional<QString> TrashSelection::currentFocus() const {
  if (focused && !focused->isEmpty()) return focused;
  if (!activeTrashNoteId.trimmed().isEmpty()) return ExplorerIds::note(activeTrashNoteId);
  if (!activeTrashFolderId.trimmed().isEmpty()) return ExplorerIds::folder(activeTrashFolderId);
  return std::nullopt;
}

void TrashSelection::sync(const WorkspaceState& state) {
  const QStringList visible = visibleTrashItemIds(state);
  QStringList kept;
  for (const auto& id : ids) {
    if (visible.contains(id)) kept << id;
  }
  ids = kept;
  if (ids.isEmpty()) {
    if (!visible.isEmpty()) {
      ids << visible.first();
      anchor = visible.first();
      applyFocus(visible.first());
    } else {
      anchor.reset();
      applyFocus(std::nullopt);
    }
    return;
  }
  std::optional<QString> focus = currentFocus();
  // The test covers nested trash items too, not just listed rows, so the focus on a file inside a
  // trashed folder survives a sync.
  if (!focus || !trashItemExists(state, *focus)) {
    focus.reset();
    for (const auto& v : visible) {
      if (ids.contains(v)) {
        focus = v;
        break;
      }
    }
  }
  // The anchor must be both selected and listed; otherwise it joins the focus.
  if (!anchor || !ids.contains(*anchor) || !visible.contains(*anchor)) anchor = focus;
  applyFocus(focus);
}
