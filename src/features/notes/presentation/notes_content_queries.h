#pragma once

// The widget-free look-ups of the notes content pane: which entry or folder
// is current, the children of a folder, the folder labels, and the contents
// of the folder overview page. The explorer's own sort order can be plugged
// in through NotesChildOrder; without one, children are listed by name.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "workspace/workspace_state.h"
#include "features/notes/domain/note_tree_entities.h"

// Integer comparisons (< 0, 0, > 0) of two folders and of two entries.
struct NotesChildOrder {
  std::function<int(const NoteFolder&, const NoteFolder&)> compareFolders;
  std::function<int(const NoteEntry&, const NoteEntry&)> compareEntries;

  // By name (folder name, entry file name), case-insensitive, then exactly.
  static NotesChildOrder byNameAscending();
};

namespace notes_content {

// The data root's path joined with an id (or "notes"), "/" separated.
QString absolutePathForId(const QString& dataRoot, const QString& id);

std::optional<NoteEntry> currentNote(const WorkspaceState& state);
// None for the notes root or an id that no longer exists.
std::optional<NoteFolder> currentFolder(const WorkspaceState& state);
std::vector<NoteFolder> childFolders(const WorkspaceState& state, const std::optional<QString>& parentId,
                                     const NotesChildOrder& order);
// None and "__notes_root__" both give the entries directly in the notes folder.
std::vector<NoteEntry> childNotes(const WorkspaceState& state, const std::optional<QString>& folderId,
                                  const NotesChildOrder& order);
// "笔记根目录" for the root or an unknown id, else the names from the top
// down joined with " / ".
QString folderPathLabel(const WorkspaceState& state, const QString& folderId);

std::optional<NoteEntry> currentTrashNote(const WorkspaceState& state, const QString& activeTrashNoteId);
std::optional<NoteFolder> currentTrashFolder(const WorkspaceState& state, const QString& activeTrashFolderId);
std::vector<NoteFolder> trashChildFolders(const WorkspaceState& state, const QString& parentId,
                                          const NotesChildOrder& order);
std::vector<NoteEntry> trashChildNotes(const WorkspaceState& state, const QString& folderId,
                                       const NotesChildOrder& order);
// "垃圾桶" for the root or an unknown id, else "垃圾桶 / " and the names.
QString trashFolderPathLabel(const WorkspaceState& state, const QString& folderId);

}  // namespace notes_content

// One row of the folder overview list.
struct FolderOverviewRow {
  enum class Icon { folder, nativeNote, textFile, otherFile };
  QString id;
  Icon icon = Icon::folder;
  QString title;     // folder name, or the entry's file name with extension
  QString subtitle;  // "目录 / 创建于 ..." / "目录" / "文件 / 创建于 ..." / "文件"
  bool isFolder = true;

  bool operator==(const FolderOverviewRow&) const = default;
};

// Everything the folder overview page draws.
struct FolderOverviewContent {
  QString topLine;
  QString title;
  QStringList tags;
  QString location;
  std::vector<FolderOverviewRow> rows;  // folders first, then entries

  bool operator==(const FolderOverviewContent&) const = default;
};

namespace notes_content {

// The page of the given child lists (tags "n 个目录", "m 个文件" and, when
// createdAt is not empty, "创建于 " + createdAt).
FolderOverviewContent folderOverviewContent(const std::vector<NoteFolder>& folders,
                                            const std::vector<NoteEntry>& entries, const QString& createdAt,
                                            const QString& title, const QString& location, const QString& topLine);
// The overview of the current live folder, or of the notes root.
FolderOverviewContent liveFolderOverview(const WorkspaceState& state, const NotesChildOrder& order);
// The overview of a folder in the trash.
FolderOverviewContent trashFolderOverview(const WorkspaceState& state, const NoteFolder& folder,
                                          const NotesChildOrder& order);

}  // namespace notes_content

namespace NotesContentTexts {
inline const QString allNotes = QStringLiteral("全部笔记");
inline const QString rootLabel = QStringLiteral("笔记根目录");
inline const QString trashLabel = QStringLiteral("垃圾桶");
inline const QString emptyFolder = QStringLiteral("这个目录下当前没有直接子目录或文件。");
inline const QString emptyTrash = QStringLiteral("垃圾桶为空。");
// The pane while the notes are being read.
inline const QString loading = QStringLiteral("正在读取…");
}  // namespace NotesContentTexts
