// The image engines on real files: orientation, collage geometry,
// transformer sizes and metadata, cleaner copies, palette rules.
#include "features/it_tools/infrastructure/images/image_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "features/it_tools/infrastructure/images/image_codec.h"
#include "image_fixtures.h"

namespace {

using namespace image_fixtures;

// Gives each test its own temporary directory, removed together with the fixture. path only builds
// a name and creates nothing, and run folders go under "base", apart from the source pictures.
struct ImageToolsFixture : ::testing::Test {
  QTemporaryDir temp;
  QString path(const QString& name) const { return temp.filePath(name); }
  ToolRunFolders folders(const QString& root) const { return ToolRunFolders(root, temp.filePath(QStringLiteral("base"))); }
};

TEST_F(ImageToolsFixture, EveryExifOrientationIsTurnedUprightAsQtsJpegReaderDoes) {
  const QImage stored = quadrants(60, 40);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const QString file = path(QStringLiteral("o%1.jpg").arg(orientation));
    save(stored, file, "jpeg", 100);
    writeExif(file, {{"Exif.Image.Orientation", std::to_string(orientation)}});
    // Qt's reader with automatic transformation supplies the expected picture, so the eight turns
    // and mirrors need not be spelled out by hand.
    QImageReader reference(file);
    reference.setAutoTransform(true);
    const QImage expected = reference.read();
    const DecodedImage decoded = image_codec::decodeOriented(file);
    EXPECT_EQ(decoded.orientation, orientation);
    // decodedSize is the size before turning, so it stays 60 by 40 even for orientations 5 to 8,
    // where the upright image is 40 by 60.
    EXPECT_EQ(decoded.decodedSize, QSize(60, 40));
    ASSERT_EQ(decoded.image.size(), expected.size()) << orientation;
    // One point near each corner, hence one per quadrant. Together they tell the eight
    // orientations apart, which the size alone cannot. Staying two pixels inside avoids the
    // outermost edge.
    for (const QPoint p : {QPoint(2, 2), QPoint(expected.width() - 3, 2), QPoint(2, expected.height() - 3),
                           QPoint(expected.width() - 3, expected.height() - 3)}) {
      EXPECT_TRUE(near(decoded.image.pixel(p), expected.pixel(p))) << orientation << " at " << p.x() << "," << p.y();
    }
  }
  // PNG carries EXIF too; its orientation is applied as well.
  const QString png = path(QStringLiteral("turned.png"));
  save(stored, png, "png");
  writeExif(png, {{"Exif.Image.Orientation", "6"}});
  // Orientation 6 is a quarter turn, so width and height change places.
  EXPECT_EQ(image_codec::decodeOriented(png).image.size(), QSize(40, 60));
  EXPECT_THROW(image_codec::decodeOriented(path(QStringLiteral("missing.png"))), ImageToolError);
}

// ---- collage ------------------------------------------------------------

