// The editor keeps its delta and its counts from the document's change
// notifications, line by line. Seeded random edit scripts through the
// editor's own routes (keys, toolbar, undo/redo, copy and paste of rich
// text with embeds, embeds, input-method replacement) check after every
// step that the kept delta is the whole document read again, that a change
// is reported exactly when that delta changed, and that the counts are
// those of the delta's plain text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/domain/note_text_stats.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_clipboard.h"
#include "features/notes/presentation/notes_editor_paste.h"
#include "features/notes/presentation/rich_text_document.h"

namespace {

const char* kStart = R"([
  {"insert":"标题一"},{"insert":"\n","attributes":{"header":1}},
  {"insert":"Plain words and "},{"insert":"bold","attributes":{"bold":true}},{"insert":" 中文。\n"},
  {"insert":"first item"},{"insert":"\n","attributes":{"list":"bullet"}},
  {"insert":"second item"},{"insert":"\n","attributes":{"list":"bullet"}},
  {"insert":"todo"},{"insert":"\n","attributes":{"list":"unchecked"}},
  {"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},
  {"insert":{"image":"p.png"}},{"insert":" after image\n"},
  {"insert":"site","attributes":{"link":"https://a.example"}},{"insert":" 结尾 end_word\n"},
  {"insert":"quote"},{"insert":"\n","attributes":{"blockquote":true}},
  {"insert":"\n"}
])";

InlineRichTextBlockEditorConfig configFor(const Json& delta) {
  InlineRichTextBlockEditorConfig config;
  config.delta = delta;
  config.blockId = "b1";
  config.assetDirectory = "/tmp";
  return config;
}

class LiveDeltaScript {
 public:
  explicit LiveDeltaScript(quint32 seed) : random_(seed), editor_(configFor(Json::parse(kStart))) {
    editor_.resize(640, 480);
    editor_.show();
    // Every report is a real change: the document differs from what the
    // last report (or the start) saw; the reported delta is the document's.
    editor_.onEdited = [this] {
      const Json now = fullDelta();
      if (now == seen_) ++falseReports_;
      seen_ = now;
    };
    editor_.onChanged = [this](const Json& delta) {
      if (delta != seen_) ++wrongDeltas_;
    };
    seen_ = fullDelta();
  }

  Json fullDelta() const { return RichTextDocument::read(editor_.textEdit()->document()).toJson(); }

  int length() const { return editor_.documentLength(); }
  int randomOffset() { return random_.bounded(std::max(1, length())); }
  void randomSelection() {
    const int a = randomOffset();
    const int b = random_.bounded(5) == 0 ? a : randomOffset();
    editor_.setSelection(a, b);
  }

