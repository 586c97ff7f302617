/*
 * Drives a real note editor pane over note files in a temporary data root and checks what reaches
 * the screen, the workspace state and the disk. The fixture stands in for the workspace: the
 * pane's callbacks run the workspace actions against one shared state and log saves and messages.
 * An edit goes from the text widget to the pane's draft, then after 400 ms of fake time, or at a
 * flush, into the state and through a write queue to the file. Tests therefore advance the timer
 * or flush, then wait for the queue, before they read a file. The block dialog is also tested
 * alone.
 */
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QPromise>
#include <QTest>
#include <QTimer>

#include "support/fake_timers.h"
#include "support/notes_test_fixture.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/presentation/notes_document_editor_pane.h"
#include "features/notes/domain/note_text_stats.h"
#include "features/notes/presentation/notes_editor_paste.h"
#include "features/notes/presentation/rich_text_document.h"

namespace {

using Actions = WorkspaceControllerNotesActions;

// A stored note with mixed block forms: a heading with plain text, a callout with a delta, an
// image, and a type the reader does not know. In the raw string the escapes reach the JSON parser
// untouched, so the image path holds one backslash and the callout text ends in a real line break.
const char* kMultiBlockNote = R"({
  "format": "blocks_v1",
  "version": 1,
  "blocks": [
    {
      "id": "h1",
      "type": "heading",
      "level": 2,
      "text": "计划"
    },
    {
      "id": "c1",
      "type": "callout",
      "icon": "warning",
      "tone": "danger",
      "delta": [
        {
          "insert": "小心\n"
        }
      ]
    },
    {
      "id": "i1",
      "type": "image",
      "path": "B.note.assets\\p.png",
      "caption": "",
      "width": 200,
      "height": 150
    },
    {
      "id": "x1",
      "type": "mind_map"
    }
  ]
})";

// Holds the pane together with the state its callbacks change. The callbacks capture the fixture,
// so the pane has to go before the members they use.
class NotesEditorPaneTest : public NotesStorageFixture {
 protected:
  void SetUp() override {
    write("notes/A.note", NotesModuleStorage::newNoteDocumentText());
    write("notes/B.note", QString::fromUtf8(kMultiBlockNote));
    write("notes/项目/C.note", noteWithText("abc\n"));
    NotesWorkspaceState empty;
    empty.dataRoot = root_;
    // The state is read from disk, so the three files have to be written first. A test that
    // rewrites a file later calls refreshNotes before it activates the note, or the pane would get
    // the old text.
    state_ = Actions::reloadNotesFromStorage(empty, std::nullopt, std::nullopt).state;
    auto timer = std::make_unique<testing_support::FakeShellTimer>();
    // The pane takes ownership of the timer below; this plain pointer is kept to move the time and
    // is dangling once the pane is reset.
    timer_ = timer.get();
    NotesEditorActions actions;
    // Logs the id before applying the change, so the length of writes_ is the number of saves the
    // pane asked for, whether or not the text differed.
    actions.updateNoteContent = [this](const QString& id, const QString& text) {
      writes_.push_back(id);
      state_ = effectsRun(Actions::updateNoteContent(state_, id, text)).state;
    };
    actions.toggleNoteStar = [this](const QString& id) { state_ = effectsRun(Actions::toggleNoteStar(state_, id)).state; };
    // An id without an entry gives nullopt, which keeps a note that is gone apart from a note with
    // empty text.
    actions.storedContent = [this](const QString& id) -> std::optional<QString> {
      const NoteEntry* e = note(id);
      return e ? std::optional<QString>(e->text()) : std::nullopt;
    };
    actions.importFileIntoNote = [this](const QString& id, const QString& path) {
      return Actions::importFileIntoNote(state_, id, path);
    };
    // Drops and pasted files are copied on a worker, as the notes route does.
    actions.importFilesIntoNote = [this](const QString& id, const QStringList& paths, bool walkFolders) {
      // The job owns a copy of the state and its arguments, because it may run on another thread
      // while the test goes on changing state_.
      const NotesWorkspaceState state = state_;
      auto job = [state, id, paths, walkFolders] {
        return notesEditorImportFiles(paths, walkFolders,
                                      [&](const QString& path) { return Actions::importFileIntoNote(state, id, path); });
      };
      // The usual path returns while the copying may still run, so tests wait until importBusy()
      // is false before they look at the result.
      if (!holdImports_) return Actions::inBackground(job);
      // Held until the test lets it run (the copying in progress).
      auto promise = std::make_shared<QPromise<NotesEditorFileImport>>();
      // Started before the future is handed out, so the pane receives an import that is already
      // running.
      promise->start();
      // The promise is held through a shared pointer because std::function needs copyable captures
      // and a QPromise can only be moved. Calling the stored function runs the copy on the
      // caller's thread and then completes the future.
      heldImports_.push_back([promise, job] {
        promise->addResult(job());
        promise->finish();
      });
      return promise->future();
    };
    actions.importClipboardImageIntoNote = [this](const QString& id, const QByteArray& png) {
      return Actions::importClipboardImageIntoNote(state_, id, png);
    };
    actions.showMessage = [this](const QString& message) { messages_.push_back(message); };
    pane_ = std::make_unique<NotesDocumentEditorPane>(actions, std::move(timer));
    pane_->resize(800, 600);
    // The pane is really shown, since a child of a hidden window reports isVisible() as false and
    // the visibility and focus checks would mean nothing.
    pane_->show();
  }
  // Destroying the pane can still save a draft through the callbacks, which use state_ and
  // writes_. Members are destroyed in reverse order, so without this reset writes_ would be gone
  // before pane_. The queue is drained afterwards to include that last save.
  void TearDown() override {
    pane_.reset();
    NotesModuleStorage::waitForAllQueuedWrites();
  }