TEST_F(ImageToolsFixture, CollageLayoutsPlaceImagesWhereTheRulesSay) {
  save(filled(2000, 1000, Qt::red), path(QStringLiteral("wide.png")), "png");
  save(filled(1000, 1000, Qt::blue), path(QStringLiteral("square.png")), "png");
  save(filled(1000, 500, Qt::red), path(QStringLiteral("w2.png")), "png");
  save(filled(500, 1000, Qt::blue), path(QStringLiteral("tall.png")), "png");
  save(filled(1600, 900, Qt::red), path(QStringLiteral("g1.png")), "png");
  save(filled(900, 1600, Qt::blue), path(QStringLiteral("g2.png")), "png");
  save(filled(300, 300, Qt::green), path(QStringLiteral("g3.png")), "png");
  const ToolRunFolders runs = folders(ToolRunFolders::collageRootName());

  ImageCollageOptions vertical;
  vertical.background = QStringLiteral("black");
  const ImageCollageResult v = ImageCollageBuilder::buildNow({path(QStringLiteral("wide.png")), path(QStringLiteral("square.png"))}, vertical, runs);
  ASSERT_TRUE(v.success());
  // The default layout stacks images at width 1080 with a gap of 8. The wide picture becomes 1080
  // by 540 and the square one 1080 by 1080, so the height is 540 + 8 + 1080 = 1628.
  EXPECT_EQ(QSize(v.width, v.height), QSize(1080, 1628));
  EXPECT_EQ(v.outputPath, v.outputDirectory + QStringLiteral("/collage.png"));
  const QImage vi(v.outputPath);
  // Red fills rows 0 to 539, the gap rows 540 to 547, and blue starts at 548. The samples sit on
  // the last red row and the first blue row, so an error of one row shows.
  EXPECT_EQ(vi.pixel(10, 539), qRgb(255, 0, 0));
  EXPECT_EQ(vi.pixel(10, 543), qRgb(0, 0, 0));  // the gap shows the background
  EXPECT_EQ(vi.pixel(10, 548), qRgb(0, 0, 255));

  ImageCollageOptions horizontal;
  horizontal.layout = QStringLiteral("horizontal");
  horizontal.size = 720;
  horizontal.spacing = 16;
  const ImageCollageResult h = ImageCollageBuilder::buildNow({path(QStringLiteral("w2.png")), path(QStringLiteral("tall.png"))}, horizontal, runs);
  // In this layout size is the common height. The pictures become 1440 by 720 and 360 by 720, and
  // with the gap of 16 the width is 1440 + 16 + 360 = 1816.
  EXPECT_EQ(QSize(h.width, h.height), QSize(1816, 720));
  const QImage hi(h.outputPath);
  EXPECT_EQ(hi.pixel(1439, 10), qRgb(255, 0, 0));
  // No background was set for this collage, so the gap at columns 1440 to 1455 shows the default,
  // white.
  EXPECT_EQ(hi.pixel(1450, 10), qRgb(255, 255, 255));
  EXPECT_EQ(hi.pixel(1456, 10), qRgb(0, 0, 255));

  ImageCollageOptions grid;
  grid.layout = QStringLiteral("grid");
  grid.size = 720;
  grid.format = QStringLiteral("jpg");
  grid.background = QStringLiteral("transparent");
  const ImageCollageResult g = ImageCollageBuilder::buildNow(
      {path(QStringLiteral("g1.png")), path(QStringLiteral("g2.png")), path(QStringLiteral("g3.png"))}, grid, runs);
  // Three pictures without a column count give two columns and two rows of 720-pixel cells, so
  // both sides are 720 + 8 + 720 = 1448.
  EXPECT_EQ(QSize(g.width, g.height), QSize(1448, 1448));
  EXPECT_TRUE(g.outputPath.endsWith(QStringLiteral("/collage.jpg")));
  const QImage gi(g.outputPath);
  // 720x405 at (0, 157); 405x720 at (885, 0); JPEG turns transparency white.
  EXPECT_TRUE(near(gi.pixel(5, 150), qRgb(255, 255, 255)));
  // The first picture shrinks to 720 by 405 and is centred: (720 - 405) / 2 is 157.5, cut to 157.
  // The samples keep a few pixels away from that edge because JPEG blurs sharp borders.
  EXPECT_TRUE(near(gi.pixel(5, 162), qRgb(255, 0, 0)));
  EXPECT_TRUE(near(gi.pixel(878, 10), qRgb(255, 255, 255)));
  // The second cell starts at 728, and the same offset of 157 puts the blue picture at 885,
  // between the samples at 878 and 892.
  EXPECT_TRUE(near(gi.pixel(892, 10), qRgb(0, 0, 255)));

  // Copies the size and the transparent background from the grid options; only the format and the
  // columns change.
  ImageCollageOptions transparent = grid;
  transparent.format = QStringLiteral("png");
  transparent.columns = 4;
  const ImageCollageResult t = ImageCollageBuilder::buildNow({path(QStringLiteral("g1.png")), path(QStringLiteral("g3.png"))}, transparent, runs);
  EXPECT_EQ(QSize(t.width, t.height), QSize(720 * 4 + 8 * 3, 720));
  // With two pictures in four columns the width still covers four cells. The last one starts at 3
  // * 728 = 2184, so column 2900 lies in an empty cell and must stay transparent.
  EXPECT_EQ(qAlpha(QImage(t.outputPath).pixel(2900, 300)), 0);
}

