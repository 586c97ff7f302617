#include <QDirIterator>
#include <cerrno>
#include <QThread>

#include <QFile>
#include <atomic>
#include <cstdio>

#include "core/diagnostics/diagnostic_log.h"
#include "features/notes/domain/note_text_form.h"
#include "core/storage/storage_fs.h"
#include "support/notes_test_fixture.h"

namespace {

using NotesWritesTest = NotesStorageFixture;

QStringList tree(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next().mid(folder.size() + 1);
  out.sort();
  return out;
}

TEST_F(NotesWritesTest, NewNoteDocumentAndSidecarAreExact) {
  const QString id = NotesModuleStorage::createNativeNote(root_, " a/b:c ", kNotesRootId);
  EXPECT_EQ(id, "notes/a_b_c.note");
  EXPECT_EQ(text("notes/a_b_c.note").toStdString(),
            "{\n  \"format\": \"blocks_v1\",\n  \"version\": 1,\n  \"blocks\": [\n    {\n      \"id\": \"b1\",\n"
            "      \"type\": \"paragraph\",\n      \"delta\": [\n        {\n          \"insert\": \"\\n\"\n        }\n"
            "      ]\n    }\n  ]\n}");
  EXPECT_EQ(text("notes/a_b_c.note.meta.json").toStdString(),
            "{\n  \"starred\": false,\n  \"createdAt\": \"2026-03-10T09:15:30.000\",\n"
            "  \"updatedAt\": \"2026-03-10T09:15:30.000\"\n}");
  EXPECT_EQ(NotesModuleStorage::createNativeNote(root_, "   ", kNotesRootId), "notes/untitled.note");
}

TEST_F(NotesWritesTest, QueuedSavesLandInOrderAndSidecarFollowsTheEntry) {
  const QString id = NotesModuleStorage::createNativeNote(root_, "周报", kNotesRootId);
  NoteEntry entry = entryAt(root_, id);
  entry.starred = true;
  entry.createdAt = "2026-01-02 03:04";
  clock_->advanceMs(60000);
  for (int i = 1; i <= 20; ++i) NotesModuleStorage::writeNoteContent(root_, entry, QStringLiteral("text %1").arg(i));
  NotesModuleStorage::waitForQueuedWritesUnderPath(path(id));
  EXPECT_EQ(text(id), "text 20");
  EXPECT_EQ(text(id + ".meta.json").toStdString(),
            "{\n  \"starred\": true,\n  \"createdAt\": \"2026-01-02T03:04:00.000\",\n"
            "  \"updatedAt\": \"2026-03-10T09:16:30.000\"\n}");
  EXPECT_EQ(NotesModuleStorage::pendingWriteQueueCount(), 0);

  // Binary files are never written; text files get no sidecar.
  write("notes/a.bin", "bytes");
  write("notes/b.md", "old");
  NotesModuleStorage::writeNoteContent(root_, entryAt(root_, "notes/a.bin"), "changed");
  NotesModuleStorage::writeNoteContent(root_, entryAt(root_, "notes/b.md"), "new");
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text("notes/a.bin"), "bytes");
  EXPECT_EQ(text("notes/b.md"), "new");
  EXPECT_FALSE(exists("notes/b.md.meta.json"));
}

TEST_F(NotesWritesTest, ThreeQueuedSavesThenAMove) {
  const QString id = NotesModuleStorage::createNativeNote(root_, "周报", kNotesRootId);
  NotesModuleStorage::createFolder(root_, "归档", std::nullopt);
  const NoteEntry entry = entryAt(root_, id);
  // A slow first job keeps the saves queued while the move starts.
  NotesModuleStorage::enqueueFileWrite(path(id), [] { QThread::msleep(100); });
  for (const char* t : {"one", "two", "three"}) NotesModuleStorage::writeNoteContent(root_, entry, t);
  const QString moved = NotesModuleStorage::moveNote(root_, entry, "notes/归档");
  EXPECT_EQ(moved, "notes/归档/周报.note");
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text(moved), "three");
  EXPECT_TRUE(exists(moved + ".meta.json"));
  EXPECT_FALSE(exists(id));
  EXPECT_FALSE(exists(id + ".meta.json"));
}