  // Builds the file text of a note with one paragraph, "p1", holding one insert. The callers end
  // the text with a line break, as the stored deltas do.
  static QString noteWithText(const char* text) {
    NoteDocument doc;
    doc.blocks.push_back(std::make_shared<ParagraphBlock>("p1", Json::array({Json{{"insert", text}}})));
    return NoteFileCodec::serializeNoteDocument(doc);
  }
  // The pointer leads into state_, so it holds only until the next callback or refresh replaces
  // the state. Look the note up again after a save. An unknown id gives nullptr.
  const NoteEntry* note(const QString& id) const {
    for (const auto& n : state_.lists.notes) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }
  // The explorer's activation: flush the draft, then show the note.
  void activate(const QString& id, bool readOnly = false) {
    // Has to come before the lookup below: the flush may replace state_, and a note fetched
    // earlier would point into the old list.
    pane_->flushActiveNoteDraft();
    // Takes the folders between the root and the file name. "notes/A.note" has one slash and gets
    // an empty label; "notes/项目/C.note" has two and gives "项目".
    const QString label = id.count('/') > 1 ? id.section('/', 1, -2) : QString();
    // The entry is dereferenced without a check, so the id has to be one that is in the state.
    pane_->showNote(*note(id), root_, label, readOnly);
  }
  void type(const QString& text) { QTest::keyClicks(pane_->editor()->textEdit(), text); }
  // The delta of the single paragraph stored in a note file.
  Json storedDelta(const QString& relative) {
    // Saves are queued, so reading the file without this wait could return the text from before
    // the save.
    NotesModuleStorage::waitForAllQueuedWrites();
    const NoteDocument doc = NoteFileCodec::noteDocumentForContent(true, text(relative));
    EXPECT_EQ(doc.blocks.size(), 1u);
    const auto* paragraph = doc.blocks.front()->as<ParagraphBlock>();
    // A first block of another kind gives a null Json, which makes the caller's comparison fail
    // instead of crashing.
    return paragraph ? paragraph->delta : Json();
  }

  NotesWorkspaceState state_;
  testing_support::FakeShellTimer* timer_ = nullptr;
  std::unique_ptr<NotesDocumentEditorPane> pane_;
  // Ids in the order of the saves, one entry for each call.
  std::vector<QString> writes_;
  std::vector<QString> messages_;
  bool holdImports_ = false;
  // Copy jobs waiting for the test to run them, filled while holdImports_ is set. Their futures
  // stay unfinished until then.
  std::vector<std::function<void()>> heldImports_;
};

// Each key restarts the delay. The keys come at 0, 200 and 599 ms; at 998 ms nothing is written,
// and at 999 ms, exactly 400 after "c", the one save happens.
TEST_F(NotesEditorPaneTest, TypingIsWrittenOnce400msAfterTheLastKey) {
  activate("notes/A.note");
  type("a");
  timer_->advance(200);
  type("b");
  timer_->advance(399);
  type("c");
  // The draft is current after every key; nothing is written yet.
  EXPECT_EQ(NoteEditorDelta::editorPlainText(
                pane_->drafts().activeNoteDraftDocument()->blocks[0]->as<ParagraphBlock>()->delta),
            "abc");
  EXPECT_TRUE(writes_.empty());
  timer_->advance(399);
  EXPECT_TRUE(writes_.empty());
  timer_->advance(1);
  EXPECT_EQ(writes_, std::vector<QString>{"notes/A.note"});
  EXPECT_EQ(storedDelta("notes/A.note").dump(), R"([{"insert":"abc\n"}])");
  // The entry in the state and the file on disk have to carry the same text after a save.
  EXPECT_EQ(note("notes/A.note")->text(), text("notes/A.note"));
  // The block keeps the stored first block's id.
  EXPECT_TRUE(text("notes/A.note").contains("\"id\": \"b1\""));
}

