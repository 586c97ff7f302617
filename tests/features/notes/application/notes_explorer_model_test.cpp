/*
 * Checks the rules behind the notes explorer: which rows the tree shows and in what order, how
 * labels are made, how a selection changes, and what a drag may carry and drop. Small builders
 * turn literal ids into a WorkspaceState, and the tests pass that state to free functions or to an
 * ExplorerSelection and compare the outcome with literal lists. Two id forms are in use: records
 * and drop targets carry the bare path, while row ids and drag payloads put folder: or note:
 * before it. The selection tests go step by step, so their expectations build on the calls above
 * them.
 */
#include <gtest/gtest.h>

#include "features/notes/application/notes_explorer_model.h"

namespace {

// Without a parent the folder is a top-level one; a nested folder must name its parent's id, since
// the path in its own id does not set it.
NoteFolder folder(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt,
                  const QString& created = "2026-03-01 10:00") {
  return NoteFolder{id, name, parent, created, QString()};
}

// Name and title are cut from the id: notes/alpha/x.note gives the file name x.note and the title
// x, which is the label the tree tests expect.
NoteEntry note(const QString& id, const QString& folderId, const QString& created = "2026-03-01 10:00") {
  NoteEntry e;
  e.id = id;
  e.folderId = folderId;
  e.fileName = id.section('/', -1);
  e.title = e.fileName.section('.', 0, 0);
  e.relativePath = id;
  e.createdAt = created;
  return e;
}

WorkspaceState stateWith(std::vector<NoteFolder> folders, std::vector<NoteEntry> notes, std::vector<QString> open = {}) {
  WorkspaceState s;
  return s.copyWith(WorkspaceStateChanges{.openFolders = makeSharedList(open),
                                          .folders = makeSharedList(folders),
                                          .notes = makeSharedList(notes)});
}

QStringList labels(const std::vector<ExplorerRow>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.label;
  return out;
}

// Top level: Beta, alpha (folders), a.txt, b.note; alpha open with a child.
WorkspaceState sampleState() {
  // Beta stays closed, so hidden.note must not turn up in any row. The records are listed out of
  // name order, so a tree that kept the input order would fail.
  return stateWith({folder("notes/Beta", "Beta"), folder("notes/alpha", "alpha"),
                    folder("notes/alpha/inner", "inner", "notes/alpha")},
                   {note("notes/b.note", kNotesRootId), note("notes/a.txt", kNotesRootId),
                    note("notes/alpha/x.note", "notes/alpha"), note("notes/Beta/hidden.note", "notes/Beta")},
                   {"notes/alpha"});
}

TEST(NotesExplorerModel, TreeListsFoldersBeforeNotesByLowerCasedNameUnderTheRootRow) {
  const auto rows = explorerRows(sampleState(), NotesTreeSortMode::nameAsc);
  // alpha comes before Beta only because case is ignored; by raw character codes the capital B
  // would sort first.
  EXPECT_EQ(labels(rows), (QStringList{"全部笔记", "alpha", "inner", "x", "Beta", "a", "b"}));
  EXPECT_EQ(rows[0].itemId, "folder:__notes_root__");
  EXPECT_EQ(rows[0].depth, 0);
  EXPECT_EQ(rows[2].depth, 2);  // inner inside the open alpha
  EXPECT_TRUE(rows[1].open && rows[1].hasChildren);
  // Row 4 is Beta, whose note is missing from the labels above because the folder is closed.
  EXPECT_FALSE(rows[4].open);
  // The visible ids follow the row order but leave out the root row, so there is one fewer than
  // there are rows.
  EXPECT_EQ(visibleExplorerItemIds(sampleState(), NotesTreeSortMode::nameAsc),
            (QStringList{"folder:notes/alpha", "folder:notes/alpha/inner", "note:notes/alpha/x.note",
                         "folder:notes/Beta", "note:notes/a.txt", "note:notes/b.note"}));
  // Descending order turns round folders and notes separately: inner still precedes x inside
  // alpha, because folders stay ahead of notes.
  EXPECT_EQ(labels(explorerRows(sampleState(), NotesTreeSortMode::nameDesc)),
            (QStringList{"全部笔记", "Beta", "alpha", "inner", "x", "b", "a"}));
}

TEST(NotesExplorerModel, CreatedOrderBreaksTiesByNameAscendingInBothDirections) {
  // a and b share a creation time and b is given first, so the tie cannot come out right by
  // keeping the input order.
  const auto s = stateWith({folder("notes/b", "b", std::nullopt, "2026-03-01 10:00"),
                            folder("notes/a", "a", std::nullopt, "2026-03-01 10:00"),
                            folder("notes/c", "c", std::nullopt, "2026-02-01 10:00")},
                           {});
  EXPECT_EQ(labels(explorerRows(s, NotesTreeSortMode::createdDesc)), (QStringList{"全部笔记", "a", "b", "c"}));
  // Simply reversing the descending list would give c, b, a; the tie between a and b must stay in
  // ascending name order.
  EXPECT_EQ(labels(explorerRows(s, NotesTreeSortMode::createdAsc)), (QStringList{"全部笔记", "c", "a", "b"}));
}

TEST(NotesExplorerModel, PathLabelsAndTitles) {
  const auto s = stateWith({folder("notes/项目", "项目"), folder("notes/项目/版本规划", "版本规划", "notes/项目")}, {});
  EXPECT_EQ(folderPathLabel(s, "notes/项目/版本规划"), "项目 / 版本规划");
  EXPECT_EQ(folderPathLabel(s, kNotesRootId), "笔记根目录");
  // An id with no folder record gets the root's label instead of an empty one.
  EXPECT_EQ(folderPathLabel(s, "notes/gone"), "笔记根目录");
  NoteEntry blank = note("notes/x.note", kNotesRootId);
  // A title made only of blanks counts as missing, so the placeholder is shown.
  blank.title = "   ";
  EXPECT_EQ(noteTitleLabel(blank), "未命名笔记");
  EXPECT_EQ(NotesExplorerTexts::selectedBadge(2), "已选 2 项");
  EXPECT_EQ(NotesExplorerTexts::dragCount(3), "已选择 3 项");
}

TEST(NotesExplorerModel, SelectionGestures) {
  const QStringList visible{"a", "b", "c", "d"};
  ExplorerSelection sel;
  // Shift with no anchor and an empty selection: just the row, now the anchor.
  sel.selectRange(visible, "c");
  EXPECT_EQ(sel.ids, QStringList{"c"});
  EXPECT_EQ(sel.anchor, "c");
  // The range runs upwards from the anchor c, yet the ids come out in visible order and the anchor
  // stays where it was.
  sel.selectRange(visible, "a");
  EXPECT_EQ(sel.ids, (QStringList{"a", "b", "c"}));
  EXPECT_EQ(sel.anchor, "c");
  // Ctrl toggles; removing the anchor moves it to the last item left.
  sel.toggle("c");
  EXPECT_EQ(sel.ids, (QStringList{"a", "b"}));
  EXPECT_EQ(sel.anchor, "b");
  sel.setSingle("d");
  // Toggling off the only selected item leaves nothing to anchor to, so the anchor is cleared as
  // well.
  sel.toggle("d");
  EXPECT_TRUE(sel.ids.isEmpty());
  EXPECT_FALSE(sel.anchor.has_value());
  // A range to a row that is not visible (the root) is a single selection.
  sel.setSingle("a");
  sel.selectRange(visible, "folder:__notes_root__");
  EXPECT_EQ(sel.ids, QStringList{"folder:__notes_root__"});

  // Shift wins when both keys are held.
  EXPECT_EQ(selectionGestureFor(Qt::ShiftModifier | Qt::ControlModifier), SelectionGesture::range);
  EXPECT_EQ(selectionGestureFor(Qt::ControlModifier), SelectionGesture::toggle);
  EXPECT_EQ(selectionGestureFor(Qt::MetaModifier), SelectionGesture::single);
}

TEST(NotesExplorerModel, EmptySelectionFollowsTheActiveItem) {
  // With no active note and the root as active folder there is nothing to follow, so the selection
  // stays empty.
  WorkspaceState s = sampleState().copyWith({.activeNoteId = QString(), .activeFolderId = kNotesRootId});
  ExplorerSelection sel;
  sel.syncWithActiveState(s);
  EXPECT_TRUE(sel.ids.isEmpty());
  s = s.copyWith({.activeFolderId = "notes/Beta"});
  sel.syncWithActiveState(s);
  EXPECT_EQ(sel.ids, QStringList{"folder:notes/Beta"});
  s = s.copyWith({.activeNoteId = "notes/a.txt"});
  sel.syncWithActiveState(s);  // a non-empty selection is kept
  EXPECT_EQ(sel.ids, QStringList{"folder:notes/Beta"});
}

TEST(NotesExplorerModel, DraggedSelectionDropsItemsInsideSelectedFolders) {
  const auto s = sampleState();
  const QStringList selection{"note:notes/alpha/x.note", "folder:notes/alpha", "folder:notes/alpha/inner",
                              "note:notes/gone.note", "note:notes/a.txt"};
  // The grabbed note is part of the selection, so the whole selection is taken. It then drops out
  // itself, with inner, because alpha already carries both; gone.note drops out for having no
  // record.
  EXPECT_EQ(normalizedDraggedSelection(s, selection, "note:notes/alpha/x.note"),
            (QStringList{"folder:notes/alpha", "note:notes/a.txt"}));
  // An unselected row drags alone.
  EXPECT_EQ(normalizedDraggedSelection(s, selection, "note:notes/b.note"), QStringList{"note:notes/b.note"});
}

TEST(NotesExplorerModel, DropRules) {
  const auto s = sampleState();
  struct Case {
    QStringList payload;
    QString target;
    // One item that would really move is enough to accept a set, even beside items already in
    // place, but a single missing record refuses the whole set wherever it stands in the list.
    bool accepted;
  } cases[] = {
      {{"folder:notes/alpha"}, "notes/alpha", false},                            // onto itself
      {{"folder:notes/alpha"}, "notes/alpha/inner", false},                      // into its subtree
      {{"note:notes/alpha/x.note"}, "notes/alpha", false},                       // already there
      {{"note:notes/alpha/x.note", "note:notes/a.txt"}, "notes/alpha", true},    // mixed set
      {{"folder:notes/alpha/inner"}, "notes/Beta", true},
      {{"note:notes/gone.note", "note:notes/a.txt"}, "notes/alpha", false},      // a missing record
      {{"folder:__notes_root__"}, "notes/Beta", false},
      {{"folder:notes/alpha"}, kNotesRootId, false},                             // top level already
      {{"folder:notes/alpha", "note:notes/alpha/x.note"}, kNotesRootId, true},  // second item decides
      {{"note:notes/a.txt", "note:notes/gone.note"}, kNotesRootId, false},
      {{"note:notes/gone.note", "note:notes/alpha/x.note"}, kNotesRootId, false},
      {{"folder:notes/alpha/inner"}, kNotesRootId, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canDropExplorerSelection(s, c.payload, c.target), c.accepted)
        << c.payload.join(",").toStdString() << " -> " << c.target.toStdString();
  }
}

}  // namespace