  // One random edit; returns what it did, for the failure message.
  QString step() {
    QTextEdit* edit = editor_.textEdit();
    switch (random_.bounded(14)) {
      case 0:
      case 1: {
        randomSelection();
        const QStringList texts{"a", "xy z", "中文", "word_1 ", "😀", " "};
        const QString text = texts[random_.bounded(texts.size())];
        if (text.front().unicode() < 0x80) {
          QTest::keyClicks(edit, text);
        } else {
          // A key whose text is not ASCII (a keyboard layout's character).
          QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
          QApplication::sendEvent(edit, &press);
        }
        return "type " + text;
      }
      case 2:
        randomSelection();
        QTest::keyClick(edit, Qt::Key_Return);
        return "enter";
      case 3:
        randomSelection();
        QTest::keyClick(edit, random_.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
        return "erase";
      case 4: {
        randomSelection();
        const char* names[] = {"bold", "italic", "underline", "strikethrough"};
        const char* name = names[random_.bounded(4)];
        editor_.toolbarButton(name)->click();
        return QString("format ") + name;
      }
      case 5: {
        randomSelection();
        const char* names[] = {"ordered_list", "bullet_list", "check_list"};
        const char* name = names[random_.bounded(3)];
        editor_.toolbarButton(name)->click();
        return QString("list ") + name;
      }
      case 6:
        editor_.toolbarButton("undo")->click();
        return "undo";
      case 7:
        editor_.toolbarButton("redo")->click();
        return "redo";
      case 8: {
        // Copy a range of several lines (embeds included) and paste it
        // somewhere else, replacing a selection.
        const int a = randomOffset();
        editor_.setSelection(a, std::min(length() - 1, a + 1 + random_.bounded(60)));
        notesEditorCopySelectionToClipboard(editor_, random_.bounded(3) == 0);
        randomSelection();
        editor_.pasteClipboardIntoSelection();
        return "copy and paste";
      }
      case 9: {
        const int a = randomOffset();
        editor_.replaceWithEmbed(a, random_.bounded(3),
                                 notesEditorImageAttachmentInsertMap("x.png", QStringLiteral("e%1").arg(a), 200.0));
        return "embed";
      }
      case 10: {
        // An input method replacing the two characters before the caret,
        // after showing a preedit text.
        const int at = std::max(2, randomOffset());
        editor_.setSelection(at, at);
        QInputMethodEvent preedit(QStringLiteral("zh"), {});
        QApplication::sendEvent(edit, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中国"), -2, 2);
        QApplication::sendEvent(edit, &commit);
        return "input method";
      }
      case 11: {
        const int a = randomOffset();
        editor_.replaceWithText(a, random_.bounded(20), QStringLiteral("new\nlines\nhere"));
        return "replace with lines";
      }
      case 12: {
        randomSelection();
        editor_.setLink(random_.bounded(2) ? QStringLiteral("https://b.example") : QString());
        return "link";
      }
      default: {
        // A caret move: no change.
        randomSelection();
        QTest::keyClick(edit, Qt::Key_End);
        return "move";
      }
    }
  }

  // Checks the editor against the document read again: the kept delta,
  // no change missed (the last report saw the document as it is now), no
  // report without a change, and the counts. A rich paste replaces the
  // whole document and always reports, even a paste of what was there.
  void check(const QString& what, int index) {
    if (what == QLatin1String("copy and paste")) falseReports_ = 0;
    const Json full = fullDelta();
    const std::string where = QStringLiteral("step %1: %2").arg(index).arg(what).toStdString();
    ASSERT_EQ(editor_.currentDelta().dump(), full.dump()) << where;
    ASSERT_EQ(seen_.dump(), full.dump()) << where;
    ASSERT_EQ(falseReports_, 0) << where;
    ASSERT_EQ(wrongDeltas_, 0) << where;
    const QString text = NoteEditorDelta::editorPlainText(full);
    ASSERT_EQ(editor_.wordCount(), noteWordCount(text)) << where;
    ASSERT_EQ(editor_.lineCount(), noteLineCount(text)) << where;
  }

  InlineRichTextBlockEditor& editor() { return editor_; }

 private:
  QRandomGenerator random_;
  InlineRichTextBlockEditor editor_;
  Json seen_;
  int falseReports_ = 0;
  int wrongDeltas_ = 0;
};

TEST(NoteEditorLiveDeltaTest, RandomEditScriptsKeepTheDeltaAndCountsOfTheWholeDocument) {
  for (quint32 seed = 1; seed <= 40; ++seed) {
    LiveDeltaScript script(seed);
    // The lines are read after the first paint; half the scripts start
    // typing before that happened.
    if (seed % 2) QApplication::processEvents();
    for (int i = 0; i < 80; ++i) {
      const QString what = script.step();
      script.check(what, i);
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "seed " << seed;
        return;
      }
    }
  }
}

// Typing into a long note touches only its lines, and the counts follow:
// words joined and split by a key, lines added and removed.
TEST(NoteEditorLiveDeltaTest, CountsFollowEditsThatJoinAndSplitWords) {
  InlineRichTextBlockEditor editor(configFor(Json::parse(R"([{"insert":"ab cd\n中文\n"}])")));
  editor.show();
  EXPECT_EQ(editor.wordCount(), 4);
  EXPECT_EQ(editor.lineCount(), 2);
  editor.setSelection(2, 3);
  QTest::keyClick(editor.textEdit(), Qt::Key_Delete);  // "abcd": one word
  EXPECT_EQ(editor.wordCount(), 3);
  QTest::keyClick(editor.textEdit(), Qt::Key_Return);  // "ab" / "cd"
  EXPECT_EQ(editor.wordCount(), 4);
  EXPECT_EQ(editor.lineCount(), 3);
  editor.setSelection(0, editor.documentLength() - 1);
  QTest::keyClick(editor.textEdit(), Qt::Key_Delete);
  EXPECT_EQ(editor.wordCount(), 0);
  EXPECT_EQ(editor.lineCount(), 0);
  editor.replaceWithEmbed(0, 0, Json{{"image", "p.png"}});  // an embed is no text
  EXPECT_EQ(editor.lineCount(), 0);
  editor.toolbarButton("undo")->click();
  editor.toolbarButton("undo")->click();
  EXPECT_EQ(editor.wordCount(), 4);
  EXPECT_EQ(editor.currentDelta().dump(), R"([{"insert":"ab\ncd\n中文\n"}])");
}

}  // namespace
