#include "features/notes/domain/note_text_stats.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteTextStats, WordCountTakesIdeographsOneByOneAndAsciiRunsWhole) {
  struct Case {
    const char* text;
    int words;
  };
  const Case cases[] = {
      {"Hello, 世界 2024_v1 café", 5},  // Hello, 世, 界, 2024_v1, caf
      {"", 0},
      {"  ,.!? \n\t", 0},
      {"snake_case_word", 1},
      {"a-b c.d", 4},
      {"中文abc中", 4},           // 中, 文, abc, 中
      {"Ελληνικά русский", 0},    // other scripts count nothing
      {"\u3400\uA000", 0},        // ideographs outside U+4E00..U+9FFF
      {"\u4E00\u9FFF", 2},        // both ends of the range
      {"naïve", 2},               // na, ve
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteWordCount(QString::fromUtf8(c.text)), c.words) << c.text;
  }
}

TEST(NoteTextStats, LineCountIsLineFeedsPlusOneExceptForEmptyText) {
  struct Case {
    const char* text;
    int lines;
  };
  const Case cases[] = {
      {"", 0}, {"a", 1}, {"a\n", 2}, {"ab\r\ncd", 2}, {"\n", 2}, {"a\rb", 1}, {"x\n\n\ny", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteLineCount(QString::fromUtf8(c.text)), c.lines) << c.text;
  }
}

}  // namespace
