// The image engines' outputs read back by exiftool and ImageMagick, and the
// palette beside an independent python3-pil implementation of its rules.
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/storage/json.h"
#include "features/it_tools/domain/text/reference_programs.h"
#include "features/it_tools/infrastructure/images/image_tools.h"
#include "image_fixtures.h"

namespace {

using namespace image_fixtures;

// The metadata groups exiftool finds in a file ("IFD0", "GPS", "XMP-dc", "ICC_Profile", ...).
QStringList exiftoolGroups(const QString& file) {
  // -G1 puts the specific group name in brackets before each tag, and -a keeps tags that occur
  // more than once, so a group is not lost because its tag also appears elsewhere.
  const auto r = text_reference::run(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), file});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  QStringList groups;
  for (const QByteArray& line : r.out.split('\n')) {
    if (!line.startsWith('[')) continue;
    // For a line starting "[IFD0]" the closing bracket is at index 5, so mid(1, 4) cuts out
    // "IFD0".
    const QString group = QString::fromUtf8(line.mid(1, line.indexOf(']') - 1)).trimmed();
    if (!groups.contains(group)) groups << group;
  }
  return groups;
}

void writeRichPhoto(const QString& file) {
  QImage picture = quadrants(320, 240);
  // Setting the colour space only labels the pixels without converting them. It has to happen
  // before save, because the writer takes the ICC profile from the image.
  picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  save(picture, file, "jpeg", 95);
  writeExif(file, {{"Exif.Image.Make", "Acme"},
                   {"Exif.Image.Model", "Pocket 3"},
                   {"Exif.Image.Orientation", "8"},
                   {"Exif.Photo.DateTimeOriginal", "2024:05:06 07:08:09"},
                   {"Exif.GPSInfo.GPSLatitudeRef", "N"}});
  auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
  // The existing metadata is read before the XMP is added, so that writing it back keeps the EXIF
  // tags set just above.
  image->readMetadata();
  image->xmpData()["Xmp.dc.creator"] = "Someone";
  image->writeMetadata();
}

TEST(ImageToolsReferenceExternal, CleanedCopiesCarryNoMetadataGroupsAndTransformedOnesKeepThem) {
  QTemporaryDir temp;
  const QString photo = temp.filePath(QStringLiteral("photo.jpg"));
  writeRichPhoto(photo);
  const QStringList sourceGroups = exiftoolGroups(photo);
  // The source must hold these groups first; otherwise their absence from the copies would prove
  // nothing.
  for (const char* group : {"IFD0", "ExifIFD", "GPS", "XMP-dc", "ICC_Profile"}) {
    ASSERT_TRUE(sourceGroups.contains(QLatin1String(group))) << group << " missing from the fixture";
  }
  const QString base = temp.filePath(QStringLiteral("base"));
  for (const QString& format : {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("webp")}) {
    const ImageMetadataCleanResult clean =
        ImageMetadataCleaner::cleanNow({photo}, format, ToolRunFolders(ToolRunFolders::metadataRootName(), base));
    ASSERT_EQ(clean.outputPaths.size(), 1);
    const QStringList groups = exiftoolGroups(clean.outputPaths[0]);
    for (const QString& group : groups) {
      // Prefixes catch the numbered and namespaced variants, such as IFD1 or XMP-dc. Groups that
      // describe the file or its container are allowed, since exiftool reports those for a picture
      // without metadata too.
      EXPECT_FALSE(group.startsWith(QLatin1String("IFD")) || group == QLatin1String("ExifIFD") || group == QLatin1String("GPS") ||
                   group.startsWith(QLatin1String("XMP")) || group.startsWith(QLatin1String("ICC")))
          << format.toStdString() << " keeps " << group.toStdString();
    }
  }

  ImageTransformer::Options options;  // jpg, 1920, 82
  const ImageTransformResult transformed =
      ImageTransformer::transformNow({photo}, options, {}, ToolRunFolders(ToolRunFolders::imageToolsRootName(), base));
  ASSERT_EQ(transformed.items.size(), 1u);
  const QString output = transformed.items[0].outputPath;
  const QStringList groups = exiftoolGroups(output);
  EXPECT_TRUE(groups.contains(QStringLiteral("IFD0")));
  EXPECT_TRUE(groups.contains(QStringLiteral("ICC_Profile")));
  // -s3 prints bare values and -n keeps Orientation numeric. The source says 8, but the output
  // must say 1 because its pixels are already turned; keeping 8 would make viewers turn them
  // again.
  const auto tags = text_reference::run(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-Make"),
                                                                     QStringLiteral("-Orientation"), output});
  EXPECT_EQ(tags.out, QByteArray("Acme\n1\n"));
  const auto quality = text_reference::run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), output});
  // Orientation 8 is a quarter turn, so the stored 320 by 240 becomes 240 by 320. Both edges are
  // below 1920 and are not enlarged, and 82 is the default quality.
  EXPECT_EQ(quality.out, QByteArray("82 240 320"));
}

