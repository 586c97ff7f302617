#include <QDir>
#include <QTest>
#include <QThread>
#include <algorithm>

#include "support/notes_test_fixture.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "core/storage/storage_fs.h"

namespace {

using Actions = WorkspaceControllerNotesActions;

class NotesActionsTest : public NotesStorageFixture {
 protected:
  NotesWorkspaceState emptyState() const {
    NotesWorkspaceState s;
    s.dataRoot = root_;
    return s;
  }
  // The state after a load scan (no preferences).
  NotesWorkspaceState loaded(QStringList openFolders = {}) const {
    NotesWorkspaceState s = emptyState();
    s.openFolders = openFolders;
    return Actions::reloadNotesFromStorage(s, std::nullopt, std::nullopt).state;
  }
  static const NoteEntry* note(const NotesWorkspaceState& s, const QString& id) {
    for (const auto& n : s.lists.notes) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }
  static const NoteFolder* folder(const NotesWorkspaceState& s, const QString& id) {
    for (const auto& f : s.lists.folders) {
      if (f.id == id) return &f;
    }
    return nullptr;
  }
};

TEST_F(NotesActionsTest, LoadActivatesTheLatestNoteAndOpensItsAncestors) {
  const NotesWorkspaceState s = loaded({"notes/gone", "notes/知识库"});
  EXPECT_EQ(s.activeNoteId, "notes/收集箱/从这里开始.note");
  EXPECT_EQ(s.activeFolderId, "notes/收集箱");
  EXPECT_EQ(s.openFolders, QStringList{"notes/知识库"});

  // Activating a nested note's folder opens its parents.
  NotesWorkspaceState nested = s;
  nested.activeFolderId = "notes/项目/版本规划";
  const auto refreshed = Actions::refreshNotes(nested).state;
  EXPECT_EQ(refreshed.activeFolderId, "notes/项目/版本规划");
  EXPECT_EQ(refreshed.openFolders, (QStringList{"notes/知识库", "notes/项目"}));
}

TEST_F(NotesActionsTest, ScanRunsOffTheCallingThread) {
  const NotesWorkspaceState s = emptyState();
  const auto caller = QThread::currentThread();
  auto future = Actions::inBackground([s, caller] {
    EXPECT_NE(QThread::currentThread(), caller);
    return Actions::reloadNotesFromStorage(s, std::nullopt, std::nullopt);
  });
  // Waiting with result() may run a task that has not started yet on this
  // thread; wait for the worker to end it instead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000));
  EXPECT_EQ(future.result().state.lists.notes.size(), 4u);
}

TEST_F(NotesActionsTest, StarTimeShowsAfterTheNextScan) {
  NotesWorkspaceState s = loaded();
  const QString id = "notes/会议记录/周会纪要模板.note";
  clock_->advanceMs(3 * 60 * 1000);
  s = effectsRun(Actions::toggleNoteStar(s, id)).state;
  NotesModuleStorage::waitForAllQueuedWrites();
  const auto scanned = Actions::refreshNotes(s).state;
  const NoteEntry* starred = note(scanned, id);
  EXPECT_TRUE(starred->starred);
  EXPECT_EQ(starred->updatedAt, "2026-03-10 09:18");
  EXPECT_EQ(scanned.lists.notes.front().id, id);
}

TEST_F(NotesActionsTest, AdoptingIntoTheWorkspaceStateKeepsUntouchedLists) {
  WorkspaceState workspace;
  workspace.storage.path = root_;
  workspace = Actions::adoptNotesState(workspace, loaded());
  ASSERT_EQ(workspace.notes->size(), 4u);
  const NotesWorkspaceState notes = Actions::notesStateOf(workspace);
  EXPECT_EQ(notes.dataRoot, root_);
  EXPECT_EQ(notes.activeNoteId, workspace.activeNoteId);

  const auto toggled = Actions::toggleFolder(notes, "notes/项目").state;
  const WorkspaceState next = Actions::adoptNotesState(workspace, toggled);
  EXPECT_EQ(next.notes, workspace.notes);
  EXPECT_EQ(next.folders, workspace.folders);
  EXPECT_NE(next.openFolders, workspace.openFolders);
  EXPECT_TRUE(std::find(next.openFolders->begin(), next.openFolders->end(), "notes/项目") != next.openFolders->end());

  const auto saved = effectsRun(Actions::updateNoteContent(notes, workspace.activeNoteId, "{}")).state;
  const WorkspaceState afterSave = Actions::adoptNotesState(workspace, saved);
  EXPECT_NE(afterSave.notes, workspace.notes);
  EXPECT_EQ(afterSave.trashNotes, workspace.trashNotes);
}

// An action run on a worker hands its lists back shared: the UI thread
// adopts them without copying or comparing records while the state still
// holds the lists the action started from, and compares only a list that
// changed meanwhile.
TEST_F(NotesActionsTest, SharedListsAreAdoptedWithoutCopiesAndKeepWhatDidNotChange) {
  WorkspaceState started;
  started.storage.path = root_;
  started = Actions::adoptNotesState(started, loaded());
  const QString renamedId = Actions::notesStateOf(started).lists.notes.front().id;

  // The rename changes the notes list only.
  NotesActionResult renamed = Actions::renameNote(Actions::notesStateOf(started), renamedId, "改过的名字");
  ASSERT_TRUE(renamed.changed);
  const NotesWorkspaceState renamedState = renamed.state;  // the lists as an unshared adoption sees them
  const NotesSharedLists shared = Actions::shareNotesLists(started, std::move(renamed.state.lists));
  EXPECT_EQ(shared.folders, started.folders);
  EXPECT_EQ(shared.trashNotes, started.trashNotes);
  ASSERT_NE(shared.notes, started.notes);

  // The same notes records, held by the state under another list.
  WorkspaceStateChanges sameRecords;
  sameRecords.notes = makeSharedList(*started.notes);
  const WorkspaceState equalMeanwhile = started.copyWith(sameRecords);
  // Another note saved on the UI thread while the rename ran.
  const QString otherId = Actions::notesStateOf(started).lists.notes.back().id;
  ASSERT_NE(otherId, renamedId);
  const WorkspaceState savedMeanwhile = Actions::adoptNotesState(
      started, effectsRun(Actions::updateNoteContent(Actions::notesStateOf(started), otherId, "{}")).state);
  ASSERT_NE(savedMeanwhile.notes, started.notes);
  const auto ids = [](const auto& notes) {
    QStringList out;
    for (const NoteEntry& n : notes) out << n.id;
    return out;
  };

  struct Case {
    const char* name;
    WorkspaceState current;        // the state when the result is adopted
    SharedList<NoteEntry> expected;  // the notes list adopted
  };
  const std::vector<Case> cases{
      {"unchanged since the start", started, shared.notes},
      {"an equal list since the start", equalMeanwhile, shared.notes},
      {"a save since the start", savedMeanwhile, shared.notes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkspaceState adopted = Actions::adoptNotesState(c.current, renamed.state, shared);
    EXPECT_EQ(adopted.notes, c.expected);  // the worker's list itself: no copy
    EXPECT_EQ(adopted.folders, c.current.folders);
    EXPECT_EQ(adopted.activeNoteId, renamed.state.activeNoteId);
    // The records an adoption of the unshared result gives.
    EXPECT_EQ(ids(*adopted.notes), ids(*Actions::adoptNotesState(c.current, renamedState).notes));
    EXPECT_TRUE(ids(*adopted.notes).contains(*renamed.value));
    EXPECT_FALSE(ids(*adopted.notes).contains(renamedId));
  }

  // A rename that stops at its guard hands back the lists it was given.
  for (const auto& [noteId, title] : std::vector<std::pair<QString, QString>>{{"notes/不存在.note", "名字"}, {renamedId, "  "}}) {
    NotesWorkspaceState given = Actions::notesStateOf(started);
    const NotesActionResult refused = Actions::renameNote(std::move(given), noteId, title);
    EXPECT_FALSE(refused.changed);
    EXPECT_EQ(ids(refused.state.lists.notes), ids(*started.notes));
    EXPECT_EQ(refused.state.lists.folders.size(), started.folders->size());
  }

  // An action that leaves the lists as they were hands back the very lists
  // it started from; a state holding equal lists under other pointers keeps
  // its own.
  NotesActionResult toggled = Actions::toggleFolder(Actions::notesStateOf(started), "notes/项目");
  const NotesSharedLists untouched = Actions::shareNotesLists(started, std::move(toggled.state.lists));
  EXPECT_EQ(untouched.notes, started.notes);
  EXPECT_EQ(untouched.folders, started.folders);
  EXPECT_EQ(Actions::adoptNotesState(started, toggled.state, untouched).notes, started.notes);
  EXPECT_EQ(Actions::adoptNotesState(equalMeanwhile, toggled.state, untouched).notes, equalMeanwhile.notes);
}

TEST_F(NotesActionsTest, RefreshAfterOutsideChanges) {
  NotesWorkspaceState s = loaded();
  s.activeFolderId = "notes/会议记录";
  s.activeNoteId = "notes/会议记录/周会纪要模板.note";
  write("notes/会议记录/另一篇.md", "x");
  QFile::remove(path("notes/会议记录/周会纪要模板.note"));
  auto r = Actions::refreshNotes(s).state;
  EXPECT_EQ(r.activeFolderId, "notes/会议记录");
  EXPECT_EQ(r.activeNoteId, "notes/会议记录/另一篇.md");
  r.activeNoteId.clear();
  EXPECT_EQ(Actions::refreshNotes(r).state.activeNoteId, "");
}

TEST_F(NotesActionsTest, CreateFolderAndNote) {
  NotesWorkspaceState s = loaded();
  EXPECT_FALSE(Actions::createFolder(s, "   ", std::nullopt).changed);
  s = Actions::createFolder(s, "项目", std::nullopt).state;
  EXPECT_TRUE(exists("notes/项目 2"));
  EXPECT_EQ(s.activeFolderId, "notes/项目 2");
  EXPECT_EQ(folder(s, "notes/项目 2")->name, "项目");
  EXPECT_EQ(s.activeNoteId, "notes/收集箱/从这里开始.note");

  EXPECT_FALSE(folder(s, "notes/项目 2")->parentId.has_value());
  EXPECT_FALSE(folder(Actions::createFolder(s, "顶层", kNotesRootId).state, "notes/顶层")->parentId.has_value());
  s = Actions::createFolder(s, "子", QString("notes/项目 2")).state;
  EXPECT_EQ(s.activeFolderId, "notes/项目 2/子");
  EXPECT_TRUE(s.openFolders.contains("notes/项目 2"));

  const auto created = Actions::createNote(s, "notes/项目 2/子", "计划");
  EXPECT_EQ(created.value.value_or(""), "notes/项目 2/子/计划.note");
  EXPECT_EQ(created.state.lists.notes.front().id, "notes/项目 2/子/计划.note");
  EXPECT_EQ(created.state.activeNoteId, "notes/项目 2/子/计划.note");
  EXPECT_EQ(created.state.activeFolderId, "notes/项目 2/子");
  EXPECT_TRUE(created.state.lists.notes.front().text().contains("\"id\": \"b1\""));
}

TEST_F(NotesActionsTest, RenameNoteOntoATakenNameKeepsItsImages) {
  NotesWorkspaceState s = loaded();
  s = Actions::createNote(s, kNotesRootId, "周报").state;
  s = Actions::createNote(s, kNotesRootId, "月报").state;
  write("outside/a.png", "A");
  const QString ref = Actions::importFileIntoNote(s, "notes/周报.note", path("outside/a.png"));
  const QString doc = QStringLiteral(
      R"({"format":"blocks_v1","version":1,"blocks":[{"id":"i","type":"image","path":"%1","caption":"","width":null,"height":null}]})")
                          .arg(QString(ref).replace("\\", "\\\\"));
  s = effectsRun(Actions::updateNoteContent(s, "notes/周报.note", doc)).state;

  const auto renamed = Actions::renameNote(s, "notes/周报.note", "月报");
  s = renamed.state;
  EXPECT_EQ(s.activeNoteId, "notes/月报 2.note");
  EXPECT_EQ(note(s, "notes/周报.note"), nullptr);
  const NoteEntry* entry = note(s, "notes/月报 2.note");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->text().contains("月报 2.note.assets\\\\a.png"));
  EXPECT_TRUE(exists("notes/月报 2.note.meta.json"));
  // An open draft of the old name is rebased the same way.
  EXPECT_EQ(Actions::rebaseDraftContent(doc, "notes/周报.note", "notes/月报 2.note"), entry->text());

  // The next save of the renamed note keeps the attachment.
  s = effectsRun(Actions::updateNoteContent(s, entry->id, entry->text())).state;
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text("notes/月报 2.note.assets/a.png"), "A");

