#pragma once

// The widget-free rules of the notes trash list: the rows (items trashed
// themselves, newest first), their selection and focus, the repair of both
// after the state changed, and the texts of its confirmations.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "workspace/workspace_state.h"
#include "features/notes/application/notes_explorer_model.h"

namespace NotesTrashTexts {
inline const QString empty = QStringLiteral("垃圾桶为空。");
inline const QString emptyButton = QStringLiteral("一键清空");
inline const QString emptyTitle = QStringLiteral("清空垃圾桶");
inline const QString deleteFolderTitle = QStringLiteral("彻底删除目录");
inline const QString deleteNoteTitle = QStringLiteral("彻底删除文件");
inline const QString restore = QStringLiteral("恢复");
inline const QString deleteForGood = QStringLiteral("彻底删除");
inline const QString cancel = QStringLiteral("取消");
inline const QString moreActions = QStringLiteral("更多操作");
// Failures of the row actions, followed by their reason.
inline const QString restoreFailed = QStringLiteral("恢复失败：");
inline const QString deleteFailed = QStringLiteral("彻底删除失败：");
// A restore of an item that records no former place: it stays in the trash.
inline const QString restoreWithoutPlace = QStringLiteral("无法恢复：没有记录它原来的位置，它仍留在垃圾桶中。");
// "彻底删除垃圾桶中的 <n> 个目录和<m> 个文件？目录内的内容也会一并删除，且无法恢复。"
QString emptyQuestion(int folders, int files);
// "彻底删除“<name>”？删除后无法恢复。"
QString deleteQuestion(const QString& name);
// "目录 / 删除于 <time>" or "<kind label> / 删除于 <time>".
QString folderSubtitle(const NoteFolder& folder);
QString noteSubtitle(const NoteEntry& note);
QString kindLabel(NoteEntryKind kind);
}  // namespace NotesTrashTexts

// Folders trashed directly (no parent), newest first, equal times by name.
std::vector<NoteFolder> trashListFolders(const WorkspaceState& state);
// Files trashed directly, newest first, equal times by file name.
std::vector<NoteEntry> trashListNotes(const WorkspaceState& state);
QStringList visibleTrashItemIds(const WorkspaceState& state);
// Nested trash items of a trashed folder, in the explorer's order.
std::vector<NoteFolder> trashChildFolders(const WorkspaceState& state, const QString& parentId, NotesTreeSortMode mode);
std::vector<NoteEntry> trashChildNotes(const WorkspaceState& state, const QString& folderId, NotesTreeSortMode mode);
// "垃圾桶" for the root and unknown ids, else "垃圾桶 / " and the names.
QString trashFolderPathLabel(const WorkspaceState& state, const QString& folderId);
bool trashItemExists(const WorkspaceState& state, const QString& itemId);

// The trash list's selection and the item shown in the content pane.
struct TrashSelection {
  QStringList ids;
  std::optional<QString> anchor;
  std::optional<QString> focused;
  QString activeTrashNoteId;
  QString activeTrashFolderId;

  void setSingle(const QString& id);
  void toggle(const QStringList& visible, const QString& id);
  void selectRange(const QStringList& visible, const QString& id);
  void applyFocus(const std::optional<QString>& id);
  std::optional<QString> currentFocus() const;
  // Drops ids no longer listed and settles anchor and focus.
  void sync(const WorkspaceState& state);
};
