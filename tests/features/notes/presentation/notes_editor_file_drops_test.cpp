/*
 * Follows dropped files from their paths to the embeds in a note. Paths are first expanded into a
 * flat list of files, each is copied into the note's assets by an importer, and the stored path's
 * extension then decides the kind of embed. The copying and the insertion into the editor are
 * separate steps joined by a result object; the fixture runs them one after the other on the
 * test's thread. Failures and empty drops are checked through the messages.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_preview.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_file_drops.h"
#include "support/test_support.h"
#include "note_editor_test_support.h"

namespace {

using testing_support::TempDir;

// Creates missing parent folders first. It returns nothing because the gtest ASSERT macros need a
// void function.
void writeFile(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The embed kind an insert map stands for: "video", or the custom type.
std::string kindOf(const Json& op) {
  // A video or a plain image has its own key, while other kinds are packed as text under "custom".
  // Text that cannot be unpacked gives "?", which matches no expected kind.
  const Json& insert = op["insert"];
  if (insert.contains("video")) return "video";
  if (insert.contains("image")) return "image";
  const auto embed = NoteEditorDelta::customEmbedFromText(QString::fromStdString(insert["custom"].get<std::string>()));
  return embed ? embed->type.toStdString() : "?";
}

Json payloadOf(const Json& op) { return customPayloadOf(op["insert"]); }

TEST(NotesEditorFileDropsTest, ExtensionSetsAndEmbeds) {
  struct Case {
    const char* path;
    const char* kind;
  };
  // The mixed-case names show that the extension is compared without regard to case, and a name
  // without an extension falls to the general attachment.
  const std::vector<Case> cases = {
      {"a\\Photo.JPG", "image_attachment"}, {"a\\x.gif", "image_attachment"}, {"a\\x.webp", "image_attachment"},
      {"a\\clip.WEBM", "video"},            {"a\\x.wmv", "video"},            {"a\\song.flac", "audio_file"},
      {"a\\x.M4A", "audio_file"},          {"a\\report.pdf", "file_attachment"}, {"a\\README", "file_attachment"},
  };
  for (const auto& c : cases) {
    const QString path = QString::fromUtf8(c.path);
    const Json embed = notesEditorInlineEmbedObjectForImportedPath(path, NoteEditorDelta::extensionOfPath(path));
    EXPECT_EQ(kindOf(Json{{"insert", embed}}), c.kind) << c.path;
  }
  const Json audio = notesEditorInlineEmbedObjectForImportedPath("n.note.assets\\song.flac", ".flac");
  // Compares the whole payload, so an extra or missing field fails as well.
  EXPECT_EQ(payloadOf(Json{{"insert", audio}}),
            Json::parse(R"({"kind":"audio","path":"n.note.assets\\song.flac","name":"song.flac","extension":".flac"})"));
  const Json bare = notesEditorInlineEmbedObjectForImportedPath("n.note.assets\\README", "");
  // The field is present and empty for a name without an extension, not left out.
  EXPECT_EQ(payloadOf(Json{{"insert", bare}})["extension"], "");
  const Json image = notesEditorInlineEmbedObjectForImportedPath("n.note.assets\\Photo.JPG", ".jpg");
  // An imported picture is stored without a width, so no size is fixed at the import.
  EXPECT_FALSE(payloadOf(Json{{"insert", image}}).contains("width"));
  EXPECT_TRUE(isVideoFileExtension(".MKV"));
  EXPECT_FALSE(isAudioFileExtension(".mp4"));
}

TEST(NotesEditorFileDropsTest, DroppableFilesWalkFoldersInOrder) {
  TempDir dir;
  writeFile(dir.file("a.txt"));
  writeFile(dir.file("folder/b.png"));
  writeFile(dir.file("folder/deep/c.pdf"));
  QDir().mkpath(dir.file("empty"));
  // The list mixes what a drop can hold: a path with spaces around it, a folder with its contents
  // given as a tree, an empty folder given as a plain path, a missing file and a blank entry.
  const std::vector<NotesDropItem> items = {
      {"  " + dir.file("a.txt") + " ", false, {}},
      {dir.file("folder"),
       true,
       {{dir.file("folder/b.png"), false, {}},
        {dir.file("folder/deep"), true, {{dir.file("folder/deep/c.pdf"), false, {}}}}}},
      {dir.file("empty"), false, {}},  // a folder named as a path
      {dir.file("gone.txt"), false, {}},
      {"   ", false, {}},
  };
  // The order is that of the items, with each folder replaced in place by its files, inner folders
  // included. The last three entries add nothing and raise no error.
  EXPECT_EQ(notesEditorDroppableFilePaths(items),
            (QStringList{dir.file("a.txt"), dir.file("folder/b.png"), dir.file("folder/deep/c.pdf")}));
  EXPECT_TRUE(notesEditorDroppableFilePaths({{dir.file("empty"), true, {}}}).isEmpty());
}

// A drop as the note page runs it: the copies (on a worker there), then
// the embeds at the caret and the message.
struct DropFixture : NoteEditorFixture {
  // The sources live in a second temporary folder, so a file found in the note's assets can only
  // have come from a copy.
  TempDir outside;
  std::vector<QString> messages;

  void SetUp() override { openNote(QString::fromUtf8("notes/周报.note")); }
  // The lambda reads the note entry when it is called, so it must not outlive the fixture.
  NotesFileImporter importer() {
    return [this](const QString& path) { return NotesModuleStorage::importFileIntoNote(root.path(), entry, path); };
  }
  // Runs both halves in turn: the copies, then the insertion and any message. The true asks for
  // dropped folders to be walked.
  NotesEditorFileImport drop(const QStringList& paths, const NotesFileImporter& import) {
    const NotesEditorFileImport result = notesEditorImportFiles(paths, true, import);
    notesEditorFinishFileImport(*editor, result, [this](const QString& m) { messages.push_back(m); });
    return result;
  }
};

TEST_F(DropFixture, FilesLandAtTheCaretInDropOrderCopiedIntoTheAssets) {
  // Each file contains its own name, which lets the check at the end tell the copies apart.
  for (const char* name : {"clip.webm", "song.flac", "report.pdf"}) writeFile(outside.file(name), name);
  std::vector<Json> changes;
  // Collects the reported changes, because an insertion that did not report itself would be missed
  // by the draft save.
  editor->onChanged = [&](const Json& delta) { changes.push_back(delta); };
  drop({outside.file("clip.webm"), outside.file("song.flac"), outside.file("report.pdf")}, importer());
  EXPECT_TRUE(messages.empty());
  const Json& delta = editor->currentDelta();
  // The note's text is split at the caret: "a", three embeds and "b\n".
  ASSERT_EQ(delta.size(), 5u) << delta.dump();
  EXPECT_EQ(delta[0]["insert"], "a");
  EXPECT_EQ(delta[1]["insert"]["video"], "周报.note.assets\\clip.webm");
  EXPECT_EQ(kindOf(delta[2]), "audio_file");
  EXPECT_EQ(payloadOf(delta[2])["extension"], ".flac");
  EXPECT_EQ(kindOf(delta[3]), "file_attachment");
  EXPECT_EQ(payloadOf(delta[3])["extension"], ".pdf");
  EXPECT_EQ(delta[4]["insert"], "b\n");
  // The caret ends behind the last embed: one position for "a" and one for each of the three
  // files.
  EXPECT_EQ(editor->selectionBase(), 4);
  EXPECT_FALSE(changes.empty());
  for (const char* name : {"clip.webm", "song.flac", "report.pdf"}) {
    QFile copy(root.file(QString::fromUtf8("notes/周报.note.assets/") + name));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(copy.readAll(), QByteArray(name));
  }
}

TEST_F(DropFixture, SelectionIsReplacedAndAnImageHasNoWidth) {
  writeFile(outside.file("Photo.JPG"));
  // Selects both letters, so the image and the closing line break are all that remains.
  editor->setSelection(0, 2);
  drop({outside.file("Photo.JPG")}, importer());
  const Json& delta = editor->currentDelta();
  ASSERT_EQ(delta.size(), 2u) << delta.dump();
  const Json payload = payloadOf(delta[0]);
  EXPECT_EQ(payload["path"], "周报.note.assets\\Photo.JPG");
  EXPECT_FALSE(payload.contains("width"));
}

TEST_F(DropFixture, EmptyDropShowsTheToastAndChangesNothing) {
  QDir().mkpath(outside.file("empty"));
  const Json before = editor->currentDelta();
  // Three ways of yielding no file: an empty folder, a missing file and a blank path. Together
  // they give one message, not three.
  drop({outside.file("empty"), outside.file("missing.png"), "  "}, importer());
  EXPECT_EQ(messages, (std::vector<QString>{QString::fromUtf8("当前拖拽内容里没有可插入笔记的文件。")}));
  EXPECT_EQ(editor->currentDelta(), before);
}

// A failed copy stops there: the copies before it are inserted, the user is
// told why the rest is missing.
TEST_F(DropFixture, AFailedCopyStopsThereKeepsEarlierFilesAndSaysWhy) {
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) writeFile(outside.file(name));
  int calls = 0;
  drop({outside.file("one.txt"), outside.file("two.txt"), outside.file("three.txt")},
       [&](const QString& path) -> QString {
         // Fails on the second copy. The count of two checked below shows that the third file was
         // not tried.
         if (++calls == 2) throw std::runtime_error("disk full");
         return NotesModuleStorage::importFileIntoNote(root.path(), entry, path);
       });
  EXPECT_EQ(calls, 2);
  const Json& delta = editor->currentDelta();
  // "a", the one file that was copied, and "b\n".
  ASSERT_EQ(delta.size(), 3u) << delta.dump();
  EXPECT_EQ(payloadOf(delta[1])["name"], "one.txt");
  EXPECT_EQ(messages, (std::vector<QString>{QString::fromUtf8("附件导入失败：disk full")}));
}

// Dropped folders are walked for their files; links to folders are not
// followed (a link to an ancestor made the walk endless, a link to / would
// walk the disk), links to files are.
TEST_F(DropFixture, FolderLinksAreNotFollowed) {
  writeFile(outside.file("tree/a.txt"), "a");
  writeFile(outside.file("tree/sub/b.txt"), "b");
  writeFile(outside.file("elsewhere/c.txt"), "c");
  // The link leads back to the folder that contains it, so following it would go round without
  // end.
  ASSERT_TRUE(QFile::link(outside.file("tree"), outside.file("tree/sub/loop")));
  ASSERT_TRUE(QFile::link("/", outside.file("tree/root")));
  ASSERT_TRUE(QFile::link(outside.file("elsewhere/c.txt"), outside.file("tree/c-link.txt")));
  // This link is dropped directly as well as the tree, to show that the rule also holds for the
  // dropped path itself.
  ASSERT_TRUE(QFile::link(outside.file("elsewhere"), outside.file("linked-folder")));
  const NotesEditorFileImport result = drop({outside.file("tree"), outside.file("linked-folder")}, importer());
  QStringList names;
  for (const QString& stored : result.storedPaths) names << NoteEditorDelta::lastPathSegment(stored);
  // The linked file keeps the name of its link, "c-link.txt". There is no "c.txt", which could
  // have come only through the linked folder.
  EXPECT_EQ(names, (QStringList{"a.txt", "c-link.txt", "b.txt"}));
  EXPECT_TRUE(messages.empty());
}

}  // namespace