TEST_F(NotesWritesTest, FailedSaveIsLoggedTwiceAndTheNextSaveRuns) {
  DiagnosticLog::configure(temp_.path() + "/diag", false);
  const QString target = path("notes/blocked.md");
  QDir().mkpath(target);  // a folder where the file should be: the rename fails
  NotesModuleStorage::enqueueFileWrite(target, [target] { NotesModuleStorage::atomicWriteText(target, "x"); });
  NotesModuleStorage::waitForAllQueuedWrites();
  QDir().rmdir(target);
  NotesModuleStorage::enqueueFileWrite(target, [target] { NotesModuleStorage::atomicWriteText(target, "y"); });
  NotesModuleStorage::waitForAllQueuedWrites();
  DiagnosticLog::flush();
  const QString log = testing_support::readText(*DiagnosticLog::currentFile());
  DiagnosticLog::close();
  EXPECT_EQ(log.count("\"notes.write\""), 2) << log.toStdString();
  EXPECT_EQ(text("notes/blocked.md"), "y");
}

TEST_F(NotesWritesTest, NextAvailableNameCountsEveryKindOfEntry) {
  // A file blocks a folder name and a folder a file name: both cannot share a path.
  write("notes/项目", "a file");
  QDir().mkpath(path("notes/x.md"));
  EXPECT_EQ(NotesModuleStorage::nextAvailableName(path("notes"), "项目", true), "项目 2");
  EXPECT_EQ(NotesModuleStorage::nextAvailableName(path("notes"), "x.md", false), "x 2.md");
  write("notes/r.pdf", "");
  write("notes/r 2.pdf", "");
  EXPECT_EQ(NotesModuleStorage::nextAvailableName(path("notes"), "r.pdf", false), "r 3.pdf");
  EXPECT_EQ(NotesModuleStorage::nextAvailableName(path("notes"), "r.pdf", false, QString("r.pdf")), "r.pdf");
}

// --- attachments ---

struct PruneCase {
  const char* name;
  const char* document;
  QStringList kept;  // files left in the attachment folder
};

TEST_F(NotesWritesTest, PruningKeepsExactlyTheReferencedFiles) {
  const QString blocks = R"({"format":"blocks_v1","version":1,"blocks":[%1]})";
  const PruneCase cases[] = {
      {"backslash reference", R"({"id":"i","type":"image","path":"周报.note.assets\\a.png"})", {"a.png"}},
      {"slash reference", R"({"id":"i","type":"image","path":"周报.note.assets/sub/b.png"})", {"sub", "sub/b.png"}},
      {"climbing reference", R"({"id":"i","type":"image","path":"周报.note.assets/../周报.note.assets/a.png"})", {}},
      {"other case", R"({"id":"i","type":"image","path":"周报.note.assets\\A.PNG"})", {}},
      {"delta image and poster",
       R"({"id":"p","type":"paragraph","delta":[{"insert":{"image":"周报.note.assets/a.png"}}]},{"id":"v","type":"video","path":"x","posterPath":"周报.note.assets\\sub\\b.png"})",
       {"a.png", "sub", "sub/b.png"}},
      {"custom embed",
       R"({"id":"p","type":"paragraph","delta":[{"insert":{"custom":"{\"file\":\"{\\\"path\\\":\\\"周报.note.assets\\\\\\\\a.png\\\"}\"}"}}]})",
       {"a.png"}},
      {"list item delta",
       R"({"id":"l","type":"check_list","items":[{"checked":false,"delta":[{"insert":{"image":"周报.note.assets/a.png"}}]}]})",
       {"a.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString note = path("notes/周报.note");
    QDir(path("notes/周报.note.assets")).removeRecursively();
    write("notes/周报.note.assets/a.png", "a");
    write("notes/周报.note.assets/sub/b.png", "b");
    const QString doc = blocks.arg(QString::fromUtf8(c.document));
    ASSERT_TRUE(NotesModuleStorage::extractReferencedNoteAssets(doc, "周报.note.assets").has_value());
    NotesModuleStorage::cleanupNoteAssetsForContent(note, doc);
    if (c.kept.isEmpty()) {
      EXPECT_FALSE(exists("notes/周报.note.assets"));
    } else {
      EXPECT_EQ(tree(path("notes/周报.note.assets")), c.kept);
    }
  }
}