TEST(ImageToolsReferenceExternal, PaletteEqualsAPythonPilImplementation) {
  QTemporaryDir temp;
  // The fixed seed repeats the same pictures from run to run, so a mismatch can be reproduced from
  // its index.
  QRandomGenerator random(20241214);
  Json files = Json::array();
  std::vector<ImagePaletteResult> ours;
  for (int i = 0; i < 50; ++i) {
    // Widths run from 40 to 739 and heights from 40 to 539. The largest picture has 398321 pixels,
    // which gives a sampling step of 3, so the loop can exercise steps 1 to 3.
    const int w = 40 + static_cast<int>(random.bounded(700));
    const int h = 40 + static_cast<int>(random.bounded(500));
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(random.bounded(256), random.bounded(256), random.bounded(256), 255));
    QPainter painter(&image);
    // Source mode replaces the pixels together with their alpha. With the default blending, a
    // block of alpha 10 over an opaque background would stay opaque and no sample would be skipped
    // as transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int blocks = 3 + static_cast<int>(random.bounded(12));
    for (int b = 0; b < blocks; ++b) {
      // About one block in four gets alpha 10, below the script's limit of 16, so its samples must
      // not count. Blocks may reach past the edge, where the painter clips them.
      const QColor colour(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(4) == 0 ? 10 : 255);
      painter.fillRect(static_cast<int>(random.bounded(w)), static_cast<int>(random.bounded(h)), 10 + static_cast<int>(random.bounded(w)),
                       10 + static_cast<int>(random.bounded(h)), colour);
    }
    painter.end();
    const QString file = temp.filePath(QStringLiteral("p%1.png").arg(i));
    save(image, file, "png");
    ours.push_back(ImagePaletteExtractor::extractNow(file));
    files.push_back(file.toStdString());
  }
  // The script gets the file paths as JSON on stdin and samples a grid of about 70000 points at
  // most. It groups samples by the top four bits of each channel and sorts by count; Python's sort
  // is stable, so equal counts stay in the order first met. Bucket colours are multiples of 17, so
  // a summed distance of 51 is dropped as too close and 68 is kept.
  const Json reference = text_reference::python(QStringLiteral(R"PY(
import json, math, sys
from PIL import Image, ImageOps
out = []
for path in json.load(sys.stdin):
    im = ImageOps.exif_transpose(Image.open(path)).convert('RGBA')
    w, h = im.size
    s = max(1, math.ceil(math.sqrt(w * h / 70000)))
    px = im.load()
    counts, order, total = {}, [], 0
    for y in range(0, h, s):
        for x in range(0, w, s):
            r, g, b, a = px[x, y]
            if a < 16: continue
            k = (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)
            if k not in counts: counts[k] = 0; order.append(k)
            counts[k] += 1; total += 1
    order.sort(key=lambda k: -counts[k])
    chosen = []
    for k in order:
        c = (((k >> 8) & 15) * 17, ((k >> 4) & 15) * 17, (k & 15) * 17)
        if any(abs(c[0]-d[0]) + abs(c[1]-d[1]) + abs(c[2]-d[2]) < 52 for d in chosen): continue
        chosen.append(c)
        if len(chosen) >= 6: break
    out.append({'size': [w, h], 'hex': ['#%02X%02X%02X' % c for c in chosen]})
print(json.dumps(out))
)PY"),
                                                files);
  // Checked first because the loop uses the same index for both lists.
  ASSERT_EQ(reference.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    QStringList hexes;
    for (const ImagePaletteColor& c : ours[i].colors) hexes << c.hex();
    QStringList expected;
    for (const auto& h : reference[i]["hex"]) expected << QString::fromStdString(h.get<std::string>());
    // The lists are compared in order, so the ranking and the handling of ties must agree as well
    // as the colours.
    EXPECT_EQ(hexes, expected) << i;
    EXPECT_EQ(ours[i].width, reference[i]["size"][0].get<int>());
  }
}

