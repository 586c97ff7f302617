#pragma once

// A Delta held in a QTextDocument, exactly: one QTextBlock per line, the
// block separators standing for the line-ending "\n" (so document positions
// are delta offsets: UTF-16 units, each embed one character, and
// characterCount() is the delta's length including the final "\n").
//
// What a delta says is kept in custom format properties, apart from what Qt
// draws: the inline attributes of a text as the compact JSON in
// kInlineAttributesProperty, the line attributes of a block in
// kLineAttributesProperty, an embed as a QChar::ObjectReplacementCharacter
// of object type kEmbedObjectType whose kEmbedProperty holds the embed map.
// The visible formatting (bold weight, heading size, list markers, ...) is
// derived from those properties and never read back, except list
// membership: Qt's own list editing (Enter in an item, Backspace at its
// start, clicking a checkbox) changes the QTextList and its marker, so the
// "list" value is read from them.

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>

#include <vector>

#include "features/notes/domain/delta.h"

namespace RichTextDocument {

constexpr int kInlineAttributesProperty = QTextFormat::UserProperty + 101;
constexpr int kLineAttributesProperty = QTextFormat::UserProperty + 102;
constexpr int kEmbedProperty = QTextFormat::UserProperty + 103;
constexpr int kEmbedObjectType = QTextFormat::UserObject + 101;

// Replaces the document's content with the delta (undo history untouched
// only when the caller disables it). A delta not ending in "\n" gets one.
void load(QTextDocument* document, const delta::Delta& content);
// The document read back as a delta; adjacent equal texts merged.
delta::Delta read(const QTextDocument* document);
// The operations of one line: its texts and embeds (adjacent equal texts
// merged), then the "\n" with the line attributes. read() is these lines
// appended in order.
delta::Delta readLine(const QTextBlock& block);
// The delta's length: characterCount() of the document.
int length(const QTextDocument* document);

// Attribute maps stored on formats.
Json inlineAttributes(const QTextCharFormat& format);
Json lineAttributes(const QTextBlock& block);
// The embed map of an embed character's format; null for text.
Json embedOf(const QTextCharFormat& format);
bool isEmbed(const QTextCharFormat& format);

// The full character format for text with these inline attributes on a
// line with these line attributes (properties and visible formatting).
QTextCharFormat textFormat(const Json& inlineAttributes, const Json& lineAttributes, const QFont& baseFont);
QTextCharFormat embedFormat(const Json& embed, const Json& inlineAttributes);
// The block format of a line (properties and visible formatting; list
// membership is set separately).
QTextBlockFormat blockFormat(const Json& lineAttributes);

// --- edits (each one undo step) ---

// Sets (value) or removes (null value) an inline attribute on the text of
// [from, to); embeds are left alone.
void formatText(QTextDocument* document, int from, int to, const std::string& key, const Json& value);
// Sets or removes a line attribute on every line touching [from, to].
void formatLines(QTextDocument* document, int from, int to, const std::string& key, const Json& value);
// Re-derives the visible formatting of a block from its properties.
void restyleBlock(QTextDocument* document, const QTextBlock& block);
// The "list" value of a line as Qt holds it ("" when not in a list).
QString listValue(const QTextBlock& block);

// The delta of a document kept line by line and brought up to date from
// the document's change notifications (QTextDocument::contentsChange): a
// change reads again only the lines it touched, so an edit costs the size
// of those lines, not of the document. The word and line counts of the
// editor's plain text (noteWordCount / noteLineCount of editorPlainText)
// are kept the same way.
class LiveDelta {
 public:
  bool isReady() const { return ready_; }
  void clear();
  // Reads every line of the document.
  void reset(const QTextDocument* document);
  // A change of the document: `position` and `charsAdded` as the document
  // reported them (positions in the changed document). Reads the lines
  // between them again; true when any line's operations or the number of
  // lines changed.
  bool update(const QTextDocument* document, int position, int charsAdded);

  // The whole delta (the lines appended in order): what read() gives.
  delta::Delta toDelta() const;
  int wordCount() const { return static_cast<int>(words_); }
  int lineCount() const;
  int lines() const { return static_cast<int>(lines_.size()); }

 private:
  struct Line {
    std::vector<delta::Op> ops;
    int words = 0;
    int textUnits = 0;  // UTF-16 units of its texts, the "\n" not counted
  };
  static Line lineOf(const QTextBlock& block);
  static bool sameOps(const Line& a, const Line& b);

  std::vector<Line> lines_;
  qint64 words_ = 0;
  qint64 textUnits_ = 0;
  bool ready_ = false;
};

}  // namespace RichTextDocument
