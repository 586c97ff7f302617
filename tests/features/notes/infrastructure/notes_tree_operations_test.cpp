/*
 * Checks how creating, renaming, moving and importing change the notes tree, and which id each
 * operation returns. The returned id is a path relative to the root, and it replaces the one
 * passed in, because a taken name is numbered and a bundle's sidecar and assets move along with
 * it. The tests compare that id and then look at the files themselves. Requests that change
 * nothing give back the id they were given, while putting a folder into itself throws
 * NotesStorageError.
 */
#include <unistd.h>

#include "support/notes_test_fixture.h"

namespace {

using NotesTreeTest = NotesStorageFixture;

TEST_F(NotesTreeTest, CreateFolderNumbersOnlyAgainstFolders) {
  EXPECT_EQ(NotesModuleStorage::createFolder(root_, "项目", std::nullopt), "notes/项目");
  // The root id and an absent parent both mean the top of the notes, so this second folder
  // collides with the first and gets the number 2.
  EXPECT_EQ(NotesModuleStorage::createFolder(root_, "项目", kNotesRootId), "notes/项目 2");
  // Blanks around the title are cut off before names are compared, so this is the third 项目 and not
  // a new name.
  EXPECT_EQ(NotesModuleStorage::createFolder(root_, " 项目 ", std::nullopt), "notes/项目 3");
  EXPECT_EQ(NotesModuleStorage::createFolder(root_, "子", QString("notes/项目 2")), "notes/项目 2/子");
  // A plain file without extension holds the name just as a folder would, so the folder created
  // next to it becomes 计划 2.
  write("notes/sub/计划", "a file");
  EXPECT_EQ(NotesModuleStorage::createFolder(root_, "计划", QString("notes/sub")), "notes/sub/计划 2");
  EXPECT_EQ(text("notes/项目/meta.json").toStdString(), "{\n  \"createdAt\": \"2026-03-10T09:15:30.000\"\n}");
}

TEST_F(NotesTreeTest, RenameNoteMovesTheBundleAndRewritesReferences) {
  const QString id = NotesModuleStorage::createNativeNote(root_, "周报", kNotesRootId);
  // The second note occupies the title that the first is renamed to below, which forces the number
  // in 月报 2.note.
  NotesModuleStorage::createNativeNote(root_, "月报", kNotesRootId);
  write("outside/a.png", "A");
  NoteEntry entry = entryAt(root_, id);
  // The import returns the reference to store in the document. It may contain a backslash, so it
  // is escaped before it is placed in the JSON text.
  const QString ref = NotesModuleStorage::importFileIntoNote(root_, entry, path("outside/a.png"));
  const QString doc = QStringLiteral(R"({"format":"blocks_v1","version":1,"blocks":[{"id":"i","type":"image","path":"%1","caption":"","width":null,"height":null}]})")
                          .arg(QString(ref).replace("\\", "\\\\"));
  NotesModuleStorage::writeNoteContent(root_, entry, doc);

  // Same title: nothing changes.
  EXPECT_EQ(NotesModuleStorage::renameNote(root_, entry, "周报"), id);
  // The entry is read again because the earlier one was taken before the document with the image
  // was saved.
  const QString renamed = NotesModuleStorage::renameNote(root_, entryAt(root_, id), "月报");
  EXPECT_EQ(renamed, "notes/月报 2.note");
  EXPECT_FALSE(exists(id));
  EXPECT_FALSE(exists(id + ".meta.json"));
  EXPECT_FALSE(exists("notes/周报.note.assets"));
  EXPECT_TRUE(exists("notes/月报 2.note.meta.json"));
  EXPECT_EQ(text("notes/月报 2.note.assets/a.png"), "A");
  // The four backslashes in the source are two in the file, which JSON reads as one. The stored
  // reference must name the new assets folder, or the image would point to a folder that is gone.
  EXPECT_TRUE(text(renamed).contains("月报 2.note.assets\\\\a.png"));

  // The next save of the renamed note keeps its image.
  const NoteEntry after = entryAt(root_, renamed);
  NotesModuleStorage::writeNoteContent(root_, after, after.text());
  // The checks wait for queued writes, so they see the assets folder as the save leaves it.
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text("notes/月报 2.note.assets/a.png"), "A");

