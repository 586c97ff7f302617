/*
 * Carries images from encoded bytes to upright pixels and back. decodeOrientedBytes decodes with
 * Qt, asks the EXIF engine for the orientation and turns the pixels itself; encode writes one of
 * three formats, and withExifOf can add EXIF data to the encoded bytes afterwards. The EXIF
 * functions only pass their arguments on to the engine, which loads on first use.
 */
#include "features/it_tools/infrastructure/images/image_codec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "features/it_tools/infrastructure/images/exif_engine.h"

namespace {

// The limit is a static setting of QImageReader, counted in megabytes, and holds for the whole
// process; it has to be in place before a reader decodes.
void setUpLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Decoding is bounded: no image above 1 GiB of pixels is allocated.
    QImageReader::setAllocationLimit(1024);
  });
}

}  // namespace

namespace image_codec {

int exifOrientation(const QByteArray& bytes) { return exifEngine().orientation(bytes); }

QImage applyOrientation(const QImage& image, int orientation) {
  // The order of Qt's own reader: mirror or flip first, then turn by 90°.
  switch (orientation) {
    case 2:
      return image.mirrored(true, false);
    case 3:
      return image.transformed(QTransform().rotate(180));
    case 4:
      return image.mirrored(false, true);
    case 5:
      return image.mirrored(false, true).transformed(QTransform().rotate(90));
    // Values 5 to 8 swap the sides: a stored 4000 by 3000 image with orientation 6 comes out 3000
    // by 4000.
    case 6:
      return image.transformed(QTransform().rotate(90));
    case 7:
      return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
      return image.transformed(QTransform().rotate(270));
    default:
      return image;
  }
}

DecodedImage decodeOrientedBytes(const QByteArray& bytes) {
  setUpLibraries();
  DecodedImage decoded;
  decoded.bytes = bytes;
  QBuffer buffer(&decoded.bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // Qt's own turning stays off because applyOrientation does it below; with both, the image would
  // be turned twice.
  reader.setAutoTransform(false);
  QImage image = reader.read();
  if (image.isNull()) throw ImageToolError(QStringLiteral("无法识别图像格式"));
  decoded.decodedSize = image.size();
  // This throws when the EXIF library cannot be loaded, so decoding then fails even for an image
  // Qt has read.
  decoded.orientation = exifOrientation(bytes);
  decoded.image = applyOrientation(image, decoded.orientation);
  // Turning makes a new image: the colour profile and text keys go along.
  if (decoded.orientation != 1) {
    decoded.image.setColorSpace(image.colorSpace());
    for (const QString& key : image.textKeys()) decoded.image.setText(key, image.text(key));
  }
  return decoded;
}

DecodedImage decodeOriented(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw ImageToolError(QStringLiteral("无法读取文件"));
  return decodeOrientedBytes(file.readAll());
}

QString exifText(const QByteArray& bytes, bool* hasEntries) { return exifEngine().text(bytes, hasEntries); }

QImage withoutMetadata(const QImage& image) {
  // A fresh image of the same pixel format: 16 bits per channel stay 16,
  // grey stays grey, a palette stays a palette.
  QImage fresh(image.size(), image.format());
  if (fresh.isNull()) throw ImageToolError(QStringLiteral("图片过大"));
  fresh.setColorTable(image.colorTable());
  // Rows may be padded differently in the two images, so they are copied one by one and only up to
  // the shorter length.
  const size_t lineBytes = static_cast<size_t>(std::min(image.bytesPerLine(), fresh.bytesPerLine()));
  for (int y = 0; y < image.height(); ++y) std::memcpy(fresh.scanLine(y), image.constScanLine(y), lineBytes);
  return fresh;
}

QByteArray encode(const QImage& image, const QString& format, int quality) {
  // The product needs 64 bits: 50,000 by 50,000 is 2,500,000,000, more than an int holds.
  const qint64 pixels = static_cast<qint64>(image.width()) * image.height();
  const int longest = std::max(image.width(), image.height());
  if (image.isNull() || pixels > maximumPixels) throw ImageToolError(QStringLiteral("图片过大"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bool written = false;
  if (format == QLatin1String("jpg")) {
    // JPEG stores each side in 16 bits.
    if (longest > 65535) throw ImageToolError(QStringLiteral("图片过大"));
    QImage flat = image;
    if (image.hasAlphaChannel()) {
      // JPEG has no transparency: transparent parts become white.
      flat = QImage(image.size(), QImage::Format_RGB32);
      flat.fill(Qt::white);
      QPainter painter(&flat);
      painter.drawImage(0, 0, image);
      painter.end();
      // Painting carries over pixels only, so the profile and text keys are copied by hand.
      flat.setColorSpace(image.colorSpace());
      for (const QString& key : image.textKeys()) flat.setText(key, image.text(key));
    }
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(quality, 1, 100));
    written = writer.write(flat);
  } else if (format == QLatin1String("webp")) {
    // WebP allows at most 16383 pixels per side.
    if (longest > 16383) throw ImageToolError(QStringLiteral("图片过大"));
    QImageWriter writer(&buffer, "webp");
    // Qt's writer turns lossless at 100; 99 keeps it lossy.
    writer.setQuality(std::clamp(quality, 1, 99));
    written = writer.write(image);
  } else {
    // Any other format name is written as PNG, which is lossless, so `quality` is not used.
    QImageWriter writer(&buffer, "png");
    written = writer.write(image);
  }
  if (!written || bytes.isEmpty()) throw ImageToolError(QStringLiteral("图片编码失败"));
  return bytes;
}

QByteArray withExifOf(const QByteArray& source, const QByteArray& target) {
  return exifEngine().withExifOf(source, target);
}

}  // namespace image_codec