TEST_F(NotesWritesTest, PruningDeletesNothingWhenUnsure) {
  const QString note = path("notes/周报.note");
  write("notes/周报.note.assets/a.png", "a");
  // Not a block document.
  NotesModuleStorage::cleanupNoteAssetsForContent(note, "plain words");
  // A document that still names another attachment folder.
  NotesModuleStorage::cleanupNoteAssetsForContent(
      note, R"({"format":"blocks_v1","blocks":[{"id":"i","type":"image","path":"旧名.note.assets\\a.png"}]})");
  EXPECT_EQ(tree(path("notes/周报.note.assets")), QStringList{"a.png"});
  // Wrongly typed values stop the pruning with an error.
  EXPECT_THROW(NotesModuleStorage::cleanupNoteAssetsForContent(
                   note, R"({"format":"blocks_v1","blocks":[{"id":"i","type":"image","path":5}]})"),
               JsonTypeError);
  EXPECT_EQ(tree(path("notes/周报.note.assets")), QStringList{"a.png"});
}

TEST_F(NotesWritesTest, ImportsIntoANote) {
  preventSeeding();
  const QString id = NotesModuleStorage::createNativeNote(root_, "周报", kNotesRootId);
  const NoteEntry entry = entryAt(root_, id);
  write("outside/photo.png", "png");
  EXPECT_EQ(NotesModuleStorage::importFileIntoNote(root_, entry, path("outside/photo.png")), "周报.note.assets\\photo.png");
  EXPECT_EQ(NotesModuleStorage::importFileIntoNote(root_, entry, path("outside/photo.png")),
            "周报.note.assets\\photo 2.png");
  EXPECT_EQ(NotesModuleStorage::importFileIntoNote(root_, entry, path("outside/missing.png")),
            path("outside/missing.png"));
  const QString ms = QString::number(clock_->nowMicros() / 1000);
  EXPECT_EQ(NotesModuleStorage::importClipboardImageIntoNote(root_, entry, "P1"),
            "周报.note.assets\\pasted-image-" + ms + ".png");
  EXPECT_EQ(NotesModuleStorage::importClipboardImageIntoNote(root_, entry, "P2"),
            "周报.note.assets\\pasted-image-" + ms + " 2.png");
  EXPECT_EQ(testing_support::readBytes(path("notes/周报.note.assets/pasted-image-" + ms + " 2.png")), "P2");
}

TEST_F(NotesWritesTest, RewriteAssetReferences) {
  const QString doc = QStringLiteral(
      R"({"format":"blocks_v1","version":1,"blocks":[{"id":"i","type":"image","path":"周报.note.assets\\a.png","caption":"","width":null,"height":null},{"id":"p","type":"paragraph","delta":[{"insert":{"image":"周报.note.assets/b.png"}},{"insert":{"custom":"{\"file\":\"{\\\"path\\\":\\\"周报.note.assets/c.pdf\\\"}\"}"}},{"insert":"周报.note.assets\\text stays\n"}]}]})");
  const QString out = NotesModuleStorage::rewriteAssetReferences(doc, "周报.note.assets", "月报 2.note.assets");
  const auto refs = NotesModuleStorage::extractReferencedNoteAssets(out, "月报 2.note.assets");
  ASSERT_TRUE(refs);
  EXPECT_FALSE(refs->foreignPrefix);
  EXPECT_EQ(refs->paths, (QSet<QString>{"a.png", "b.png", "c.pdf"}));
  EXPECT_TRUE(out.contains("月报 2.note.assets\\\\a.png"));
  EXPECT_TRUE(out.contains("周报.note.assets\\\\text stays"));
  EXPECT_EQ(NotesModuleStorage::rewriteAssetReferences("not json", "a", "b"), "not json");
}

TEST_F(NotesWritesTest, IdsOutsideTheNotesFolderAreRefused) {
  write("secret.txt", "keep");
  NoteEntry outside;
  outside.id = "notes/../secret.txt";
  outside.kind = NoteEntryKind::textFile;
  EXPECT_THROW(NotesModuleStorage::pathForId(root_, outside.id), NotesStorageError);
  EXPECT_THROW(NotesModuleStorage::deleteNote(root_, "notes/../secret.txt"), NotesStorageError);
  EXPECT_THROW(NotesModuleStorage::permanentlyDeleteTrashFolder(root_, "notes/../../x"), NotesStorageError);
  NotesModuleStorage::writeNoteContent(root_, outside, "overwritten");
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text("secret.txt"), "keep");
}