  // Text files keep their extension.
  write("notes/notes.md", "x");
  EXPECT_EQ(NotesModuleStorage::renameNote(root_, entryAt(root_, "notes/notes.md"), "plan"), "notes/plan.md");
  // A missing file keeps its id.
  NoteEntry gone = after;
  // Only the id is changed, to one without a file behind it. The rename must then return that id
  // and not a new one.
  gone.id = "notes/gone.note";
  EXPECT_EQ(NotesModuleStorage::renameNote(root_, gone, "x"), "notes/gone.note");
}

TEST_F(NotesTreeTest, MoveNoteAndFolder) {
  const QString a = NotesModuleStorage::createFolder(root_, "a", std::nullopt);
  const QString b = NotesModuleStorage::createFolder(root_, "b", std::nullopt);
  const QString note = NotesModuleStorage::createNativeNote(root_, "n", a);
  // This file takes the name in the target folder, so the moved note must be numbered instead of
  // replacing it.
  write("notes/b/n.note", "taken");
  // Moving a note to the folder it is already in returns the same id; it must not be numbered
  // against itself.
  EXPECT_EQ(NotesModuleStorage::moveNote(root_, entryAt(root_, note, a), a), note);
  const QString moved = NotesModuleStorage::moveNote(root_, entryAt(root_, note, a), b);
  EXPECT_EQ(moved, "notes/b/n 2.note");
  EXPECT_TRUE(exists("notes/b/n 2.note.meta.json"));

  EXPECT_EQ(NotesModuleStorage::moveFolder(root_, b, kNotesRootId), b);
  EXPECT_EQ(NotesModuleStorage::moveFolder(root_, b, a), "notes/a/b");
  EXPECT_TRUE(exists("notes/a/b/n 2.note"));
  // The target lies inside the folder being moved, which would cut the branch off from the tree,
  // so the call throws.
  EXPECT_THROW(NotesModuleStorage::moveFolder(root_, a, "notes/a/b"), NotesStorageError);
  EXPECT_EQ(NotesModuleStorage::renameFolder(root_, "notes/a/b", "c"), "notes/a/c");
  EXPECT_EQ(NotesModuleStorage::renameFolder(root_, "notes/a/c", "c"), "notes/a/c");
  // A missing folder is no error here: the id comes back unchanged.
  EXPECT_EQ(NotesModuleStorage::renameFolder(root_, "notes/missing", "x"), "notes/missing");
}

