#pragma once

// The widget-free rules of the notes explorer: explorer item ids, the order
// of children under the four sort modes, the rows the tree draws, the
// selection gestures (single, Ctrl toggle, Shift range), the normalisation
// of a dragged selection and the rules that accept or refuse a drop.

#include <QString>
#include <Qt>
#include <QStringList>
#include <optional>
#include <vector>

#include "workspace/workspace_state.h"
#include "features/notes/domain/note_tree_entities.h"

// Item ids: "note:" + note id or "folder:" + folder id.
namespace ExplorerIds {
inline const QString notePrefix = QStringLiteral("note:");
inline const QString folderPrefix = QStringLiteral("folder:");
inline QString note(const QString& id) { return notePrefix + id; }
inline QString folder(const QString& id) { return folderPrefix + id; }
inline const QString root = QStringLiteral("folder:__notes_root__");
inline bool isNote(const QString& itemId) { return itemId.startsWith(notePrefix); }
inline bool isFolder(const QString& itemId) { return itemId.startsWith(folderPrefix); }
// The note or folder id after the prefix ("" for an id of another form).
QString bareId(const QString& itemId);
}  // namespace ExplorerIds

namespace NotesExplorerTexts {
inline const QString rootLabel = QStringLiteral("全部笔记");
inline const QString rootPathLabel = QStringLiteral("笔记根目录");
inline const QString untitledNote = QStringLiteral("未命名笔记");
inline const QString treeTitle = QStringLiteral("目录文件树");
inline const QString trashTitle = QStringLiteral("垃圾桶");
inline const QString searchHint = QStringLiteral("搜索目录/文件/正文");
// The body while the notes of a just-opened workspace are still read.
inline const QString loading = QStringLiteral("正在读取笔记…");
// The message bar when that read failed: followed by the reason.
inline const QString loadFailedPrefix = QStringLiteral("笔记读取失败：");
// "已选 <n> 项" (header badge).
QString selectedBadge(int count);
// "已选择 <n> 项" (drag feedback).
QString dragCount(int count);
}  // namespace NotesExplorerTexts

enum class NotesTreeSortMode { nameAsc = 0, nameDesc = 1, createdAsc = 2, createdDesc = 3 };
QString notesTreeSortModeLabel(NotesTreeSortMode mode);

// Text comparisons by UTF-16 code units; negative, zero or positive.
int compareNames(const QString& a, const QString& b);  // lower-cased
int compareCreatedValues(const QString& a, const QString& b, const QString& nameA, const QString& nameB);
int compareNoteFolders(NotesTreeSortMode mode, const NoteFolder& a, const NoteFolder& b);
int compareNoteEntries(NotesTreeSortMode mode, const NoteEntry& a, const NoteEntry& b);

// The trimmed title, or "未命名笔记" when it is blank.
QString noteTitleLabel(const NoteEntry& note);

// The children of a parent (none = the top level / the root), sorted.
std::vector<NoteFolder> childFolders(const WorkspaceState& state, const std::optional<QString>& parentId,
                                     NotesTreeSortMode mode);
std::vector<NoteEntry> childNotes(const WorkspaceState& state, const std::optional<QString>& folderId,
                                  NotesTreeSortMode mode);

// "笔记根目录" for the root and for unknown ids; else the names from the top
// folder down joined with " / ".
QString folderPathLabel(const WorkspaceState& state, const QString& folderId);
// The label of the folder something is about to be made in: its path label
// when the folder is listed; otherwise (the notes not read yet at start, a
// folder made on disk since) the folders of its id below the notes folder,
// joined the same way, since that is where the item will be made.
QString targetFolderLabel(const WorkspaceState& state, const QString& folderId);
// What a note's row is called: its title, or the whole file name for a
// copy kept aside beside a note ("X.note.unreadable-<micros>"), whose
// title would read like the note itself.
QString noteRowLabel(const NoteEntry& note);
bool isKeptAsideCopyName(const QString& fileName);

const NoteEntry* findNoteEntry(const std::vector<NoteEntry>& notes, const QString& id);
const NoteEntry* findNoteEntry(const NoteList& notes, const QString& id);
const NoteFolder* findNoteFolder(const std::vector<NoteFolder>& folders, const QString& id);

// One drawn row of the tree (the root row first, depth 0).
struct ExplorerRow {
  enum class Kind { root, folder, note };
  Kind kind = Kind::root;
  QString itemId;
  QString id;  // folder or note id; kNotesRootId for the root row
  int depth = 0;
  QString label;
  NoteEntryKind noteKind = NoteEntryKind::nativeNote;
  bool starred = false;
  bool open = false;
  bool hasChildren = false;  // folders: any child folder or child note
};

// The rows in drawing order: the root row, then folders (each followed by
// its rows when open), then notes, level by level.
std::vector<ExplorerRow> explorerRows(const WorkspaceState& state, NotesTreeSortMode mode);
// The item ids of every drawn row, the root row excluded.
QStringList visibleExplorerItemIds(const WorkspaceState& state, NotesTreeSortMode mode);

// The tree's selection: ids in the order they were added, and the anchor of
// Shift ranges.
struct ExplorerSelection {
  QStringList ids;
  std::optional<QString> anchor;

  bool contains(const QString& id) const { return ids.contains(id); }
  void setSingle(const QString& id);
  void toggle(const QString& id);
  // Range over `visible` from the anchor to `id`; a single selection when
  // either is not visible.
  void selectRange(const QStringList& visible, const QString& id);
  // True when something changed.
  bool clear();
  // The ids of the folder and of what lies in it, renamed to the folder's new id.
  void rebaseFolder(const QString& oldFolderId, const QString& newFolderId);
  // An empty selection takes the active note, or the active folder unless
  // it is the root.
  void syncWithActiveState(const WorkspaceState& state);
};

enum class SelectionGesture { single, toggle, range };
// Shift (with or without Ctrl) gives a range, Ctrl a toggle, otherwise one
// row; Meta plays no part.
SelectionGesture selectionGestureFor(Qt::KeyboardModifiers modifiers);

// The ids a drag from `draggedItemId` carries under `selection`: the row
// alone when it is not selected, else the selection without items covered
// by a selected folder and without missing notes.
QStringList normalizedDraggedSelection(const WorkspaceState& state, const QStringList& selection,
                                       const QString& draggedItemId);
bool canDropExplorerSelectionOnFolder(const WorkspaceState& state, const QStringList& itemIds,
                                      const QString& targetFolderId);
bool canDropExplorerSelectionOnRoot(const WorkspaceState& state, const QStringList& itemIds);
// Either rule by target ("__notes_root__" for the root row).
bool canDropExplorerSelection(const WorkspaceState& state, const QStringList& itemIds, const QString& targetFolderId);