  // Same title: same id, still re-read and active.
  const auto same = Actions::renameNote(s, "notes/月报 2.note", "月报 2");
  EXPECT_EQ(same.value.value_or(""), "notes/月报 2.note");
  EXPECT_EQ(same.state.activeNoteId, "notes/月报 2.note");
}

// Every bundle move (trash, restore, rename, move) onto a place where the
// name is taken, next to a leftover attachment folder of the next number:
// the bundle takes a name free for all its parts, its document refers to
// its own attachment folder (re-read into the state), nothing it had is
// lost, nothing is left behind, and the leftover is not touched.
TEST_F(NotesActionsTest, BundleMovesKeepTheirAttachmentsOnTakenNamesAndLeftovers) {
  struct Case {
    const char* name;
    const char* note;                 // the note with an image, before the action
    QStringList occupied;             // files written first (taken names, leftovers)
    std::function<NotesActionResult(const NotesWorkspaceState&)> act;
    const char* from;                 // where the bundle lay just before it moved
    const char* movedTo;              // the note's id afterwards
    bool inTrash;
  };
  const std::vector<Case> cases = {
      {"trash",
       "notes/项目/周报.note",
       {"notes/.trash/周报.note", "notes/.trash/周报 2.note.assets/x.png"},
       [](const NotesWorkspaceState& s) { return Actions::deleteNote(s, "notes/项目/周报.note"); },
       "notes/项目/周报.note",
       "notes/.trash/周报 3.note",
       true},
      {"restore",
       "notes/项目/周报.note",
       {"notes/项目/周报 2.note.assets/x.png"},
       [](const NotesWorkspaceState& s) {
         // Trashed first; its place is taken again meanwhile.
         const NotesWorkspaceState trashed = Actions::deleteNote(s, "notes/项目/周报.note").state;
         testing_support::writeText(s.dataRoot + "/notes/项目/周报.note", "newer");
         return Actions::restoreTrashNote(Actions::refreshNotes(trashed).state, "notes/.trash/周报.note");
       },
       "notes/.trash/周报.note",
       "notes/项目/周报 3.note",
       false},
      {"rename",
       "notes/周报.note",
       {"notes/月报.note.assets/x.png"},
       [](const NotesWorkspaceState& s) { return Actions::renameNote(s, "notes/周报.note", "月报"); },
       "notes/周报.note",
       "notes/月报 2.note",
       false},
      {"move",
       "notes/周报.note",
       {"notes/项目/周报.note", "notes/项目/周报 2.note.assets/x.png"},
       [](const NotesWorkspaceState& s) { return Actions::moveNotesToFolder(s, {"notes/周报.note"}, "notes/项目"); },
       "notes/周报.note",
       "notes/项目/周报 3.note",
       false},
  };
  // The note's text before the action: never read, read (and kept for
  // its old id), or just typed (held in memory, its save queued).
  enum class Before { unread, read, typed };
  for (const Before before : {Before::unread, Before::read, Before::typed})
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(static_cast<int>(before));
    QDir(path("notes")).removeRecursively();
    preventSeeding();
    QDir().mkpath(path("notes/项目"));
    for (const QString& occupied : c.occupied) write(occupied, "leftover");
    const QString id = QString::fromUtf8(c.note);
    const QString name = id.section('/', -1);
    write(id + ".assets/p.png", "picture");
    NotesModuleStorage::writeNativeMeta(path(id + ".meta.json"), 0, true, 0);
    write(id, QStringLiteral(R"({"format":"blocks_v1","version":1,"blocks":[{"id":"p","type":"paragraph","delta":[)"
                             R"({"insert":{"image":"%1.assets\\p.png"}},{"insert":"\n"}]}]})")
                  .arg(name));

    NotesWorkspaceState start = loaded();
    const auto it = std::find_if(start.lists.notes.begin(), start.lists.notes.end(),
                                 [&](const NoteEntry& e) { return e.id == id; });
    if (before != Before::unread && it != start.lists.notes.end()) {
      const QString stored = it->text();
      ASSERT_TRUE(stored.contains(name + ".assets")) << stored.toStdString();
      if (before == Before::typed) start = Actions::updateNoteContent(start, id, stored).state;
    }
    const NotesActionResult result = c.act(start);
    const QString moved = QString::fromUtf8(c.movedTo);
    const QString movedName = moved.section('/', -1);
    // The file, its sidecar and its attachments moved together.
    EXPECT_TRUE(exists(moved));
    EXPECT_TRUE(exists(moved + ".meta.json"));
    EXPECT_EQ(text(moved + ".assets/p.png"), "picture");
    // The document names its own attachment folder, on disk and in the state.
    const QString reference = movedName + ".assets\\\\p.png";
    EXPECT_TRUE(text(moved).contains(reference)) << text(moved).toStdString();
    const auto& list = c.inTrash ? result.state.lists.trashNotes : result.state.lists.notes;
    const auto entry = std::find_if(list.begin(), list.end(), [&](const NoteEntry& e) { return e.id == moved; });
    ASSERT_NE(entry, list.end());
    EXPECT_TRUE(entry->text().contains(reference));
    // The leftovers are as they were.
    for (const QString& occupied : c.occupied) EXPECT_EQ(text(occupied), "leftover") << occupied.toStdString();
    // Nothing of the bundle stayed where it was.
    const QString from = QString::fromUtf8(c.from);
    for (const QString& part : {from, from + ".meta.json", from + ".assets", from + ".trashmeta.json"}) {
      EXPECT_FALSE(exists(part)) << part.toStdString();
    }
  }
}

