/*
 * Checks how clipboard content reaches a note and how the editor puts its own content on the
 * clipboard. Most tests fill the process-wide clipboard, run the paste handler on an open note,
 * and compare the resulting delta and caret. Images and files go through the real note storage, so
 * their copies can be checked on disk. Copies made by an editor are pasted into a second one to
 * show that formatting and embeds survive, while a few tests call the snapshot and signature
 * helpers directly or send real key presses.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_file_drops.h"
#include "features/notes/presentation/notes_editor_paste.h"
#include "support/test_support.h"
#include "note_editor_test_support.h"

namespace {

using testing_support::TempDir;

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

Json payloadOf(const Json& op) { return customPayloadOf(op["insert"]); }

struct PasteFixture : NoteEditorFixture {
  // Kept apart from the note's root, so a file found under the note's assets can only have been
  // copied there.
  TempDir outside;

  void SetUp() override { openNote(QString::fromUtf8("notes/项目/周报.note")); }
  void TearDown() override { QGuiApplication::clipboard()->clear(); }

  bool paste() {
    return notesEditorHandleRichTextClipboardPaste(
        *editor,
        [this](const QStringList& paths) {
          // The copies as the note page makes them (there on a worker), then inserted.
          const NotesEditorFileImport result = notesEditorImportFiles(paths, false, [this](const QString& path) {
            return NotesModuleStorage::importFileIntoNote(root.path(), entry, path);
          });
          notesEditorInsertImportedFiles(*editor, result.storedPaths);
          return result.anyFile;
        },
        [this](const QByteArray& bytes) -> std::optional<QString> {
          return NotesModuleStorage::importClipboardImageIntoNote(root.path(), entry, bytes);
        });
  }
};

TEST_F(PasteFixture, AnImageIsStoredAsAPastedPngAtTheCaret) {
  QImage image(8, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  auto* data = new QMimeData;
  data->setImageData(image);
  data->setText("ignored while an image is there");
  QGuiApplication::clipboard()->setMimeData(data);

  ASSERT_TRUE(paste());
  const Json& delta = editor->currentDelta();
  ASSERT_EQ(delta.size(), 3u) << delta.dump();
  const QString path = QString::fromStdString(payloadOf(delta[1])["path"].get<std::string>());
  // The number in the name is not fixed, so any digits are accepted. The four backslashes in the
  // literal stand for a single one in the path.
  EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^周报\\.note\\.assets\\\\pasted-image-\\d+\\.png$")).match(path).hasMatch())
      << path.toStdString();
  const QImage stored(root.file(QString::fromUtf8("notes/项目/") + QString(path).replace('\\', '/')));
  EXPECT_EQ(stored.size(), QSize(8, 4));
  EXPECT_EQ(editor->selectionBase(), 2);
}

TEST_F(PasteFixture, TwoFileUrlsAreBothCopiedInOrder) {
  // The names are out of alphabetical order on purpose: `b.pdf` has to stay first, as on the
  // clipboard. The `.png` holds plain text and still gets the kind `image`, so the content does
  // not decide the kind.
  writeFile(outside.file("b.pdf"), "pdf");
  writeFile(outside.file("a.png"), "not really a png");
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(outside.file("b.pdf")), QUrl::fromLocalFile(outside.file("a.png"))});
  QGuiApplication::clipboard()->setMimeData(data);

  ASSERT_TRUE(paste());
  const Json& delta = editor->currentDelta();
  // `a`, the two files, then `b` with the line break.
  ASSERT_EQ(delta.size(), 4u) << delta.dump();
  EXPECT_EQ(payloadOf(delta[1])["path"], "周报.note.assets\\b.pdf");
  EXPECT_EQ(payloadOf(delta[2])["path"], "周报.note.assets\\a.png");
  EXPECT_EQ(payloadOf(delta[2])["kind"], "image");
  EXPECT_TRUE(QFile::exists(root.file(QString::fromUtf8("notes/项目/周报.note.assets/b.pdf"))));
  EXPECT_TRUE(QFile::exists(root.file(QString::fromUtf8("notes/项目/周报.note.assets/a.png"))));
}

TEST_F(PasteFixture, TextIsLeftToTheEditorAndHtmlOnlyBecomesItsText) {
  auto* text = new QMimeData;
  text->setText("plain");
  QGuiApplication::clipboard()->setMimeData(text);
  // False means the handler did not take the paste, and the document is unchanged: plain text is
  // left to the editor's own paste.
  EXPECT_FALSE(paste());
  EXPECT_EQ(editor->currentDelta(), Json::parse(R"([{"insert":"ab\n"}])"));

  auto* html = new QMimeData;
  html->setHtml("<ul><li>x &amp; y</li></ul>");
  QGuiApplication::clipboard()->setMimeData(html);
  ASSERT_TRUE(paste());
  // HTML is reduced to text here: the list item gets a `- ` prefix and `&amp;` is decoded, all
  // placed between `a` and `b`.
  EXPECT_EQ(editor->currentDelta(), Json::parse(R"([{"insert":"a- x & yb\n"}])"));

  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(paste());
}

TEST(NotesEditorClipboardSnapshotTest, DesktopCopiedFilesAndBlankParts) {
  auto data = std::make_unique<QMimeData>();
  // The first line names the action and is not a file. The rest are file URLs, so `%20` has to
  // come out as a space.
  data->setData("x-special/gnome-copied-files", "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/c.txt\n");
  data->setText("   ");
  const auto snapshot = notesEditorClipboardSnapshotFromMimeData(data.get());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->files, (QStringList{"/tmp/a b.txt", "/tmp/c.txt"}));
  EXPECT_FALSE(snapshot->imageBytes);

  auto blank = std::make_unique<QMimeData>();
  blank->setText(" \n ");
  blank->setHtml("  ");
  // Parts made up of white space count as absent, and with no part left there is no snapshot at
  // all.
  EXPECT_FALSE(notesEditorClipboardSnapshotFromMimeData(blank.get()));

  NotesEditorClipboardSnapshot htmlOnly;
  htmlOnly.html = "<p>x</p>";
  // Text is derived from the HTML only while the snapshot has none of its own.
  EXPECT_EQ(notesEditorClipboardSnapshotPlainText(htmlOnly), "x");
  htmlOnly.text = "t";
  EXPECT_EQ(notesEditorClipboardSnapshotPlainText(htmlOnly), "t");
}

TEST(NotesEditorCopyTest, SignatureTable) {
  const Json image = notesEditorImageAttachmentInsertMap("n.note.assets\\a.png", QStringLiteral("e1"));
  const Json named = NoteEditorDelta::customEmbedInsertMap("x", Json::parse(R"({"name":"only name"})"));
  const Json bare = NoteEditorDelta::customEmbedInsertMap("x", Json::parse(R"({"kind":"k"})"));
  // The signature is the most telling text an embed offers: the source of an image or video, then
  // a custom embed's path, its name, or its whole data. A custom value that cannot be parsed is
  // used as it stands, and an unknown embed becomes its JSON.
  EXPECT_EQ(notesEditorClipboardSignatureForEmbedInsertMap(Json{{"image", "http://h/i.png"}}), "http://h/i.png");
  EXPECT_EQ(notesEditorClipboardSignatureForEmbedInsertMap(Json{{"video", "v.mp4"}}), "v.mp4");
  EXPECT_EQ(notesEditorClipboardSignatureForEmbedInsertMap(image), "n.note.assets\\a.png");
  EXPECT_EQ(notesEditorClipboardSignatureForEmbedInsertMap(named), "only name");
  EXPECT_EQ(notesEditorClipboardSignatureForEmbedInsertMap(bare), R"({"kind":"k"})");
  EXPECT_EQ(notesEditorClipboardSignatureForEmbedInsertMap(Json{{"custom", "{broken"}}), "{broken");
  EXPECT_EQ(notesEditorClipboardSignatureForEmbedInsertMap(Json{{"other", 1}}), R"({"other":1})");
}

// What an editor copies pastes back with its formatting and embeds into
// another editor, as long as the clipboard still holds the copied text.
TEST_F(PasteFixture, CopiedSelectionAndEmbedPasteBackWithFormatting) {
  InlineRichTextBlockEditorConfig config;
  config.delta = Json::array({Json{{"insert", "x"}}, Json{{"insert", "bold"}, {"attributes", {{"bold", true}}}},
                              Json{{"insert", Json{{"video", "v.mp4"}}}}, Json{{"insert", "y\n"}}});
  InlineRichTextBlockEditor source(config);
  // Offsets: `x` is 0, `bold` is 1 to 4, the video is 5 and `y` is 6. The range from 2 up to 6
  // thus splits the bold run.
  source.setSelection(2, 6);  // "old" + the video
  // Passing true cuts: the source keeps only `x`, the bold `b` and `y`.
  ASSERT_TRUE(notesEditorCopySelectionToClipboard(source, true));
  // The video takes one placeholder character in the plain text, so text and document offsets stay
  // in step.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("old") + QChar(QChar::ObjectReplacementCharacter));
  EXPECT_EQ(source.currentDelta(), Json::parse(R"([{"insert":"x"},{"insert":"b","attributes":{"bold":true}},{"insert":"y\n"}])"));

  ASSERT_TRUE(paste());
  EXPECT_EQ(editor->currentDelta(),
            Json::parse(R"([{"insert":"a"},{"insert":"old","attributes":{"bold":true}},{"insert":{"video":"v.mp4"}},{"insert":"b\n"}])"));
  // The caret was at 1; three letters and one embed move it to 5.
  EXPECT_EQ(editor->selectionBase(), 5);

  // Another text on the clipboard: the memory no longer applies.
  QGuiApplication::clipboard()->setText("fresh");
  EXPECT_FALSE(paste());

  notesEditorCopyEmbedInsertMapToClipboard(Json{{"video", "w.mp4"}});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "w.mp4");
  // Selects the `a`, so the pasted video replaces it and becomes the first operation.
  editor->setSelection(0, 1);
  ASSERT_TRUE(paste());
  EXPECT_EQ(editor->currentDelta()[0], Json::parse(R"({"insert":{"video":"w.mp4"}})"));

  // An empty selection copies nothing.
  editor->setSelection(2, 2);
  EXPECT_FALSE(notesEditorCopySelectionToClipboard(*editor, false));
}

TEST(NotesEditorKeysTest, BackspaceOnAnEmptyChecklistLineEndsTheList) {
  InlineRichTextBlockEditorConfig config;
  config.delta = Json::parse(
      R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"\n","attributes":{"list":"unchecked"}}])");
  InlineRichTextBlockEditor editor(config);
  // The text is `a` and two line breaks, so offset 2 is the start of the empty second line. The
  // first Backspace removes only that line's list attribute; no character is deleted and the caret
  // stays.
  editor.setSelection(2, 2);
  QTest::keyClick(editor.textEdit(), Qt::Key_Backspace);
  EXPECT_EQ(editor.currentDelta(),
            Json::parse(R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"\n"}])"));
  EXPECT_EQ(editor.selectionBase(), 2);
  // A line with text joins as usual.
  editor.setSelection(2, 2);
  // The line is no longer a list item, so the same key now deletes its break and joins it to the
  // checked line, which keeps its attribute.
  QTest::keyClick(editor.textEdit(), Qt::Key_Backspace);
  EXPECT_EQ(editor.currentDelta(), Json::parse(R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"checked"}}])"));
}

TEST_F(PasteFixture, CtrlCAndXCopyEmbedsAndSelections) {
  InlineRichTextBlockEditorConfig config;
  config.delta = Json::parse(R"([{"insert":"xy"},{"insert":{"video":"v.mp4"}},{"insert":"z\n"}])");
  InlineRichTextBlockEditor source(config);
  source.setSelection(3, 3);  // just after the video
  // With nothing selected, the shortcut acts on the embed just before the caret. The caret then
  // falls back from 3 to 2.
  QTest::keyClick(source.textEdit(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "v.mp4");
  EXPECT_EQ(source.currentDelta(), Json::parse(R"([{"insert":"xyz\n"}])"));
  EXPECT_EQ(source.selectionBase(), 2);
  ASSERT_TRUE(paste());
  EXPECT_EQ(editor->currentDelta()[1], Json::parse(R"({"insert":{"video":"v.mp4"}})"));

  source.setSelection(0, 2);
  // The Meta key works like Ctrl here. Copying, unlike cutting, leaves the source as it was.
  QTest::keyClick(source.textEdit(), Qt::Key_C, Qt::MetaModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "xy");
  EXPECT_EQ(source.currentDelta(), Json::parse(R"([{"insert":"xyz\n"}])"));
}

}  // namespace
