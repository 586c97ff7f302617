/*
 * Answers questions about a workspace state without touching widgets or keeping anything between
 * calls. The look-ups scan the state's lists and return copies, child lists are sorted with the
 * given NotesChildOrder, and the overview functions join both into a FolderOverviewContent of
 * ready-made texts. Live and trashed items sit in separate lists, so each side has its own
 * functions. The lists are reached through pointers used without a check, so a state must have
 * them set.
 */
#include "features/notes/application/notes_explorer_model.h"
#include "features/notes/presentation/notes_content_queries.h"

#include <QHash>
#include <QSet>
#include <algorithm>

// Names are compared without regard to case first, and exactly only on a tie. "a.md" comes before
// "B.md" in the first step; "A.md" and "a.md" tie there, and the second step puts "A.md" first.
// The tie-break matters because std::sort does not keep the order of equal items.
NotesChildOrder NotesChildOrder::byNameAscending() {
  auto compareNames = [](const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded : QString::compare(a, b, Qt::CaseSensitive);
  };
  return NotesChildOrder{
      [compareNames](const NoteFolder& a, const NoteFolder& b) { return compareNames(a.name, b.name); },
      [compareNames](const NoteEntry& a, const NoteEntry& b) { return compareNames(a.fileName, b.fileName); }};
}