// The draft of a burst of edits is made when it is saved, from the lines
// the editor kept: the stored bytes are those of the whole document read
// again and converted, as each key's full conversion gave; the counts on
// the bar follow every key.
TEST_F(NotesEditorPaneTest, SavedBytesAreTheWholeDocumentsAfterMixedEdits) {
  activate("notes/项目/C.note");
  InlineRichTextBlockEditor* editor = pane_->editor();
  // The reference result: reads the whole text widget afresh and converts it on top of the note
  // now in the state, without using the lines the editor kept. It is evaluated at each call, so it
  // follows both later edits and later saves.
  const auto expectedText = [&] {
    const Json full = RichTextDocument::read(editor->textEdit()->document()).toJson();
    return NoteFileCodec::serializeNoteDocument(NoteEditorDelta::noteDocumentFromEditorDelta(
        NoteFileCodec::noteDocumentFor(*note("notes/项目/C.note")), full));
  };
  // Position 3 is the end of "abc", so the typing continues that line.
  editor->setSelection(3, 3);
  type(" one two");
  QTest::keyClick(editor->textEdit(), Qt::Key_Return);
  type("line");
  editor->setSelection(0, 3);
  editor->toolbarButton("bold")->click();
  editor->toolbarButton("bullet_list")->click();
  // The text is now "abc one two" and "line": four words on two lines. Bold and the list mark add
  // nothing to the counts.
  EXPECT_EQ(pane_->countsText(), "4 字 / 2 行");
  timer_->advance(400);
  // Typing, Return, bold and the list all fall into one burst, so they make a single save.
  ASSERT_EQ(writes_.size(), 1u);
  EXPECT_EQ(text("notes/项目/C.note"), expectedText());

  // Rich text with an embed copied and pasted over two lines, an input
  // method's replacement, then undo and redo.
  editor->replaceWithEmbed(2, 0, Json{{"image", "p.png"}});
  editor->setSelection(0, editor->documentLength() - 1);
  notesEditorCopySelectionToClipboard(*editor, false);
  editor->setSelection(editor->documentLength() - 1, editor->documentLength() - 1);
  editor->pasteClipboardIntoSelection();
  editor->setSelection(4, 4);
  QInputMethodEvent input;
  // Replaces two positions before the caret at 4, that is 2 and 3. An embed takes one position, so
  // this removes the image put at 2 and the "c" after it, a harder case for the kept lines than
  // plain typing.
  input.setCommitString(QStringLiteral("你好"), -2, 2);
  QApplication::sendEvent(editor->textEdit(), &input);
  editor->toolbarButton("undo")->click();
  editor->toolbarButton("redo")->click();
  const QString plain = NoteEditorDelta::editorPlainText(editor->currentDelta());
  // The expected counts come from the counting functions run over the whole current text, which
  // shows that the bar did not drift through the paste, the replacement, undo and redo.
  EXPECT_EQ(pane_->countsText(), QString::number(noteWordCount(plain)) + " 字 / " +
                                     QString::number(noteLineCount(plain)) + " 行");
  // The draft read before the save is the same document.
  EXPECT_EQ(NoteFileCodec::serializeNoteDocument(*pane_->drafts().activeNoteDraftDocument()), expectedText());
  type("x");
  pane_->flushActiveNoteDraft();
  // The flush saves at once with no timer step. With the timed save above this makes two.
  ASSERT_EQ(writes_.size(), 2u);
  EXPECT_EQ(text("notes/项目/C.note"), expectedText());
}

TEST_F(NotesEditorPaneTest, OpeningAnotherNoteWritesThePendingDraftToItsOwnNote) {
  const QByteArray before = testing_support::readBytes(path("notes/B.note"));
  // The modification time is compared as well as the bytes, because rewriting a file with the same
  // content would leave the bytes equal.
  const qint64 mtime = testing_support::mtimeNs(path("notes/B.note"));
  activate("notes/A.note");
  type("x");
  activate("notes/B.note");
  EXPECT_EQ(writes_, std::vector<QString>{"notes/A.note"});
  EXPECT_EQ(storedDelta("notes/A.note").dump(), R"([{"insert":"x\n"}])");
  // The old timer fires later: nothing more is written, B stays as it was.
  timer_->advance(400);
  // Going back to A flushes again with nothing pending, so the count of saves has to stay at one.
  activate("notes/A.note");
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(writes_.size(), 1u);
  EXPECT_EQ(testing_support::readBytes(path("notes/B.note")), before);
  EXPECT_EQ(testing_support::mtimeNs(path("notes/B.note")), mtime);
}

