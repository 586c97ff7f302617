// data/libexif_engine.so: the image tools' EXIF engine on exiv2, loaded by
// the application when a tool first reads or copies EXIF data.

#include <QStringList>
#include <exiv2/exiv2.hpp>
#include <mutex>

#include "features/it_tools/infrastructure/images/exif_engine.h"

namespace {

// Opens encoded bytes in memory and reads their metadata. Exiv2 throws on data it cannot handle,
// so callers keep this inside a try block. The image may refer to the bytes without copying them,
// so they must outlive it.
Exiv2::Image::AutoPtr openExiv2(const QByteArray& bytes) {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                                          static_cast<long>(bytes.size()));
  image->readMetadata();
  return image;
}

// A group without a mapping here, such as a maker note's, appears under its own name in lower
// case.
QString directoryName(const std::string& group) {
  if (group == "Image") return QStringLiteral("ifd0");
  if (group == "Thumbnail") return QStringLiteral("ifd1");
  if (group == "Photo") return QStringLiteral("exif");
  if (group == "GPSInfo") return QStringLiteral("gps");
  if (group == "Iop") return QStringLiteral("interop");
  return QString::fromStdString(group).toLower();
}

// Keeps no state: each call parses its own bytes. Failures are caught inside the methods and
// answered with a neutral value: 1, an empty text or the unchanged target.
class Exiv2Engine final : public ExifEngine {
 public:
  int orientation(const QByteArray& bytes) const override {
    try {
      auto image = openExiv2(bytes);
      const Exiv2::ExifData& exif = image->exifData();
      const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
      if (it == exif.end() || it->count() == 0) return 1;
      const long value = it->toLong();
      // A stored 0 or 9 counts as absent and gives 1.
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    } catch (...) {
      return 1;
    }
  }

  QString text(const QByteArray& bytes, bool* hasEntries) const override {
    if (hasEntries != nullptr) *hasEntries = false;
    try {
      auto image = openExiv2(bytes);
      const Exiv2::ExifData& exif = image->exifData();
      QStringList lines;
      QString current;
      for (const Exiv2::Exifdatum& datum : exif) {
        const QString directory = directoryName(datum.groupName());
        // A heading is written whenever the group differs from that of the entry before.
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
          // simplified() turns line breaks inside a value into spaces, so each entry stays on one
          // line for readers that split the text.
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

  QByteArray withExifOf(const QByteArray& source, const QByteArray& target) const override {
    try {
      auto from = openExiv2(source);
      Exiv2::ExifData exif = from->exifData();
      if (exif.empty()) return target;
      auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
      // The target's pixels are expected to be upright already; the source's old value would make
      // viewers turn them again. A source without the tag does not gain one.
      if (orientation != exif.end()) exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
      // The old thumbnail shows the old orientation and size.
      Exiv2::ExifThumb(exif).erase();
      auto to = openExiv2(target);
      to->setExifData(exif);
      to->writeMetadata();
      // writeMetadata changes the image's own in-memory file, not `target`, so the result is read
      // back from there.
      Exiv2::BasicIo& io = to->io();
      io.open();
      io.seek(0, Exiv2::BasicIo::beg);
      const long size = static_cast<long>(io.size());
      Exiv2::DataBuf data = io.read(size);
      io.close();
      // QByteArray copies the bytes, which `data` frees on return.
      return QByteArray(reinterpret_cast<const char*>(data.pData_), data.size_);
    } catch (...) {
      return target;
    }
  }
};

}  // namespace

// C linkage keeps the name unmangled; it must match kExifEngineSymbol or the lookup fails.
extern "C" __attribute__((visibility("default"))) const ExifEngine* ombrix_exif_engine() {
  static const Exiv2Engine engine;
  return &engine;
}