namespace notes_content {
namespace {

// An empty comparison leaves the items in the order of the state's list. Otherwise the integer
// result is turned into the "less than" that std::sort needs, so a plugged-in comparison must be
// consistent: if a is below b, b must not be below a.
template <class T, class Compare>
void sortWith(std::vector<T>& items, const Compare& compare) {
  if (!compare) return;
  std::sort(items.begin(), items.end(), [&](const T& a, const T& b) { return compare(a, b) < 0; });
}

// Returns a copy of the first match, so the result stays valid when the state's list changes
// later.
template <class Items>
std::optional<typename Items::value_type> findById(const Items& items, const QString& id) {
  using T = typename Items::value_type;
  for (const T& item : items) {
    if (item.id == id) return item;
  }
  return std::nullopt;
}

// The names of a folder and its ancestors, top down; empty when not found.
QStringList folderNameChain(const std::vector<NoteFolder>& folders, const QString& folderId) {
  // The map points into `folders`, which stays unchanged for the length of this call. With a
  // duplicate id the later folder wins.
  QHash<QString, const NoteFolder*> byId;
  for (const NoteFolder& folder : folders) byId.insert(folder.id, &folder);
  QStringList names;
  QSet<QString> seen;  // a cycle in broken records must not loop forever
  QString id = folderId;
  // Walks from the folder upwards, putting each name in front: c inside b inside a gives a, b, c.
  // An unknown starting id gives an empty list, while an unknown parent further up just ends the
  // walk with the names found so far.
  while (byId.contains(id) && !seen.contains(id)) {
    seen.insert(id);
    const NoteFolder* folder = byId.value(id);
    names.prepend(folder->name);
    // A folder without a parent and one whose parent is the root id both count as top level. The
    // first test also guards the dereference in the second and on the next line.
    if (!folder->parentId || *folder->parentId == kNotesRootId) break;
    id = *folder->parentId;
  }
  return names;
}

}  // namespace

// Trailing separators of both kinds are cut first, so "/data//" and "notes" give "/data/notes".
// The size check keeps at least one character of the root.
QString absolutePathForId(const QString& dataRoot, const QString& id) {
  QString root = dataRoot;
  while (root.size() > 1 && (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\')))) root.chop(1);
  return root + QLatin1Char('/') + id;
}

// A blank id means that nothing is selected. Trimming serves this test only; the search uses the
// id as it is.
std::optional<NoteEntry> currentNote(const WorkspaceState& state) {
  if (state.notes->empty() || state.activeNoteId.trimmed().isEmpty()) return std::nullopt;
  return findById(*state.notes, state.activeNoteId);
}

std::optional<NoteFolder> currentFolder(const WorkspaceState& state) {
  if (state.activeFolderId == kNotesRootId) return std::nullopt;
  return findById(*state.folders, state.activeFolderId);
}

std::vector<NoteFolder> childFolders(const WorkspaceState& state, const std::optional<QString>& parentId,
                                     const NotesChildOrder& order) {
  std::vector<NoteFolder> children;
  for (const NoteFolder& folder : *state.folders) {
    // The two optionals are compared as they are, so none matches only folders that have no
    // parent. It is not turned into the root id, as childNotes does for entries.
    if (folder.parentId == parentId) children.push_back(folder);
  }
  sortWith(children, order.compareFolders);
  return children;
}

std::vector<NoteEntry> childNotes(const WorkspaceState& state, const std::optional<QString>& folderId,
                                  const NotesChildOrder& order) {
  // An entry in the notes folder itself carries the root id as its folderId, so none has to be
  // translated before comparing.
  const QString id = folderId.value_or(kNotesRootId);
  std::vector<NoteEntry> children;
  for (const NoteEntry& entry : *state.notes) {
    if (entry.folderId == id) children.push_back(entry);
  }
  sortWith(children, order.compareEntries);
  return children;
}

// The leading :: picks the global function, as the bare name would also name this one. For the
// same reason liveFolderOverview qualifies its call with notes_content.
QString folderPathLabel(const WorkspaceState& state, const QString& folderId) {
  // One label for the explorer and the content pane.
  return ::folderPathLabel(state, folderId);
}

// The selection in the trash is not read from the state, so the caller passes its id in.
std::optional<NoteEntry> currentTrashNote(const WorkspaceState& state, const QString& activeTrashNoteId) {
  if (state.trashNotes->empty() || activeTrashNoteId.trimmed().isEmpty()) return std::nullopt;
  return findById(*state.trashNotes, activeTrashNoteId);
}

std::optional<NoteFolder> currentTrashFolder(const WorkspaceState& state, const QString& activeTrashFolderId) {
  if (state.trashFolders->empty() || activeTrashFolderId.trimmed().isEmpty()) return std::nullopt;
  return findById(*state.trashFolders, activeTrashFolderId);
}

std::vector<NoteFolder> trashChildFolders(const WorkspaceState& state, const QString& parentId,
                                          const NotesChildOrder& order) {
  std::vector<NoteFolder> children;
  for (const NoteFolder& folder : *state.trashFolders) {
    // A trashed folder with no parent never equals a given id, so it is in no folder's child list.
    if (folder.parentId == parentId) children.push_back(folder);
  }
  sortWith(children, order.compareFolders);
  return children;
}

std::vector<NoteEntry> trashChildNotes(const WorkspaceState& state, const QString& folderId,
                                       const NotesChildOrder& order) {
  std::vector<NoteEntry> children;
  for (const NoteEntry& entry : *state.trashNotes) {
    if (entry.folderId == folderId) children.push_back(entry);
  }
  sortWith(children, order.compareEntries);
  return children;
}

QString trashFolderPathLabel(const WorkspaceState& state, const QString& folderId) {
  if (folderId == kNotesRootId) return NotesContentTexts::trashLabel;
  // Only trashed folders are searched, so the path starts at the topmost ancestor that is itself
  // in the trash: b inside a trashed a gives "垃圾桶 / a / b".
  const QStringList names = folderNameChain(*state.trashFolders, folderId);
  if (names.isEmpty()) return NotesContentTexts::trashLabel;
  return NotesContentTexts::trashLabel + QStringLiteral(" / ") + names.join(QStringLiteral(" / "));
}

// Rows keep the order of the lists passed in, so the callers sort beforehand. The counts cover
// direct children only: two folders and three entries give "2 个目录" and "3 个文件". The pane compares
// the result with the one it shows, so anything new the page draws must become a field here, or a
// change in it would not redraw the page.
FolderOverviewContent folderOverviewContent(const std::vector<NoteFolder>& folders,
                                            const std::vector<NoteEntry>& entries, const QString& createdAt,
                                            const QString& title, const QString& location, const QString& topLine) {
  FolderOverviewContent content;
  content.topLine = topLine;
  content.title = title;
  content.location = location;
  content.tags << QString::number(folders.size()) + QStringLiteral(" 个目录")
               << QString::number(entries.size()) + QStringLiteral(" 个文件");
  if (!createdAt.isEmpty()) content.tags << QStringLiteral("创建于 ") + createdAt;
  for (const NoteFolder& folder : folders) {
    FolderOverviewRow row;
    row.id = folder.id;
    row.icon = FolderOverviewRow::Icon::folder;
    row.title = folder.name;
    row.subtitle = folder.createdAt.isEmpty() ? QStringLiteral("目录") : QStringLiteral("目录 / 创建于 ") + folder.createdAt;
    row.isFolder = true;
    content.rows.push_back(row);
  }
  for (const NoteEntry& entry : entries) {
    FolderOverviewRow row;
    row.id = entry.id;
    // A kind without a case here would keep the row's default, the folder icon.
    switch (entry.kind) {
      case NoteEntryKind::nativeNote: row.icon = FolderOverviewRow::Icon::nativeNote; break;
      case NoteEntryKind::textFile: row.icon = FolderOverviewRow::Icon::textFile; break;
      case NoteEntryKind::binaryFile: row.icon = FolderOverviewRow::Icon::otherFile; break;
    }
    row.title = entry.fileName;
    row.subtitle = entry.createdAt.isEmpty() ? QStringLiteral("文件") : QStringLiteral("文件 / 创建于 ") + entry.createdAt;
    row.isFolder = false;
    content.rows.push_back(row);
  }
  return content;
}

FolderOverviewContent liveFolderOverview(const WorkspaceState& state, const NotesChildOrder& order) {
  const QString root = state.storage.path;
  if (const auto folder = currentFolder(state)) {
    return folderOverviewContent(childFolders(state, folder->id, order), childNotes(state, folder->id, order),
                                 folder->createdAt, folder->name, absolutePathForId(root, folder->id),
                                 notes_content::folderPathLabel(state, folder->id));
  }
  // Reached for the notes root and also for an active folder id that is no longer found. The root
  // has no folder record, so its title is fixed, the creation tag is left out, and its location is
  // the "notes" folder below the data root.
  return folderOverviewContent(childFolders(state, std::nullopt, order), childNotes(state, kNotesRootId, order),
                               QString(), NotesContentTexts::allNotes, absolutePathForId(root, QStringLiteral("notes")),
                               NotesContentTexts::allNotes);
}

// The folder comes from the caller, already looked up, so there is no fallback to a root page. The
// top line shows when the folder was trashed, where the live overview shows its path.
FolderOverviewContent trashFolderOverview(const WorkspaceState& state, const NoteFolder& folder,
                                          const NotesChildOrder& order) {
  return folderOverviewContent(trashChildFolders(state, folder.id, order), trashChildNotes(state, folder.id, order),
                               folder.createdAt, folder.name, absolutePathForId(state.storage.path, folder.id),
                               QStringLiteral("垃圾桶 / 删除于 ") + folder.trashedAt);
}

}  // namespace notes_content