TEST_F(NotesEditorPaneTest, ShowingAnotherNoteWithoutAFlushStillKeepsTheEdit) {
  activate("notes/A.note");
  type("kept");
  // Calls showNote directly, past the flush in activate(), so the pane itself has to save A's
  // draft before it takes over the next note.
  pane_->showNote(*note("notes/项目/C.note"), root_, "项目", false);  // no flush by the caller
  EXPECT_EQ(storedDelta("notes/A.note").dump(), R"([{"insert":"kept\n"}])");
  EXPECT_EQ(writes_, std::vector<QString>{"notes/A.note"});
}

TEST_F(NotesEditorPaneTest, MovingAnInlineImageUpdatesEditorAndDraft) {
  const Json image = notesEditorImageAttachmentInsertMap("p.png", QStringLiteral("img"), 200.0);
  // The image takes one position: "ab" is 0 and 1, the image 2, and "cdefg" 3 to 7.
  Json delta = Json::array({Json{{"insert", "ab"}}, Json{{"insert", image}}, Json{{"insert", "cdefg\n"}}});
  NoteDocument doc;
  doc.blocks.push_back(std::make_shared<ParagraphBlock>("p1", delta));
  write("notes/A.note", NoteFileCodec::serializeNoteDocument(doc));
  state_ = Actions::refreshNotes(state_).state;
  activate("notes/A.note");
  // The target 6 is counted with the image still in place, between "e" and "f". Taking the image
  // out of position 2 moves everything after it down by one, so it ends at 6 - 1 = 5, giving
  // "abcde", image, "fg".
  pane_->moveDraggedInlineImageToBlock(DraggedInlineImage{"p.png", "p1", image, 2, QStringLiteral("img"), 200.0}, "p1", 6);
  EXPECT_EQ(notesEditorImageEmbedOffsetInDelta(pane_->editor()->currentDelta(), QStringLiteral("img"), ""), 5);
  timer_->advance(400);
  EXPECT_EQ(notesEditorImageEmbedOffsetInDelta(storedDelta("notes/A.note"), QStringLiteral("img"), ""), 5);
  // A record of another block: nothing happens.
  pane_->moveDraggedInlineImageToBlock(DraggedInlineImage{"p.png", "other", image, 2, std::nullopt, std::nullopt}, "p1", 0);
  EXPECT_EQ(notesEditorImageEmbedOffsetInDelta(pane_->editor()->currentDelta(), QStringLiteral("img"), ""), 5);
}

TEST_F(NotesEditorPaneTest, ViewingANoteNeverRewritesIt) {
  const QByteArray before = testing_support::readBytes(path("notes/B.note"));
  const qint64 mtime = testing_support::mtimeNs(path("notes/B.note"));
  const QString updatedAt = note("notes/B.note")->updatedAt;
  activate("notes/B.note");
  // Caret moves and selections are no edits.
  pane_->editor()->setSelection(0, 3);
  QTest::keyClick(pane_->editor()->textEdit(), Qt::Key_End);
  QTest::keyClick(pane_->editor()->textEdit(), Qt::Key_Down);
  // An armed timer would mean that moving the caret had been taken for an edit and a save was on
  // its way.
  EXPECT_FALSE(timer_->isActive());
  activate("notes/A.note");
  pane_->flushActiveNoteDraft();
  pane_.reset();  // teardown flush too
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_TRUE(writes_.empty());
  EXPECT_EQ(testing_support::readBytes(path("notes/B.note")), before);
  EXPECT_EQ(testing_support::mtimeNs(path("notes/B.note")), mtime);
  // The date in the state has to stay too: a save without changes would make the note look
  // recently edited.
  EXPECT_EQ(note("notes/B.note")->updatedAt, updatedAt);
}

TEST_F(NotesEditorPaneTest, ARealEditSavesTheOneParagraphForm) {
  activate("notes/B.note");
  // Position 2 is the end of the heading "计划", so the "!" joins the heading line.
  pane_->editor()->setSelection(2, 2);
  type("!");
  pane_->flushActiveNoteDraft();
  // Four blocks become four lines of one paragraph. The plain text leaves off the closing line
  // break, as "abc\n" reads "abc" in the typing test, so three breaks remain: after the heading,
  // after the callout and after the line with the image. The empty last line shows nothing.
  const Json delta = storedDelta("notes/B.note");
  // A block of an unknown type reads as an empty paragraph; the image stays an embed.
  EXPECT_EQ(NoteEditorDelta::editorPlainText(delta), QStringLiteral("计划!\n小心\n\n"));
  EXPECT_TRUE(NoteEditorDelta::editorDeltaContainsEmbed(delta));
  // A line's format sits on its line break and not on its text, so the heading splits into a plain
  // insert and a "\n" carrying the level.
  EXPECT_EQ(delta[0].dump(), R"({"insert":"计划!"})");
  EXPECT_EQ(delta[1].dump(), R"({"insert":"\n","attributes":{"header":2}})");
}

