#include "features/notes/domain/note_text_form.h"

#include <gtest/gtest.h>

namespace {

using LineEnding = NoteTextForm::LineEnding;

const QByteArray kBom("\xEF\xBB\xBF", 3);

// The form a file's bytes are written back in: the mark when it has one,
// the line ending most of its lines use (LF when tied or when none).
TEST(NoteTextForm, AFilesFormIsItsMarkAndTheLineEndingMostOfItsLinesUse) {
  struct Case {
    const char* name;
    QByteArray bytes;
    NoteTextForm form;
  };
  const Case cases[] = {
      {"empty", "", {false, LineEnding::lf}},
      {"one line, no ending", "plain", {false, LineEnding::lf}},
      {"LF", "a\nb\n", {false, LineEnding::lf}},
      {"CR LF", "a\r\nb\r\n", {false, LineEnding::crlf}},
      {"lone CR", "a\rb\r", {false, LineEnding::cr}},
      {"mostly CR LF", "a\r\nb\r\nc\nd", {false, LineEnding::crlf}},
      {"tie of CR LF and LF", "a\r\nb\nc", {false, LineEnding::lf}},
      {"mark and CR LF", kBom + "# t\r\n\r\nx\r\n", {true, LineEnding::crlf}},
      {"mark only", kBom, {true, LineEnding::lf}},
      {"mark not at the start", "x" + kBom, {false, LineEnding::lf}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteTextFormOf(c.bytes), c.form) << c.name;
  }
  EXPECT_EQ(noteTextFormOf(QStringLiteral("a\r\nb\r\n")), (NoteTextForm{false, LineEnding::crlf}));
}

// The field's text (LF lines) is written in the file's form, and the bytes
// read back spell the same text in every form.
TEST(NoteTextForm, TextIsWrittenInTheFilesFormAndReadsBackAsTheSameText) {
  const QString typed = QStringLiteral("# 标题\n\nline B\n");
  struct Case {
    NoteTextForm form;
    QByteArray bytes;
  };
  const Case cases[] = {
      {{false, LineEnding::lf}, "# \xE6\xA0\x87\xE9\xA2\x98\n\nline B\n"},
      {{false, LineEnding::crlf}, "# \xE6\xA0\x87\xE9\xA2\x98\r\n\r\nline B\r\n"},
      {{false, LineEnding::cr}, "# \xE6\xA0\x87\xE9\xA2\x98\r\rline B\r"},
      {{true, LineEnding::crlf}, kBom + "# \xE6\xA0\x87\xE9\xA2\x98\r\n\r\nline B\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeNoteText(typed, c.form), c.bytes);
    EXPECT_TRUE(bytesSpellNoteText(c.bytes, typed));
    EXPECT_EQ(noteTextFormOf(c.bytes), c.form);
  }
  // A text holding CR LF itself (as read from a file) is written the same.
  EXPECT_EQ(encodeNoteText(QStringLiteral("a\r\nb\nc\rd"), {false, LineEnding::crlf}), "a\r\nb\r\nc\r\nd");
}

TEST(NoteTextForm, OtherCharactersOrBytesThatAreNotUtf8SpellAnotherText) {
  EXPECT_FALSE(bytesSpellNoteText("a\nb", QStringLiteral("a\nc")));
  EXPECT_FALSE(bytesSpellNoteText("a\n\nb", QStringLiteral("a\nb")));
  EXPECT_FALSE(bytesSpellNoteText(QByteArray("\xFF\xFEx", 3), QStringLiteral("x")));
  EXPECT_TRUE(bytesSpellNoteText(kBom + "x", QStringLiteral("x")));
  EXPECT_EQ(normalizedNoteText(QString(QChar(0xFEFF)) + QStringLiteral("a\r\nb\rc")), QStringLiteral("a\nb\nc"));
}

}  // namespace
