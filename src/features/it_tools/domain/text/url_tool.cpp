/*
 * Percent-encodes text and decodes it again in one of three modes. Encoding works on UTF-8 bytes
 * and a per-mode table of bytes to keep; decoding gathers bytes first and converts them to text at
 * the end. The mode arrives as a string and is mapped once per operation. Decode errors are thrown
 * with a position or a reason, and run turns them into an outcome for the card.
 */
#include "features/it_tools/domain/text/url_tool.h"

#include "features/it_tools/domain/text/utf8_text.h"

namespace UrlTool {

namespace {

enum class Mode { Component, Query, Full };

// Unknown names fall back to Component.
Mode modeOf(const QString& mode) {
  if (mode == QLatin1String("full")) return Mode::Full;
  if (mode == QLatin1String("query")) return Mode::Query;
  return Mode::Component;
}

bool isAlnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Per mode, which bytes stay as they are.
struct KeptTable {
  // Indexed by byte value. Bytes from 0x80 up stay false, so non-ASCII text is escaped in each
  // mode.
  bool kept[256] = {};
  explicit KeptTable(const char* extra) {
    for (int c = 0; c < 256; ++c) kept[c] = isAlnum(static_cast<unsigned char>(c));
    for (const char* p = extra; *p; ++p) kept[static_cast<unsigned char>(*p)] = true;
  }
};

// Component and Full keep the same characters as JavaScript's encodeURIComponent and encodeURI:
// "a/b" becomes "a%2Fb" in the first and stays unchanged in the second. "%" is in no table, so
// encoding "%41" gives "%2541".
const KeptTable& keptTable(Mode mode) {
  static const KeptTable component("-_.!~*'()");
  static const KeptTable query("-._~");
  static const KeptTable full("-_.!~*'()#$&+,/:;=?@");
  switch (mode) {
    case Mode::Query: return query;
    case Mode::Full: return full;
    case Mode::Component: break;
  }
  return component;
}

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

QString modeName(const QString& mode) {
  switch (modeOf(mode)) {
    case Mode::Full: return QStringLiteral("完整 URL");
    case Mode::Query: return QStringLiteral("Query 参数");
    case Mode::Component: break;
  }
  return QStringLiteral("URL 组件");
}

QString encode(const QString& text, const QString& modeText) {
  static const char kHex[] = "0123456789ABCDEF";
  const Mode mode = modeOf(modeText);
  const QByteArray bytes = utf8Bytes(text);
  const bool* kept = keptTable(mode).kept;
  // Three output bytes per input byte is the worst case; the unused, uninitialised tail is cut off
  // after the loop.
  QByteArray out(bytes.size() * 3, Qt::Uninitialized);
  char* o = out.data();
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (kept[c]) {
      *o++ = static_cast<char>(c);
    } else if (c == ' ' && mode == Mode::Query) {
      *o++ = '+';
    } else {
      *o++ = '%';
      *o++ = kHex[c >> 4];
      *o++ = kHex[c & 0xF];
    }
  }
  out.truncate(o - out.constData());
  return QString::fromLatin1(out);
}

QString decode(const QString& text, const QString& modeText) {
  const bool query = modeOf(modeText) == Mode::Query;
  // Text with nothing to convert is returned as it is, without building a byte buffer.
  bool needed = false;
  for (const QChar c : text) {
    if (c == u'%' || c.unicode() > 0x7F || (query && c == u'+')) {
      needed = true;
      break;
    }
  }
  if (!needed) return text;
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c > 0x7F) {
      throw TextToolError(QStringLiteral("解码失败：第 %1 个字符不是 ASCII 字符，需要先编码。").arg(i + 1));
    }
    if (c == u'%') {
      // Both digits must exist before they are read: "%4" at the end stops here.
      if (i + 2 >= text.size()) {
        throw TextToolError(QStringLiteral("解码失败：第 %1 个字符处的 % 后缺少两位十六进制数字。").arg(i + 1));
      }
      const int high = hexValue(text[i + 1].unicode());
      const int low = hexValue(text[i + 2].unicode());
      if (high < 0 || low < 0) {
        throw TextToolError(QStringLiteral("解码失败：第 %1 个字符处的 % 后不是十六进制数字。").arg(i + 1));
      }
      // One character can span several escapes, as in "%E4%B8%AD" for "中", so single bytes cannot
      // be converted yet.
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (query && c == u'+') {
      // A literal plus sign in a query has to be written as "%2B".
      bytes += ' ';
    } else {
      bytes += static_cast<char>(c);
    }
  }
  const std::optional<QString> decoded = decodeUtf8Strict(bytes);
  if (!decoded) throw TextToolError(QStringLiteral("解码失败：结果不是有效的 UTF-8 文本。"));
  return *decoded;
}

TextToolOutcome run(const QString& input, const QString& mode, bool decodeText) {
  // Trimming serves this test alone; leading and trailing blanks are still converted.
  if (input.trimmed().isEmpty()) {
    return TextToolOutcome::failure(QStringLiteral("请输入需要处理的文本。"), QStringLiteral("输入为空"));
  }
  QString result;
  try {
    result = decodeText ? decode(input, mode) : encode(input, mode);
  } catch (const TextToolError& e) {
    return TextToolOutcome::failure(e.text(), QStringLiteral("解码失败"));
  }
  // The size counts UTF-16 units of the result, not of the input.
  const QString detail = modeName(mode) + QStringLiteral(" · %1 chars").arg(result.size());
  return TextToolOutcome::success(result, decodeText ? QStringLiteral("解码完成") : QStringLiteral("编码完成"),
                                  TextToolRun{decodeText ? QStringLiteral("decoded") : QStringLiteral("encoded"), detail});
}

}  // namespace UrlTool