TEST_F(ImageToolsFixture, CollageSkipsUndecodableFilesAndRefusesOversizedCanvases) {
  save(filled(100, 100, Qt::red), path(QStringLiteral("small.png")), "png");
  {
    // The inner block destroys the QFile, which flushes and closes it before the builder opens the
    // same path.
    QFile text(path(QStringLiteral("text.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
  }
  const ToolRunFolders runs = folders(ToolRunFolders::collageRootName());
  const ImageCollageResult r =
      ImageCollageBuilder::buildNow({path(QStringLiteral("text.png")), path(QStringLiteral("small.png"))}, {}, runs);
  EXPECT_EQ(r.inputCount, 1);
  // Failures list the bare file name, not the full path, and the skipped file does not count as
  // input.
  EXPECT_EQ(r.failures, QStringList{QStringLiteral("text.png")});
  EXPECT_EQ(QSize(r.width, r.height), QSize(1080, 1080));  // enlarged
  // When nothing can be decoded the result reports no success, but no exception is thrown. An
  // oversized canvas, tested next, does throw.
  const ImageCollageResult none = ImageCollageBuilder::buildNow({path(QStringLiteral("text.png"))}, {}, runs);
  EXPECT_FALSE(none.success());
  EXPECT_EQ(none.inputCount, 0);

  ImageCollageOptions tall;
  tall.size = 4096;
  tall.format = QStringLiteral("webp");
  // The same file five times counts as five pictures. At width 4096 each is 4096 high, so with
  // four gaps of 8 the canvas would be 20512 high, beyond the 16383 pixels a WebP side can have.
  QStringList five(5, path(QStringLiteral("small.png")));
  EXPECT_THROW(ImageCollageBuilder::buildNow(five, tall, runs), ImageToolError);

  const QString out = path(QStringLiteral("out"));
  QDir().mkpath(out);
  EXPECT_EQ(ImageCollageBuilder::exportTo(r.outputPath, out), out + QStringLiteral("/collage.png"));
  // A second export of the same file must not overwrite the first; numbering of the copies starts
  // at 2.
  EXPECT_EQ(ImageCollageBuilder::exportTo(r.outputPath, out), out + QStringLiteral("/collage-2.png"));
}

// ---- transformer ------------------------------------------------------------

TEST(ImageTransformerSizes, DownscaleOnlyToTheLongestEdge) {
  // Each case is input size, longest edge, expected size. An edge of 0 means no limit, and smaller
  // pictures keep their size. For 3 by 1000 with edge 10 the width would be 0.03, so it is raised
  // to 1 to keep the image valid.
  const std::tuple<QSize, int, QSize> cases[] = {
      {QSize(4000, 3000), 1920, QSize(1920, 1440)}, {QSize(1000, 3000), 1920, QSize(640, 1920)},
      {QSize(1200, 800), 1920, QSize(1200, 800)},   {QSize(2000, 2000), 1280, QSize(1280, 1280)},
      {QSize(5000, 10), 0, QSize(5000, 10)},        {QSize(3, 1000), 10, QSize(1, 10)}};
  for (const auto& [in, edge, out] : cases) EXPECT_EQ(ImageTransformer::targetSize(in, edge), out) << edge;
}

TEST_F(ImageToolsFixture, TransformerKeepsExifUprightAndSkipsUndecodableImages) {
  save(quadrants(400, 300), path(QStringLiteral("photo.jpeg")), "jpeg");
  writeExif(path(QStringLiteral("photo.jpeg")),
            {{"Exif.Image.Make", "Orvelle"}, {"Exif.Image.Orientation", "6"}, {"Exif.Photo.DateTimeOriginal", "2024:01:02 03:04:05"}});
  {
    QFile bad(path(QStringLiteral("bad.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("nope");
  }
  // The picture has a transparent lower right quadrant, which later shows how a JPEG output treats
  // transparency.
  save(quadrants(64, 64, true), path(QStringLiteral("scan.tiff")), "tiff");
  // Taken before the run, so the comparison further down can show that the source file was not
  // rewritten.
  const QByteArray before = sha256(path(QStringLiteral("photo.jpeg")));
  ImageTransformer::Options options;
  options.longestEdge = 200;
  std::vector<std::pair<int, int>> progress;
  const ImageTransformResult r = ImageTransformer::transformNow(
      {path(QStringLiteral("photo.jpeg")), path(QStringLiteral("bad.png")), path(QStringLiteral("scan.tiff"))}, options,
      [&](int d, int t) { progress.emplace_back(d, t); }, folders(ToolRunFolders::imageToolsRootName()));
  // Progress counts finished inputs, including the one that failed, so it still reaches 3 of 3.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(r.failures, QStringList{QStringLiteral("bad.png")});
  ASSERT_EQ(r.items.size(), 2u);
  const ImageTransformItem& photo = r.items[0];
  // The number is the place in the selection, starting at 1. The failed second file keeps its
  // number, so the third becomes scan-3 rather than scan-2.
  EXPECT_EQ(QFileInfo(photo.outputPath).fileName(), QStringLiteral("photo-1.jpg"));
  EXPECT_EQ(QSize(photo.originalWidth, photo.originalHeight), QSize(400, 300));
  // The original size is reported as stored, 400 by 300. Turned upright it is 300 by 400, and the
  // longest edge of 200 halves it to 150 by 200.
  EXPECT_EQ(QSize(photo.outputWidth, photo.outputHeight), QSize(150, 200));
  EXPECT_EQ(photo.outputBytes, QFileInfo(photo.outputPath).size());
  const auto exif = readExif(photo.outputPath);
  EXPECT_EQ(exif.at("Exif.Image.Make"), "Orvelle");
  // Reset from 6 because the pixels are already turned; the other tags are carried over unchanged.
  EXPECT_EQ(exif.at("Exif.Image.Orientation"), "1");
  EXPECT_EQ(exif.at("Exif.Photo.DateTimeOriginal"), "2024:01:02 03:04:05");
  // Upright: the red quadrant (top left of the stored grid) is now top right.
  const QImage out(photo.outputPath);
  EXPECT_TRUE(near(out.pixel(140, 10), qRgb(220, 30, 30)));
  EXPECT_EQ(QFileInfo(r.items[1].outputPath).fileName(), QStringLiteral("scan-3.jpg"));
  // Transparent parts of a JPEG output become white.
  EXPECT_TRUE(near(QImage(r.items[1].outputPath).pixel(60, 60), qRgb(255, 255, 255)));
  EXPECT_EQ(sha256(path(QStringLiteral("photo.jpeg"))), before);

  const QString target = path(QStringLiteral("export"));
  // The result folder already exists here, so the export must choose the name with -2 instead of
  // mixing its files into it.
  QDir().mkpath(target + QStringLiteral("/图片处理结果"));
  const ImageTransformResult exported = ImageTransformer::exportAll(r, target);
  EXPECT_EQ(exported.outputDirectory, target + QStringLiteral("/图片处理结果-2"));
  // The returned items point at the exported files, so the result can itself be exported again, as
  // the last line does.
  EXPECT_EQ(exported.items[0].outputPath, target + QStringLiteral("/图片处理结果-2/photo-1.jpg"));
  EXPECT_EQ(exported.failures, r.failures);
  EXPECT_EQ(ImageTransformer::exportAll(exported, target).outputDirectory, target + QStringLiteral("/图片处理结果-3"));
}

TEST_F(ImageToolsFixture, TransformerProgressArrivesOnTheCallingThread) {
  save(quadrants(50, 50), path(QStringLiteral("a.png")), "png");
  // The context object lives on the test's thread, and the progress calls are tied to it. The list
  // and the object must outlive the work.
  QObject context;
  QList<int> done;
  ImageTransformer::Options options;
  options.format = QStringLiteral("webp");
  options.quality = 100;
  auto future = ImageTransformer::transform({path(QStringLiteral("a.png")), path(QStringLiteral("a.png"))}, options, &context,
                                            [&](int d, int) { done << d; }, folders(ToolRunFolders::imageToolsRootName()));
  // qWaitFor runs the event loop, without which queued progress calls would not arrive. Both
  // conditions are needed because the future can finish before the last call is delivered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished() && done.size() == 2; }, 20000));
  const ImageTransformResult r = future.result();
  ASSERT_EQ(r.items.size(), 2u);
  // The same path given twice is converted twice, and the number keeps the two outputs apart.
  EXPECT_EQ(QFileInfo(r.items[1].outputPath).fileName(), QStringLiteral("a-2.webp"));
  // Quality 100 stays lossy WebP.
  QFile webp(r.items[0].outputPath);
  ASSERT_TRUE(webp.open(QIODevice::ReadOnly));
  const QByteArray bytes = webp.readAll();
  // In a WebP file the chunk name "VP8 ", with its trailing space, marks lossy data and "VP8L"
  // lossless data. Qt's own WebP writer switches to lossless at quality 100, so this value is the
  // one worth testing.
  EXPECT_TRUE(bytes.contains("VP8 "));
  EXPECT_FALSE(bytes.contains("VP8L"));
}

// ---- metadata cleaner -------------------------------------------------------

TEST_F(ImageToolsFixture, InspectionFlagsAndSummary) {
  save(quadrants(80, 60), path(QStringLiteral("phone.jpg")), "jpeg");
  writeExif(path(QStringLiteral("phone.jpg")), {{"Exif.Image.Make", "Acme"},
                                                {"Exif.Image.Model", "Pocket 3"},
                                                {"Exif.Photo.DateTimeOriginal", "2024:05:06 07:08:09"},
                                                {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                                {"Exif.GPSInfo.GPSLatitude", "52/1 30/1 0/1"}});
  const ImageMetadataItem phone = ImageMetadataCleaner::inspectOne(path(QStringLiteral("phone.jpg")));
  // Each flag has its own cause in the tags written above: the latitude for GPS, Make and Model
  // for the device, DateTimeOriginal for the capture date.
  EXPECT_TRUE(phone.hasExif);
  EXPECT_TRUE(phone.hasGps);
  EXPECT_TRUE(phone.hasDeviceInfo);
  EXPECT_TRUE(phone.hasCaptureDate);
  EXPECT_EQ(phone.formatLabel, QStringLiteral("JPG"));
  EXPECT_EQ(QSize(phone.width, phone.height), QSize(80, 60));
  // The summary has a heading line per group and its tags indented by a tab below it, starting
  // with ifd0.
  EXPECT_TRUE(phone.summary.startsWith(QStringLiteral("ifd0\n\tMake: Acme\n\tModel: Pocket 3"))) << phone.summary.toStdString();
  EXPECT_TRUE(phone.summary.contains(QStringLiteral("\ngps\n\tGPSLatitudeRef: ")));
  // The limit of 12 lines includes the group headings.
  EXPECT_LE(phone.summary.split(QLatin1Char('\n')).size(), 12);

  save(quadrants(10, 10), path(QStringLiteral("plain.png")), "png");
  const ImageMetadataItem plain = ImageMetadataCleaner::inspectOne(path(QStringLiteral("plain.png")));
  EXPECT_FALSE(plain.hasExif || plain.hasGps || plain.hasDeviceInfo || plain.hasCaptureDate);
  EXPECT_EQ(plain.summary, QStringLiteral("未发现可读取的 EXIF 元数据。"));

  // The number 7 comes back unchanged as selection, so a caller can match a late result to the
  // selection it belongs to. The path that does not exist is left out, which leaves two items of
  // three.
  auto future = ImageMetadataCleaner::inspect(7, {path(QStringLiteral("phone.jpg")), path(QStringLiteral("none.jpg")),
                                                  path(QStringLiteral("plain.png"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
  EXPECT_EQ(future.result().selection, 7u);
  EXPECT_EQ(future.result().items.size(), 2u);
}

TEST_F(ImageToolsFixture, CleanedCopiesAreUprightWithoutMetadataAndNumberedBySelection) {
  const QImage stored = quadrants(60, 40);
  QStringList sources;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const QString file = path(QStringLiteral("o%1.jpg").arg(orientation));
    save(stored, file, "jpeg", 100);
    writeExif(file, {{"Exif.Image.Orientation", std::to_string(orientation)}, {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                     {"Exif.Image.Make", "Acme"}});
    sources << file;
  }
  const ImageMetadataCleanResult r = ImageMetadataCleaner::cleanNow(sources, QStringLiteral("jpg"), folders(ToolRunFolders::metadataRootName()));
  ASSERT_EQ(r.outputPaths.size(), 8);
  for (int i = 0; i < 8; ++i) {
    // The expected picture is again read from the source by Qt with its orientation applied, then
    // compared with the stored pixels of the copy.
    QImageReader reference(sources[i]);
    reference.setAutoTransform(true);
    const QImage expected = reference.read();
    const QImage copy(r.outputPaths[i]);
    EXPECT_EQ(QFileInfo(r.outputPaths[i]).fileName(), QStringLiteral("o%1_clean-%2.jpg").arg(i + 1).arg(i + 1));
    ASSERT_EQ(copy.size(), expected.size()) << i + 1;
    // Opposite corners are compared with a tolerance, since the copy has been through JPEG
    // compression a second time.
    EXPECT_TRUE(near(copy.pixel(2, 2), expected.pixel(2, 2))) << i + 1;
    EXPECT_TRUE(near(copy.pixel(copy.width() - 3, copy.height() - 3), expected.pixel(copy.width() - 3, copy.height() - 3))) << i + 1;
    // The orientation tag has to go too, so the copy only looks right if its pixels were turned
    // before saving.
    EXPECT_TRUE(readExif(r.outputPaths[i]).empty()) << i + 1;
  }

  save(quadrants(20, 20), path(QStringLiteral("a.jpg")), "jpeg");
  save(quadrants(20, 20), path(QStringLiteral("c.jpg")), "jpeg");
  {
    QFile bad(path(QStringLiteral("b.jpg")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("nope");
  }
  const QByteArray before = sha256(path(QStringLiteral("a.jpg")));
  const ImageMetadataCleanResult abc = ImageMetadataCleaner::cleanNow(
      {path(QStringLiteral("a.jpg")), path(QStringLiteral("b.jpg")), path(QStringLiteral("c.jpg"))}, QStringLiteral("jpg"),
      folders(ToolRunFolders::metadataRootName()));
  EXPECT_EQ(abc.failures, QStringList{QStringLiteral("b.jpg")});
  ASSERT_EQ(abc.outputPaths.size(), 2);
  EXPECT_EQ(QFileInfo(abc.outputPaths[0]).fileName(), QStringLiteral("a_clean-1.jpg"));
  // The unreadable b.jpg produces no file but uses up number 2, so names still follow the
  // selection.
  EXPECT_EQ(QFileInfo(abc.outputPaths[1]).fileName(), QStringLiteral("c_clean-3.jpg"));
  EXPECT_EQ(sha256(path(QStringLiteral("a.jpg"))), before);

  // PNG keeps transparency; JPEG puts it on white.
  save(quadrants(20, 20, true), path(QStringLiteral("alpha.png")), "png");
  const ImageMetadataCleanResult png = ImageMetadataCleaner::cleanNow({path(QStringLiteral("alpha.png"))}, QStringLiteral("png"),
                                                                      folders(ToolRunFolders::metadataRootName()));
  // The painted quadrants of a 20 by 20 picture leave columns and rows 10 to 19 empty, so (15, 15)
  // is transparent in the source.
  EXPECT_EQ(qAlpha(QImage(png.outputPaths[0]).pixel(15, 15)), 0);

  const QString target = path(QStringLiteral("export"));
  QDir().mkpath(target);
  const ImageMetadataCleanResult exported = ImageMetadataCleaner::exportAll(abc, target);
  // The target has no folder of this name yet, so no number is added.
  EXPECT_EQ(exported.outputDirectory, target + QStringLiteral("/图片隐私清理结果"));
  EXPECT_EQ(exported.outputPaths.size(), 2);
  EXPECT_EQ(exported.failures, abc.failures);
}

// ---- palette ------------------------------------------------------------------

TEST(ImagePaletteExtractor, SamplingBucketsAndDistances) {
  // The step is the square root of pixels / 70000, rounded up. 700 by 100 is exactly 70000 and
  // gives 1; 100 pixels more already give 2. For 1920 by 1080 the root is about 5.44, which gives
  // 6.
  EXPECT_EQ(ImagePaletteExtractor::samplingStep(700, 100), 1);
  EXPECT_EQ(ImagePaletteExtractor::samplingStep(701, 100), 2);
  EXPECT_EQ(ImagePaletteExtractor::samplingStep(1920, 1080), 6);

  const ImagePaletteResult red = ImagePaletteExtractor::extractFromImage(QStringLiteral("r.png"), filled(30, 20, Qt::red));
  ASSERT_EQ(red.colors.size(), 1u);
  EXPECT_EQ(red.colors[0].hex(), QStringLiteral("#FF0000"));
  EXPECT_EQ(red.colors[0].rgbLine(), QStringLiteral("RGB(255, 0, 0) · 100.0%"));
  EXPECT_EQ(red.cssVariables(), QStringLiteral("--palette-1: #FF0000;"));
  EXPECT_EQ(red.title(), QStringLiteral("30×20 调色板"));

  const ImagePaletteResult orange =
      ImagePaletteExtractor::extractFromImage(QString(), filled(4, 4, QColor(200, 100, 50)));
  // The reported colour is that of the bucket, not the exact pixel: 200, 100 and 50 have the top
  // four bits 12, 6 and 3, and times 17 that is 204, 102 and 51.
  EXPECT_EQ(orange.colors[0].hex(), QStringLiteral("#CC6633"));

  // Two equal areas one step of 17 apart: one colour, the one met first.
  QImage halves = filled(40, 10, QColor(0x33, 0x33, 0x33));
  for (int y = 0; y < 10; ++y) {
    for (int x = 20; x < 40; ++x) halves.setPixel(x, y, qRgb(0x44, 0x33, 0x33));
  }
  const ImagePaletteResult one = ImagePaletteExtractor::extractFromImage(QString(), halves);
  ASSERT_EQ(one.colors.size(), 1u);
  EXPECT_EQ(one.colors[0].hex(), QStringLiteral("#333333"));
  // The second half is dropped for being too close, and its 200 samples are not added to the first
  // colour, which keeps 200 of 400. The value is a fraction, shown as a percentage only in
  // rgbLine.
  EXPECT_DOUBLE_EQ(one.colors[0].percentage, 0.5);

  QImage many(8, 1, QImage::Format_ARGB32);
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0),
                          qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)};
  // One pixel per colour makes the counts equal, so the order is that of the first meeting, from
  // left to right.
  for (int x = 0; x < 8; ++x) many.setPixel(x, 0, colours[x]);
  const ImagePaletteResult six = ImagePaletteExtractor::extractFromImage(QString(), many);
  ASSERT_EQ(six.colors.size(), 6u);
  // The eight colours lie at least 255 apart, so none is merged and the limit of six decides.
  // Magenta, the sixth met, is the last kept; black and white fall away.
  EXPECT_EQ(six.colors[5].hex(), QStringLiteral("#FF00FF"));
  // Five line breaks separate six variables, with none after the last.
  EXPECT_EQ(six.cssVariables().count(QLatin1Char('\n')), 5);

  // Alpha 15 is just below the limit of 16, so no sample counts, and an image without samples is
  // refused instead of giving an empty palette.
  EXPECT_THROW(ImagePaletteExtractor::extractFromImage(QString(), filled(5, 5, QColor(10, 10, 10, 15))), ImageToolError);
}

TEST_F(ImageToolsFixture, PaletteReadsOrientedFilesAndRefusesOthers) {
  save(quadrants(60, 40), path(QStringLiteral("turned.JPG")), "jpeg");
  writeExif(path(QStringLiteral("turned.JPG")), {{"Exif.Image.Orientation", "6"}});
  // The leading space must be trimmed before the file is opened, and the upper-case suffix must be
  // accepted. The source path in the result is the trimmed one.
  auto future = ImagePaletteExtractor::extract(QStringLiteral(" ") + path(QStringLiteral("turned.JPG")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
  // The size is the upright one after orientation 6, not the stored 60 by 40.
  EXPECT_EQ(QSize(future.result().width, future.result().height), QSize(40, 60));
  EXPECT_EQ(future.result().sourcePath, path(QStringLiteral("turned.JPG")));
  {
    QFile text(path(QStringLiteral("t.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("text");
  }
  try {
    ImagePaletteExtractor::extractNow(path(QStringLiteral("t.png")));
    // Reached only if nothing was thrown. The try block is used because the message has to be
    // checked as well as the type.
    ADD_FAILURE();
  } catch (const ImageToolError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("无法识别图片格式。"));
  }
}

TEST(ImageToolNames, SelectionRuleAndNames) {
  QTemporaryDir temp;
  const QString a = temp.filePath(QStringLiteral("a.PNG"));
  // Opening for writing creates an empty file, and the temporary QFile closes it at the end of the
  // statement. The file holds no image data, so the selection rule cannot depend on its content.
  QFile(a).open(QIODevice::WriteOnly);
  QFile(temp.filePath(QStringLiteral("a.png.txt"))).open(QIODevice::WriteOnly);
  QDir().mkpath(temp.filePath(QStringLiteral("x.png")));
  // Only the first path survives, without its spaces. The others are dropped for a last suffix of
  // txt, for being a directory, for not existing and for repeating the first.
  EXPECT_EQ(image_tool_names::acceptedImagePaths({QStringLiteral("  ") + a + QStringLiteral(" "), temp.filePath(QStringLiteral("a.png.txt")),
                                                  temp.filePath(QStringLiteral("x.png")), temp.filePath(QStringLiteral("none.png")), a}),
            QStringList{a});
  EXPECT_EQ(image_tool_names::formatLabel(QStringLiteral("/p/photo.jpeg")), QStringLiteral("JPEG"));
  EXPECT_EQ(image_tool_names::formatLabel(QStringLiteral("/p/photo")), QStringLiteral("未知格式"));
  // Only the last suffix is removed, so ".final" stays, and the colon, which Windows does not
  // allow in file names, becomes an underscore.
  EXPECT_EQ(image_tool_names::transformOutputName(QStringLiteral("/p/a:b.final.png"), 2, QStringLiteral("webp")),
            QStringLiteral("a_b.final-2.webp"));
  // The leading dot does not count as the start of a suffix, so the name is kept whole, and an
  // unknown format falls back to jpg.
  EXPECT_EQ(image_tool_names::cleanOutputName(QStringLiteral("/p/.hidden"), 1, QStringLiteral("other")), QStringLiteral(".hidden_clean-1.jpg"));
}

}  // namespace
