#pragma once

// The URL encoding tool's engine: percent-encoding of UTF-8 text in three
// modes and the strict decoder.
//
// Modes: "component" (kept: A-Z a-z 0-9 - _ . ! ~ * ' ( ), as ECMAScript's
// encodeURIComponent), "query" (kept: A-Z a-z 0-9 - . _ ~, a space becomes
// "+", form encoding) and "full" (kept: the component set and
// # $ & + , / : ; = ? @, as encodeURI). Any other mode text acts as
// "component". Hexadecimal digits are written in upper case.

#include <QString>

#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace UrlTool {

// "URL 组件", "Query 参数" or "完整 URL".
QString modeName(const QString& mode);

QString encode(const QString& text, const QString& mode);
// Full and component modes decode alike; query mode also reads "+" as a
// space. A text without "%", without characters above U+007F and (query)
// without "+" comes back unchanged. Throws TextToolError for a character
// above U+007F, a truncated or non-hexadecimal escape, or bytes that are not
// UTF-8.
QString decode(const QString& text, const QString& mode);

// One press of "编码" (decode false) or "解码" (decode true).
TextToolOutcome run(const QString& input, const QString& mode, bool decode);

}  // namespace UrlTool
