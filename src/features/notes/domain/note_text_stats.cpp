/*
 * Counts words and lines in one pass over the UTF-16 units of a text, without keeping any state.
 */
#include "features/notes/domain/note_text_stats.h"

namespace {

bool isCjkIdeograph(char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

bool isAsciiWordChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

// Each branch advances i, so the scan ends. Accented letters split a run: "naïve" counts 2, "a_1
// 中文" counts 3.
int noteWordCount(const QString& text) {
  int words = 0;
  const qsizetype length = text.size();
  qsizetype i = 0;
  while (i < length) {
    const char16_t c = text.at(i).unicode();
    if (isCjkIdeograph(c)) {
      ++words;
      ++i;
    } else if (isAsciiWordChar(c)) {
      ++words;
      while (i < length && isAsciiWordChar(text.at(i).unicode())) ++i;
    } else {
      ++i;
    }
  }
  return words;
}

// A trailing LF opens one more line: "a\n" gives 2.
int noteLineCount(const QString& text) {
  if (text.isEmpty()) return 0;
  return static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
}