// Moving a bundle never replaces what lies at the target: a part that
// cannot move puts back what moved before it.
TEST_F(NotesActionsTest, AFailedBundleMoveLeavesTheBundleWhole) {
  preventSeeding();
  write("notes/a.note", "{}");
  write("notes/a.note.meta.json", "{}");
  write("notes/a.note.assets/p.png", "mine");
  write("notes/b.note.assets/p.png", "someone else's");
  EXPECT_THROW(NotesModuleStorage::moveBundle(path("notes/a.note"), path("notes/b.note")), FileSystemError);
  EXPECT_TRUE(exists("notes/a.note"));
  EXPECT_TRUE(exists("notes/a.note.meta.json"));
  EXPECT_EQ(text("notes/a.note.assets/p.png"), "mine");
  EXPECT_FALSE(exists("notes/b.note"));
  EXPECT_FALSE(exists("notes/b.note.meta.json"));
  EXPECT_EQ(text("notes/b.note.assets/p.png"), "someone else's");
}

// A note created in, or moved into, a closed folder shows in the tree: the
// folder and the folders above it are opened.
TEST_F(NotesActionsTest, NotesCreatedOrMovedIntoClosedFoldersAreRevealed) {
  NotesWorkspaceState s = loaded();
  s.openFolders.clear();
  const auto created = Actions::createNote(s, "notes/项目/版本规划", "计划");
  EXPECT_TRUE(created.state.openFolders.contains("notes/项目/版本规划"));
  EXPECT_TRUE(created.state.openFolders.contains("notes/项目"));

  s = created.state;
  s.openFolders.clear();
  const auto moved = Actions::moveNotesToFolder(s, {"notes/收集箱/从这里开始.note"}, "notes/知识库/Kavren");
  EXPECT_TRUE(moved.state.openFolders.contains("notes/知识库/Kavren"));
  EXPECT_TRUE(moved.state.openFolders.contains("notes/知识库"));
  EXPECT_EQ(moved.movedNotes.value("notes/收集箱/从这里开始.note"), "notes/知识库/Kavren/从这里开始.note");
  // A renamed folder reports the notes that moved with it.
  const auto renamed = Actions::renameFolder(moved.state, "notes/知识库", "Wiki");
  EXPECT_EQ(renamed.movedNotes.value("notes/知识库/Kavren/从这里开始.note"), "notes/Wiki/Kavren/从这里开始.note");
}

