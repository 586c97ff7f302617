#pragma once

// UTF-8 as the text tools read and write it: strict decoding (no overlong
// forms, no surrogates, nothing above U+10FFFF, no truncated sequences) and
// every character kept, a leading byte order mark included.

#include <QByteArray>
#include <QString>
#include <optional>

// The text's UTF-8 bytes (a lone surrogate becomes U+FFFD).
QByteArray utf8Bytes(const QString& text);
// The text of well-formed UTF-8 bytes; nothing for any malformed sequence.
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);
