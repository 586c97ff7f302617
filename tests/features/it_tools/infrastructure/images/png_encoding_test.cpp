// PNG files of the image tools: each image is written in the narrowest form
// that holds it, and Qt's PNG reader (libpng) gives back exactly its pixels.
#include "features/it_tools/infrastructure/images/png_encoding.h"

#include <QColor>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

QImage filled(int width, int height, QImage::Format format, const std::function<QRgb(int, int)>& pixel) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, pixel(x, y));
  }
  return format == QImage::Format_ARGB32 ? image : image.convertToFormat(format);
}

// A photograph-like picture: smooth gradients with noise, every row differs.
QRgb photo(int x, int y) {
  const int noise = (x * 7919 + y * 104729) % 24;
  return qRgb((x * 3 + noise) % 256, (y * 2 + x / 3 + noise) % 256, (x * y / 50 + noise) % 256);
}

TEST(PngEncoding, EveryFormDecodesToTheSamePixels) {
  struct Case {
    const char* name;
    QImage image;
    int colourType;
    int bitDepth;
  };
  const QRgb dark = qRgba(0, 0, 0, 255);
  const QRgb clear = qRgba(0, 0, 0, 0);
  const Case cases[] = {
      {"one white pixel", filled(1, 1, QImage::Format_RGB32, [](int, int) { return qRgb(255, 255, 255); }), 3, 1},
      // Two colours, the QR code's: 13 pixels a row leave 3 bits of padding.
      {"transparent and black", filled(13, 9, QImage::Format_ARGB32, [&](int x, int y) { return (x * y + x) % 3 ? dark : clear; }), 3, 1},
      // A two-colour bitmap goes in as its rows; the bits past the 13th pixel
      // of each row are set here and must not reach the file.
      {"two-colour bitmap", [&] {
         QImage bits(13, 9, QImage::Format_Mono);
         bits.setColorTable({clear, dark});
         for (int y = 0; y < 9; ++y) std::memset(bits.scanLine(y), y < 4 ? 0xff : (y * 37) & 0xff, bits.bytesPerLine());
         return bits;
       }(), 3, 1},
      {"opaque bitmap", filled(21, 6, QImage::Format_Mono, [](int x, int y) { return (x + y) % 4 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); }), 3, 1},
      {"three colours", filled(31, 5, QImage::Format_RGB32, [](int x, int) { return QColor::fromHsv(x % 3 * 100, 200, 200).rgb(); }), 3, 2},
      {"sixteen greys", filled(40, 7, QImage::Format_RGB32, [](int x, int y) { return qRgb((x + y) % 16 * 17, (x + y) % 16 * 17, (x + y) % 16 * 17); }), 3, 4},
      {"seventeen greys", filled(40, 7, QImage::Format_RGB32, [](int x, int y) { return qRgb((x + y) % 17 * 15, (x + y) % 17 * 15, (x + y) % 17 * 15); }), 0, 8},
      {"all greys from a grey image", filled(256, 3, QImage::Format_Grayscale8, [](int x, int) { return qRgb(x, x, x); }), 0, 8},
      {"256 colours", filled(256, 4, QImage::Format_RGB32, [](int x, int y) { return qRgb(x, 255 - x, y); }).copy(0, 0, 256, 1), 3, 8},
      {"257 colours", filled(257, 2, QImage::Format_RGB888, [](int x, int) { return qRgb(x % 256, x / 256, 7); }), 2, 8},
      {"half-transparent palette", filled(20, 20, QImage::Format_ARGB32, [](int x, int) { return qRgba(10, 20, 30, x % 2 ? 128 : 255); }), 3, 1},
      {"photograph", filled(300, 200, QImage::Format_RGB32, photo), 2, 8},
      // A page of repeated shapes (glyph-like tiles) in many colours.
      {"repeated shapes", filled(320, 160, QImage::Format_RGB32, [](int x, int y) {
         return (x % 16) * (y % 16) % 7 == 0 ? qRgb(255, 255, 255) : qRgb(x / 16 * 12, y / 16 * 20, (x % 16) * 16);
       }), 2, 8},
      {"photograph with alpha", filled(120, 80, QImage::Format_ARGB32, [](int x, int y) { return (photo(x, y) & 0xffffff) | (uint((x + y) % 256) << 24); }), 6, 8},
      {"premultiplied", filled(90, 60, QImage::Format_ARGB32_Premultiplied, [](int x, int y) { return (photo(x, y) & 0xffffff) | (uint(x * 2 % 256) << 24); }), 6, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const png_encoding::Form form = png_encoding::formOf(c.image);
    EXPECT_EQ(form.colourType, c.colourType);
    EXPECT_EQ(form.bitDepth, c.bitDepth);
    const QByteArray png = png_encoding::encode(c.image);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The header as written: colour type and depth at bytes 24 and 25.
    EXPECT_EQ(int(uchar(png[25])), c.colourType);
    EXPECT_EQ(int(uchar(png[24])), c.bitDepth);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "png"));
    const QImage expected = c.image.convertToFormat(QImage::Format_ARGB32);
    const QImage actual = decoded.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(actual.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
      for (int x = 0; x < expected.width(); ++x) {
        ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(png_encoding::encode(QImage()).isEmpty());
}

}  // namespace