TEST_F(NotesActionsTest, MoveNotesAndFolders) {
  NotesWorkspaceState s = loaded();
  const QString inbox = "notes/收集箱";
  const QString start = "notes/收集箱/从这里开始.note";
  const QString meeting = "notes/会议记录/周会纪要模板.note";
  EXPECT_FALSE(Actions::moveNotesToFolder(s, {start}, inbox).changed);
  s = Actions::moveNotesToFolder(s, {start, meeting}, "notes/知识库").state;
  EXPECT_EQ(s.activeNoteId, "notes/知识库/从这里开始.note");
  EXPECT_EQ(s.activeFolderId, "notes/知识库");
  EXPECT_EQ(note(s, "notes/知识库/周会纪要模板.note")->folderId, "notes/知识库");
  EXPECT_TRUE(exists("notes/知识库/从这里开始.note.meta.json"));

  // Into itself or below: nothing.
  EXPECT_FALSE(Actions::moveFolder(s, "notes/知识库", "notes/知识库").changed);
  EXPECT_FALSE(Actions::moveFolder(s, "notes/知识库", "notes/知识库/Kavren").changed);

  // Moving the folder of the active note keeps the note active under its new id.
  s.openFolders = QStringList{"notes/知识库", "notes/知识库/Kavren"};
  s = Actions::moveFolder(s, "notes/知识库", "notes/项目/版本规划").state;
  EXPECT_EQ(s.activeNoteId, "notes/项目/版本规划/知识库/从这里开始.note");
  EXPECT_EQ(s.activeFolderId, "notes/项目/版本规划/知识库");
  EXPECT_EQ(folder(s, "notes/项目/版本规划/知识库")->parentId.value_or(""), "notes/项目/版本规划");
  EXPECT_EQ(folder(s, "notes/项目/版本规划/知识库/Kavren")->parentId.value_or(""), "notes/项目/版本规划/知识库");
  EXPECT_EQ(note(s, "notes/项目/版本规划/知识库/Kavren/Kavren 笔记结构说明.note")->folderId,
            "notes/项目/版本规划/知识库/Kavren");
  EXPECT_EQ(s.openFolders, (QStringList{"notes/项目/版本规划", "notes/项目"}));

  // Renaming a folder above the active folder rebases it.
  s = Actions::renameFolder(s, "notes/项目", "Projects").state;
  EXPECT_EQ(s.activeFolderId, "notes/Projects/版本规划/知识库");
  EXPECT_EQ(folder(s, "notes/Projects")->name, "Projects");
  EXPECT_TRUE(exists("notes/Projects/版本规划/知识库/从这里开始.note"));
}