TEST_F(NotesEditorPaneTest, TeardownWritesThePendingDraft) {
  activate("notes/A.note");
  type("z");
  // No flush and no timer step: the pane's own destruction has to hand over the draft.
  pane_.reset();
  EXPECT_EQ(storedDelta("notes/A.note").dump(), R"([{"insert":"z\n"}])");
}

// "标题块" chosen with the mouse from the bar's menu goes after the caret's
// line and takes the caret and the keyboard focus: what is typed next is
// the heading's text.
TEST_F(NotesEditorPaneTest, BlockMenuInsertsAtTheCaretAndTakesIt) {
  write("notes/A.note", noteWithText("one\ntwo\nthree\n"));
  state_ = Actions::refreshNotes(state_).state;
  activate("notes/A.note");
  QApplication::setActiveWindow(pane_.get());
  // Without an active window hasFocus() stays false, and the focus checks below could not pass.
  ASSERT_TRUE(QTest::qWaitForWindowActive(pane_.get()));
  pane_->editor()->textEdit()->setFocus();
  pane_->editor()->setSelection(5, 5);  // in "two"

  QMenu* menu = pane_->blockMenuButton()->menu();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* action : menu->actions()) texts << action->text();
  // The order matters to the click below, which picks the heading by its index 1.
  EXPECT_EQ(texts, (QStringList{"文本块", "标题块", "无序列表", "有序列表", "清单", "提示块", "引用", "图片", "文件",
                                "音频", "视频", "链接卡片", "分隔线"}));
  // The menu pops up on the press; its entry is clicked like a user would.
  QTimer::singleShot(0, [menu] {
    // Queued before the press, so it still runs if opening the menu keeps the press from
    // returning. A failed assert here leaves just this lambda, and the test goes on.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    QAction* heading = menu->actions().at(1);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(heading).center());
  });
  QTest::mouseClick(pane_->blockMenuButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
  // The window is active again once its popup closed (the offscreen
  // platform has no window manager to do it).
  QApplication::setActiveWindow(pane_.get());
  // The empty heading line follows "two" although the caret stood inside that word; the line is
  // not split.
  EXPECT_EQ(pane_->editor()->currentDelta().dump(),
            R"([{"insert":"one\ntwo\n"},{"insert":"\n","attributes":{"header":1}},{"insert":"three\n"}])");
  // "one\n" and "two\n" take four positions each, so the new line starts at 8.
  EXPECT_EQ(pane_->editor()->selectionExtent(), 8);
  EXPECT_TRUE(pane_->editor()->textEdit()->hasFocus());
  // The keys go to whatever widget has the focus, not to the editor by name, so the text lands in
  // the heading just when the menu handed the focus back.
  QTest::keyClicks(QApplication::focusWidget(), "Plan");
  EXPECT_EQ(pane_->editor()->currentDelta().dump(),
            R"([{"insert":"one\ntwo\nPlan"},{"insert":"\n","attributes":{"header":1}},{"insert":"three\n"}])");
  timer_->advance(400);
  EXPECT_EQ(storedDelta("notes/A.note"), pane_->editor()->currentDelta());
}

TEST_F(NotesEditorPaneTest, HeadingOnAWhitespaceNoteReplacesIt) {
  write("notes/A.note", noteWithText("   \n"));
  state_ = Actions::refreshNotes(state_).state;
  activate("notes/A.note");
  // A note of nothing but spaces counts as empty: the heading takes the place of the blank line
  // instead of following it.
  pane_->handleCreateNoteBlock("heading");
  EXPECT_EQ(pane_->editor()->currentDelta().dump(), R"([{"insert":"\n","attributes":{"header":1}}])");
}

TEST_F(NotesEditorPaneTest, ImageDialogThroughTheMenu) {
  activate("notes/A.note");
  // Replaces the step that would show the dialog and wait for a user. It fills the real dialog and
  // clicks save, so the field parsing is still covered.
  pane_->runBlockDialog = [](NoteBlockDialog::Kind kind, QWidget* parent) {
    NoteBlockDialog dialog(kind, parent);
    // The spaces around the path have to be gone from the stored block.
    dialog.setFieldText("本地路径", "  C:\\pics\\a.png  ");
    dialog.setFieldText("宽度", "320");
    // A height that is no number does not stop the block from being made.
    dialog.setFieldText("高度", "x");
    dialog.findChild<QPushButton*>("save")->click();
    return dialog.block();
  };
  pane_->handleCreateNoteBlock("image");
  const Json delta = pane_->editor()->currentDelta();
  // One insert for the image and one for its line break; a caption would have added more.
  ASSERT_EQ(delta.size(), 2u) << delta.dump();
  // The embed travels as text inside "custom", so it has to be unpacked before its fields can be
  // compared.
  const Json payload = payloadFromNodeData(fromStd(delta[0]["insert"]["custom"].get<std::string>()));
  EXPECT_EQ(payload["path"], "C:\\pics\\a.png");
  EXPECT_EQ(payload["name"], "a.png");
  EXPECT_EQ(payload["width"], 320);
  EXPECT_TRUE(QString::fromStdString(payload["embedId"].get<std::string>()).startsWith("block-"));
  EXPECT_EQ(delta[1].dump(), R"({"insert":"\n"})");  // no caption line
}

