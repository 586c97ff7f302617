/*
 * Converts text to Base64 and back by way of its UTF-8 bytes. Decoding goes through decodeBytes,
 * which checks characters, then length, and only then lets Qt decode; the strict UTF-8 check
 * follows on the bytes. Problems travel as TextToolError up to run, which turns them into a failed
 * outcome.
 */
#include "features/it_tools/domain/text/base64_tool.h"

#include "features/it_tools/domain/text/utf8_text.h"

#include <array>

namespace Base64Tool {

namespace {

// The table is built once, on first use, and maps both alphabets to the same values, so a text may
// even mix them. Units from 128 up are turned away before they can index past its end.
int sextet(char16_t c) {
  static const auto table = [] {
    std::array<signed char, 128> t{};
    t.fill(-1);
    for (int i = 0; i < 26; ++i) {
      t['A' + i] = static_cast<signed char>(i);
      t['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<signed char>(52 + i);
    t['+'] = t['-'] = 62;
    t['/'] = t['_'] = 63;
    return t;
  }();
  return c < 128 ? table[c] : -1;
}

TextToolError badCharacter(qsizetype index) {
  return TextToolError(QStringLiteral("Base64 格式无效：第 %1 个字符不合法。").arg(index + 1));
}

}  // namespace

QString encodeBytes(const QByteArray& bytes, bool urlSafe, bool padded) {
  QByteArray::Base64Options options = urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding;
  // Output without padding may not pass decodeBytes: "A" becomes "QQ", whose length is not a
  // multiple of four.
  if (!padded) options |= QByteArray::OmitTrailingEquals;
  return QString::fromLatin1(bytes.toBase64(options));
}

QByteArray decodeBytes(const QString& text) {
  const qsizetype n = text.size();
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  // Characters first, so that the message names the first bad one.
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = units[i];
    if (c == u'=') {
      // Padding only at the very end, at most two.
      if (i < n - 2) throw badCharacter(i);
      // In "QQ=A" the third character is blamed, because a padding sign there needs another after
      // it; "QQ==" passes.
      if (i == n - 2 && text[n - 1] != u'=') throw badCharacter(i);
      continue;
    }
    if (sextet(c) < 0) throw badCharacter(i);
  }
  if (n % 4 != 0) {
    throw TextToolError(QStringLiteral("Base64 格式无效：长度必须是 4 的倍数（缺少 \"=\" 补齐）。"));
  }
  // Every character is valid and the padding sits at the end: the URL-safe
  // characters become their standard twins and Qt decodes.
  QByteArray standard = text.toLatin1();
  for (char& c : standard) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  // The abort option matters, since by default Qt skips bad input and returns what it could read.
  auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw TextToolError(QStringLiteral("Base64 格式无效。"));
  return decoded.decoded;
}

QString encode(const QString& text) { return encodeBytes(utf8Bytes(text), false, true); }

QString decode(const QString& text) {
  // Well-formed Base64 can still fail here: "/w==" yields the single byte 0xFF, which is not
  // UTF-8.
  const std::optional<QString> decoded = decodeUtf8Strict(decodeBytes(text));
  if (!decoded) throw TextToolError(QStringLiteral("解码结果不是有效的 UTF-8 文本。"));
  return *decoded;
}

TextToolOutcome run(const QString& input, bool encodeText) {
  // The input is not trimmed, so blanks alone count as text when encoding and are refused when
  // decoding.
  if (input.isEmpty()) return TextToolOutcome::failure(QStringLiteral("请输入文本。"), textToolIdleLabel());
  QString result;
  try {
    result = encodeText ? encode(input) : decode(input);
  } catch (const TextToolError& e) {
    return TextToolOutcome::failure(e.text(), QStringLiteral("解码失败"));
  }
  return TextToolOutcome::success(result, encodeText ? QStringLiteral("编码完成") : QStringLiteral("解码完成"),
                                  TextToolRun{encodeText ? QStringLiteral("encoded") : QStringLiteral("decoded"),
                                              QStringLiteral("%1 chars").arg(result.size())});
}

}  // namespace Base64Tool
