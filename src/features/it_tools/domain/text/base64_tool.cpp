#include "features/it_tools/domain/text/base64_tool.h"

#include "features/it_tools/domain/text/utf8_text.h"

namespace Base64Tool {

namespace {

int sextet(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+' || c == u'-') return 62;
  if (c == u'/' || c == u'_') return 63;
  return -1;
}

TextToolError badCharacter(qsizetype index) {
  return TextToolError(QStringLiteral("Base64 格式无效：第 %1 个字符不合法。").arg(index + 1));
}

}  // namespace

QString encodeBytes(const QByteArray& bytes, bool urlSafe, bool padded) {
  QByteArray::Base64Options options = urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding;
  if (!padded) options |= QByteArray::OmitTrailingEquals;
  return QString::fromLatin1(bytes.toBase64(options));
}

QByteArray decodeBytes(const QString& text) {
  const qsizetype n = text.size();
  // Characters first, so that the message names the first bad one.
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'=') {
      // Padding only at the very end, at most two.
      if (i < n - 2) throw badCharacter(i);
      if (i == n - 2 && text[n - 1] != u'=') throw badCharacter(i);
      continue;
    }
    if (sextet(c) < 0) throw badCharacter(i);
  }
  if (n % 4 != 0) {
    throw TextToolError(QStringLiteral("Base64 格式无效：长度必须是 4 的倍数（缺少 \"=\" 补齐）。"));
  }
  QByteArray out;
  out.reserve(n / 4 * 3);
  for (qsizetype i = 0; i < n; i += 4) {
    const int a = sextet(text[i].unicode());
    const int b = sextet(text[i + 1].unicode());
    // A block of four needs at least two characters of data.
    if (a < 0 || b < 0) throw badCharacter(a < 0 ? i : i + 1);
    const int c = text[i + 2] == u'=' ? -1 : sextet(text[i + 2].unicode());
    const int d = text[i + 3] == u'=' ? -1 : sextet(text[i + 3].unicode());
    out += static_cast<char>((a << 2) | (b >> 4));
    if (c >= 0) out += static_cast<char>(((b & 0xF) << 4) | (c >> 2));
    if (d >= 0) out += static_cast<char>(((c & 0x3) << 6) | d);
  }
  return out;
}

QString encode(const QString& text) { return encodeBytes(utf8Bytes(text), false, true); }

QString decode(const QString& text) {
  const std::optional<QString> decoded = decodeUtf8Strict(decodeBytes(text));
  if (!decoded) throw TextToolError(QStringLiteral("解码结果不是有效的 UTF-8 文本。"));
  return *decoded;
}

TextToolOutcome run(const QString& input, bool encodeText) {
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
