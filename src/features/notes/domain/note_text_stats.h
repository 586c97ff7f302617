#pragma once

#include <QString>

// The word and line counts the notes editors show beside a file.

// Matches of "[\u4E00-\u9FFF]|[A-Za-z0-9_]+" scanned from the start without
// overlap: every CJK unified ideograph of the basic block is one word, every
// longest run of ASCII letters, digits and underscores is one word; anything
// else (blanks, punctuation, accented letters, other scripts) counts nothing.
int noteWordCount(const QString& text);

// 0 for the empty text, otherwise the number of LF characters plus one.
int noteLineCount(const QString& text);