TEST(NoteBlockDialogTest, TitlesFieldsAndRequiredFields) {
  struct Case {
    NoteBlockDialog::Kind kind;
    QString title;
    int width;
    QStringList fields;
  } cases[] = {
      {NoteBlockDialog::Kind::linkCard, "新建链接卡片", 480, {"链接地址", "标题", "描述", "图标标识"}},
      {NoteBlockDialog::Kind::video, "新建视频块", 460, {"本地路径", "封面路径", "时长（毫秒）"}},
      {NoteBlockDialog::Kind::audio, "新建音频块", 460, {"本地路径", "标题", "时长（毫秒）"}},
      {NoteBlockDialog::Kind::file, "新建文件块", 460, {"本地路径", "MIME 类型"}},
      {NoteBlockDialog::Kind::image, "新建图片块", 460, {"本地路径", "说明文字", "宽度", "高度"}},
  };
  // Covers all five kinds with untouched fields, so a default such as the link card's icon must
  // not be enough to produce a block.
  for (const auto& c : cases) {
    NoteBlockDialog dialog(c.kind);
    EXPECT_EQ(dialog.windowTitle(), c.title);
    EXPECT_EQ(dialog.width(), c.width);
    EXPECT_EQ(dialog.fieldLabels(), c.fields);
    // Saved with the required field blank, or cancelled: no block.
    dialog.findChild<QPushButton*>("save")->click();
    EXPECT_EQ(dialog.block(), nullptr) << c.title.toStdString();
  }
  NoteBlockDialog link(NoteBlockDialog::Kind::linkCard);
  EXPECT_EQ(link.fieldText("图标标识"), "globe");
  link.setFieldText("标题", "T");
  link.setFieldText("描述", "D");
  link.findChild<QPushButton*>("save")->click();
  // Save was clicked with a title and a description, but the address is the required field, so
  // there is still no block.
  EXPECT_EQ(link.block(), nullptr);
  link.setFieldText("链接地址", " https://a.example ");
  link.setFieldText("图标标识", " ");
  // The pointer is kept in a variable because as<>() gives a plain pointer into the block. No
  // second save click is needed here: the result follows the fields as they are now.
  const NoteBlockPtr cardBlock = link.block();
  const auto* card = cardBlock ? cardBlock->as<LinkCardBlock>() : nullptr;
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->url, "https://a.example");
  EXPECT_EQ(card->description, "D");
  // A blank icon falls back to the default name instead of being stored empty.
  EXPECT_EQ(card->icon, "globe");

  NoteBlockDialog file(NoteBlockDialog::Kind::file);
  file.setFieldText("本地路径", "/x/b.pdf");
  file.setFieldText("MIME 类型", "  ");
  file.findChild<QPushButton*>("save")->click();
  const NoteBlockPtr fileHeld = file.block();
  const auto* fileBlock = fileHeld ? fileHeld->as<FileBlock>() : nullptr;
  ASSERT_NE(fileBlock, nullptr);
  // A blank type gives the general binary type; it is not worked out from the ".pdf" ending.
  EXPECT_EQ(fileBlock->attachment.mime, "application/octet-stream");

  NoteBlockDialog cancelled(NoteBlockDialog::Kind::video);
  cancelled.setFieldText("本地路径", "/v.mp4");
  cancelled.findChild<QPushButton*>("cancel")->click();
  // The required path was filled in, so it is the cancel that discards the block.
  EXPECT_EQ(cancelled.block(), nullptr);

  // The parsing can be run without a window. Values are trimmed, so " 1500 " becomes 1500, and a
  // blank poster path is left unset instead of kept as an empty string.
  const auto video = NoteBlockDialog::blockFromInput(
      NoteBlockDialog::Kind::video, {{"本地路径", " /v.mp4 "}, {"封面路径", " "}, {"时长（毫秒）", " 1500 "}});
  EXPECT_EQ(video->as<VideoBlock>()->durationMs, 1500);
  EXPECT_FALSE(video->as<VideoBlock>()->posterPath);
}

