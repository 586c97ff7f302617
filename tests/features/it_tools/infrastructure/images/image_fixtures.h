/*
 * Draws small pictures in memory, saves them to disk, and writes or reads back their EXIF, so that
 * image tests have known input and a way to judge results. A test draws with quadrants or filled,
 * passes the picture to save, and only then calls writeExif, which opens a file that must already
 * exist. The other helpers serve the checks: tags left in a copy, a source whose bytes must not
 * change, and colours that JPEG has shifted slightly.
 */
#pragma once

// Images made by the image tools' tests: drawn pictures in every accepted
// format and EXIF written with exiv2.

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace image_fixtures {

// A picture whose four quadrants have different colours, so that every
// turn and mirror shows.
inline QImage quadrants(int width, int height, bool withAlpha = false) {
  QImage image(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  image.fill(withAlpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height / 2, QColor(220, 30, 30));
  painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(30, 200, 30));
  painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(30, 30, 220));
  // With alpha the last quadrant is left unpainted, so the transparent fill shows there.
  // Subtracting width / 2 gives the odd pixel to the right and lower parts.
  if (!withAlpha) painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(240, 220, 20));
  painter.end();
  return image;
}

inline QImage filled(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

inline void save(const QImage& image, const QString& path, const char* format, int quality = 95) {
  QImageWriter writer(path, format);
  writer.setQuality(quality);
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

// Writes EXIF tags (key -> value as text) into an existing image file.
inline void writeExif(const QString& path, const std::map<std::string, std::string>& tags) {
  auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  for (const auto& [key, value] : tags) {
    if (key == "Exif.Image.Orientation") {
      // Orientation is stored as a 16-bit number; Exiv2 parses the other values from text.
      exif[key] = static_cast<uint16_t>(std::stoi(value));
    } else {
      exif[key] = value;
    }
  }
  image->writeMetadata();
}

inline std::map<std::string, std::string> readExif(const QString& path) {
  std::map<std::string, std::string> tags;
  auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
  image->readMetadata();
  for (const auto& datum : image->exifData()) tags[datum.key()] = datum.toString();
  return tags;
}

inline QByteArray sha256(const QString& path) {
  QFile file(path);
  // An unreadable file gives an empty array, not a digest.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

inline bool near(QRgb a, QRgb b, int tolerance = 24) {
  // Compares channel by channel and ignores alpha.
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace image_fixtures