TEST_F(NotesActionsTest, TrashActions) {
  NotesWorkspaceState s = loaded();
  const QString start = "notes/收集箱/从这里开始.note";
  write("notes/.trash/从这里开始.note", "older");
  s = Actions::deleteNote(s, start).state;
  EXPECT_EQ(note(s, start), nullptr);
  ASSERT_FALSE(s.lists.trashNotes.empty());
  EXPECT_EQ(s.lists.trashNotes.front().id, "notes/.trash/从这里开始 2.note");
  EXPECT_EQ(s.lists.trashNotes.front().trashedAt, "2026-03-10 09:15");
  EXPECT_EQ(s.activeFolderId, "notes/收集箱");
  EXPECT_NE(s.activeNoteId, start);

  s = Actions::restoreTrashNote(s, "notes/.trash/从这里开始 2.note").state;
  ASSERT_NE(note(s, start), nullptr);
  EXPECT_TRUE(s.lists.trashNotes.empty());
  EXPECT_EQ(s.lists.notes.front().id, start);

  // A note whose file is already gone is simply dropped.
  QFile::remove(path("notes/会议记录/周会纪要模板.note"));
  s = Actions::deleteNote(s, "notes/会议记录/周会纪要模板.note").state;
  EXPECT_EQ(note(s, "notes/会议记录/周会纪要模板.note"), nullptr);
  EXPECT_TRUE(s.lists.trashNotes.empty());

  // Deleting the folder holding the active note selects a note outside it first.
  s = Actions::toggleNote(s, "notes/项目/版本规划/本周推进示例.note").state;
  const auto interim = Actions::selectionBeforeFolderDelete(s, "notes/项目");
  ASSERT_TRUE(interim);
  EXPECT_FALSE(Actions::pathIsInsideFolder(interim->activeNoteId, "notes/项目"));
  s = Actions::deleteFolder(s, "notes/项目/版本规划").state;
  ASSERT_EQ(s.lists.trashFolders.size(), 1u);
  EXPECT_EQ(s.lists.trashFolders[0].id, "notes/.trash/版本规划");
  EXPECT_FALSE(s.lists.trashFolders[0].parentId.has_value());
  ASSERT_EQ(s.lists.trashNotes.size(), 1u);
  EXPECT_EQ(s.lists.trashNotes[0].id, "notes/.trash/版本规划/本周推进示例.note");
  EXPECT_EQ(s.lists.trashNotes[0].folderId, "notes/.trash/版本规划");
  EXPECT_EQ(folder(s, "notes/项目/版本规划"), nullptr);
  EXPECT_NE(s.activeNoteId, "notes/项目/版本规划/本周推进示例.note");

  s = Actions::restoreTrashFolder(s, "notes/.trash/版本规划").state;
  EXPECT_EQ(folder(s, "notes/项目/版本规划")->parentId.value_or(""), "notes/项目");
  EXPECT_EQ(note(s, "notes/项目/版本规划/本周推进示例.note")->folderId, "notes/项目/版本规划");
  EXPECT_TRUE(s.lists.trashFolders.empty());

  s = Actions::deleteFolder(s, "notes/项目").state;
  s = Actions::permanentlyDeleteTrashFolder(s, "notes/.trash/项目").state;
  EXPECT_TRUE(s.lists.trashFolders.empty());
  EXPECT_TRUE(s.lists.trashNotes.empty());
  EXPECT_FALSE(exists("notes/.trash/项目"));

  s = Actions::deleteNote(s, start).state;
  const auto emptied = Actions::emptyNotesTrash(s);
  EXPECT_EQ(emptied.message.value_or(""), "垃圾桶已清空。");
  EXPECT_TRUE(emptied.state.lists.trashNotes.empty());
  EXPECT_FALSE(exists("notes/.trash"));
}

