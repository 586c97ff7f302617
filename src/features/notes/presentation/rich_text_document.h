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

}  // namespace RichTextDocument
