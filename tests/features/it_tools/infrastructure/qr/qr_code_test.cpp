// QR codes: the payload rules, the geometry of the painted symbol, the run
// folder and export names, and decoding of the written PNG by zbarimg.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qrencode.h>

#include "core/storage/storage_fs.h"
#include "features/it_tools/domain/qr/qr_code_payload.h"
#include "features/it_tools/domain/text/reference_programs.h"
#include "features/it_tools/infrastructure/qr/qr_code_image_renderer.h"

namespace {

// Turns a result or a format error into one string, so a single table can hold both. The prefix
// keeps an error text from passing as a payload; an exception of another type escapes and fails
// the test.
QString formatErrorOf(const std::function<QString()>& call) {
  try {
    return QStringLiteral("ok:") + call();
  } catch (const QrCodeFormatError& error) {
    return QStringLiteral("error:") + error.message();
  }
}

TEST(QrCodePayload, TextUrlAndWifiRules) {
  struct Case {
    std::function<QString()> call;
    QString expected;
  };
  // Text, URL and network name are trimmed, but a password is not: three spaces stay three spaces.
  // The type is matched without regard to case, SAE is written as WPA, and nopass drops the
  // password. Backslash, semicolon, comma and colon are escaped, while a double quote passes
  // unchanged.
  const Case cases[] = {
      {[] { return QrCodePayload::text(QStringLiteral("  a\nb  ")); }, QStringLiteral("ok:a\nb")},
      {[] { return QrCodePayload::text(QStringLiteral(" \n ")); }, QStringLiteral("error:请输入要生成二维码的内容。")},
      {[] { return QrCodePayload::url(QString()); }, QStringLiteral("error:请输入要生成二维码的内容。")},
      {[] { return QrCodePayload::url(QStringLiteral("example.com")); },
       QStringLiteral("error:请输入完整的 URL，例如 https://example.com。")},
      {[] { return QrCodePayload::url(QStringLiteral("mailto:a@example.com")); },
       QStringLiteral("error:请输入完整的 URL，例如 https://example.com。")},
      {[] { return QrCodePayload::url(QStringLiteral(" https://example.com/a?b=1 ")); },
       QStringLiteral("ok:https://example.com/a?b=1")},
      {[] { return QrCodePayload::wifi(false, {}, QStringLiteral("nopass"), QStringLiteral(" Office ")); },
       QStringLiteral("ok:WIFI:T:nopass;S:Office;;")},
      {[] { return QrCodePayload::wifi(true, QStringLiteral("ignored"), QStringLiteral("NOPASS"), QStringLiteral("Office")); },
       QStringLiteral("ok:WIFI:T:nopass;S:Office;H:true;;")},
      {[] { return QrCodePayload::wifi(false, QStringLiteral("a\\b;c,d:e\"f"), QStringLiteral("wpa"), QStringLiteral("Cafe;Bar")); },
       QStringLiteral("ok:WIFI:T:WPA;S:Cafe\\;Bar;P:a\\\\b\\;c\\,d\\:e\"f;;")},
      {[] { return QrCodePayload::wifi(false, QStringLiteral("   "), QStringLiteral("WEP"), QStringLiteral("n")); },
       QStringLiteral("ok:WIFI:T:WEP;S:n;P:   ;;")},
      {[] { return QrCodePayload::wifi(false, QStringLiteral("pw"), QStringLiteral("SAE"), QStringLiteral("n")); },
       QStringLiteral("ok:WIFI:T:WPA;S:n;P:pw;;")},
      {[] { return QrCodePayload::wifi(false, {}, QStringLiteral("WPA"), QStringLiteral("n")); },
       QStringLiteral("error:加密 Wi-Fi 需要输入密码。")},
      {[] { return QrCodePayload::wifi(false, QStringLiteral("pw"), QStringLiteral("WPA"), QStringLiteral("  ")); },
       QStringLiteral("error:请输入 Wi-Fi 名称。")},
  };
  for (const Case& c : cases) EXPECT_EQ(formatErrorOf(c.call), c.expected);
}

TEST(QrCodeImageRenderer, ModuleSizesCentringAndTransparency) {
  // Rounded down to the half pixel; rounding to the nearest would make
  // versions 22 (105 modules: 10 px), 23, 25, 31, 33, 36, 39 and 40 overhang
  // the canvas and lose their finder patterns.
  const std::pair<int, double> sizes[] = {{21, 48.5}, {25, 40.5}, {33, 31.0}, {105, 9.5},
                                          {109, 9.0}, {117, 8.5}, {177, 5.5}};
  // For example 1024 / 21 is 48.76, giving 48.5, and 1024 / 177 is 5.79, giving 5.5. Halves are
  // exact in a double, so comparing with EXPECT_EQ is sound.
  for (const auto& [modules, size] : sizes) EXPECT_EQ(QrCodeImageRenderer::moduleSize(modules), size) << modules;
  for (int version = 1; version <= 40; ++version) {
    // Version 1 has 21 modules a side and each further version adds 4, up to 177 for version 40.
    const int modules = 17 + 4 * version;
    EXPECT_LE(QrCodeImageRenderer::moduleSize(modules) * modules, 1024.0) << "version " << version;
  }

  // Version 1: 48.5-pixel modules, 1,018.5 pixels, 2.75 pixels of border on
  // each side: the finders' outer rings lie whole on the canvas.
  const QImage v1 = QrCodeImageRenderer::paint("hello");
  ASSERT_EQ(QrCodeImageRenderer::moduleCount("hello"), 21);
  EXPECT_EQ(v1.size(), QSize(1024, 1024));
  // The left edge at 2.75 rounds to pixel 3 and the right edge at 1021.25 to 1021, which is
  // exclusive. Dark pixels therefore run from 3 to 1020, and each checked corner is tested on both
  // sides of that border.
  EXPECT_EQ(qAlpha(v1.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(v1.pixel(3, 3)), 255);
  EXPECT_EQ(qAlpha(v1.pixel(1020, 3)), 255);
  EXPECT_EQ(qAlpha(v1.pixel(1021, 3)), 0);
  EXPECT_EQ(qAlpha(v1.pixel(3, 1020)), 255);
  EXPECT_EQ(qAlpha(v1.pixel(3, 1021)), 0);
  // The finder's white ring: modules 1..5 of row 1 are light.
  EXPECT_EQ(qAlpha(v1.pixel(3 + 48 * 2, 3 + 48 * 1 + 20)), 0);
  // Its 3x3 core is dark.
  EXPECT_EQ(v1.pixel(3 + 48 * 3 + 20, 3 + 48 * 3 + 20), qRgba(0, 0, 0, 255));

  // Version 4: 31-pixel modules and half a pixel of border.
  const QByteArray v4Text(60, 'x');
  ASSERT_EQ(QrCodeImageRenderer::moduleCount(v4Text), 33);
  // 33 modules of 31 pixels make 1,023. The left edge at 0.5 rounds up to pixel 1 and the right
  // edge at 1023.5 to 1024, so the spare pixel lies wholly at the left and top.
  const QImage v4 = QrCodeImageRenderer::paint(v4Text);
  EXPECT_EQ(qAlpha(v4.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(v4.pixel(1, 1)), 255);
  // The top-right finder ends at the canvas edge.
  EXPECT_EQ(qAlpha(v4.pixel(1023, 0)), 0);
  EXPECT_EQ(qAlpha(v4.pixel(1023, 1)), 255);
  // Only opaque black or fully transparent pixels.
  for (int y = 0; y < 1024; y += 7) {
    // A step of 7 samples 147 x 147 pixels. ASSERT_TRUE stops at the first bad one instead of
    // reporting thousands.
    for (int x = 0; x < 1024; x += 7) {
      const QRgb p = v4.pixel(x, y);
      ASSERT_TRUE(p == qRgba(0, 0, 0, 255) || qAlpha(p) == 0) << x << "," << y;
    }
  }

  // 2,331 bytes is the most that version 40 holds at error correction level M; one byte more has
  // no version to go to.
  EXPECT_EQ(QrCodeImageRenderer::moduleCount(QByteArray(2331, 'a')), 177);
  EXPECT_THROW(QrCodeImageRenderer::moduleCount(QByteArray(2332, 'a')), std::exception);
}

// The canvas drawn row by row holds exactly what a painter filling each dark
// module's rectangle on the shared pixel edges gives, for every version
// (module sizes from 48.5 down to 5.5 pixels, whole and half).
TEST(QrCodeImageRenderer, EveryVersionMatchesTheSymbolPaintedModuleByModule) {
  int lastModules = 0;
  // No version holds a range of lengths narrower than 7 bytes, so this step skips none. The last
  // length tried is 2,325, which already needs version 40.
  for (int length = 1; length <= 2331; length += 7) {
    const QByteArray payload(length, 'q');
    const int modules = QrCodeImageRenderer::moduleCount(payload);
    // Longer payloads of the same version add no new geometry, so each size is painted once.
    if (modules == lastModules) continue;
    lastModules = modules;
    // Version 0 lets the library choose the smallest version that fits. The level must be M, as in
    // the renderer, or the symbols would differ.
    QRcode* code = QRcode_encodeData(length, reinterpret_cast<const unsigned char*>(payload.constData()), 0, QR_ECLEVEL_M);
    ASSERT_NE(code, nullptr);
    const double size = QrCodeImageRenderer::moduleSize(modules);
    const double offset = (1024 - size * modules) / 2.0;
    // Neighbours share a rounded edge, so there is neither gap nor overlap even with half-pixel
    // modules. In version 1 the edges are 3, 51 and 100: the first module is 48 pixels wide, the
    // second 49.
    auto edge = [&](int i) { return static_cast<int>(std::floor(offset + i * size + 0.5)); };
    QImage reference(1024, 1024, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the light modules and the border must be cleared
    // first.
    reference.fill(Qt::transparent);
    QPainter painter(&reference);
    for (int y = 0; y < modules; ++y) {
      for (int x = 0; x < modules; ++x) {
        // Only the lowest bit says whether a module is dark; the higher bits describe its role in
        // the symbol.
        if ((code->data[y * modules + x] & 1) == 0) continue;
        // QRect takes its bottom-right corner as inclusive, hence the - 1 on the far edges.
        painter.fillRect(QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)), Qt::black);
      }
    }
    // Painting has to end before the image is compared, and the symbol is read until the loop is
    // done, so it is freed only afterwards.
    painter.end();
    QRcode_free(code);
    EXPECT_TRUE(QrCodeImageRenderer::paint(payload) == reference) << modules << " modules";
  }
  // Proves that the loop really got as far as version 40.
  EXPECT_EQ(lastModules, 177);
}

// The written file is a 1-bit palette PNG with a transparent entry, and
// holds exactly the painted canvas.
TEST(QrCodeImageRenderer, TheFileHoldsThePaintedCanvasInOneBitPerPixel) {
  QTemporaryDir temp;
  const ToolRunFolders folders(ToolRunFolders::qrCodeRootName(), temp.filePath(QStringLiteral("base")));
  // 21, 33 and 177 modules: half-pixel sizes at both ends and a whole-pixel size between them.
  for (const QByteArray& payload : {QByteArray("hello"), QByteArray(60, 'x'), QByteArray(2331, 'a')}) {
    const QrCodeImageResult result = QrCodeImageRenderer::renderPreviewNow(QString::fromUtf8(payload), folders);
    QFile file(result.outputPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    // IHDR: bit depth 1, colour type 3 (palette); a tRNS chunk follows.
    EXPECT_EQ(int(uchar(png[24])), 1);
    EXPECT_EQ(int(uchar(png[25])), 3);
    EXPECT_TRUE(png.contains("tRNS"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "png"));
    // The file decodes to a palette image, so it is converted to the canvas's format before the
    // two are compared.
    EXPECT_TRUE(decoded.convertToFormat(QImage::Format_ARGB32) == QrCodeImageRenderer::paint(payload)) << payload.size();
  }
}

TEST(QrCodeImageRenderer, RunFoldersExportsAndFailures) {
  QTemporaryDir temp;
  const ToolRunFolders folders(ToolRunFolders::qrCodeRootName(), temp.filePath(QStringLiteral("base")));
  QFuture<QrCodeImageResult> future = QrCodeImageRenderer::renderPreview(QStringLiteral("  hi  "), folders);
  ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
  const QrCodeImageResult result = future.result();
  // The payload in the result is the trimmed text, the one that was encoded.
  EXPECT_EQ(result.payload, QStringLiteral("hi"));
  EXPECT_EQ(QFileInfo(result.outputDirectory).absolutePath(), folders.rootPath());
  EXPECT_EQ(result.outputPath, result.outputDirectory + QStringLiteral("/qrcode.png"));
  const QImage written(result.outputPath);
  EXPECT_EQ(written.size(), QSize(1024, 1024));
  // The palette's transparent entry is enough for Qt to report an alpha channel.
  EXPECT_TRUE(written.hasAlphaChannel());

  const QString exportFolder = temp.filePath(QStringLiteral("out"));
  QDir().mkpath(exportFolder);
  EXPECT_EQ(QrCodeImageRenderer::exportTo(result.outputPath, exportFolder), exportFolder + QStringLiteral("/qrcode.png"));
  // A second export to the same folder takes the next free name and leaves the first file alone.
  EXPECT_EQ(QrCodeImageRenderer::exportTo(result.outputPath, exportFolder), exportFolder + QStringLiteral("/qrcode-2.png"));
  // A missing target folder is an error; it is not created.
  EXPECT_THROW(QrCodeImageRenderer::exportTo(result.outputPath, temp.filePath(QStringLiteral("gone"))), FileSystemError);

  // Discarding the preview deletes its run folder; exported copies stay.
  folders.deleteTemporaryOutput(result.outputDirectory);
  EXPECT_FALSE(QFileInfo::exists(result.outputDirectory));
  // The export folder is no run folder of this root, so the same call must leave it and its files
  // in place.
  folders.deleteTemporaryOutput(exportFolder);
  EXPECT_TRUE(QFileInfo::exists(exportFolder + QStringLiteral("/qrcode.png")));

  EXPECT_THROW(QrCodeImageRenderer::renderPreviewNow(QStringLiteral("  "), folders), QrCodeFormatError);
  // Through a future the input problem stays recognisable.
  QFuture<QrCodeImageResult> empty = QrCodeImageRenderer::renderPreview(QStringLiteral("  "), folders);
  ASSERT_TRUE(QTest::qWaitFor([&] { return empty.isFinished(); }, 20000));
  // waitForFinished() rethrows what the task threw. The type survives only for exceptions Qt can
  // clone; others would arrive as QUnhandledException.
  EXPECT_THROW(empty.waitForFinished(), QrCodeFormatError);
  // The limit counts UTF-8 bytes; each "a" is one, so 2,331 characters just fit.
  EXPECT_NO_THROW(QrCodeImageRenderer::renderPreviewNow(QString(2331, u'a'), folders));
  // Too much data must throw, but not as QrCodeFormatError, which stands for input the user can
  // correct. Ending in the last, empty handler is the pass.
  try {
    QrCodeImageRenderer::renderPreviewNow(QString(2332, u'a'), folders);
    ADD_FAILURE() << "2,332 bytes rendered";
  } catch (const QrCodeFormatError&) {
    ADD_FAILURE() << "too much data is no input problem";
  } catch (const std::exception&) {
  }
}

// Decodes a PNG the way a phone would see it: flattened on white with a
// quiet zone added.
QString decodeWithZbar(const QString& png, const QString& work) {
  const QString flat = work + QStringLiteral("/flat.png");
  // The same name is used for each payload. Were the old file kept, a failed conversion could
  // leave the previous symbol to be decoded.
  QFile::remove(flat);
  const auto convert = text_reference::run(
      QStringLiteral("convert"), {png, QStringLiteral("-background"), QStringLiteral("white"), QStringLiteral("-flatten"),
                                  QStringLiteral("-bordercolor"), QStringLiteral("white"), QStringLiteral("-border"),
                                  QStringLiteral("128"), flat});
  EXPECT_EQ(convert.exitCode, 0) << convert.err.toStdString();
  // --raw prints the payload without the symbol type in front, and -q drops the statistics.
  const auto zbar = text_reference::run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), flat});
  EXPECT_EQ(zbar.exitCode, 0) << zbar.err.toStdString();
  QByteArray out = zbar.out;
  // Removes just the one newline zbarimg adds; trimming would also eat white space belonging to
  // the payload.
  if (out.endsWith('\n')) out.chop(1);
  return QString::fromUtf8(out);
}

