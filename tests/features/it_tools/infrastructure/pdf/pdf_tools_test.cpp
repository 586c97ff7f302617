// PDF to images and PDF text on real files: page sizes, names, messages,
// exports and the encryption flag; the External suites compare with poppler
// and read qpdf's encrypted copies.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/pdf/pdf_page_scan.h"
#include "features/it_tools/domain/pdf/pdf_tool_results.h"
#include "features/it_tools/domain/text/reference_programs.h"
#include "features/it_tools/infrastructure/pdf/pdf_encryption_declaration.h"
#include "features/it_tools/infrastructure/pdf/pdf_image_converter.h"
#include "features/it_tools/infrastructure/pdf/pdf_text_extractor.h"
#include "pdf_fixtures.h"

namespace {

using namespace pdf_fixtures;

// A4 in points with its fractions, at the two decimals handWrittenPdf() writes, so that rounding
// and dropping the fraction give different pixel sizes.
const QSizeF a4Exact(595.28, 841.89);

struct PdfFixture : ::testing::Test {
  QTemporaryDir temp;
  // The run folders lie inside temp and vanish with it. This member has to stay below temp,
  // because its initializer calls temp.filePath().
  ToolRunFolders folders{ToolRunFolders::pdfImagesRootName(), temp.filePath(QStringLiteral("base"))};
  QString path(const QString& name) const { return temp.filePath(name); }
  // The file is written on the first call and reused afterwards, so repeated calls in a test refer
  // to the same bytes. It has three pages, and the middle one is empty.
  QString textPdf() {
    const QString p = path(QStringLiteral("report.pdf"));
    if (!QFileInfo::exists(p)) {
      writeTextPdf(p, {QStringLiteral("Hello PDF page one 你好"), QString(), QStringLiteral("Third page text")});
    }
    return p;
  }
};

TEST_F(PdfFixture, PagesBecomePngFilesOfTheDroppedFractionSizeOnWhite) {
  // The upper-case suffix must pass the .pdf check and still be removed from the folder name,
  // which is expected to start with "Exact-".
  const QString pdf = path(QStringLiteral("Exact.PDF"));
  writeBytes(pdf, handWrittenPdf({a4Exact, QSizeF(612, 792)}));
  std::vector<std::pair<int, int>> progress;
  const PdfImageConversionResult result =
      PdfImageConverter::convertNow(pdf, 96, [&](int d, int t) { progress.emplace_back(d, t); }, folders);
  ASSERT_TRUE(result.success) << result.message.toStdString();
  EXPECT_EQ(result.message, QStringLiteral("已导出 2 张 PNG 图片。"));
  // Progress counts finished pages from 1 and reports the total with each call.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  const QString folderName = QFileInfo(result.outputDirectory).fileName();
  // The digits are a local time down to the millisecond, 17 in all, or 20 when a three-digit
  // number is added; the runFolderName() test below shows both forms.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Exact-(\\d{17}|\\d{20})$")).match(folderName).hasMatch()) << folderName.toStdString();
  EXPECT_EQ(QFileInfo(result.outputDirectory).absolutePath(), folders.rootPath());
  ASSERT_EQ(result.imagePaths,
            (QStringList{result.outputDirectory + QStringLiteral("/page-1.png"), result.outputDirectory + QStringLiteral("/page-2.png")}));
  const QImage first(result.imagePaths[0]);
  // At 96 dpi, 595.28 × 96 / 72 is 793.7 and 841.89 × 96 / 72 is 1122.5; both lose their fraction.
  // Rounding would give 794 by 1123.
  EXPECT_EQ(first.size(), QSize(793, 1122));
  EXPECT_EQ(QImage(result.imagePaths[1]).size(), QSize(816, 1056));
  // White where nothing is drawn, black in the rectangle (100..300 pt from the bottom left).
  EXPECT_EQ(first.pixel(5, 5), qRgb(255, 255, 255));
  // 200 pixels at 96 dpi are 150 points, so this point lies 150 points from the left and bottom
  // edges, inside the rectangle. PDF measures y from the bottom, hence the subtraction from the
  // image height.
  EXPECT_EQ(first.pixel(200, 1122 - 200), qRgb(0, 0, 0));

  // The resolution is held between 72 and 216 dpi: 60 gives the same size as 72, and 300 the same
  // as 216, which is three times the page size in points (595.28 × 3 = 1785.8, cut to 1785).
  const QList<std::pair<int, QSize>> clamps{{60, QSize(595, 841)}, {72, QSize(595, 841)}, {144, QSize(1190, 1683)},
                                            {216, QSize(1785, 2525)}, {300, QSize(1785, 2525)}};
  for (const auto& [dpi, size] : clamps) EXPECT_EQ(PdfImageConverter::pixelSize(a4Exact, dpi), size) << dpi;
  // The same upper limit has to hold in a real conversion, not just in the size calculation.
  const PdfImageConversionResult large = PdfImageConverter::convertNow(pdf, 300, {}, folders);
  EXPECT_EQ(QImage(large.imagePaths[0]).size(), QSize(1785, 2525));
}

// The page images hold exactly the pixels of the rendered page painted over
// white, whatever form their PNG files take: antialiased text (partly
// transparent pixels before the white) and a picture.
TEST_F(PdfFixture, PageImagesHoldTheRenderedPageOnWhite) {
  const QString scan = path(QStringLiteral("scan.pdf"));
  writeScanPdf(scan, 1);
  // The text file brings antialiased edges and an empty page, the scan a filled picture.
  for (const QString& pdf : {textPdf(), scan}) {
    const PdfImageConversionResult result = PdfImageConverter::convertNow(pdf, 144, {}, folders);
    ASSERT_TRUE(result.success) << result.message.toStdString();
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    QPdfDocumentRenderOptions options;
    // The expected picture is drawn with annotations on; the flags matter because the comparison
    // below is exact.
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    for (int page = 0; page < result.imagePaths.size(); ++page) {
      // The size comes from the converter's own calculation, since a render one pixel larger or
      // smaller would scale the page differently and change pixels throughout.
      const QSize size = PdfImageConverter::pixelSize(document.pagePointSize(page), 144);
      QImage expected(size, QImage::Format_RGB32);
      // Painting the render over a white base blends its partly transparent pixels with white,
      // which is the result the exported file must hold.
      expected.fill(Qt::white);
      QPainter painter(&expected);
      painter.drawImage(0, 0, document.render(page, size, options));
      painter.end();
      // Comparing QImages of different formats gives false even when they look alike, and a PNG
      // may load in another format, so both sides are brought to RGB32.
      const QImage actual = QImage(result.imagePaths[page]).convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(actual.size(), size);
      EXPECT_TRUE(actual == expected) << pdf.toStdString() << " page " << page + 1;
    }
  }
}

TEST_F(PdfFixture, ConversionFailuresHaveTheirMessages) {
  writeBytes(path(QStringLiteral("notes.txt")), "text");
  // It has a valid first line but no objects behind it, so it passes a look at the suffix and
  // fails on loading.
  writeBytes(path(QStringLiteral("broken.pdf")), "%PDF-1.4\nthis is not a pdf at all\n");
  writeBytes(path(QStringLiteral("empty.pdf")), handWrittenPdf({}));
  // The first case shows the order of the checks: "missing.txt" is both absent and wrongly named,
  // and the message about the absent file wins.
  const std::pair<QString, QString> cases[] = {
      {path(QStringLiteral("missing.txt")), QStringLiteral("找不到所选 PDF 文件。")},
      {path(QStringLiteral("notes.txt")), QStringLiteral("请选择 .pdf 文件。")},
      {path(QStringLiteral("broken.pdf")), QStringLiteral("PDF 格式无效或文件已损坏。")},
      {path(QStringLiteral("empty.pdf")), QStringLiteral("该 PDF 没有可导出的页面。")},
  };
  for (const auto& [file, message] : cases) {
    const PdfImageConversionResult r = PdfImageConverter::convertNow(file, 96, {}, folders);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, message);
    // A failed conversion names neither a folder nor any images, so a caller has nothing to clean
    // up or show.
    EXPECT_TRUE(r.outputDirectory.isEmpty());
    EXPECT_TRUE(r.imagePaths.isEmpty());
  }
  // Only the image tool needs pages; the text tool reads an empty document.
  EXPECT_EQ(PdfTextExtractor::inspectNow(path(QStringLiteral("empty.pdf"))).message,
            QStringLiteral("已读取 0 页，但未发现可提取文字层（扫描件需 OCR）。"));
  EXPECT_EQ(PdfTextExtractor::inspectNow(path(QStringLiteral("notes.txt"))).message, QStringLiteral("请选择 .pdf 文件。"));
  const PdfTextInspectionResult broken = PdfTextExtractor::inspectNow(path(QStringLiteral("broken.pdf")));
  EXPECT_EQ(broken.message, QStringLiteral("PDF 格式无效或文件已损坏。"));
  // Even a failed read reports the file's size and path, so these two fields are filled although
  // the document did not load.
  EXPECT_EQ(broken.fileBytes, QFileInfo(path(QStringLiteral("broken.pdf"))).size());
  EXPECT_TRUE(broken.path.endsWith(QStringLiteral("broken.pdf")));
  EXPECT_EQ(PdfTextExtractor::inspectNow(path(QStringLiteral("missing.pdf"))).message, QStringLiteral("找不到所选 PDF 文件。"));