// A save looks at the file before replacing it: bytes another program wrote
// since the app read the file (the save's base) or last wrote it are kept
// beside it, once, and told; the app's own bytes never are. A save that
// failed and is written again without a base still finds a later outside
// change.
TEST_F(NotesWritesTest, ASaveKeepsWhatAnotherProgramWroteBesideTheFile) {
  NotesOutsideVersions::take();
  write("notes/n.md", "read");
  const NoteEntry entry = entryAt(root_, "notes/n.md");
  const QString file = path("notes/n.md");
  auto copies = [&] {
    QStringList texts;
    for (const QString& name : QDir(path("notes")).entryList({"n.md.unreadable-*"}, QDir::Files, QDir::Name)) {
      texts << text("notes/" + name);
    }
    texts.sort();
    return texts;
  };
  auto save = [&](const QString& mine, const std::optional<QString>& base) {
    QFuture<void> done = NotesModuleStorage::writeNoteContent(root_, entry, mine, base);
    NotesModuleStorage::waitForAllQueuedWrites();
    try {
      done.waitForFinished();
      return true;
    } catch (...) {
      return false;
    }
  };

  // As read, then as last written: nothing kept.
  ASSERT_TRUE(save("mine 1", QStringLiteral("read")));
  ASSERT_TRUE(save("mine 2", QStringLiteral("mine 1")));
  EXPECT_EQ(copies(), QStringList{});
  EXPECT_TRUE(NotesOutsideVersions::take().empty());

  // Another program wrote meanwhile: its text is kept beside the file.
  write("notes/n.md", "theirs 1");
  ASSERT_TRUE(save("mine 3", QStringLiteral("mine 2")));
  EXPECT_EQ(text("notes/n.md"), "mine 3");
  EXPECT_EQ(copies(), QStringList{"theirs 1"});
  const auto told = NotesOutsideVersions::take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, file);
  EXPECT_EQ(testing_support::readText(told[0].copy), "theirs 1");

  // The write fails after keeping the other program's text; written again
  // without a base, that text is not kept twice.
  write("notes/n.md", "theirs 2");
  StorageFs::setBeforeWriteHook([file](const QString& target) {
    if (target.startsWith(file)) StorageFs::throwOsError(QStringLiteral("Cannot open file"), target, ENOSPC);
  });
  EXPECT_FALSE(save("mine 4", QStringLiteral("mine 3")));
  StorageFs::setBeforeWriteHook(nullptr);
  EXPECT_EQ(text("notes/n.md"), "theirs 2");
  ASSERT_TRUE(save("mine 4", std::nullopt));
  EXPECT_EQ(text("notes/n.md"), "mine 4");
  EXPECT_EQ(copies(), (QStringList{"theirs 1", "theirs 2"}));

  // Without a base, a change after the app's last write is still found.
  write("notes/n.md", "theirs 3");
  ASSERT_TRUE(save("mine 5", std::nullopt));
  EXPECT_EQ(copies(), (QStringList{"theirs 1", "theirs 2", "theirs 3"}));
  EXPECT_EQ(NotesOutsideVersions::take().size(), 2u);
}

}  // namespace