TEST(QrCodeReferenceExternal, ZbarReadsThePayloadAndQrencodeAgreesOnTheVersion) {
  QTemporaryDir temp;
  const ToolRunFolders folders(ToolRunFolders::qrCodeRootName(), temp.filePath(QStringLiteral("base")));
  QString chinese;
  while (chinese.toUtf8().size() < 2000) chinese += QStringLiteral("二维码测试");
  while (chinese.toUtf8().size() > 2000) chinese.chop(1);
  // The Chinese text grows in steps of 15 bytes to 2,010 and then loses whole characters of 3
  // bytes each, ending at 1,998 bytes without a split character.
  const QString payloads[] = {
      QrCodePayload::text(QStringLiteral("Hello, Orvelle")),
      QrCodePayload::url(QStringLiteral("https://example.com/path?q=1")),
      QrCodePayload::wifi(true, QStringLiteral("p;w:1"), QStringLiteral("WPA"), QStringLiteral("Office")),
      chinese,
  };
  for (const QString& payload : payloads) {
    const QrCodeImageResult result = QrCodeImageRenderer::renderPreviewNow(payload, folders);
    EXPECT_EQ(decodeWithZbar(result.outputPath, temp.path()), payload) << payload.left(40).toStdString();
    // Byte mode and level M match the renderer's encoding, the margin of 0 leaves only the symbol,
    // and the payload goes in through standard input.
    const auto ascii = text_reference::run(
        QStringLiteral("qrencode"),
        {QStringLiteral("-8"), QStringLiteral("-l"), QStringLiteral("M"), QStringLiteral("-m"), QStringLiteral("0"),
         QStringLiteral("-t"), QStringLiteral("ASCII"), QStringLiteral("-o"), QStringLiteral("-")},
        payload.toUtf8());
    ASSERT_EQ(ascii.exitCode, 0) << ascii.err.toStdString();
    // In this output a module is two characters wide but one line high, so the lines are counted.
    // The first and last rows both begin with a finder's dark module, so trimming cannot remove a
    // row.
    const QList<QByteArray> rows = ascii.out.trimmed().split('\n');
    EXPECT_EQ(static_cast<int>(rows.size()), QrCodeImageRenderer::moduleCount(payload.toUtf8()));
  }
}

