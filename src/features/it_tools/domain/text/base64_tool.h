#pragma once

// The Base64 tool's engine (RFC 4648): text to Base64 of its UTF-8 bytes and
// back. The decoder takes the standard and the URL-safe alphabet, requires
// the padded form and refuses anything else, white space included.

#include <QByteArray>
#include <QString>

#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace Base64Tool {

// Standard alphabet with "=" padding, one line.
QString encode(const QString& text);
// Throws TextToolError for a malformed text or bytes that are not UTF-8.
QString decode(const QString& text);

// The bytes of a padded Base64 text in either alphabet (a length that is a
// multiple of four, "=" only as the last one or two characters). Throws
// TextToolError naming the first offending character.
QByteArray decodeBytes(const QString& text);
// Base64 of bytes; `urlSafe` takes "-" and "_" for "+" and "/".
QString encodeBytes(const QByteArray& bytes, bool urlSafe, bool padded);

// One press of "编码" (encode true) or "解码" (encode false).
TextToolOutcome run(const QString& input, bool encode);

}  // namespace Base64Tool
