#pragma once

// The JSON tool's engine: format, compress and validate JSON text, and
// escape or unescape a text for use inside a JSON string.
//
// JSON is read strictly (RFC 8259, any value at the top level) into an
// ordered document: members keep their order, a key that occurs twice keeps
// its first place and its last value.

#include <QString>
#include <string>
#include <string_view>

#include "core/storage/json.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace JsonTool {

// "格式化", "压缩", "校验" (the pretty form is written for validate too).
enum class Action { Format, Minify, Validate };

struct Outcome : TextToolOutcome {
  // The session's structure label (saved, not shown by the card).
  QString structureLabel;
};

// One press of "格式化", "压缩" or "校验" on the input field's text.
Outcome run(const QString& input, Action action);
// One press of "转义" (unescape false) or "去转义" (unescape true).
Outcome runEscape(const QString& input, bool unescape);

// Backslash, double quote, line feed, carriage return and tab as the JSON
// escapes; nothing else changes and no quotes are added.
QString escape(const QString& text);
// One left-to-right pass: \\ \" \n \r \t become their characters, every
// other backslash stays as written. Undoes `escape` for every text.
QString unescape(const QString& text);

// The pretty (two-space) or compact form of UTF-8 JSON text and its
// structure label, written while the text is read (no parsed value is
// built unless an object repeats a key). Throws TextToolError with the
// reader's description when the text is not JSON or nests too deep.
struct Formatted {
  std::string text;
  QString structure;
};
Formatted format(std::string_view utf8, bool minify);

// Parses strictly; throws TextToolError with the reader's description
// (position included) when the text is not JSON.
Json parse(const QString& text);
// "对象 / 3 个键", "数组 / 0 项", "字符串 / 3 个字符" (UTF-16 units),
// "数字", "布尔值" or "null".
QString describeStructure(const Json& value);
// Two-space indentation, ": " between key and value, {} and [] when empty.
QString pretty(const Json& value);
// No white space between tokens.
QString compact(const Json& value);

// Documents nested deeper than this are refused (the writer recurses).
constexpr int kMaxDepth = 1000;

}  // namespace JsonTool