  // The engine's words are matched without regard to case, as "Encrypted" and "PASSWORD" show, and
  // the action picks the verb of the message. Text that mentions neither falls back to the general
  // failure message.
  EXPECT_EQ(pdf_tool_text::friendlyError(QStringLiteral("Encrypted file"), pdf_tool_text::PdfAction::convert),
            QStringLiteral("该 PDF 受密码保护，当前无法转换。"));
  EXPECT_EQ(pdf_tool_text::friendlyError(QStringLiteral("incorrect PASSWORD"), pdf_tool_text::PdfAction::read),
            QStringLiteral("该 PDF 受密码保护，当前无法读取。"));
  EXPECT_EQ(pdf_tool_text::friendlyError(QStringLiteral("disk full"), pdf_tool_text::PdfAction::read),
            QStringLiteral("PDF 读取失败，请重试或确认文件可正常打开。"));
}

TEST_F(PdfFixture, ConversionRunsOffTheCallingThreadAndReportsProgressThere) {
  const QString pdf = textPdf();
  // The progress callback is tied to this object and so runs on the test thread. That is why the
  // list below can be filled without a lock.
  QObject context;
  QList<int> done;
  QFuture<PdfImageConversionResult> future =
      PdfImageConverter::convert(pdf, 72, &context, [&](int d, int) { done << d; }, folders);
  // The end of the future and the queued progress calls can arrive in either order, so the wait
  // covers both; waiting for the future alone could find fewer than three entries.
  ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished() && done.size() == 3; }, 60000));
  EXPECT_EQ(done, (QList<int>{1, 2, 3}));
  EXPECT_TRUE(future.result().success);
}