namespace {

// Another program writes the note file while a save runs, between the
// save's look at the file and its replacement: in place (its bytes
// rewritten) or by its own temporary file renamed over it. The save still
// writes the app's text and keeps the other version beside the file, and
// tells it once, whether the file system swaps the two files in one step
// or the save compares the file's stamp before its rename.
TEST_F(NotesWritesTest, AWriteLandingDuringASaveIsKeptBesideTheFile) {
  struct Case {
    const char* file;
    bool inPlace;
    bool swap;
  };
  const Case cases[] = {
      {"notes/a.note", true, true},  {"notes/a.note", false, true},  {"notes/b.md", true, true},
      {"notes/b.md", false, true},   {"notes/c.note", true, false},  {"notes/d.md", false, false},
  };
  struct Reset {
    ~Reset() {
      NotesModuleStorage::setBeforeReplaceHook(nullptr);
      NotesModuleStorage::setSwapReplacementAllowed(true);
    }
  } reset;
  NotesOutsideVersions::take();
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 in place %2 swap %3").arg(c.file).arg(c.inPlace).arg(c.swap).toStdString());
    const QString id = QString::fromLatin1(c.file);
    write(id, "read");
    const NoteEntry entry = entryAt(root_, id);
    const QString file = path(id);
    NotesModuleStorage::setSwapReplacementAllowed(c.swap);
    auto landed = std::make_shared<std::atomic<int>>(0);
    NotesModuleStorage::setBeforeReplaceHook([file, inPlace = c.inPlace, landed](const QString& target) {
      if (target != file || landed->fetch_add(1) > 0) return;
      if (inPlace) {
        QFile other(target);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        other.write("theirs");
      } else {
        testing_support::writeText(target + QStringLiteral(".theirs~"), QStringLiteral("theirs"));
        ASSERT_EQ(::rename(QFile::encodeName(target + QStringLiteral(".theirs~")).constData(),
                           QFile::encodeName(target).constData()),
                  0);
      }
    });
    QFuture<void> saved = NotesModuleStorage::writeNoteContent(root_, entry, QStringLiteral("mine"), QStringLiteral("read"));
    NotesModuleStorage::waitForAllQueuedWrites();
    EXPECT_NO_THROW(saved.waitForFinished());
    NotesModuleStorage::setBeforeReplaceHook(nullptr);
    EXPECT_EQ(text(id), "mine");
    const QString name = QFileInfo(file).fileName();
    const QStringList copies = QDir(path("notes")).entryList({name + ".unreadable-*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(text("notes/" + copies.front()), "theirs");
    const auto told = NotesOutsideVersions::take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, file);
    EXPECT_EQ(told[0].copy, path("notes/" + copies.front()));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(path("notes")).entryList({name + ".*.tmp", name + ".theirs~"}, QDir::Files), QStringList{});
  }
}

// A text file keeps its byte order mark and its line endings when the app
// saves it, and its first save raises no alarm: the text read (the mark
// dropped, CR LF kept) and the field's text (LF) are the file's own text.
// A native note is written as its text is, whatever its file held.
TEST_F(NotesWritesTest, ASaveKeepsATextFilesByteOrderMarkAndLineEndings) {
  NotesOutsideVersions::take();
  const QByteArray bom("\xEF\xBB\xBF", 3);
  struct Case {
    const char* id;
    QByteArray onDisk;
    QString typed;
    QByteArray written;
  };
  const Case cases[] = {
      {"notes/bom.md", bom + "# BOM md\n\nbom line\n", "# BOM md\n\nbom line B\n", bom + "# BOM md\n\nbom line B\n"},
      {"notes/crlf.txt", "one\r\ntwo\r\n", "one\ntwo!\n", "one\r\ntwo!\r\n"},
      {"notes/both.md", bom + "a\r\nb", "a\nbc", bom + "a\r\nbc"},
      {"notes/plain.md", "a\nb", "a\nbc", "a\nbc"},
      {"notes/bom.note", bom + "{}", "{\"x\": 1}", "{\"x\": 1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testing_support::writeBytes(path(c.id), c.onDisk);
    const NoteEntry entry = entryAt(root_, c.id);
    const QString read = entry.readText().value_or(QString());
    // The first save starts from the text read; the second from the first.
    QFuture<void> first = NotesModuleStorage::writeNoteContent(root_, entry, c.typed, read);
    NotesModuleStorage::waitForAllQueuedWrites();
    EXPECT_NO_THROW(first.waitForFinished());
    EXPECT_EQ(testing_support::readBytes(path(c.id)), c.written);
    QFuture<void> second = NotesModuleStorage::writeNoteContent(root_, entry, c.typed + "2", c.typed);
    NotesModuleStorage::waitForAllQueuedWrites();
    EXPECT_NO_THROW(second.waitForFinished());
    EXPECT_EQ(noteTextFormOf(testing_support::readBytes(path(c.id))), noteTextFormOf(c.written));
    const QString name = QFileInfo(path(c.id)).fileName();
    EXPECT_EQ(QDir(path("notes")).entryList({name + ".unreadable-*"}, QDir::Files), QStringList{});
  }
  EXPECT_TRUE(NotesOutsideVersions::take().empty());
}

}  // namespace
