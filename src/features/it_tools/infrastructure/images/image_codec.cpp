#include "features/it_tools/infrastructure/images/image_codec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <exiv2/exiv2.hpp>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

void setUpLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Decoding is bounded: no image above 1 GiB of pixels is allocated.
    QImageReader::setAllocationLimit(1024);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

Exiv2::Image::AutoPtr openExiv2(const QByteArray& bytes) {
  setUpLibraries();
  Exiv2::Image::AutoPtr image =
      Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), static_cast<long>(bytes.size()));
  image->readMetadata();
  return image;
}

QString directoryName(const std::string& group) {
  if (group == "Image") return QStringLiteral("ifd0");
  if (group == "Thumbnail") return QStringLiteral("ifd1");
  if (group == "Photo") return QStringLiteral("exif");
  if (group == "GPSInfo") return QStringLiteral("gps");
  if (group == "Iop") return QStringLiteral("interop");
  return QString::fromStdString(group).toLower();
}

}  // namespace

namespace image_codec {

int exifOrientation(const QByteArray& bytes) {
  try {
    auto image = openExiv2(bytes);
    const Exiv2::ExifData& exif = image->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0) return 1;
    const long value = it->toLong();
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  } catch (...) {
    return 1;
  }
}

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
  reader.setAutoTransform(false);
  QImage image = reader.read();
  if (image.isNull()) throw ImageToolError(QStringLiteral("无法识别图像格式"));
  decoded.decodedSize = image.size();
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

QString exifText(const QByteArray& bytes, bool* hasEntries) {
  if (hasEntries != nullptr) *hasEntries = false;
  try {
    auto image = openExiv2(bytes);
    const Exiv2::ExifData& exif = image->exifData();
    QStringList lines;
    QString current;
    for (const Exiv2::Exifdatum& datum : exif) {
      const QString directory = directoryName(datum.groupName());
      if (directory != current) {
        lines << directory;
        current = directory;
      }
      QString name = QString::fromStdString(datum.tagName());
      if (name.startsWith(QLatin1String("0x"))) name = QStringLiteral("<unknown>");
      QString line = QLatin1Char('\t') + name;
      if (datum.count() > 0) {
        QString value;
        try {
          value = QString::fromStdString(datum.print(&exif));
        } catch (...) {
          value = QString::fromStdString(datum.toString());
        }
        // Blobs (maker notes) would flood the summary.
        if (value.size() > 200) value = value.left(200) + QStringLiteral("…");
        line += QStringLiteral(": ") + value.simplified();
      }
      lines << line;
      if (hasEntries != nullptr) *hasEntries = true;
    }
    return lines.join(QLatin1Char('\n'));
  } catch (...) {
    return {};
  }
}

QImage withoutMetadata(const QImage& image) {
  // A fresh image of the same pixel format: 16 bits per channel stay 16,
  // grey stays grey, a palette stays a palette.
  QImage fresh(image.size(), image.format());
  if (fresh.isNull()) throw ImageToolError(QStringLiteral("图片过大"));
  fresh.setColorTable(image.colorTable());
  const size_t lineBytes = static_cast<size_t>(std::min(image.bytesPerLine(), fresh.bytesPerLine()));
  for (int y = 0; y < image.height(); ++y) std::memcpy(fresh.scanLine(y), image.constScanLine(y), lineBytes);
  return fresh;
}

QByteArray encode(const QImage& image, const QString& format, int quality) {
  const qint64 pixels = static_cast<qint64>(image.width()) * image.height();
  const int longest = std::max(image.width(), image.height());
  if (image.isNull() || pixels > maximumPixels) throw ImageToolError(QStringLiteral("图片过大"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bool written = false;
  if (format == QLatin1String("jpg")) {
    if (longest > 65535) throw ImageToolError(QStringLiteral("图片过大"));
    QImage flat = image;
    if (image.hasAlphaChannel()) {
      // JPEG has no transparency: transparent parts become white.
      flat = QImage(image.size(), QImage::Format_RGB32);
      flat.fill(Qt::white);
      QPainter painter(&flat);
      painter.drawImage(0, 0, image);
      painter.end();
      flat.setColorSpace(image.colorSpace());
      for (const QString& key : image.textKeys()) flat.setText(key, image.text(key));
    }
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(quality, 1, 100));
    written = writer.write(flat);
  } else if (format == QLatin1String("webp")) {
    if (longest > 16383) throw ImageToolError(QStringLiteral("图片过大"));
    QImageWriter writer(&buffer, "webp");
    // Qt's writer turns lossless at 100; 99 keeps it lossy.
    writer.setQuality(std::clamp(quality, 1, 99));
    written = writer.write(image);
  } else {
    QImageWriter writer(&buffer, "png");
    written = writer.write(image);
  }
  if (!written || bytes.isEmpty()) throw ImageToolError(QStringLiteral("图片编码失败"));
  return bytes;
}

QByteArray withExifOf(const QByteArray& source, const QByteArray& target) {
  try {
    auto from = openExiv2(source);
    Exiv2::ExifData exif = from->exifData();
    if (exif.empty()) return target;
    auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end()) exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    // The old thumbnail shows the old orientation and size.
    Exiv2::ExifThumb(exif).erase();
    auto to = openExiv2(target);
    to->setExifData(exif);
    to->writeMetadata();
    Exiv2::BasicIo& io = to->io();
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    const long size = static_cast<long>(io.size());
    Exiv2::DataBuf data = io.read(size);
    io.close();
    return QByteArray(reinterpret_cast<const char*>(data.pData_), data.size_);
  } catch (...) {
    return target;
  }
}

}  // namespace image_codec
