/*
 * Checks that a note's rich text survives the way from delta to QTextDocument and back, and that
 * user actions in the editor change the delta as intended. The first tests call RichTextDocument
 * directly; the widget tests show an editor, send it keys, clicks and toolbar presses, and read
 * the result with currentDelta. Positions count UTF-16 units with an embed as one, so the offsets
 * given to setSelection can be worked out from the delta's text. In a delta, line attributes such
 * as list or header sit on the newline that ends the line, which is why many checks look at the
 * newline operation. The last tests cover embed cards and image widths without an editor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QTextEdit>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/rich_text_document.h"

namespace {

Json J(const char* text) { return Json::parse(text); }

// The block id stays the same for every configuration, so configuring an editor again varies only
// the delta and the read-only flag.
InlineRichTextBlockEditorConfig configFor(const Json& delta, bool readOnly = false) {
  InlineRichTextBlockEditorConfig config;
  config.delta = delta;
  config.blockId = "b1";
  config.assetDirectory = "/tmp";
  config.readOnly = readOnly;
  return config;
}

// Loading a delta into the editor and reading it back gives the very same
// operations, for every attribute, every embed and non-ASCII text.
TEST(RichTextDocumentTest, LoadThenReadIsExact) {
  // The attachment embeds are made by the domain's own builders and pasted in as dumped JSON, so
  // these cases follow the form that those builders produce.
  const std::string imageCustom = notesEditorImageAttachmentInsertMap("a.png", QStringLiteral("e1"), 320.0).dump();
  const std::string fileCustom =
      NoteEditorDelta::customEmbedInsertMap("file_attachment", J(R"({"kind":"file","path":"b.pdf","name":"b.pdf","extension":".pdf"})"))
          .dump();
  const std::string audioCustom =
      NoteEditorDelta::customEmbedInsertMap("audio_file", J(R"({"kind":"audio","path":"s.mp3","name":"歌","extension":".mp3"})"))
          .dump();
  // Deltas are compared as dumped text, so each case must already be in the form that reading
  // produces: equal neighbouring text in one operation, as in "\n\n" for two list lines, and a
  // newline at the end. Two equal images in a row, however, must stay two operations.
  const std::vector<std::string> cases = {
      R"([{"insert":"\n"}])",
      R"([{"insert":"plain text\nsecond line\n"}])",
      R"([{"insert":"b","attributes":{"bold":true}},{"insert":"i","attributes":{"italic":true}},)"
      R"({"insert":"u","attributes":{"underline":true}},{"insert":"s","attributes":{"strike":true}},)"
      R"({"insert":"all","attributes":{"bold":true,"italic":true,"underline":true,"strike":true}},{"insert":"\n"}])",
      R"([{"insert":"site","attributes":{"link":"https://a.example/?q=1"}},{"insert":" after\n"}])",
      R"([{"insert":"H1"},{"insert":"\n","attributes":{"header":1}},{"insert":"H6"},)"
      R"({"insert":"\n","attributes":{"header":6}},{"insert":"body\n"}])",
      R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"two"},)"
      R"({"insert":"\n","attributes":{"list":"ordered"}},{"insert":"dot"},{"insert":"\n","attributes":{"list":"bullet"}},)"
      R"({"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"todo"},)"
      R"({"insert":"\n\n","attributes":{"list":"unchecked"}},)"
      R"({"insert":"again"},{"insert":"\n","attributes":{"list":"ordered"}}])",
      R"([{"insert":"quote"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"int x;"},)"
      R"({"insert":"\n\n","attributes":{"code-block":true}}])",
      R"([{"insert":{"image":"p.png"}},{"insert":{"image":"p.png"}},{"insert":"\n"}])",
      R"([{"insert":{"image":"p.png"},"attributes":{"width":"200","style":"width: 200px"}},{"insert":"\n"}])",
      R"([{"insert":{"video":"C:\\v\\m.mp4"}},{"insert":"\n"}])",
      "[{\"insert\":" + imageCustom + "},{\"insert\":\"\\n图\\n\"}]",
      "[{\"insert\":\"x\"},{\"insert\":" + fileCustom + "},{\"insert\":" + audioCustom + "},{\"insert\":\"\\n\"}]",
      R"([{"insert":{"formula":"e=mc^2"}},{"insert":"\n"}])",
      R"([{"insert":"中文段落，标点。\n"},{"insert":"加粗","attributes":{"bold":true}},{"insert":"\n"}])",
      R"([{"insert":"emoji 😀 and 𝄞 clef\n"},{"insert":"😀","attributes":{"italic":true}},{"insert":"\n"}])",
      R"([{"insert":"tab\there  two  spaces \n"}])",
      R"([{"insert":"odd","attributes":{"color":"#ff0000","size":"large"}},{"insert":"\n","attributes":{"align":"center","header":2}}])",
  };
  // One editor serves all cases, so a format or embed left over from the previous case would show
  // up in the next comparison.
  InlineRichTextBlockEditor editor(configFor(J("[{\"insert\":\"\\n\"}]")));
  for (const auto& text : cases) {
    const Json delta = J(text.c_str());
    QTextDocument document;
    RichTextDocument::load(&document, *delta::Delta::fromJson(delta));
    const delta::Delta back = RichTextDocument::read(&document);
    EXPECT_EQ(back.toJson().dump(), delta.dump());
    // The document's length must agree with the delta's, since offsets are used for both.
    EXPECT_EQ(RichTextDocument::length(&document), back.length()) << text;

    // The same through the editor widget.
    editor.configure(configFor(delta));
    EXPECT_EQ(RichTextDocument::read(editor.textEdit()->document()).toJson().dump(), delta.dump());
  }
}

TEST(RichTextDocumentTest, OffsetsAreUtf16UnitsWithEmbedsCountingOne) {
  QTextDocument document;
  RichTextDocument::load(&document,
                         *delta::Delta::fromJson(J(R"([{"insert":"a😀"},{"insert":{"image":"p"}},{"insert":"b\nc\n"}])")));
  // The units are a (1), the emoji (2), the image (1), then b, newline, c and newline: 8 in total.
  // The image is therefore at 3, and the second line starts at 6.
  EXPECT_EQ(RichTextDocument::length(&document), 8);
  EXPECT_EQ(document.characterAt(3), QChar::ObjectReplacementCharacter);
  EXPECT_EQ(document.findBlockByNumber(1).position(), 6);
}

// Base for the widget tests: a visible editor holding "hello world" and a list of the deltas it
// reported. In this text 0 to 5 is hello, 6 to 11 is world, and 11 is the caret position before
// the final newline.
class EditorWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor_ = std::make_unique<InlineRichTextBlockEditor>(configFor(J(R"([{"insert":"hello world\n"}])")));
    // The callback is attached after construction, so changes_ starts without anything reported
    // while the first document was loaded.
    editor_->onChanged = [this](const Json& delta) { changes_.push_back(delta); };
    editor_->resize(600, 400);
    editor_->show();
  }
  void select(int from, int to) { editor_->setSelection(from, to); }
  std::string delta() const { return editor_->currentDelta().dump(); }

  std::unique_ptr<InlineRichTextBlockEditor> editor_;
  std::vector<Json> changes_;
};

// Where a line's first letter is drawn: at the right edge for a line laid
// out right to left.
int lineStartX(InlineRichTextBlockEditor& editor, int blockNumber) {
  // The caret is placed at the start of the block, and its x in the viewport tells the side the
  // line begins on. The editor must have been shown and laid out before this is meaningful.
  QTextCursor cursor(editor.textEdit()->document()->findBlockByNumber(blockNumber));
  return editor.textEdit()->cursorRect(cursor).x();
}

// Hebrew and Arabic lines are laid out right to left as the automatic
// choice does, whether they were in the note when it opened or typed later
// into a note that had none; the other lines stay left to right.
TEST(EditorDirectionTest, RightToLeftLinesWhetherLoadedOrTyped) {
  InlineRichTextBlockEditor loaded(configFor(J(R"([{"insert":"hello\nשלום עולם\n123 مرحبا\n"}])")));
  loaded.resize(600, 400);
  loaded.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&loaded));
  // A line start lies close to one edge or the other, so comparing with the middle is enough and
  // does not depend on margins or fonts.
  const int middle = loaded.textEdit()->viewport()->width() / 2;
  EXPECT_LT(lineStartX(loaded, 0), middle);
  EXPECT_GT(lineStartX(loaded, 1), middle);
  // This line begins with digits, which have no strong direction. Its first strong letter is
  // Arabic, and that makes the line run right to left.
  EXPECT_GT(lineStartX(loaded, 2), middle);

  InlineRichTextBlockEditor typed(configFor(J(R"([{"insert":"hello\n\nworld\n"}])")));
  typed.resize(600, 400);
  typed.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&typed));
  // hello takes 0 to 4 and its newline 5, so offset 6 is the empty second line.
  typed.setSelection(6, 6);
  typed.textEdit()->setFocus();
  QTest::keyClicks(typed.textEdit(), QStringLiteral("abc"));
  EXPECT_LT(lineStartX(typed, 1), middle);
  QTest::keyClick(typed.textEdit(), Qt::Key_Return);
  // Keys of a Hebrew keyboard layout: no Latin key code, the letter as text.
  for (const QChar letter : QStringLiteral("שלום")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(typed.textEdit(), &press);
    QApplication::sendEvent(typed.textEdit(), &release);
  }
  EXPECT_EQ(typed.currentDelta().dump(), R"([{"insert":"hello\nabc\nשלום\nworld\n"}])");
  EXPECT_LT(lineStartX(typed, 0), middle);
  EXPECT_LT(lineStartX(typed, 1), middle);
  EXPECT_GT(lineStartX(typed, 2), middle);
  EXPECT_LT(lineStartX(typed, 3), middle);
}

// The text box paints its own white under the text (a key repaints it
// alone): after typing, its empty area is white and its text is drawn.
TEST_F(EditorWidgetTest, TheTextBoxIsWhiteUnderTheTypedText) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
  editor_->setSelection(11, 11);
  editor_->textEdit()->setFocus();
  QTest::keyClicks(editor_->textEdit(), "!!");
  QWidget* viewport = editor_->textEdit()->viewport();
  const QImage shot = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The text is one short line at the top, so the bottom right corner and the centre lie in the
  // empty area and must be pure white.
  EXPECT_EQ(shot.pixel(shot.width() - 5, shot.height() - 5), qRgb(255, 255, 255));
  EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), qRgb(255, 255, 255));
  // Looks through the top left 120 by 40 pixels for one darker than mid grey. A single such pixel
  // proves that text was drawn, without depending on the font.
  bool inked = false;
  for (int y = 0; y < 40 && !inked; ++y) {
    for (int x = 0; x < 120 && !inked; ++x) inked = qGray(shot.pixel(x, y)) < 128;
  }
  EXPECT_TRUE(inked);
}

TEST_F(EditorWidgetTest, ToolbarHasTenButtonsInOrder) {
  const QStringList expected{"undo", "redo", "bold", "italic", "underline", "strikethrough",
                             "ordered_list", "bullet_list", "check_list", "link"};
  QStringList found;
  // Only buttons with an object name are collected, so unnamed helper buttons do not disturb the
  // comparison. The order is the one findChildren returns, not positions on the screen.
  for (auto* button : editor_->toolbar()->findChildren<QToolButton*>()) {
    if (!button->objectName().isEmpty()) found << button->objectName();
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(editor_->textEdit()->placeholderText(), QStringLiteral("输入正文..."));
}

TEST_F(EditorWidgetTest, CaretAndSelectionMovesNotifyNothing) {
  select(0, 5);
  select(3, 3);
  QTest::keyClick(editor_->textEdit(), Qt::Key_End);
  // The recorded list must still be empty: a report without a change in the text would look like
  // an edit to whoever listens.
  EXPECT_TRUE(changes_.empty());
}

TEST_F(EditorWidgetTest, FormattingTypingAndUndo) {
  select(0, 5);
  editor_->toolbarButton("bold")->click();
  EXPECT_EQ(delta(), R"([{"insert":"hello","attributes":{"bold":true}},{"insert":" world\n"}])");
  editor_->toolbarButton("bold")->click();
  // Taking bold off must also join the two runs again, so the delta equals the original and not
  // two plain pieces.
  EXPECT_EQ(delta(), R"([{"insert":"hello world\n"}])");

  select(6, 11);
  // The hook supplies the address at once, so no dialog waits for input. It has to be set before
  // the link button is clicked.
  editor_->askLinkAddress = [](const QString&) { return std::optional<QString>("https://w.example"); };
  editor_->toolbarButton("link")->click();
  EXPECT_EQ(delta(), R"([{"insert":"hello "},{"insert":"world","attributes":{"link":"https://w.example"}},{"insert":"\n"}])");

  editor_->toolbarButton("check_list")->click();
  // The list attribute belongs to the newline, which is the last operation, so only that one is
  // compared.
  EXPECT_EQ(editor_->currentDelta().back().dump(), R"({"insert":"\n","attributes":{"list":"unchecked"}})");
  editor_->toolbarButton("check_list")->click();
  EXPECT_EQ(editor_->currentDelta().back().dump(), R"({"insert":"\n"})");

  // The last step was switching the list off. Undoing it brings unchecked back, and redo removes
  // it again.
  editor_->toolbarButton("undo")->click();
  EXPECT_EQ(editor_->currentDelta().back().dump(), R"({"insert":"\n","attributes":{"list":"unchecked"}})");
  editor_->toolbarButton("redo")->click();
  EXPECT_EQ(editor_->currentDelta().back().dump(), R"({"insert":"\n"})");
  // The last report must match the document after undo and redo too, so a listener never keeps an
  // outdated text.
  EXPECT_EQ(changes_.back(), editor_->currentDelta());
}

TEST_F(EditorWidgetTest, FormattingKeysToggleLikeTheButtons) {
  select(0, 5);
  QTest::keyClick(editor_->textEdit(), Qt::Key_B, Qt::ControlModifier);
  // The selection has to survive the first shortcut, or italic would not reach the same five
  // letters.
  QTest::keyClick(editor_->textEdit(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(delta(), R"([{"insert":"hello","attributes":{"bold":true,"italic":true}},{"insert":" world\n"}])");
}

TEST_F(EditorWidgetTest, TypingAfterAnEmbedIsPlainText) {
  editor_->configure(configFor(J(R"([{"insert":{"image":"p.png"},"attributes":{"width":"99"}},{"insert":"\n"}])")));
  // The image counts as one unit, so offset 1 is directly behind it. Typed text normally takes
  // over the format of the character before it, which here would put the image and its width
  // attribute on the letters.
  select(1, 1);
  QTest::keyClicks(editor_->textEdit(), "ab");
  EXPECT_EQ(delta(), R"([{"insert":{"image":"p.png"},"attributes":{"width":"99"}},{"insert":"ab\n"}])");
}

TEST_F(EditorWidgetTest, EnterEndsHeadingsAndEmptyListLines) {
  editor_->configure(configFor(J(R"([{"insert":"T"},{"insert":"\n","attributes":{"header":1}}])")));
  select(1, 1);
  // The heading attribute must stay with the line that was ended, while the new line starts as
  // plain text.
  QTest::keyClick(editor_->textEdit(), Qt::Key_Return);
  QTest::keyClicks(editor_->textEdit(), "x");
  EXPECT_EQ(delta(), R"([{"insert":"T"},{"insert":"\n","attributes":{"header":1}},{"insert":"x\n"}])");

  editor_->configure(configFor(J(R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"checked"}}])")));
  select(1, 1);
  // Enter in a list continues it, but the new item starts unchecked even though the one above is
  // checked.
  QTest::keyClick(editor_->textEdit(), Qt::Key_Return);
  EXPECT_EQ(delta(), R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"checked"}},)"
                     R"({"insert":"\n","attributes":{"list":"unchecked"}}])");
  // On an empty item Enter ends the list instead of adding a line: there are still two newlines,
  // and the second has lost its list attribute.
  QTest::keyClick(editor_->textEdit(), Qt::Key_Return);
  EXPECT_EQ(delta(), R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"\n"}])");
}

TEST_F(EditorWidgetTest, ReconfigureKeepsOrReplacesTheDocument) {
  // Typing first creates an undo step, so the check after the next configure can show that the
  // history was kept.
  QTest::keyClicks(editor_->textEdit(), "X");
  const Json own = editor_->currentDelta();
  // The editor's own document coming back: nothing is replaced, undo stays.
  EXPECT_FALSE(editor_->configure(configFor(own)));
  EXPECT_TRUE(editor_->textEdit()->document()->isUndoAvailable());
  // A new document: replaced, the caret clamped into it.
  select(12, 12);
  // The return value tells whether the document was replaced. The caret stood at 12, but "ab" ends
  // at 2, so it must be moved to 2 to stay inside the new text.
  EXPECT_TRUE(editor_->configure(configFor(J(R"([{"insert":"ab\n"}])"))));
  EXPECT_EQ(editor_->selectionExtent(), 2);
  EXPECT_EQ(delta(), R"([{"insert":"ab\n"}])");
}

TEST_F(EditorWidgetTest, ReadOnlyHidesTheToolbarAndRefusesTyping) {
  editor_->configure(configFor(J(R"([{"insert":"fixed\n"}])"), true));
  EXPECT_FALSE(editor_->toolbar()->isVisible());
  // The keys are sent straight to the text box, so the refusal has to come from the box itself and
  // not from the hidden toolbar.
  QTest::keyClicks(editor_->textEdit(), "zz");
  EXPECT_EQ(delta(), R"([{"insert":"fixed\n"}])");
}

// A click on a checklist box toggles that line only, in one undo step,
// whatever line the caret is on (the pointer hovered over the box first,
// as a real pointer does).
TEST_F(EditorWidgetTest, ClickingAChecklistBoxChangesOnlyItsLine) {
  struct Case {
    const char* name;
    const char* delta;
    int caret;
  };
  // In both cases "task" and its newline take 0 to 4, so caret 7 is in the second line, away from
  // the box that is clicked.
  const std::vector<Case> cases = {
      {"caret on a plain line",
       R"([{"insert":"task"},{"insert":"\n","attributes":{"list":"unchecked"}},{"insert":"plain\n"}])", 7},
      {"caret on a heading",
       R"([{"insert":"task"},{"insert":"\n","attributes":{"list":"unchecked"}},{"insert":"Title"},)"
       R"({"insert":"\n","attributes":{"header":1}}])",
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor_->configure(configFor(J(c.delta)));
    const Json before = editor_->currentDelta();
    select(c.caret, c.caret);
    QTextEdit* edit = editor_->textEdit();
    const QTextBlock task = edit->document()->firstBlock();
    // The height is taken from the layout of the first block, at its vertical centre. It is used
    // as a viewport position, which works because the short text is not scrolled.
    const qreal y = edit->document()->documentLayout()->blockBoundingRect(task).center().y();
    QPoint box(-1, static_cast<int>(y));
    // The marker's place depends on indentation and font, so it is searched for from the left
    // edge. The first x that the layout reports as a marker is moved 2 pixels further, away from
    // the rim. If none is found, box.x() stays -1 and the assertion below stops the test.
    for (int x = 0; x < 60 && box.x() < 0; ++x) {
      if (edit->document()->documentLayout()->blockWithMarkerAt(QPointF(x, y)).isValid()) box.setX(x + 2);
    }
    ASSERT_GE(box.x(), 0);
    const auto hoverAndClick = [&] {
      // The move event is sent by hand because a click alone does not guarantee that the editor
      // has seen the pointer over the box.
      QMouseEvent hover(QEvent::MouseMove, QPointF(box), edit->viewport()->mapToGlobal(QPointF(box)), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(edit->viewport(), &hover);
      QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    };
    hoverAndClick();
    Json expected = before;
    // Operation 1 is the newline of the task line. Changing only its list value in the copy proves
    // that nothing else in the note may differ.
    expected[1]["attributes"]["list"] = "checked";
    EXPECT_EQ(editor_->currentDelta(), expected);
    // A single undo must restore the whole delta; a toggle recorded as several steps would be only
    // partly reverted.
    edit->undo();
    EXPECT_EQ(editor_->currentDelta(), before);
    // A second quick click (a double click) toggles back; the caret's line stays.
    hoverAndClick();
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(editor_->currentDelta(), before);
  }
}

// The toolbar never takes the keyboard focus: after a click on B, I or the
// checklist button typing goes on in the text, and Space types a space.
TEST_F(EditorWidgetTest, ToolbarClicksLeaveTheFocusInTheText) {
  // A widget has the keyboard focus only while its window is active, so the window is activated
  // and waited for before focus is checked.
  QApplication::setActiveWindow(editor_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor_.get()));
  editor_->textEdit()->setFocus();
  // With no selection the bold and italic buttons have no text to change, so they must affect what
  // is typed next.
  select(11, 11);
  for (const char* name : {"bold", "italic", "check_list"}) {
    SCOPED_TRACE(name);
    QTest::mouseClick(editor_->toolbarButton(name), Qt::LeftButton);
    EXPECT_TRUE(editor_->textEdit()->hasFocus());
  }
  // The keys go to whichever widget holds the focus, not to the text box by name. If a button had
  // taken it, Space would press that button and the text would lack the letters.
  QTest::keyClicks(QApplication::focusWidget(), "X Y");
  EXPECT_EQ(delta(), R"([{"insert":"hello world"},{"insert":"X Y","attributes":{"bold":true,"italic":true}},)"
                     R"({"insert":"\n","attributes":{"list":"unchecked"}}])");
}

TEST(NotesEmbedBuildersTest, BuilderChoiceAndCards) {
  NotesEmbedObjectHandler handler;
  // Builds a node from an embed alone, without attributes and at offset 0, which is enough to
  // choose a builder.
  const auto node = [](const Json& embed) { return NotesEmbedNode::fromEmbed(embed, Json(), 0); };
  EXPECT_EQ(handler.builderFor(node(J(R"({"image":"a.png"})"))).key(), "image");
  EXPECT_EQ(handler.builderFor(node(J(R"({"video":"v.mp4"})"))).key(), "video");
  EXPECT_EQ(handler.builderFor(node(notesEditorImageAttachmentInsertMap("a.png", QStringLiteral("e")))).key(),
            "image_attachment");
  // No builder is registered for a formula, so the fallback is chosen, and its text names the type
  // that could not be shown.
  const NotesEmbedNode formula = node(J(R"({"formula":"x"})"));
  EXPECT_EQ(handler.builderFor(formula).key(), "unknown");
  EXPECT_EQ(NotesUnknownEmbedBuilder::text(formula), "Unsupported embed content: formula");

  NotesEmbedContext context;
  context.assetDirectory = "/data/notes";
  const NotesCustomEmbedBuilder audio("audio_file");
  // With neither a name nor an extension in the payload, the title falls back to "attachment" and
  // the detail is the path alone, resolved against the asset directory.
  const auto noExtension = audio.card(
      node(NoteEditorDelta::customEmbedInsertMap("audio_file", J(R"({"kind":"audio","path":"s.mp3"})"))), context);
  ASSERT_TRUE(noExtension);
  EXPECT_EQ(noExtension->title, "attachment");
  EXPECT_EQ(noExtension->detail, "/data/notes/s.mp3");
  const NotesCustomEmbedBuilder file("file_attachment");
  const auto withExtension = file.card(
      node(NoteEditorDelta::customEmbedInsertMap(
          "file_attachment", J(R"({"kind":"file","path":"/abs/b.pdf","name":"b.pdf","extension":".pdf"})"))),
      context);
  // A known extension is put before the path, and an absolute path is not joined to the asset
  // directory.
  EXPECT_EQ(withExtension->detail, QStringLiteral(".pdf · /abs/b.pdf"));
  // The payload object itself as data text reads like the two-level form.
  NotesEmbedNode direct;
  direct.type = "file_attachment";
  direct.data = R"({"path":"x.bin"})";
  // The payload has no kind, so the card falls back to "file".
  EXPECT_EQ(file.card(direct, context)->kind, "file");
  // A damaged payload draws nothing.
  direct.data = "{oops";
  EXPECT_FALSE(file.card(direct, context));
  // Without a card the embed must take up no room either, so that no empty gap appears in the
  // text.
  EXPECT_EQ(file.size(direct, context, 500), QSizeF(0, 0));
}

TEST(NotesEmbedBuildersTest, InlineImageWidths) {
  // Without a stored width the image is 320 wide, reduced to the space available. The lower limit
  // of 120 wins over that space, so 100 available still gives 120, while a stored 900 is cut to
  // 500.
  EXPECT_EQ(InteractiveImageEmbed::currentWidth(std::nullopt, 500), 320);
  EXPECT_EQ(InteractiveImageEmbed::currentWidth(std::nullopt, 250), 250);
  EXPECT_EQ(InteractiveImageEmbed::currentWidth(std::nullopt, 100), 120);
  EXPECT_EQ(InteractiveImageEmbed::currentWidth(900.0, 500), 500);
  // The width can also come from the style text, where the property name is matched regardless of
  // case.
  EXPECT_EQ(InteractiveImageEmbed::storedWidth(std::nullopt, J(R"({"style":"WIDTH: 240px"})")), 240);
  // A backslash in a stored reference becomes a slash before the path is joined to the asset
  // directory, so a note's image is found in its assets folder.
  EXPECT_EQ(InteractiveImageEmbed::resolvedPath("a.note.assets\\p.png", "/root/notes/项目"),
            "/root/notes/项目/a.note.assets/p.png");
  // A file URL is turned into a plain path, and the asset directory plays no part in it.
  EXPECT_EQ(InteractiveImageEmbed::resolvedPath("file:///tmp/x.png", "/d"), "/tmp/x.png");
}

}  // namespace
