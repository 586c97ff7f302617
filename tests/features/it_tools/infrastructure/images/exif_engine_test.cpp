// The EXIF engine's library, loaded on first use: the one built beside the
// program answers; a missing library or one without the engine's entry is
// refused with the loader's reason.
#include "features/it_tools/infrastructure/images/exif_engine.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "core/platform/data_library.h"
#include "features/it_tools/infrastructure/images/image_codec.h"
#include "image_fixtures.h"

namespace {

TEST(ExifEngineLoad, TheEngineBuiltBesideTheProgramReadsWhatItWrites) {
  QTemporaryDir temp;
  const QString file = temp.filePath(QStringLiteral("turned.jpg"));
  image_fixtures::save(image_fixtures::quadrants(6, 4), file, "jpg");
  image_fixtures::writeExif(file, {{"Exif.Image.Orientation", "6"}, {"Exif.Image.Make", "Acme"}});
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();

  const ExifEngine& engine = exifEngine();
  EXPECT_EQ(&engine, &exifEngine());
  EXPECT_EQ(engine.orientation(bytes), 6);
  bool hasEntries = false;
  EXPECT_TRUE(engine.text(bytes, &hasEntries).contains(QStringLiteral("Make: Acme")));
  EXPECT_TRUE(hasEntries);
  // Bytes that are no image: no orientation, no text, nothing copied.
  EXPECT_EQ(engine.orientation("not an image"), 1);
  EXPECT_TRUE(engine.text("not an image", &hasEntries).isEmpty());
  EXPECT_FALSE(hasEntries);
  EXPECT_EQ(engine.withExifOf("not an image", bytes), bytes);
}

TEST(ExifEngineLoad, ALibraryThatCannotServeIsRefusedWithTheReason) {
  QTemporaryDir temp;
  const struct {
    QString path;
    QString reasonPart;
  } cases[] = {
      // No such file.
      {temp.filePath(QStringLiteral("libexif_engine.so")), QStringLiteral("libexif_engine.so")},
      // A library without the engine's entry.
      {dataLibraryPath(QStringLiteral("libpreload_probe.so")), QString::fromLatin1(kExifEngineSymbol)},
  };
  for (const auto& c : cases) {
    try {
      loadExifEngine(c.path);
      ADD_FAILURE() << c.path.toStdString() << " was loaded";
    } catch (const ImageToolError& error) {
      EXPECT_TRUE(error.message().startsWith(QStringLiteral("无法加载 EXIF 组件："))) << error.message().toStdString();
      EXPECT_TRUE(error.message().contains(c.reasonPart))
          << c.path.toStdString() << ": " << error.message().toStdString();
    }
  }
}

}  // namespace