TEST_F(NotesTreeTest, Imports) {
  const QString folder = NotesModuleStorage::createFolder(root_, "f", std::nullopt);
  write("outside/report.pdf", "pdf");
  write("notes/f/report.pdf", "old");
  EXPECT_EQ(NotesModuleStorage::importFileIntoFolder(root_, folder, path("outside/report.pdf")), "notes/f/report 2.pdf");
  // When the source does not exist, the source path itself is returned. A caller recognises the
  // failure by getting its own path back instead of an id.
  EXPECT_EQ(NotesModuleStorage::importFileIntoFolder(root_, folder, path("outside/none.pdf")), path("outside/none.pdf"));

  write("outside/tree/n.note", "{}");
  write("outside/tree/n.note.meta.json", "{}");
  write("outside/tree/n.note.assets/p.png", "p");
  write("outside/tree/meta.json", "{}");
  // This link points to a folder above the one being copied. Following it would enter the same
  // tree again and again, so it must be left out of the copy.
  ASSERT_EQ(::symlink(path("outside").toUtf8().constData(), path("outside/tree/up").toUtf8().constData()), 0);
  // The trailing slash must not lead to an empty folder name: outside/tree/ still arrives as tree.
  EXPECT_EQ(NotesModuleStorage::importDirectoryIntoFolder(root_, folder, path("outside/tree/")).value_or(""), "notes/f/tree");
  for (const char* f : {"n.note", "n.note.meta.json", "n.note.assets/p.png", "meta.json"}) {
    EXPECT_TRUE(exists(QString("notes/f/tree/") + f)) << f;
  }
  EXPECT_FALSE(exists("notes/f/tree/up"));
  EXPECT_FALSE(NotesModuleStorage::importDirectoryIntoFolder(root_, folder, path("outside/none")).has_value());

  // Into itself or its own sub-tree: refused, nothing copied.
  EXPECT_THROW(NotesModuleStorage::importDirectoryIntoFolder(root_, folder, path("notes/f")), NotesStorageError);
  // The target is a sub-folder of the source, so copying would keep feeding the copy into itself.
  EXPECT_THROW(NotesModuleStorage::importDirectoryIntoFolder(root_, "notes/f/tree", path("notes/f")), NotesStorageError);
  EXPECT_FALSE(exists("notes/f/f"));

  const QString image = NotesModuleStorage::importClipboardImageIntoFolder(root_, folder, "PNG");
  // The name holds the clock's time in milliseconds, micros divided by 1000. Reading the clock
  // again gives the same number only while the fixture's clock stands still.
  EXPECT_EQ(image, "notes/f/pasted-image-" + QString::number(clock_->nowMicros() / 1000) + ".png");
}

// A copy of the tree's own folder (a paste inside the notes) leaves its
// links behind: a link there is no note and may point outside the root. A
// folder picked from outside the root brings the files its links point at.
TEST_F(NotesTreeTest, CopiesFromInsideTheRootLeaveLinksBehind) {
  // path("outside") still lies below root_, so these files are put directly in the temporary
  // folder to be truly outside the root.
  const QString elsewhere = temp_.path() + QStringLiteral("/elsewhere");
  testing_support::writeText(elsewhere + "/secret.md", "secret");
  const QString target = NotesModuleStorage::createFolder(root_, "target", std::nullopt);
  write("notes/src/a.md", "a");
  ASSERT_EQ(::symlink((elsewhere + "/secret.md").toUtf8().constData(), path("notes/src/secret.md").toUtf8().constData()), 0);
  ASSERT_EQ(::symlink((elsewhere + "/secret.md").toUtf8().constData(), path("notes/link.md").toUtf8().constData()), 0);

  EXPECT_EQ(NotesModuleStorage::importDirectoryIntoFolder(root_, target, path("notes/src")).value_or(""),
            "notes/target/src");
  EXPECT_EQ(text("notes/target/src/a.md"), "a");
  EXPECT_FALSE(exists("notes/target/src/secret.md"));
  // A refused link is answered like a missing file, with the source path.
  EXPECT_EQ(NotesModuleStorage::importFileIntoFolder(root_, target, path("notes/link.md")), path("notes/link.md"));
  EXPECT_FALSE(exists("notes/target/link.md"));

  testing_support::writeText(elsewhere + "/dir/b.md", "b");
  ASSERT_EQ(::symlink((elsewhere + "/secret.md").toUtf8().constData(), (elsewhere + "/dir/linked.md").toUtf8().constData()), 0);
  EXPECT_EQ(NotesModuleStorage::importDirectoryIntoFolder(root_, target, elsewhere + "/dir").value_or(""),
            "notes/target/dir");
  EXPECT_EQ(text("notes/target/dir/linked.md"), "secret");
  // The content was copied into a regular file. A copied link would pass the text check as well,
  // so the kind of file is checked separately.
  EXPECT_FALSE(QFileInfo(path("notes/target/dir/linked.md")).isSymLink());
}

}  // namespace