TEST_F(NotesEditorPaneTest, PageBar) {
  activate("notes/项目/C.note");
  EXPECT_EQ(pane_->breadcrumbText(), "全部笔记 / 项目 / C");
  EXPECT_EQ(pane_->updatedText(), "更新于 " + note("notes/项目/C.note")->updatedAt);
  EXPECT_EQ(pane_->countsText(), "1 字 / 1 行");
  EXPECT_FALSE(pane_->readOnlyLabelShown());
  EXPECT_EQ(pane_->starButton()->toolTip(), "加入星标");
  pane_->starButton()->click();
  // Shows the note again so that the bar is filled from the entry with the changed star.
  activate("notes/项目/C.note");
  EXPECT_EQ(pane_->starButton()->toolTip(), "取消星标");

  pane_->editor()->setSelection(3, 3);
  QInputMethodEvent input;  // typed through the input method
  input.setCommitString(QStringLiteral(" 你好"));
  QApplication::sendEvent(pane_->editor()->textEdit(), &input);
  // "abc" counts as one word and each Chinese character as one, so "abc 你好" gives 1 + 2 = 3.
  EXPECT_EQ(pane_->countsText(), "3 字 / 1 行");

  // The label of the root folder is dropped from the trail, just like an empty one, and a title of
  // spaces gets the placeholder name.
  EXPECT_EQ(NotesEditorTexts::noteBreadcrumb("笔记根目录", NotesEditorTexts::noteTitleLabel("   ")),
            "全部笔记 / 未命名笔记");
  EXPECT_EQ(NotesEditorTexts::noteBreadcrumb("", "T"), "全部笔记 / T");
}

TEST_F(NotesEditorPaneTest, TrashViewIsReadOnly) {
  activate("notes/A.note", true);
  EXPECT_TRUE(pane_->readOnlyLabelShown());
  EXPECT_TRUE(pane_->blockMenuButton()->isHidden() || !pane_->blockMenuButton()->isVisible());
  EXPECT_FALSE(pane_->editor()->toolbar()->isVisible());
  // The keys still reach the text widget, but a read-only note takes no edit, so the flush finds
  // nothing to save.
  type("q");
  pane_->flushActiveNoteDraft();
  EXPECT_TRUE(writes_.empty());
}

// Files dropped on the editor land at the caret, copied next to the note,
// and reach the note file through the draft save; a drop without files
// shows the toast and changes nothing.
TEST_F(NotesEditorPaneTest, DroppedFilesAreCopiedAndSaved) {
  activate("notes/项目/C.note");
  write("outside/clip.webm", "v");
  write("outside/report.pdf", "p");
  QDir().mkpath(path("outside/empty"));
  pane_->editor()->setSelection(1, 1);
  // Sends the events of a real drag in their order: enter, move, drop. They go to the viewport,
  // where a scroll area receives its mouse and drag input. The mime data lives on the stack, so
  // the editor has to take the paths from it during the drop event.
  const auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* viewport = pane_->editor()->textEdit()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  // Set before the drop so that the busy state can be checked for certain, instead of racing a
  // fast worker.
  holdImports_ = true;
  drop({QUrl::fromLocalFile(path("outside/empty"))});
  // The copying runs off the UI thread; the bar says so meanwhile.
  EXPECT_TRUE(pane_->importBusy());
  EXPECT_EQ(pane_->busyText(), QString::fromUtf8("正在导入附件…"));
  ASSERT_EQ(heldImports_.size(), 1u);
  // Runs the held job here. The result still reaches the pane through the event loop, hence the
  // wait below.
  heldImports_.front()();
  holdImports_ = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane_->importBusy(); }, 5000));
  EXPECT_EQ(pane_->busyText(), QString());
  EXPECT_EQ(messages_, std::vector<QString>{QString::fromUtf8("当前拖拽内容里没有可插入笔记的文件。")});
  EXPECT_EQ(pane_->editor()->currentDelta().dump(), R"([{"insert":"abc\n"}])");

  drop({QUrl::fromLocalFile(path("outside/clip.webm")), QUrl::fromLocalFile(path("outside/report.pdf"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane_->importBusy(); }, 5000));
  timer_->advance(400);
  const Json stored = storedDelta("notes/项目/C.note");
  // Dropped at position 1, the files split "abc" into "a", the video, the document and "bc\n".
  ASSERT_EQ(stored.size(), 4u) << stored.dump();
  // Stored paths use a backslash, while the file on disk is reached with a slash.
  EXPECT_EQ(stored[1]["insert"]["video"], "C.note.assets\\clip.webm");
  EXPECT_TRUE(QString::fromStdString(stored[2]["insert"]["custom"].get<std::string>()).contains("file_attachment"));
  EXPECT_EQ(text("notes/项目/C.note.assets/report.pdf"), "p");
}

