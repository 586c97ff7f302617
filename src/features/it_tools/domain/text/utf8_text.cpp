/*
 * Converts between QString and UTF-8 bytes. Decoding first walks the bytes to check each sequence
 * and only then lets Qt convert them, so Qt's decoder never meets malformed input that it would
 * replace with U+FFFD.
 */
#include "features/it_tools/domain/text/utf8_text.h"

#include <QStringDecoder>

QByteArray utf8Bytes(const QString& text) { return text.toUtf8(); }

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
  // Validate first; Qt's decoder then converts (and keeps a byte order mark).
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
      cp = b0 & 0x1F;
      minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      cp = b0 & 0x0F;
      minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      cp = b0 & 0x07;
      minimum = 0x10000;
    } else {
      // 0x80 to 0xBF cannot start a sequence, 0xC0 and 0xC1 could start only overlong forms, and
      // 0xF5 upward would exceed U+10FFFF.
      return std::nullopt;
    }
    if (i + length > n) return std::nullopt;
    for (int k = 1; k < length; ++k) {
      const unsigned char b = p[i + k];
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    // E0 80 80 passes the bit tests but gives 0, below the minimum 0x800, so it is refused as
    // overlong.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += length;
  }
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return QString(decoder.decode(bytes));
}
