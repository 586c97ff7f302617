#pragma once

// Decoding, orienting, encoding and EXIF handling shared by the image tools.
// Everything here runs on worker threads and takes and returns plain values.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <exception>

// A failure of one image (unreadable, undecodable, too large to encode).
class ImageToolError : public std::exception {
 public:
  explicit ImageToolError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

struct DecodedImage {
  QByteArray bytes;      // the file as read
  QSize decodedSize;     // before the orientation is applied
  int orientation = 1;   // the EXIF orientation (1..8), 1 when absent
  QImage image;          // upright
};

namespace image_codec {

// The largest canvas any tool paints or encodes: 256 megapixels.
constexpr qint64 maximumPixels = 256LL * 1024 * 1024;

// Reads the file and decodes it by its content (the first frame of an
// animation), at most 1 GiB of pixels, then turns it upright by its EXIF
// orientation (whatever the format). Throws ImageToolError.
DecodedImage decodeOriented(const QString& path);
DecodedImage decodeOrientedBytes(const QByteArray& bytes);

// The EXIF functions below run on the EXIF engine (exif_engine.h), whose
// library loads on their first call; they throw ImageToolError when it
// cannot be loaded.

// The EXIF orientation of encoded bytes; 1 when there is none.
int exifOrientation(const QByteArray& bytes);
// Turns and mirrors `image` as EXIF orientation `orientation` asks.
QImage applyOrientation(const QImage& image, int orientation);

// The EXIF data of encoded bytes as text: a line per directory ("ifd0",
// "ifd1", "exif", "gps", "interop"), then "\tTagName: value" per entry.
// `hasEntries` tells whether any directory holds an entry.
QString exifText(const QByteArray& bytes, bool* hasEntries = nullptr);

// Encodes as "png", "jpg" (JPEG, transparent parts on white) or "webp"
// (lossy) with `quality` (1..100; PNG ignores it). Throws ImageToolError
// when the image is larger than the format allows or encoding fails.
QByteArray encode(const QImage& image, const QString& format, int quality);

// Copies the EXIF data of `source` into the encoded `target` with the
// orientation set to 1; answers `target` unchanged when either side has no
// EXIF support or `source` has no EXIF.
QByteArray withExifOf(const QByteArray& source, const QByteArray& target);

// A copy of the pixels, in their own format and depth, without colour
// space, text keys or resolution.
QImage withoutMetadata(const QImage& image);

}  // namespace image_codec