// A page tree that claims a million pages and lists one page 20,000 times
// (the engine believes the claim): both tools work on the pages that
// exist, report them as their progress, and stop when asked.
TEST_F(PdfFixture, AClaimedMillionPagesAreThePagesThatExistAndRunsStopWhenAsked) {
  const QString pdf = path(QStringLiteral("claims.pdf"));
  writeBytes(pdf, hostilePageTreePdf());
  {
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    // Shows that the premise holds: the engine's own page count is the claimed one, so a loop over
    // pageCount() would run a million times.
    ASSERT_EQ(document.pageCount(), 1000000);
    const std::optional<std::vector<QSizeF>> sizes = pdf_page_scan::existingPageSizes(document);
    ASSERT_TRUE(sizes.has_value());
    // The scan returns one size per page that can really be reached, so its length is the count
    // the tools have to use.
    EXPECT_EQ(sizes->size(), 20000u);
    EXPECT_EQ(sizes->back(), QSizeF(300, 200));
  }

  WorkerCancel reading;
  QList<int> read;
  const PdfTextInspectionResult stopped = PdfTextExtractor::inspectNow(
      pdf,
      [&](int done, int total) {
        read << done;
        EXPECT_EQ(total, 20000);
        // Cancelling from inside the progress callback makes the stopping point exact: the fifth
        // page has been reported and the sixth must not be.
        if (done == 5) reading.cancel();
      },
      reading);
  EXPECT_FALSE(stopped.success);
  EXPECT_EQ(stopped.message, QStringLiteral("已取消读取。"));
  // The five pages already read are dropped, so a cancelled result cannot be taken for a short
  // document.
  EXPECT_TRUE(stopped.pages.empty());
  EXPECT_EQ(read, (QList<int>{1, 2, 3, 4, 5}));

  WorkerCancel converting;
  QList<int> written;
  const PdfImageConversionResult cancelled = PdfImageConverter::convertNow(
      pdf, 72,
      [&](int done, int total) {
        written << done;
        EXPECT_EQ(total, 20000);
        // The conversion follows the same pattern as the reading above, here with three images
        // already written when it is told to stop.
        if (done == 3) converting.cancel();
      },
      folders, converting);
  EXPECT_FALSE(cancelled.success);
  EXPECT_EQ(cancelled.message, QStringLiteral("已取消转换。"));
  EXPECT_EQ(written, (QList<int>{1, 2, 3}));
  // The folder of the cancelled run is removed together with the images in it; otherwise each
  // cancelled run would leave files behind under the root.
  EXPECT_TRUE(QDir(folders.rootPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

  // A smaller list under the same claim is read whole: its pages, no more.
  writeBytes(pdf, hostilePageTreePdf(300, 1000000));
  const PdfTextInspectionResult whole = PdfTextExtractor::inspectNow(pdf);
  ASSERT_TRUE(whole.success) << whole.message.toStdString();
  EXPECT_EQ(whole.pages.size(), 300u);
  // 3300 characters over 300 pages is 11 for each page, so a page read twice or left out would
  // change the total.
  EXPECT_EQ(whole.message, QStringLiteral("已读取 300 页，共 3300 个文字。"));
}

TEST_F(PdfFixture, ExportsTakeFreeFolderNamesAndSurviveANewConversion) {
  const QString pdf = path(QStringLiteral("a.pdf"));
  writeBytes(pdf, handWrittenPdf({QSizeF(200, 200), QSizeF(200, 200)}));
  const PdfImageConversionResult result = PdfImageConverter::convertNow(pdf, 72, {}, folders);
  ASSERT_TRUE(result.success);
  const QString out = path(QStringLiteral("out"));
  QDir().mkpath(out);
  // The folder is named after the source file: "a.pdf" gives "a-images", and when that name is
  // taken the next export gets "a-images-2" instead of writing into the first.
  const PdfImageExportResult first = PdfImageConverter::exportImages(result.imagePaths, QStringLiteral("a.pdf"), out);
  EXPECT_TRUE(first.success);
  EXPECT_EQ(first.message, QStringLiteral("已导出 2 张图片。"));
  EXPECT_EQ(first.directory, out + QStringLiteral("/a-images"));
  EXPECT_EQ(first.paths, (QStringList{out + QStringLiteral("/a-images/page-1.png"), out + QStringLiteral("/a-images/page-2.png")}));
  EXPECT_EQ(PdfImageConverter::exportImages(result.imagePaths, QStringLiteral("a.pdf"), out).directory,
            out + QStringLiteral("/a-images-2"));

  // The next run deletes the previous run folder only.
  folders.deleteTemporaryOutput(result.outputDirectory);
  // An exported folder lies outside the run root, so asking to delete it must do nothing; the
  // check on page-2.png below confirms that.
  folders.deleteTemporaryOutput(first.directory);
  EXPECT_FALSE(QFileInfo::exists(result.outputDirectory));
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/a-images/page-2.png")));

  // The images of the first run were just deleted, so the remaining exports need a new conversion
  // as their source.
  const PdfImageConversionResult again = PdfImageConverter::convertNow(pdf, 72, {}, folders);
  const QString blocked = path(QStringLiteral("blocked"));
  QDir().mkpath(blocked);
  // A plain file takes the name the export folder would get. The export is expected to report that
  // it cannot write.
  writeBytes(blocked + QStringLiteral("/a-images"), "file");
  EXPECT_EQ(PdfImageConverter::exportImages(again.imagePaths, QStringLiteral("a.pdf"), blocked).message,
            QStringLiteral("无法写入所选导出文件夹。"));
  // With no images the result speaks of the missing images although the target folder exists.
  EXPECT_EQ(PdfImageConverter::exportImages({}, QStringLiteral("a.pdf"), out).message, QStringLiteral("没有可导出的图片。"));
  EXPECT_EQ(PdfImageConverter::exportImages(again.imagePaths, QStringLiteral("a.pdf"), path(QStringLiteral("gone"))).message,
            QStringLiteral("所选导出文件夹不存在。"));
  // A name that is blank apart from its suffix keeps ".pdf" as its stem, so the folder name does
  // not start with a bare "-images".
  EXPECT_EQ(PdfImageConverter::exportImages(again.imagePaths, QStringLiteral(" .pdf"), out).directory,
            out + QStringLiteral("/.pdf-images"));
  // The colon and the question mark each become an underscore: "a:b?" turns into "a_b_".
  EXPECT_EQ(PdfImageConverter::exportImages(again.imagePaths, QStringLiteral("a:b?.pdf"), out).directory,
            out + QStringLiteral("/a_b_-images"));

  // One image, "另存为...".
  const PdfImageExportResult single = PdfImageConverter::exportSingleImage(again.imagePaths[0], out);
  // A single image keeps its file name, and the second export of the same image gets "-2" before
  // the suffix.
  EXPECT_EQ(single.message, QStringLiteral("图片已另存为 page-1.png。"));
  EXPECT_EQ(PdfImageConverter::exportSingleImage(again.imagePaths[0], out).message, QStringLiteral("图片已另存为 page-1-2.png。"));
  EXPECT_EQ(PdfImageConverter::exportSingleImage(again.imagePaths[0], path(QStringLiteral("gone"))).message,
            QStringLiteral("图片或导出文件夹不存在。"));
}

TEST(PdfRunFolderName, StemAndLocalTimeDigits) {
  const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
  // Just the last suffix is removed, so "report.final.pdf" keeps "report.final". The milliseconds
  // are padded to three digits (89 becomes 089), which keeps the digit count fixed.
  EXPECT_EQ(PdfImageConverter::runFolderName(QStringLiteral("report.final.pdf"), t, 0), QStringLiteral("report.final-20260304050607089"));
  // A third argument other than zero is added as three digits, so 5 appends "005" and makes 20
  // digits; zero adds nothing.
  EXPECT_EQ(PdfImageConverter::runFolderName(QStringLiteral(".pdf"), t, 5), QStringLiteral(".pdf-20260304050607089005"));
  // The two exports treat a blank name differently: the text file's stem is "pdf", the image
  // folder's is ".pdf".
  EXPECT_EQ(pdf_tool_text::textExportStem(QStringLiteral(" .pdf")), QStringLiteral("pdf"));
  EXPECT_EQ(pdf_tool_text::imageExportStem(QStringLiteral(" .pdf")), QStringLiteral(".pdf"));
  EXPECT_EQ(pdf_tool_text::textExportStem(QStringLiteral("a|b.pdf")), QStringLiteral("a_b"));
}

TEST_F(PdfFixture, TextPagesSizesAndExport) {
  // Blanks around the path are trimmed before the file is opened, and the result holds the trimmed
  // path.
  const PdfTextInspectionResult result = PdfTextExtractor::inspectNow(QStringLiteral(" ") + textPdf() + QStringLiteral(" "));
  ASSERT_TRUE(result.success) << result.message.toStdString();
  EXPECT_EQ(result.path, textPdf());
  EXPECT_EQ(result.fileBytes, QFileInfo(textPdf()).size());
  EXPECT_FALSE(result.encrypted);
  ASSERT_EQ(result.pages.size(), 3u);
  EXPECT_EQ(result.pages[0].pageNumber, 1);
  EXPECT_TRUE(result.pages[0].text.contains(QStringLiteral("Hello PDF page one"))) << result.pages[0].text.toStdString();
  // The empty middle page still has an entry, so page numbers and list positions stay in step.
  EXPECT_TRUE(result.pages[1].text.trimmed().isEmpty());
  EXPECT_EQ(result.message, QStringLiteral("已读取 3 页，共 %1 个文字。").arg(result.characterCount()));
  EXPECT_EQ(pdf_tool_text::pageSizeLine(result.pages[0]), QStringLiteral("第 1 页 · 595 × 842 pt"));

  const QString out = path(QStringLiteral("out"));
  QDir().mkpath(out);
  const PdfTextExportResult first = PdfTextExtractor::exportText(result, out);
  EXPECT_EQ(first.message, QStringLiteral("已导出文字到 report-text.txt。"));
  EXPECT_EQ(PdfTextExtractor::exportText(result, out).path, out + QStringLiteral("/report-text-2.txt"));
  QFile written(first.path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  // The file holds exactly the UTF-8 bytes of textForExport(), with no byte order mark in front.
  EXPECT_EQ(bytes, result.textForExport().toUtf8());
  EXPECT_TRUE(bytes.startsWith("第 1 页\n"));
  // The empty page 2 gets no heading, and page 3 keeps its own number instead of moving up to 2.
  EXPECT_TRUE(bytes.contains("\n\n第 3 页\n"));
  EXPECT_FALSE(bytes.endsWith('\n'));

  // This creates a directory with the very name of the text file, so writing there has to fail
  // with the message for an unwritable folder.
  QDir().mkpath(path(QStringLiteral("held/report-text.txt")));
  EXPECT_EQ(PdfTextExtractor::exportText(result, path(QStringLiteral("held"))).message, QStringLiteral("无法写入所选导出文件夹。"));
  EXPECT_EQ(PdfTextExtractor::exportText(result, path(QStringLiteral("gone"))).message, QStringLiteral("所选导出文件夹不存在。"));
  // The copy keeps the text and changes just the path, so the export name is shown to come from
  // the path; the file at that path does not exist and is not needed.
  PdfTextInspectionResult blank = result;
  blank.path = path(QStringLiteral(" .pdf"));
  EXPECT_EQ(PdfTextExtractor::exportText(blank, out).path, out + QStringLiteral("/pdf-text.txt"));
}

TEST_F(PdfFixture, AScanHasNoTextLayer) {
  const QString scan = path(QStringLiteral("scan.pdf"));
  writeScanPdf(scan, 3);
  const PdfTextInspectionResult result = PdfTextExtractor::inspectNow(scan);
  // A scan is a successful read with nothing in it. The missing text shows in the message and in
  // hasExtractableText(), not in the success flag.
  ASSERT_TRUE(result.success);
  EXPECT_EQ(result.message, QStringLiteral("已读取 3 页，但未发现可提取文字层（扫描件需 OCR）。"));
  EXPECT_FALSE(result.hasExtractableText());
  EXPECT_EQ(PdfTextExtractor::exportText(result, temp.path()).message, QStringLiteral("没有可导出的文字。"));
}

TEST(PdfTextInspectionResult, CountsUtf16UnitsOfTrimmedPagesAndExportsBlocks) {
  PdfTextInspectionResult r;
  r.success = true;
  // Page 1 trims to "a" and an emoji that takes two UTF-16 units, so 3. Page 2 is all whitespace
  // and counts 0. Page 3 trims to "b", a line break and "c", again 3, because inner breaks count.
  r.pages = {{1, 595.28, 841.89, QStringLiteral("  a😀 \n")}, {2, 10, 10, QStringLiteral(" \n\t ")}, {3, 10, 10, QStringLiteral("\nb\nc ")}};
  EXPECT_EQ(r.characterCount(), 3 + 3);
  // The page that trims to nothing is left out, and an empty line separates the remaining blocks.
  EXPECT_EQ(r.textForExport(), QStringLiteral("第 1 页\na😀\n\n第 3 页\nb\nc"));
  EXPECT_EQ(pdf_tool_text::inspectionMessage(r), QStringLiteral("已读取 3 页，共 6 个文字。"));
}

TEST_F(PdfFixture, EncryptionDeclarationsAreFoundAlongThePrevChain) {
  struct Case {
    QByteArray bytes;
    bool encrypted;
  };
  const QByteArray plain = handWrittenPdf({QSizeF(100, 100)});
  // Object 9 does not exist in this file. What is tested is the declaration in the trailer, which
  // must be found without loading the document or resolving the reference.
  const QByteArray declared = handWrittenPdf({QSizeF(100, 100)}, "/Encrypt 9 0 R /ID [<00><00>]");
  // A newer section without /Encrypt over an older one with it.
  const QByteArray chained = withIncrementalUpdate(declared, "<< /Size 5 /Root 1 0 R >>");
  // startxref points nowhere: every trailer is looked at.
  QByteArray broken = declared;
  // The digits are put in front of the real offset: 612 would become 99999612, far beyond the end
  // of this small file.
  broken.replace("startxref\n", "startxref\n99999");
  // A string or nested dictionary holding the word is no declaration.
  const QByteArray nested = handWrittenPdf({QSizeF(100, 100)}, "/Info << /Title (/Encrypt) /Sub << /Encrypt 1 >> >>");
  // The last case is an empty file, which must give false just as the absent file after the loop
  // does.
  const Case cases[] = {{plain, false}, {declared, true}, {chained, true}, {broken, true}, {nested, false}, {"", false}};
  int i = 0;
  for (const Case& c : cases) {
    const QString file = path(QStringLiteral("enc%1.pdf").arg(i++));
    writeBytes(file, c.bytes);
    // i has already been advanced by the file name, so a failure prints a number one higher than
    // the one in the name: enc0.pdf is reported as 1.
    EXPECT_EQ(pdfDeclaresEncryption(file), c.encrypted) << i;
  }
  EXPECT_FALSE(pdfDeclaresEncryption(path(QStringLiteral("none.pdf"))));
}

// ---- comparisons with poppler and qpdf ----

QString collapse(const QString& text) { return text.simplified().remove(QLatin1Char(' ')); }


// It adds nothing to the fixture; it gives the tests that run poppler and qpdf a suite name of
// their own.
struct PdfReferenceExternal : PdfFixture {};

TEST_F(PdfReferenceExternal, PageTextsEqualPdftotext) {
  const PdfTextInspectionResult result = PdfTextExtractor::inspectNow(textPdf());
  ASSERT_TRUE(result.success);
  for (const PdfTextPage& page : result.pages) {
    const QString n = QString::number(page.pageNumber);
    // Giving the same number as first and last page limits the output to that page, and the final
    // "-" sends it to standard output.
    const auto r = text_reference::run(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-enc"),
                                        QStringLiteral("UTF-8"), textPdf(), QStringLiteral("-")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Whitespace is removed on both sides, so different spacing, line breaks or the form feed
    // after a page do not matter; the remaining characters must agree in content and order.
    EXPECT_EQ(collapse(page.text), collapse(QString::fromUtf8(r.out))) << page.pageNumber;
  }
}

TEST_F(PdfReferenceExternal, RendersCloseToPdftoppm) {
  const QString pdf = textPdf();
  const PdfImageConversionResult ours = PdfImageConverter::convertNow(pdf, 96, {}, folders);
  ASSERT_TRUE(ours.success);
  const QString prefix = path(QStringLiteral("ref"));
  const auto r = text_reference::run(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-f"),
                                      QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, prefix});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // pdftoppm adds the page number to the prefix and pads it to the width of the page count. With
  // three pages that is "-1"; a source of ten or more pages would need "-01" here.
  const QImage reference = QImage(prefix + QStringLiteral("-1.png")).convertToFormat(QImage::Format_RGB32);
  const QImage image = QImage(ours.imagePaths[0]).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(reference.isNull());
  // One pixel of difference is allowed, because the two programs may turn a fractional page size
  // into whole pixels differently.
  EXPECT_LE(std::abs(reference.width() - image.width()), 1);
  EXPECT_LE(std::abs(reference.height() - image.height()), 1);
  // The comparison covers the area both images share, so the allowed extra row or column is not
  // read beyond an edge.
  const int w = std::min(reference.width(), image.width());
  const int h = std::min(reference.height(), image.height());
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb a = reference.pixel(x, y);
      const QRgb b = image.pixel(x, y);
      const double d = (qGray(a) - qGray(b));
      sum += d * d;
    }
  }
  // The root of the mean squared gray difference, on a scale of 0 to 255. Squaring makes strong
  // differences weigh more: if 1% of the pixels were black instead of white the value would be
  // 25.5 and fail, while slight antialiasing differences stay well below 12.
  const double rmse = std::sqrt(sum / (double(w) * h));
  EXPECT_LT(rmse, 12.0) << rmse;
}

bool pdfinfoSaysEncrypted(const QString& file) {
  auto r = text_reference::run(QStringLiteral("pdfinfo"), {file});
  // A file that needs a password makes the first call fail, so it is asked again with "user", the
  // password the test below gives its locked copy.
  if (r.exitCode != 0) r = text_reference::run(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), QStringLiteral("user"), file});
  const QRegularExpression line(QStringLiteral("^Encrypted:\\s+(\\S+)"), QRegularExpression::MultilineOption);
  // The pattern takes the first word after the label, since pdfinfo can add permissions behind
  // "yes". If no line matches, the capture is empty and the answer is false.
  return line.match(QString::fromUtf8(r.out)).captured(1) == QLatin1String("yes");
}

