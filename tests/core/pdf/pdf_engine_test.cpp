// The PDF engine's library, loaded on first use: the one built beside the
// program reads, draws and previews a PDF, also when loaded as the program
// loads it (against its own application library); a missing library or one
// without the engine's entry is refused with the loader's reason.
#include "core/pdf/pdf_engine.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/platform/data_library.h"
#include "support/pdf_test_files.h"

namespace {

// Three A6 pages, each with the line "Hello page <n>".
QString threePagePdf(const QTemporaryDir& temp) {
  const QString path = temp.filePath(QStringLiteral("three.pdf"));
  testing_support::writeTestPdf(path, 3);
  return path;
}

TEST(PdfEngineLoad, TheEngineBuiltBesideTheProgramReadsAndDrawsAPdf) {
  QTemporaryDir temp;
  const QString file = threePagePdf(temp);
  const PdfEngine& engine = pdfEngine();
  EXPECT_EQ(&engine, &pdfEngine());
  const std::unique_ptr<PdfEngineDocument> document = engine.newDocument();
  ASSERT_EQ(document->load(file), QString());
  EXPECT_EQ(document->pageCount(), 3);
  EXPECT_EQ(document->pagePointSize(1).toSize(), QSize(297, 420));
  EXPECT_FALSE(document->pagePointSize(3).isValid());
  EXPECT_EQ(document->pageText(2).simplified(), QStringLiteral("Hello page 3"));
  const QImage page = document->render(0, QSize(105, 148));
  ASSERT_EQ(page.size(), QSize(105, 148));
  // Text was drawn: some pixel is dark.
  bool dark = false;
  for (int y = 0; y < page.height() && !dark; ++y) {
    for (int x = 0; x < page.width() && !dark; ++x)
      dark = qAlpha(page.pixel(x, y)) > 128 && qGray(page.pixel(x, y)) < 100;
  }
  EXPECT_TRUE(dark);
  document->close();

  // What the engine answers for a file that is no PDF.
  const QString notPdf = temp.filePath(QStringLiteral("not.pdf"));
  QFile out(notPdf);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("not a pdf");
  out.close();
  EXPECT_EQ(engine.newDocument()->load(notPdf), QStringLiteral("invalid file format"));
}

TEST(PdfEngineLoad, ALibraryThatCannotServeIsRefusedWithTheReason) {
  QTemporaryDir temp;
  const struct {
    QString path;
    QString reasonPart;
  } cases[] = {
      // No such file.
      {temp.filePath(QStringLiteral("libpdf_engine.so")), QStringLiteral("libpdf_engine.so")},
      // A library without the engine's entry.
      {dataLibraryPath(QStringLiteral("libpreload_probe.so")), QString::fromLatin1(kPdfEngineSymbol)},
  };
  for (const auto& c : cases) {
    try {
      loadPdfEngine(c.path);
      ADD_FAILURE() << c.path.toStdString() << " was loaded";
    } catch (const PdfEngineUnavailable& error) {
      const QString text = pdfEngineUnavailableText(error);
      EXPECT_TRUE(text.startsWith(QStringLiteral("无法加载 PDF 组件："))) << text.toStdString();
      EXPECT_TRUE(text.contains(c.reasonPart)) << c.path.toStdString() << ": " << text.toStdString();
    }
  }
}

// The program's data/libapp.so exports only what its export map names:
// the engine loaded into a process holding it (not the test library) must
// find every function it calls there.
TEST(PdfEngineProgramExternal, TheProgramsLibraryBindsTheEngineAndItsPreviewShowsTheFile) {
  QTemporaryDir temp;
  const QString file = threePagePdf(temp);
  QProcess driver;
  driver.setProcessChannelMode(QProcess::MergedChannels);
  driver.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pdf_engine_driver"), {file});
  ASSERT_TRUE(driver.waitForFinished(60000));
  const QString output = QString::fromUtf8(driver.readAll());
  EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("pages 3\n"))) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("text Hello page 1\n"))) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("rendered 105x148\n"))) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("preview 1 / 3\n"))) << output.toStdString();
}

}  // namespace