// One payload in each band of versions whose modules the old rounding made
// overhang the canvas (22, 23, 25, 31, 33, 36, 39, 40), and two that always
// fitted: every written PNG reads back as the exact bytes.
TEST(QrCodeReferenceExternal, EveryVersionBandDecodesBackToTheExactPayload) {
  QTemporaryDir temp;
  const ToolRunFolders folders(ToolRunFolders::qrCodeRootName(), temp.filePath(QStringLiteral("base")));
  const std::pair<int, int> bands[] = {{10, 1},   {200, 10},  {750, 22},  {850, 23},  {950, 25},
                                       {1400, 31}, {1600, 33}, {1850, 36}, {2150, 39}, {2331, 40}};
  const QString pattern = QStringLiteral("Orvelle-QR-0123456789/path?q=a&b=c;");
  for (const auto& [bytes, version] : bands) {
    QString payload;
    while (payload.size() < bytes) payload += pattern;
    // The pattern is plain ASCII, so characters equal bytes and the cut is exact: for 200 bytes,
    // six copies make 210 and the last 10 go.
    payload.truncate(bytes);
    // Guards the table itself: if a length fell into another version, the band it stands for would
    // go untested. For 750 bytes, version 22 means 105 modules.
    ASSERT_EQ(QrCodeImageRenderer::moduleCount(payload.toUtf8()), 17 + 4 * version) << bytes;
    const QrCodeImageResult result = QrCodeImageRenderer::renderPreviewNow(payload, folders);
    EXPECT_EQ(decodeWithZbar(result.outputPath, temp.path()), payload) << "version " << version;
  }
}

}  // namespace
