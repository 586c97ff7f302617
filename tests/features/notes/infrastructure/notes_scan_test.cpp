/*
 * Checks what NotesModuleStorage::read makes of a notes tree on disk, from the samples put into an
 * empty folder to hidden names, sidecar times, trash, symbolic links and cancellation. The scan
 * tests write files under a root, scan it, and inspect the returned snapshot, often by looking up
 * an id with findNote; an entry's text is not loaded by the scan but read from its file on
 * request. An empty notes folder is seeded, so a test that counts entries exactly must put a file
 * there first or call preventSeeding. The remaining tests use threads: they cover the order in
 * which IoLimiter admits jobs, the priority of scanning threads, and two scans running at once.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cerrno>
#include <thread>

#include "core/platform/background_priority.h"
#include "core/storage/read_cancellation.h"

#include "support/notes_test_fixture.h"

namespace {

using NotesScanTest = NotesStorageFixture;

// The result points into the given list, so the snapshot that owns the list must outlive it. Null
// means that no entry has the id; tests that dereference the result without a check rely on the
// entry being there.
const NoteEntry* findNote(const std::vector<NoteEntry>& list, const QString& id) {
  for (const auto& e : list) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

TEST_F(NotesScanTest, EmptyNotesFolderGetsTheSampleTree) {
  const NotesSnapshot snapshot = NotesModuleStorage::read(root_);
  ASSERT_EQ(snapshot.folders.size(), 6u);
  ASSERT_EQ(snapshot.notes.size(), 4u);
  QStringList starred;
  for (const auto& note : snapshot.notes) {
    if (note.starred) starred << note.title;
  }
  EXPECT_EQ(starred, QStringList{"从这里开始"});
  // Most recently updated first; folders by name.
  EXPECT_EQ(snapshot.notes[0].id, "notes/收集箱/从这里开始.note");
  // Shown times are cut to the minute, not rounded: the sidecar checked below holds 09:15:30 and
  // 08:57:30, which appear as 09:15 and 08:57.
  EXPECT_EQ(snapshot.notes[0].updatedAt, "2026-03-10 09:15");
  EXPECT_EQ(snapshot.notes[0].createdAt, "2026-03-10 08:57");
  EXPECT_EQ(snapshot.notes[1].id, "notes/项目/版本规划/本周推进示例.note");
  EXPECT_EQ(snapshot.notes[1].folderId, "notes/项目/版本规划");
  // A folder's id is its path from the root and its name is the last part, so the parent's id is
  // the path without that part.
  EXPECT_EQ(snapshot.folders[0].name, "Kavren");
  EXPECT_EQ(snapshot.folders[0].parentId.value_or(""), "notes/知识库");

  // The whole file is compared, so key order, the two-space indent, unescaped Chinese text and the
  // absence of a final newline are all part of what is checked.
  EXPECT_EQ(text("notes/收集箱/从这里开始.note").toStdString(),
            "{\n"
            "  \"format\": \"blocks_v1\",\n"
            "  \"version\": 1,\n"
            "  \"blocks\": [\n"
            "    {\n"
            "      \"id\": \"welcome-h1\",\n"
            "      \"type\": \"heading\",\n"
            "      \"level\": 1,\n"
            "      \"text\": \"收集箱使用建议\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"welcome-p1\",\n"
            "      \"type\": \"paragraph\",\n"
            "      \"delta\": [\n"
            "        {\n"
            "          \"insert\": \"这里会按本地目录保存笔记，你可以先把临时想法、会议要点和待整理资料放进收集箱。\"\n"
            "        },\n"
            "        {\n"
            "          \"insert\": \"\\n\"\n"
            "        }\n"
            "      ]\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"welcome-p2\",\n"
            "      \"type\": \"paragraph\",\n"
            "      \"delta\": [\n"
            "        {\n"
            "          \"insert\": \"后续再把内容移动到项目、会议记录或知识库，目录结构会更稳定。\"\n"
            "        },\n"
            "        {\n"
            "          \"insert\": \"\\n\"\n"
            "        }\n"
            "      ]\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"welcome-p3\",\n"
            "      \"type\": \"paragraph\",\n"
            "      \"delta\": [\n"
            "        {\n"
            "          \"insert\": \"这些示例内容只是占位，直接删改即可。\"\n"
            "        },\n"
            "        {\n"
            "          \"insert\": \"\\n\"\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(text("notes/收集箱/从这里开始.note.meta.json").toStdString(),
            "{\n  \"starred\": true,\n  \"createdAt\": \"2026-03-10T08:57:30.000\",\n"
            "  \"updatedAt\": \"2026-03-10T09:15:30.000\"\n}");
  // A folder has no sidecar beside it; its creation time is kept in a meta.json inside it.
  EXPECT_EQ(text("notes/收集箱/meta.json").toStdString(), "{\n  \"createdAt\": \"2026-03-10T09:15:30.000\"\n}");

  // A second scan does not seed again.
  EXPECT_EQ(NotesModuleStorage::read(root_).notes.size(), 4u);
}

TEST_F(NotesScanTest, SeedingLooksOnlyAtVisibleEntries) {
  // A .trash folder, even an empty one, is enough to stop seeding: none of the six sample folders
  // may appear.
  QDir().mkpath(path("notes/.trash"));
  EXPECT_TRUE(NotesModuleStorage::read(root_).folders.empty());

  testing_support::TempDir other;
  const QString root2 = other.path();
  // A meta.json directly in notes does not count as content, so this root is still seen as empty
  // and gets the four sample notes.
  testing_support::writeText(root2 + "/notes/meta.json", "{}");
  EXPECT_EQ(NotesModuleStorage::read(root2).notes.size(), 4u);
}

TEST_F(NotesScanTest, KindsTitlesAndHiddenNames) {
  // The suffix is matched by case for native notes: Plan.NOTE is listed as a text file, while
  // n.note below is a native note.
  write("notes/Plan.NOTE", "plan");
  write("notes/README", "readme");
  write("notes/.gitignore", "*.o");
  write("notes/a.b.md", "# a");
  // A folder with a hidden name hides its contents too: neither x.tmp nor inside.md may be listed,
  // although inside.md alone would be an ordinary text file.
  write("notes/x.tmp/inside.md", "hidden");
  write("notes/n.note", "{}");
  write("notes/n.note.meta.json", "{}");
  write("notes/n.note.assets/p.png", "png");
  write("notes/.DS_Store", "");
  write("notes/w.txt.12345.tmp", "");
  write("notes/icon.icon.png", "");
  const NotesSnapshot s = NotesModuleStorage::read(root_);
  QStringList ids;
  for (const auto& e : s.notes) ids << e.id;
  // The snapshot is ordered by update time, which for files written moments apart says little, so
  // the ids are sorted before they are compared. By character code '.' comes before capitals, and
  // capitals before small letters.
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"notes/.gitignore", "notes/Plan.NOTE", "notes/README", "notes/a.b.md", "notes/n.note"}));
  EXPECT_TRUE(s.folders.empty());

  // The title is the file name without its last suffix, and the extension keeps its dot and case:
  // a.b.md gives "a.b" and ".md". A leading dot starts no suffix, so .gitignore is all title with
  // an empty extension.
  struct Case {
    const char* id;
    NoteEntryKind kind;
    const char* title;
    const char* extension;
    const char* content;
  } cases[] = {
      {"notes/Plan.NOTE", NoteEntryKind::textFile, "Plan", ".NOTE", "plan"},
      {"notes/README", NoteEntryKind::binaryFile, "README", "", ""},
      {"notes/.gitignore", NoteEntryKind::binaryFile, ".gitignore", "", ""},
      {"notes/a.b.md", NoteEntryKind::textFile, "a.b", ".md", "# a"},
      {"notes/n.note", NoteEntryKind::nativeNote, "n", ".note", "{}"},
  };
  for (const auto& c : cases) {
    const NoteEntry* e = findNote(s.notes, c.id);
    ASSERT_NE(e, nullptr) << c.id;
    EXPECT_EQ(e->kind, c.kind) << c.id;
    EXPECT_EQ(e->title, c.title) << c.id;
    EXPECT_EQ(e->extension, c.extension) << c.id;
    // Files listed as binary give empty text although README and .gitignore both have bytes on
    // disk.
    EXPECT_EQ(e->text(), c.content) << c.id;
    EXPECT_EQ(e->folderId, kNotesRootId);
    EXPECT_EQ(e->relativePath, e->id);
  }
}

TEST_F(NotesScanTest, NonUtf8TextFileIsListedAsBinary) {
  // "中文" in GBK.
  testing_support::writeBytes(path("notes/gbk.txt"), QByteArray("\xD6\xD0\xCE\xC4"));
  // A valid neighbour shows that one undecodable file neither ends the scan nor drops other
  // entries. The bytes of gbk.txt fail at once: D6 opens a two-byte UTF-8 sequence, but D0 is not
  // a continuation byte (80 to BF).
  write("notes/ok.md", "fine");
  const NotesSnapshot s = NotesModuleStorage::read(root_);
  const NoteEntry* gbk = findNote(s.notes, "notes/gbk.txt");
  ASSERT_NE(gbk, nullptr);
  EXPECT_EQ(gbk->kind, NoteEntryKind::binaryFile);
  EXPECT_EQ(gbk->text(), "");
  EXPECT_NE(findNote(s.notes, "notes/ok.md"), nullptr);
}

TEST_F(NotesScanTest, ScannedFilesHoldNoTextUntilAskedAndThenReadTheirFile) {
  write("notes/a.note", "{}");
  write("notes/d/t.md", "plain");
  write("outside.txt", "not a note");
  const NotesSnapshot s = NotesModuleStorage::read(root_);
  const NoteEntry* a = findNote(s.notes, "notes/a.note");
  const NoteEntry* t = findNote(s.notes, "notes/d/t.md");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(t, nullptr);
  // isHeld must be checked before the first call of text(), because that call loads the content
  // and keeps it.
  EXPECT_FALSE(a->content.isHeld());
  EXPECT_FALSE(t->content.isHeld());

  // What the file holds when first asked is the text, and it is kept.
  write("notes/a.note", "{\"blocks\": []}");
  EXPECT_EQ(a->text(), "{\"blocks\": []}");
  // The file changes again after the first read, so the next check can only pass if the entry
  // answers with the text it kept and not with the file's present content.
  write("notes/a.note", "{}");
  EXPECT_EQ(a->text(), "{\"blocks\": []}");
  EXPECT_EQ(t->text(), "plain");

  // A record's id never reads outside the notes folder.
  NoteEntry escaped = *t;
  // The entry t has already given its text, yet the copy with the altered id must fail to read,
  // and not return "plain" or the content of outside.txt.
  escaped.id = "notes/../outside.txt";
  QString reason;
  EXPECT_FALSE(escaped.readText(&reason).has_value());
  EXPECT_FALSE(reason.isEmpty());

  // A file gone since the scan has no text, which is not an empty one.
  ASSERT_TRUE(QFile::remove(path("notes/d/t.md")));
  EXPECT_TRUE(findNote(NotesModuleStorage::read(root_).notes, "notes/d/t.md") == nullptr);
  // This entry comes from a single-file read and its text has not been asked for, so nothing is
  // held when the file is removed below.
  const std::optional<NoteEntry> single = NotesModuleStorage::readNoteEntry(root_, "notes/a.note", kNotesRootId);
  ASSERT_TRUE(single.has_value());
  ASSERT_TRUE(QFile::remove(path("notes/a.note")));
  // readText tells a failed read from an empty file by returning no value; text() does not, and
  // gives an empty string for both.
  EXPECT_FALSE(single->readText(&reason).has_value());
  EXPECT_EQ(single->text(), "");
}

TEST_F(NotesScanTest, SidecarAndFolderTimes) {
  write("notes/a/meta.json", R"({"createdAt": "2026-03-05 08:30"})");
  write("notes/b/meta.json", R"({"createdAt": "not a date"})");
  write("notes/a/x.note", "{}");
  // The fraction has six digits, more than milliseconds, and must still parse; the result is shown
  // as 03:04.
  write("notes/a/x.note.meta.json", R"({"starred": true, "createdAt": "2026-01-01T10:00:00", "updatedAt": "2026-01-02T03:04:05.123456"})");
  write("notes/a/y.note", "{}");
  // A starred value that is not a boolean discards the whole sidecar: the valid createdAt beside
  // it is ignored as well, and y shows its file's time.
  write("notes/a/y.note.meta.json", R"({"starred": "yes", "createdAt": "2026-01-01T10:00:00"})");
  write("notes/a/z.note", "{}");
  // A bad updatedAt costs less than a bad starred: createdAt is still used, but the star is lost
  // and updatedAt falls back to the file's time.
  write("notes/a/z.note.meta.json", R"({"starred": true, "createdAt": "2026-01-01T10:00:00", "updatedAt": "bad"})");
  write("notes/a/u.note", "{}");
  write("notes/a/u.note.meta.json", R"({"updatedAt": "2026-01-02T03:04:05Z"})");
  // A sidecar led by a byte-order mark reads; one that is not UTF-8 counts
  // as none.
  write("notes/a/v.note", "{}");
  testing_support::writeBytes(path("notes/a/v.note.meta.json"),
                              "\xEF\xBB\xBF{\"starred\": true, \"createdAt\": \"2026-01-01T10:00:00\"}");
  write("notes/a/w.note", "{}");
  // The JSON is well formed apart from two bytes that are not UTF-8 in a field of no interest, and
  // that alone makes the star and the date count for nothing.
  testing_support::writeBytes(path("notes/a/w.note.meta.json"),
                              "{\"starred\": true, \"createdAt\": \"2026-01-01T10:00:00\", \"x\": \"\xD6\xD0\"}");
  const NotesSnapshot s = NotesModuleStorage::read(root_);
  ASSERT_EQ(s.folders.size(), 2u);
  EXPECT_EQ(s.folders[0].createdAt, "2026-03-05 08:30");
  // The unreadable date is replaced by the current time as the test sees it, the same 2026-03-10
  // 09:15 that the samples are stamped with.
  EXPECT_EQ(s.folders[1].createdAt, "2026-03-10 09:15");  // now

  // The sidecar of y is discarded, so its updatedAt is the time of the file itself. It serves as
  // the expected value wherever a sidecar gives no usable time.
  const QString fileTime = findNote(s.notes, "notes/a/y.note")->updatedAt;
  const NoteEntry* x = findNote(s.notes, "notes/a/x.note");
  EXPECT_TRUE(x->starred);
  EXPECT_EQ(x->createdAt, "2026-01-01 10:00");
  EXPECT_EQ(x->updatedAt, "2026-01-02 03:04");
  const NoteEntry* y = findNote(s.notes, "notes/a/y.note");
  EXPECT_FALSE(y->starred);
  EXPECT_EQ(y->createdAt, fileTime);
  const NoteEntry* z = findNote(s.notes, "notes/a/z.note");
  EXPECT_FALSE(z->starred);
  EXPECT_EQ(z->createdAt, "2026-01-01 10:00");
  EXPECT_EQ(z->updatedAt, fileTime);
  const NoteEntry* v = findNote(s.notes, "notes/a/v.note");
  EXPECT_TRUE(v->starred);
  EXPECT_EQ(v->createdAt, "2026-01-01 10:00");
  const NoteEntry* w = findNote(s.notes, "notes/a/w.note");
  EXPECT_FALSE(w->starred);
  EXPECT_EQ(w->createdAt, fileTime);
  // A zone: universal time.
  EXPECT_EQ(findNote(s.notes, "notes/a/u.note")->updatedAt, "2026-01-02 03:04");
}

// A sidecar counts only when it is a file: a folder of that name, or a
// sidecar that went missing, leaves the note its file's times.
TEST_F(NotesScanTest, ASidecarThatIsNotAFileCountsAsNone) {
  preventSeeding();
  write("notes/a/kept.note", "{}");
  write("notes/a/kept.note.meta.json", R"({"starred": true, "createdAt": "2026-01-01T10:00:00"})");
  write("notes/a/folder.note", "{}");
  // The folder has exactly the name a sidecar for folder.note would have, so a check for mere
  // existence would take it for one.
  ASSERT_TRUE(QDir().mkpath(path("notes/a/folder.note.meta.json")));
  write("notes/a/folder.note.meta.json/inside.md", "x");
  write("notes/a/plain.note", "{}");
  const NotesSnapshot s = NotesModuleStorage::read(root_);
  // The four are kept, folder, plain and keep.md; inside.md is not among them, so the folder with
  // the sidecar's name is not walked as a notes folder.
  ASSERT_EQ(s.notes.size(), 4u);  // with notes/keep.md
  const NoteEntry* kept = findNote(s.notes, "notes/a/kept.note");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->starred);
  EXPECT_EQ(kept->createdAt, "2026-01-01 10:00");
  for (const char* id : {"notes/a/folder.note", "notes/a/plain.note"}) {
    SCOPED_TRACE(id);
    const NoteEntry* note = findNote(s.notes, QString::fromLatin1(id));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->starred);
    // With no sidecar to separate them, both times come from the same file time and must be equal.
    EXPECT_EQ(note->createdAt, note->updatedAt);
    EXPECT_NE(note->createdAt, "2026-01-01 10:00");
  }
}

// Notes are listed latest first; notes of the same minute keep the order of
// the walk (folders and files by name, depth first).
TEST_F(NotesScanTest, NotesAreListedLatestFirstAndTiesKeepTheWalkOrder) {
  // Ties are judged by the minute: r is 59 seconds later than p, yet both count as 10:00, so p
  // stays ahead because folder a is walked before b. In the same way a/q.note precedes c.note at
  // 09:00.
  const std::vector<std::pair<QString, QString>> notes = {
      {"notes/a/p.note", "2026-01-02T10:00:00"}, {"notes/a/q.note", "2026-03-01T09:00:00"},
      {"notes/b/r.note", "2026-01-02T10:00:59"}, {"notes/b/s.note", "2025-12-31T23:59:00"},
      {"notes/b/t.note", "2026-06-01T00:00:00"}, {"notes/c.note", "2026-03-01T09:00:00"},
  };
  for (const auto& [id, updated] : notes) {
    write(id, "{}");
    write(id + ".meta.json", QStringLiteral(R"({"updatedAt": "%1"})").arg(updated));
  }
  const NotesSnapshot s = NotesModuleStorage::read(root_);
  QStringList order;
  for (const auto& e : s.notes) order << e.id + "@" + e.updatedAt;
  EXPECT_EQ(order.join("|").toStdString(),
            "notes/b/t.note@2026-06-01 00:00|notes/a/q.note@2026-03-01 09:00|notes/c.note@2026-03-01 09:00"
            "|notes/a/p.note@2026-01-02 10:00|notes/b/r.note@2026-01-02 10:00|notes/b/s.note@2025-12-31 23:59");
}

TEST_F(NotesScanTest, TrashAtAnyDepthAndTrashRecords) {
  preventSeeding();
  write("notes/.trash/old.note", "{}");
  write("notes/.trash/old.note.meta.json", R"({"starred": false, "trashedAt": "2026-02-01T12:00:00.000"})");
  write("notes/.trash/plain.md", "x");
  write("notes/.trash/plain.md.trashmeta.json", R"({"trashedAt": "2026-02-02T12:00:00.000"})");
  // A trashed file that is not a native note needs its .trashmeta.json to be listed; this one has
  // none and is missing from the expected list below.
  write("notes/.trash/norecord.md", "x");
  write("notes/.trash/nomark.note", "{}");
  write("notes/.trash/nomark.note.meta.json", R"({"starred": false})");
  // A trashed folder keeps its trashedAt in its own meta.json. It is listed as one item, and in.md
  // inside it gets no entry of its own.
  write("notes/.trash/box/meta.json", R"({"trashedAt": "2026-02-03 08:00"})");
  write("notes/.trash/box/in.md", "x");
  write("notes/a/.trash/deep.md", "x");
  write("notes/a/.trash/deep.md.trashmeta.json", R"({"trashedAt": "2026-02-04T00:00:00"})");
  const NotesSnapshot s = NotesModuleStorage::read(root_);
  QStringList trash;
  for (const auto& e : s.trashNotes) trash << e.id + "@" + e.trashedAt;
  // nomark.note has no "trashedAt": its sidecar's modification time (today) counts.
  const NoteEntry* nomark = findNote(s.trashNotes, "notes/.trash/nomark.note");
  ASSERT_NE(nomark, nullptr);
  // Trash is listed latest first. The time of nomark.note is taken from the result because it
  // depends on when the test runs; it leads the list because its sidecar has only just been
  // written.
  EXPECT_EQ(trash.join("|").toStdString(),
            ("notes/.trash/nomark.note@" + nomark->trashedAt +
             "|notes/a/.trash/deep.md@2026-02-04 00:00|notes/.trash/plain.md@2026-02-02 12:00"
             "|notes/.trash/old.note@2026-02-01 12:00").toStdString());
  // A trashed note reports the root as its folder, even when its .trash lies inside notes/a.
  EXPECT_EQ(findNote(s.trashNotes, "notes/a/.trash/deep.md")->folderId, kNotesRootId);
  EXPECT_EQ(findNote(s.trashNotes, "notes/.trash/box/in.md"), nullptr);
  // Only box is a trash folder; the .trash folders themselves are not listed, either here or among
  // the live folders.
  ASSERT_EQ(s.trashFolders.size(), 1u);
  EXPECT_EQ(s.trashFolders[0].trashedAt, "2026-02-03 08:00");
  EXPECT_FALSE(s.trashFolders[0].parentId.has_value());
  ASSERT_EQ(s.folders.size(), 1u);  // notes/a
}

// Links are never followed: whatever they point at (a folder above, a file
// of the tree, a file outside the data root, nothing) is neither read nor
// listed, in the live tree or in the trash.
TEST_F(NotesScanTest, LinksAreNeitherFollowedNorListed) {
  preventSeeding();
  write("notes/a/x.md", "x");
  const QString outside = temp_.path() + QStringLiteral("/outside/secret.md");
  testing_support::writeText(outside, QStringLiteral("outside the root"));
  struct Link {
    const char* at;
    QString target;
  };
  // The loop link would make a walk that follows it endless. The relative target climbs out of a,
  // notes and the root, and the same outside file is linked as both .md and .note so that text
  // files and native notes are covered.
  const std::vector<Link> links = {
      {"notes/a/loop", path("notes")},
      {"notes/link.md", path("notes/a/x.md")},
      {"notes/secret.md", outside},
      {"notes/secret.note", outside},
      {"notes/a/relative.md", QStringLiteral("../../../outside/secret.md")},
      {"notes/broken.md", QStringLiteral("/nonexistent/target")},
      {"notes/.trash/trashed.md", outside},
  };
  // A trash record, so that a followed link would be listed in the trash.
  write("notes/.trash/trashed.md.trashmeta.json", "{\"trashedAt\": \"2026-02-02T12:00:00\"}");
  for (const Link& link : links) {
    ASSERT_EQ(::symlink(link.target.toUtf8().constData(), path(link.at).toUtf8().constData()), 0) << link.at;
  }
  const NotesSnapshot s = NotesModuleStorage::read(root_);
  // A link to a folder must not be listed as a folder either: notes/a/loop would make this two.
  ASSERT_EQ(s.folders.size(), 1u);
  EXPECT_EQ(s.folders[0].id, "notes/a");
  QStringList listed;
  for (const auto& note : s.notes) listed << note.id;
  for (const auto& note : s.trashNotes) listed << note.id;
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"notes/a/x.md", "notes/keep.md"}));
  for (const auto& note : s.notes) EXPECT_FALSE(note.text().contains("outside the root")) << note.id.toStdString();
}

// A scan cancelled before it got going (its workspace left the root) writes
// no samples into the root it no longer belongs to.
TEST_F(NotesScanTest, ACancelledScanEndsWithoutSeedingTheRoot) {
  // The flag is set before the scan starts, so read must notice it before it reaches the seeding
  // step. The folder is empty here, which would otherwise bring in the samples.
  ReadCancellation cancel;
  cancel.cancel();
  EXPECT_THROW(NotesModuleStorage::read(root_, &cancel), ReadCancelledError);
  EXPECT_TRUE(testing_support::entries(path("notes")).isEmpty());
}

TEST(IoLimiterTest, WaitersStartInArrivalOrderWithinTheLimit) {
  IoLimiter limiter(2);
  std::mutex m;
  std::condition_variable cv;
  // Counts permits to finish. Each job takes one before it leaves the limiter, so the test decides
  // how many jobs end; m guards this count and the started list.
  int released = 0;
  std::atomic<int> maxSeen{0};
  std::vector<int> started;
  QThreadPool pool;
  // All six jobs must be able to block at the same time. With fewer than six threads some would
  // never reach the limiter, and the arrival loop below would spin forever.
  pool.setMaxThreadCount(8);
  std::vector<QFuture<void>> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(QtConcurrent::run(&pool, [&, i] {
      limiter.run([&] {
        std::unique_lock lock(m);
        started.push_back(i);
        // The load and the store are separate steps, but every job does them while holding m, so
        // no higher value is lost.
        maxSeen = std::max(maxSeen.load(), limiter.activeCount());
        cv.wait(lock, [&] { return released > 0; });
        --released;
      });
    }));
    // Let each job arrive before the next one.
    while (limiter.activeCount() + limiter.waitingCount() < std::min(i + 1, 6)) std::this_thread::yield();
  }
  EXPECT_EQ(limiter.activeCount(), 2);
  EXPECT_EQ(limiter.waitingCount(), 4);
  // End the running jobs one at a time: each end starts exactly the next waiter.
  for (size_t i = 0; i < 6; ++i) {
    {
      // The permit is added under the mutex so that a job cannot miss it between testing its
      // condition and going to sleep.
      std::lock_guard lock(m);
      ++released;
    }
    cv.notify_all();
    // Two jobs start at once and each ending admits one more: 3 have started after the first round
    // (i = 0), 6 after the fourth (i = 3), and the last two rounds have no waiter left to admit.
    const size_t expected = std::min<size_t>(i + 3, 6);
    for (;;) {
      // The lock is taken anew on each pass, so jobs can get in between checks. Waiting for
      // released to reach 0 ensures that the permit was used, which is the only sign of progress
      // in the last two rounds.
      std::lock_guard lock(m);
      if (started.size() >= expected && released == 0) break;
    }
  }
  // The jobs refer to local variables of this test, and started is read below without the lock, so
  // all of them must have ended first.
  for (auto& job : jobs) job.waitForFinished();
  EXPECT_LE(maxSeen.load(), 2);
  ASSERT_EQ(started.size(), 6u);
  // The first two are left out because they run side by side and may record themselves in either
  // order; the four that waited must follow by arrival.
  EXPECT_EQ(std::vector<int>(started.begin() + 2, started.end()), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(limiter.activeCount(), 0);
}

}  // namespace

namespace {

// Linux keeps a nice value for each thread, so passing the thread id reads the calling thread's
// own value and not that of the main thread.
int niceOfCurrentThread() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// The scan's own reader threads run below the window's priority, while the
// thread that asked for the scan (a worker of a shared pool at start-up)
// comes back with the priority it had: the next job on it must not inherit
// the lowered one.
TEST_F(NotesScanTest, ReaderThreadsYieldToTheWindowAndTheCallerKeepsItsPriority) {
  for (int i = 0; i < 300; ++i) {
    write(QStringLiteral("notes/n%1.note").arg(i), QStringLiteral("note %1").arg(i));
  }
  // The start value lies outside the nice range of -20 to 19, so a value that was never stored
  // cannot be mistaken for a real one.
  std::atomic_int before = -100;
  std::atomic_int after = -100;
  // The scan is started from a thread of its own, and both readings are taken on that thread,
  // around the call.
  std::thread caller([&] {
    before = niceOfCurrentThread();
    EXPECT_GE(NotesModuleStorage::read(root_).notes.size(), 300u);
    after = niceOfCurrentThread();
  });
  caller.join();
  EXPECT_EQ(after.load(), before.load());

  std::atomic_int lowered = -100;
  std::thread reader([&] {
    background_priority::lowerCurrentThread();
    background_priority::lowerCurrentThread();  // once only
    lowered = niceOfCurrentThread();
  });
  reader.join();
  // Lowering adds 10 up to the limit of 19, and the second call adds nothing: from 0 the result is
  // 10, from 15 it is 19. A new thread starts with its creator's nice value, so before is the
  // right base here too.
  EXPECT_EQ(lowered.load(), std::min(19, before.load() + 10));
  EXPECT_EQ(niceOfCurrentThread(), before.load());
}

}  // namespace

// Scans share their threads: two scans of two roots at once, again and
// again, each give their own root's notes, all of them.
TEST_F(NotesScanTest, ScansOfTwoRootsAtOnceEachReadTheirOwnRoot) {
  const QString other = temp_.path() + QStringLiteral("/other");
  // Each root gets 150 files under names the other does not use, so a note that strays into the
  // wrong scan shows up by title. Titles come from file names: "mine12", not the content "mine
  // 12".
  for (int i = 0; i < 150; ++i) {
    write(QStringLiteral("notes/f%1/mine%2.note").arg(i % 5).arg(i), QStringLiteral("mine %1").arg(i));
    testing_support::writeText(other + QStringLiteral("/notes/g%1/theirs%2.md").arg(i % 7).arg(i),
                               QStringLiteral("theirs %1").arg(i));
  }
  // Sorting removes the order by update time. The expected lists are sorted in the same way, which
  // puts "mine10" before "mine2".
  auto titles = [](const NotesSnapshot& snapshot) {
    QStringList out;
    for (const auto& note : snapshot.notes) out << note.title;
    out.sort();
    return out;
  };
  QStringList mine;
  QStringList theirs;
  for (int i = 0; i < 150; ++i) {
    mine << QStringLiteral("mine%1").arg(i);
    theirs << QStringLiteral("theirs%1").arg(i);
  }
  mine.sort();
  theirs.sort();
  for (int round = 0; round < 5; ++round) {
    QStringList readMine;
    QStringList readTheirs;
    // Each thread fills a list of its own, and the lists are read only after both joins, so the
    // test needs no lock.
    std::thread first([&] { readMine = titles(NotesModuleStorage::read(root_)); });
    std::thread second([&] { readTheirs = titles(NotesModuleStorage::read(other)); });
    first.join();
    second.join();
    // Whole lists are compared, so a missing, repeated or foreign note fails the round, and the
    // round number is printed with it.
    EXPECT_EQ(readMine, mine) << round;
    EXPECT_EQ(readTheirs, theirs) << round;
  }
}