TEST_F(PdfReferenceExternal, QpdfEncryptedCopiesAgreeWithPdfinfo) {
  const QString source = textPdf();
  struct Copy {
    QString name;
    QStringList args;
    // True for the copy that has a user password. An encrypted copy with an empty user password
    // opens without asking, so being encrypted and needing a password are checked separately.
    bool needsPassword;
  };
  // Generating object streams makes qpdf write a cross-reference stream, whose dictionary takes
  // the place of the trailer. Those two copies therefore test the declaration in that form, once
  // with encryption and once without.
  const QList<Copy> copies{
      {QStringLiteral("open.pdf"), {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--")}, false},
      {QStringLiteral("locked.pdf"), {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--")}, true},
      {QStringLiteral("open-streams.pdf"),
       {QStringLiteral("--object-streams=generate"), QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--")}, false},
      {QStringLiteral("plain-streams.pdf"), {QStringLiteral("--object-streams=generate")}, false},
  };
  for (const Copy& copy : copies) {
    const QString target = path(copy.name);
    // The options stand between source and target, and the "--" in the encrypting lists ends the
    // encryption options so that the target is not taken for one of them.
    const auto r = text_reference::run(QStringLiteral("qpdf"), QStringList{source} + copy.args + QStringList{target});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const bool reference = pdfinfoSaysEncrypted(target);
    EXPECT_EQ(pdfDeclaresEncryption(target), reference) << copy.name.toStdString();
    const PdfTextInspectionResult text = PdfTextExtractor::inspectNow(target);
    const PdfImageConversionResult images = PdfImageConverter::convertNow(target, 72, {}, folders);
    // Both tools must name the password as the cause, each with its own verb; the other copies
    // have to be read and converted like ordinary files.
    if (copy.needsPassword) {
      EXPECT_EQ(text.message, QStringLiteral("该 PDF 受密码保护，当前无法读取。"));
      EXPECT_EQ(images.message, QStringLiteral("该 PDF 受密码保护，当前无法转换。"));
    } else {
      EXPECT_TRUE(text.success) << copy.name.toStdString();
      EXPECT_EQ(text.encrypted, reference) << copy.name.toStdString();
      EXPECT_TRUE(images.success) << copy.name.toStdString();
    }
  }
  // An incremental update appended to the encrypted copy keeps the flag.
  QFile open(path(QStringLiteral("open.pdf")));
  // The file was written by the loop above, so this part relies on the loop having run first.
  ASSERT_TRUE(open.open(QIODevice::ReadOnly));
  const QByteArray bytes = open.readAll();
  const qint64 trailer = bytes.lastIndexOf("trailer");
  // The search needs a classic trailer, which this copy has because it was made without object
  // streams; the check stops the test before a wrong offset is used.
  ASSERT_GE(trailer, 0);
  const qint64 end = bytes.indexOf("startxref", trailer);
  const QString updated = path(QStringLiteral("updated.pdf"));
  // The 7 is the length of "trailer": the slice starts behind that word and ends before
  // "startxref", which leaves the dictionary. Its /Encrypt entry is carried into the new trailer,
  // so the updated file declares encryption in its newest section as well.
  writeBytes(updated, withIncrementalUpdate(bytes, bytes.mid(trailer + 7, end - trailer - 7)));
  EXPECT_TRUE(pdfinfoSaysEncrypted(updated));
  EXPECT_TRUE(pdfDeclaresEncryption(updated));
  EXPECT_TRUE(PdfTextExtractor::inspectNow(updated).encrypted);
}

}  // namespace