// A 16-bit sample pattern whose low bytes differ from pixel to pixel, so a
// copy that went through 8 bits per channel shows.
QImage sixteenBitPicture(QImage::Format format) {
  QImage image(16, 8, format);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // At x = 1, y = 0, channel 0 the sample is 4104, or 0x1008. After a trip through 8 bits it
      // would come back with two equal bytes, 0x1010. The mask wraps sums above 65535, which occur
      // near the right edge.
      const auto sample = [&](int channel) { return static_cast<quint16>((x * 4099 + y * 771 + channel * 1237 + 5) & 0xFFFF); };
      if (format == QImage::Format_Grayscale16) {
        // The cast must fit the format: one 16-bit value per pixel for grey, four for the 64-bit
        // formats.
        reinterpret_cast<quint16*>(image.scanLine(y))[x] = sample(0);
      } else {
        // Alpha goes down to 50489 at the last pixel, so it varies but stays far from zero. The
        // opaque format needs 0xFFFF here.
        const quint16 alpha = format == QImage::Format_RGBA64 ? static_cast<quint16>(0xFFFF - x * 997 - y * 13) : 0xFFFF;
        reinterpret_cast<QRgba64*>(image.scanLine(y))[x] = QRgba64::fromRgba64(sample(0), sample(1), sample(2), alpha);
      }
    }
  }
  return image;
}

// The samples as ImageMagick reads them, 16 bits each.
QByteArray samplesOf(const QString& file) {
  // The rgba: output is raw samples without a header, so two files with equal pixels give equal
  // bytes whatever else they contain. A 16 by 8 picture gives 1024 bytes.
  const auto r = text_reference::run(QStringLiteral("convert"), {file, QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("rgba:-")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

QByteArray depthOf(const QString& file) {
  return text_reference::run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%z"), file}).out;
}

TEST(ImageToolsReferenceExternal, CleanedPngCopiesKeepSixteenBitSamples) {
  QTemporaryDir temp;
  const ToolRunFolders folders(ToolRunFolders::metadataRootName(), temp.filePath(QStringLiteral("base")));
  const std::pair<QImage::Format, const char*> cases[] = {
      {QImage::Format_RGBA64, "colour with alpha"}, {QImage::Format_RGBX64, "opaque colour"}, {QImage::Format_Grayscale16, "grey"}};
  for (const auto& [format, name] : cases) {
    QImage picture = sixteenBitPicture(format);
    // The text is saved inside the PNG, so the final check has something that cleaning must
    // remove.
    picture.setText(QStringLiteral("Comment"), QStringLiteral("taken at home"));
    // The format's enum value keeps the three source names distinct.
    const QString source = temp.filePath(QStringLiteral("deep-%1.png").arg(static_cast<int>(format)));
    save(picture, source, "png");
    ASSERT_EQ(depthOf(source), QByteArray("16")) << name << ": the fixture is not a 16-bit PNG";
    const ImageMetadataCleanResult clean = ImageMetadataCleaner::cleanNow({source}, QStringLiteral("png"), folders);
    ASSERT_EQ(clean.outputPaths.size(), 1) << name;
    const QString copy = clean.outputPaths[0];
    EXPECT_EQ(depthOf(copy), QByteArray("16")) << name;
    // The depth alone is not enough: samples widened again from 8 bits would also report 16, but
    // their low bytes would differ.
    EXPECT_EQ(samplesOf(copy), samplesOf(source)) << name;
    EXPECT_TRUE(QImage(copy).text(QStringLiteral("Comment")).isEmpty()) << name;
  }
}

}  // namespace