TEST_F(NotesActionsTest, RestoreWithoutASafeRecordedPathStays) {
  preventSeeding();
  write("notes/.trash/x.md", "x");
  write("notes/.trash/x.md.trashmeta.json", R"({"trashedAt":"2026-01-01T00:00:00","originalRelativePath":"../../x","kind":"note"})");
  NotesWorkspaceState s = loaded();
  ASSERT_EQ(s.lists.trashNotes.size(), 1u);
  const auto r = Actions::restoreTrashNote(s, "notes/.trash/x.md");
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.state.lists.trashNotes.size(), 1u);
  EXPECT_TRUE(exists("notes/.trash/x.md"));
  EXPECT_FALSE(QFileInfo::exists(temp_.path() + "/x"));
}

TEST_F(NotesActionsTest, ContentStarAndSelection) {
  NotesWorkspaceState s = loaded();
  const QString id = "notes/会议记录/周会纪要模板.note";
  clock_->advanceMs(120000);
  auto saved = effectsRun(Actions::updateNoteContent(s, id, "{}"));
  EXPECT_FALSE(saved.persist);
  EXPECT_EQ(note(saved.state, id)->updatedAt, "2026-03-10 09:17");
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text(id), "{}");

  write("notes/bin.dat", "raw");
  s = Actions::refreshNotes(saved.state).state;
  s = effectsRun(Actions::updateNoteContent(s, "notes/bin.dat", "text")).state;
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text("notes/bin.dat"), "raw");

  const bool before = note(s, id)->starred;
  s = effectsRun(Actions::toggleNoteStar(s, id)).state;
  s = effectsRun(Actions::toggleNoteStar(s, id)).state;
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(note(s, id)->starred, before);
  EXPECT_EQ(Json::parse(text(id + ".meta.json").toStdString())["starred"], false);

  s = Actions::setActiveFolder(s, "notes/知识库/Kavren").state;
  EXPECT_EQ(s.activeNoteId, "");
  EXPECT_TRUE(s.openFolders.contains("notes/知识库/Kavren"));
  const QStringList open = s.openFolders;
  s = Actions::toggleFolder(Actions::toggleFolder(s, "notes/x").state, "notes/x").state;
  EXPECT_EQ(s.openFolders, open);
  s = Actions::toggleNote(s, id).state;
  EXPECT_EQ(s.activeFolderId, "notes/会议记录");

  EXPECT_EQ(Actions::folderIdOfPath("notes/项目/周报.note"), "notes/项目");
  EXPECT_EQ(Actions::folderIdOfPath("notes/周报.note"), kNotesRootId);
  EXPECT_TRUE(Actions::pathIsInsideFolder("notes\\a\\b", "notes/a"));
  EXPECT_FALSE(Actions::pathIsInsideFolder("notes/ab", "notes/a"));
  EXPECT_FALSE(Actions::pathIsInsideFolder(kNotesRootId, kNotesRootId));
}

TEST_F(NotesActionsTest, FailuresAndRefusalsGiveMessages) {
  NotesWorkspaceState s = loaded();
  try {
    Actions::importDirectoryIntoFolder(s, "notes/项目/版本规划", path("notes/项目"));
    FAIL() << "import into own sub-tree accepted";
  } catch (const std::exception& e) {
    EXPECT_EQ(NotesMessages::refusal(e).value_or(""), "不能把目录导入到它自身或它的子目录中。");
  }
  EXPECT_EQ(NotesMessages::folderDeleteFailure(FileSystemError("Deletion failed", "p", 16)),
            "删除目录失败：仍有文件被占用。请关闭正在使用该目录、笔记或附件的程序后重试。");
  EXPECT_EQ(NotesMessages::folderDeleteFailure(std::runtime_error("x")), "删除目录失败：应用当前无法完成删除，请稍后再试。");
}

}  // namespace