// Ctrl+V with an image on the clipboard stores it as a pasted PNG of the note.
TEST_F(NotesEditorPaneTest, PastingAnImageStoresAPngNextToTheNote) {
  activate("notes/项目/C.note");
  QImage image(6, 6, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // The clipboard takes ownership in setMimeData, so this object is not deleted here.
  auto* data = new QMimeData;
  data->setImageData(image);
  QApplication::clipboard()->setMimeData(data);
  pane_->editor()->setSelection(3, 3);
  pane_->editor()->textEdit()->paste();
  QApplication::clipboard()->clear();
  timer_->advance(400);
  const Json stored = storedDelta("notes/项目/C.note");
  // The text "abc", the image and the closing line break.
  ASSERT_EQ(stored.size(), 3u) << stored.dump();
  // Two layers have to be unpacked: the "custom" text gives the embed, and the embed's data is
  // JSON text holding the path.
  const auto embed = NoteEditorDelta::customEmbedFromText(
      QString::fromStdString(stored[1]["insert"]["custom"].get<std::string>()));
  ASSERT_TRUE(embed);
  const QString storedPath = QString::fromStdString(Json::parse(embed->data.toStdString())["path"].get<std::string>());
  EXPECT_TRUE(storedPath.startsWith("C.note.assets\\pasted-image-")) << storedPath.toStdString();
  // Exactly one file: a paste that stored the picture twice would leave an unused copy.
  EXPECT_EQ(QDir(path("notes/项目/C.note.assets")).entryList({"pasted-image-*.png"}).size(), 1);
}

// An image cut in one note and pasted into a note of another folder is
// copied into that note's assets: after both notes are saved (the first
// one pruning its now unused file) the pasted image still has its file.
TEST_F(NotesEditorPaneTest, CutInOneNotePasteInAnotherKeepsTheImage) {
  QImage png(8, 8, QImage::Format_RGB32);
  png.fill(Qt::red);
  QDir().mkpath(path("notes/A.note.assets"));
  // A real picture is needed on disk, because the paste copies the file and the copy is decoded
  // further down.
  ASSERT_TRUE(png.save(path("notes/A.note.assets/p.png")));
  const Json image = notesEditorImageAttachmentInsertMap("A.note.assets\\p.png", QStringLiteral("img"), 200.0);
  NoteDocument doc;
  doc.blocks.push_back(std::make_shared<ParagraphBlock>("p1", Json::array({Json{{"insert", "ab"}}, Json{{"insert", image}},
                                                                           Json{{"insert", "c\n"}}})));
  write("notes/A.note", NoteFileCodec::serializeNoteDocument(doc));
  state_ = Actions::refreshNotes(state_).state;

  activate("notes/A.note");
  pane_->editor()->setSelection(3, 3);  // just after the image
  // Nothing is selected; with the caret right behind an image, the cut takes that image.
  QTest::keyClick(pane_->editor()->textEdit(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "A.note.assets\\p.png");
  timer_->advance(400);
  // With the image gone, the texts around it join into one insert.
  EXPECT_EQ(storedDelta("notes/A.note"), Json::parse(R"([{"insert":"abc\n"}])"));

  activate("notes/项目/C.note");
  pane_->editor()->setSelection(1, 1);
  QTest::keyClick(pane_->editor()->textEdit(), Qt::Key_V, Qt::ControlModifier);
  timer_->advance(400);
  pane_->flushActiveNoteDraft();
  NotesModuleStorage::waitForAllQueuedWrites();
  const Json stored = storedDelta("notes/项目/C.note");
  ASSERT_EQ(stored.size(), 3u) << stored.dump();
  const auto embed = NoteEditorDelta::customEmbedFromText(
      QString::fromStdString(stored[1]["insert"]["custom"].get<std::string>()));
  ASSERT_TRUE(embed);
  const Json payload = Json::parse(embed->data.toStdString());
  // The path is rewritten to the target note's folder, while the id and the width checked below
  // come along unchanged.
  EXPECT_EQ(payload["path"], "C.note.assets\\p.png");
  EXPECT_EQ(payload["embedId"], "img");
  EXPECT_EQ(payload["width"], 200);
  EXPECT_FALSE(QImage(path("notes/项目/C.note.assets/p.png")).isNull());
  // The editor shows the copy, not a placeholder.
  EXPECT_TRUE(InteractiveImageEmbed::imageSize(
      InteractiveImageEmbed::resolvedPath("C.note.assets\\p.png", pane_->editor()->config().assetDirectory)));
  // Once the copy memory moves on, the next save of A prunes the file.
  EXPECT_TRUE(QFileInfo::exists(path("notes/A.note.assets/p.png")));
  // Copying plain text replaces the remembered image, so nothing holds on to A's file any longer.
  pane_->editor()->setSelection(0, 2);
  QTest::keyClick(pane_->editor()->textEdit(), Qt::Key_C, Qt::ControlModifier);
  activate("notes/A.note");
  // A needs a real edit here, since viewing a note saves nothing and the pruning comes with a
  // save.
  type("!");
  timer_->advance(400);
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_FALSE(QFileInfo::exists(path("notes/A.note.assets/p.png")));
  QApplication::clipboard()->clear();
}

}  // namespace
