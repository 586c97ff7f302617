/*
 * Drives trashing, restoring, purging and emptying through NotesModuleStorage and checks what is
 * left on disk after each call. A test builds its tree with write, createFolder or
 * createNativeNote, passes the id returned by one call to the next, and compares paths and the
 * text of the records. Restoring relies on a record kept with the trashed item, so some tests let
 * a delete call write it and others write it by hand to set up a special case. The stamps expected
 * in new records are fixed text, so the tests depend on the fixture's time standing still at
 * 2026-03-10 09:15:30.
 */
#include <QFile>
#include <QThread>

#include "support/notes_test_fixture.h"

namespace {

using NotesTrashTest = NotesStorageFixture;

TEST_F(NotesTrashTest, NoteBundleGoesToTheTrashUnderAFreeNameAndComesBack) {
  const QString folder = NotesModuleStorage::createFolder(root_, "项目", std::nullopt);
  // This file already holds the name 周报.note in the trash, so the bundle deleted below must take
  // 周报 2.note, and its assets folder and sidecar must carry the same number.
  write("notes/.trash/周报.note", "older");
  const QString id = NotesModuleStorage::createNativeNote(root_, "周报", folder);
  write("notes/项目/周报.note.assets/a.png", "A");
  const QString trashId = NotesModuleStorage::deleteNote(root_, id).value_or("");
  EXPECT_EQ(trashId, "notes/.trash/周报 2.note");
  EXPECT_TRUE(exists("notes/.trash/周报 2.note.assets/a.png"));
  // The note's own sidecar serves as the trash record: its earlier keys stay and three are added.
  // The text is compared as a whole, so key order and indentation count as well.
  EXPECT_EQ(text("notes/.trash/周报 2.note.meta.json").toStdString(),
            "{\n  \"starred\": false,\n  \"createdAt\": \"2026-03-10T09:15:30.000\",\n"
            "  \"updatedAt\": \"2026-03-10T09:15:30.000\",\n  \"trashedAt\": \"2026-03-10T09:15:30.000\",\n"
            "  \"originalRelativePath\": \"notes/项目/周报.note\",\n  \"kind\": \"note\"\n}");
  // The entry is read by its trash id, and its trashedAt is the display form of the stored time,
  // cut to the minute: 09:15:30.000 becomes 09:15.
  const auto trashed = NotesModuleStorage::readNoteEntry(root_, trashId, kNotesRootId, true);
  ASSERT_TRUE(trashed);
  EXPECT_EQ(trashed->trashedAt, "2026-03-10 09:15");

  // The number was needed only inside the trash. The original place is free, so the note gets back
  // the very id it had before deletion.
  EXPECT_EQ(NotesModuleStorage::restoreTrashNote(root_, trashId).value_or(""), id);
  // Restoring must take the three trash keys out again; a leftover trashedAt or
  // originalRelativePath would differ from this text.
  EXPECT_EQ(text(id + ".meta.json").toStdString(),
            "{\n  \"starred\": false,\n  \"createdAt\": \"2026-03-10T09:15:30.000\",\n"
            "  \"updatedAt\": \"2026-03-10T09:15:30.000\"\n}");
  EXPECT_TRUE(exists("notes/项目/周报.note.assets/a.png"));
  EXPECT_FALSE(exists("notes/.trash/周报 2.note"));
  EXPECT_FALSE(exists("notes/.trash/周报 2.note.meta.json"));
}

TEST_F(NotesTrashTest, TextFileRecordAndRestoreOntoATakenPlace) {
  write("notes/plan.md", "v1");
  const QString trashId = NotesModuleStorage::deleteNote(root_, "notes/plan.md").value_or("");
  // A text file has no sidecar to extend, so its record is a separate .trashmeta.json file that
  // holds the trash keys alone.
  EXPECT_EQ(text("notes/.trash/plan.md.trashmeta.json").toStdString(),
            "{\n  \"trashedAt\": \"2026-03-10T09:15:30.000\",\n  \"originalRelativePath\": \"notes/plan.md\",\n"
            "  \"kind\": \"note\"\n}");
  // A new file now occupies the recorded place. Restoring must number the old one instead of
  // overwriting it, and the v1 text checked below shows which file was moved.
  write("notes/plan.md", "v2");
  EXPECT_EQ(NotesModuleStorage::restoreTrashNote(root_, trashId).value_or(""), "notes/plan 2.md");
  EXPECT_FALSE(exists("notes/.trash/plan.md.trashmeta.json"));
  EXPECT_EQ(text("notes/plan 2.md"), "v1");
  // A missing note is reported by an empty result, not by an exception.
  EXPECT_FALSE(NotesModuleStorage::deleteNote(root_, "notes/missing.md").has_value());
}

TEST_F(NotesTrashTest, RestoreOnlyToPlacesInsideTheNotesFolder) {
  // The cases include climbing out with dots, an absolute path, a drive path, a target inside the
  // trash, the notes folder itself and a sibling of it. A check of the prefix alone is not enough:
  // notes/../../x starts with notes/ but resolves to ../x.
  const char* bad[] = {"../../x", "/etc/passwd", "notes/../../x", "notes/.trash/a.md", "notes", "other/x.md",
                       "C:\\x.md", ""};
  for (const char* original : bad) {
    SCOPED_TRACE(original);
    // A refused restore leaves the file where it is, so the rounds overwrite the same pair and
    // differ only in the recorded path.
    write("notes/.trash/x.md", "x");
    // The path is pasted into JSON text, so its backslashes are doubled first. Otherwise the drive
    // path would form an invalid escape and the round would test a damaged record instead of a bad
    // path.
    write("notes/.trash/x.md.trashmeta.json",
          QStringLiteral(R"({"trashedAt":"2026-01-01T00:00:00","originalRelativePath":"%1","kind":"note"})")
              .arg(QString(original).replace("\\", "\\\\")));
    EXPECT_FALSE(NotesModuleStorage::restoreTrashNote(root_, "notes/.trash/x.md").has_value());
    EXPECT_TRUE(exists("notes/.trash/x.md"));
  }
  // Backslashes count as separators, and dots are accepted as long as the resolved path stays
  // inside: notes/a/../b.md becomes notes/b.md.
  EXPECT_EQ(NotesModuleStorage::safeRestorePath("notes\\项目\\周报.note").value_or(""), "notes/项目/周报.note");
  EXPECT_EQ(NotesModuleStorage::safeRestorePath("notes/a/../b.md").value_or(""), "notes/b.md");
}

TEST_F(NotesTrashTest, FolderTrashRestorePurgeAndEmpty) {
  NotesModuleStorage::createFolder(root_, "a", std::nullopt);
  const QString nested = NotesModuleStorage::createFolder(root_, "b", QString("notes/a"));
  write("notes/a/b/in.md", "x");
  const QString trashId = NotesModuleStorage::deleteFolder(root_, nested).value_or("");
  EXPECT_EQ(trashId, "notes/.trash/b");
  // A folder's record is the meta.json inside it, so it travels with the folder and needs no extra
  // file beside it. createdAt survives next to the added keys.
  const Json meta = Json::parse(text("notes/.trash/b/meta.json").toStdString());
  EXPECT_EQ(meta.dump(), R"({"createdAt":"2026-03-10T09:15:30.000","trashedAt":"2026-03-10T09:15:30.000","originalRelativePath":"notes/a/b","kind":"folder"})");

  // The former parent is gone: restoring recreates it.
  QDir(path("notes/a")).removeRecursively();
  EXPECT_EQ(NotesModuleStorage::restoreTrashFolder(root_, trashId).value_or(""), "notes/a/b");
  // Only createdAt is left, so the folder no longer carries anything that marks it as trashed.
  EXPECT_EQ(text("notes/a/b/meta.json").toStdString(), "{\n  \"createdAt\": \"2026-03-10T09:15:30.000\"\n}");
  EXPECT_TRUE(exists("notes/a/b/in.md"));

  const QString again = NotesModuleStorage::deleteFolder(root_, "notes/a/b").value_or("");
  NotesModuleStorage::permanentlyDeleteTrashFolder(root_, again);
  EXPECT_FALSE(exists("notes/.trash/b"));

  write("notes/c.md", "c");
  const QString c = NotesModuleStorage::deleteNote(root_, "notes/c.md").value_or("");
  NotesModuleStorage::permanentlyDeleteTrashNote(root_, c);
  EXPECT_FALSE(exists("notes/.trash/c.md"));
  // The record must go together with the file, or it would stay behind describing an item that no
  // longer exists.
  EXPECT_FALSE(exists("notes/.trash/c.md.trashmeta.json"));

  write("notes/d.md", "d");
  NotesModuleStorage::deleteNote(root_, "notes/d.md");
  NotesModuleStorage::emptyTrash(root_);
  EXPECT_FALSE(exists("notes/.trash"));
  // Emptying once more, now without a trash folder on disk, must simply return; an exception here
  // would fail the test.
  NotesModuleStorage::emptyTrash(root_);
  // The notes folder itself and the trash are never trashed as a folder.
  EXPECT_FALSE(NotesModuleStorage::deleteFolder(root_, "notes").has_value());
}

TEST_F(NotesTrashTest, TrashingRightAfterASaveWaitsForIt) {
  const QString id = NotesModuleStorage::createNativeNote(root_, "n", kNotesRootId);
  const NoteEntry entry = entryAt(root_, id);
  // An 80 ms job is queued first on the note's path, so the save that follows is still pending
  // when deleteNote is called. A delete that did not wait could move the file first, and the late
  // save would then create it again at the old path.
  NotesModuleStorage::enqueueFileWrite(path(id), [] { QThread::msleep(80); });
  NotesModuleStorage::writeNoteContent(root_, entry, "saved");
  const QString trashId = NotesModuleStorage::deleteNote(root_, id).value_or("");
  // The queue is drained before looking, so that a write arriving late cannot slip in after the
  // checks and go unnoticed.
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_FALSE(exists(id));
  EXPECT_FALSE(exists(id + ".meta.json"));
  EXPECT_EQ(text(trashId), "saved");
}

// A folder named .trash deeper in the tree is listed as trash by the scan;
// its items can be restored and deleted for good, and emptying the trash
// removes it too, so the rows do not come back with the next scan.
TEST_F(NotesTrashTest, NestedTrashFoldersAreActedOnLikeTheTrash) {
  preventSeeding();
  write("notes/a/.trash/x.note", "{}");
  write("notes/a/.trash/x.note.meta.json",
        R"({"starred":false,"trashedAt":"2026-01-01T00:00:00","originalRelativePath":"notes/a/x.note","kind":"note"})");
  // This record has no originalRelativePath. The folder is only listed and then removed with the
  // trash here, never restored.
  write("notes/a/.trash/old/meta.json", R"({"trashedAt":"2026-01-01T00:00:00","kind":"folder"})");
  write("notes/a/.trash/old/in.md", "in");
  write("notes/a/.trash/gone.md", "gone");
  write("notes/a/.trash/gone.md.trashmeta.json",
        R"({"trashedAt":"2026-01-01T00:00:00","originalRelativePath":"notes/a/gone.md","kind":"note"})");
  // Not trash: inside an attachment folder (hidden), and behind a folder link.
  write("notes/n.note.assets/.trash/keep.png", "k");
  write("outside/.trash/keep.md", "k");
  ASSERT_TRUE(QFile::link(path("outside"), path("notes/link")));
  write("notes/.trash/top.md", "t");
  write("notes/.trash/top.md.trashmeta.json", R"({"trashedAt":"2026-01-01T00:00:00","kind":"note"})");

  EXPECT_EQ(NotesModuleStorage::trashFolderHolding(root_, path("notes/a/.trash/x.note")).value_or(""),
            path("notes/a/.trash"));
  // The lookup answers for items below a trash folder. The trash folder itself and a live path
  // have no holder, which keeps both apart from trashed items.
  EXPECT_FALSE(NotesModuleStorage::trashFolderHolding(root_, path("notes/a/.trash")).has_value());
  EXPECT_FALSE(NotesModuleStorage::trashFolderHolding(root_, path("notes/a/x.note")).has_value());
  // The list names the two real trash folders only; the ones in the attachment folder and behind
  // the link must be absent, because emptying works on whole folders.
  EXPECT_EQ(NotesModuleStorage::trashFolders(root_), (QStringList{path("notes/.trash"), path("notes/a/.trash")}));

  const NotesSnapshot scanned = NotesModuleStorage::read(root_);
  QStringList trashIds;
  for (const auto& note : scanned.trashNotes) trashIds << note.id;
  for (const auto& folder : scanned.trashFolders) trashIds << folder.id;
  // Notes and folders were collected one group after the other, so the ids are sorted to make the
  // comparison independent of scan order.
  trashIds.sort();
  // (in.md lies in a trashed folder and has no record of its own.)
  EXPECT_EQ(trashIds, (QStringList{"notes/.trash/top.md", "notes/a/.trash/gone.md", "notes/a/.trash/old",
                                   "notes/a/.trash/x.note"}));

  // The item returns to the place in its record, next to the nested trash folder and not at the
  // top of the notes.
  EXPECT_EQ(NotesModuleStorage::restoreTrashNote(root_, "notes/a/.trash/x.note").value_or(""), "notes/a/x.note");
  EXPECT_TRUE(exists("notes/a/x.note"));
  NotesModuleStorage::permanentlyDeleteTrashNote(root_, "notes/a/.trash/gone.md");
  EXPECT_FALSE(exists("notes/a/.trash/gone.md"));
  EXPECT_FALSE(exists("notes/a/.trash/gone.md.trashmeta.json"));
  // A live note, or a trash folder itself, is never deleted for good.
  EXPECT_THROW(NotesModuleStorage::permanentlyDeleteTrashNote(root_, "notes/a/x.note"), NotesStorageError);
  EXPECT_THROW(NotesModuleStorage::permanentlyDeleteTrashFolder(root_, "notes/a/.trash"), NotesStorageError);

  NotesModuleStorage::emptyTrash(root_);
  EXPECT_FALSE(exists("notes/.trash"));
  EXPECT_FALSE(exists("notes/a/.trash"));
  EXPECT_TRUE(exists("notes/a/x.note"));
  EXPECT_TRUE(exists("notes/n.note.assets/.trash/keep.png"));
  EXPECT_TRUE(exists("outside/.trash/keep.md"));
  // A second scan checks the visible result too: no row may come back from a trash folder that was
  // missed.
  const NotesSnapshot after = NotesModuleStorage::read(root_);
  EXPECT_TRUE(after.trashNotes.empty());
  EXPECT_TRUE(after.trashFolders.empty());
}

}  // namespace
