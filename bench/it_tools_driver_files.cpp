// The file tools' engines for bench/it_tools_pdf.sh and friends:
//
//   it_tools_driver checksum FILES...          "<sha256>  <sha1>  <md5>  <path>" per file
//   it_tools_driver pdf2png PDF DPI OUTDIR     page images below OUTDIR; their paths
//   it_tools_driver pdftext PDF                the text as "导出 TXT" writes it
//   it_tools_driver qr TEXT OUT                the 1,024-pixel PNG copied to OUT
//
// Standard error gets "elapsed_us N" (the engine call only) and
// "peak_rss_kb N".

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

#include "features/it_tools/infrastructure/checksum/file_checksum.h"
#include "features/it_tools/infrastructure/pdf/pdf_image_converter.h"
#include "features/it_tools/infrastructure/pdf/pdf_text_extractor.h"
#include "features/it_tools/infrastructure/qr/qr_code_image_renderer.h"

namespace {

void print(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

long peakRssKb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

bool isFileToolCommand(const char* command) {
  const QByteArray c(command);
  return c == "checksum" || c == "pdf2png" || c == "pdftext" || c == "qr";
}

int fileToolMain(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString command = args.takeFirst();
  const auto started = std::chrono::steady_clock::now();
  int code = 0;
  try {
    if (command == QLatin1String("checksum") && !args.isEmpty()) {
      for (const QString& file : args) {
        const FileChecksumResult r = FileChecksum::calculateOnWorker(file);
        print(r.digests[0].second + QStringLiteral("  ") + r.digests[1].second + QStringLiteral("  ") + r.digests[2].second +
              QStringLiteral("  ") + r.path + QLatin1Char('\n'));
      }
    } else if (command == QLatin1String("pdf2png") && args.size() == 3) {
      const ToolRunFolders folders(ToolRunFolders::pdfImagesRootName(), QFileInfo(args[2]).absoluteFilePath());
      const PdfImageConversionResult r = PdfImageConverter::convertNow(args[0], args[1].toInt(), {}, folders);
      if (!r.success) {
        std::fprintf(stderr, "error: %s\n", r.message.toUtf8().constData());
        code = 1;
      }
      qint64 bytes = 0;
      for (const QString& image : r.imagePaths) {
        print(image + QLatin1Char('\n'));
        bytes += QFileInfo(image).size();
      }
      std::fprintf(stderr, "png_bytes %lld\n", static_cast<long long>(bytes));
    } else if (command == QLatin1String("pdftext") && args.size() == 1) {
      const PdfTextInspectionResult r = PdfTextExtractor::inspectNow(args[0]);
      std::fprintf(stderr, "message: %s\n", r.message.toUtf8().constData());
      if (r.success) print(r.textForExport());
      code = r.success ? 0 : 1;
    } else if (command == QLatin1String("qr") && args.size() == 2) {
      const QrCodeImageResult r = QrCodeImageRenderer::renderPreviewNow(args[0]);
      QFile::remove(args[1]);
      tool_export_names::copyNewFile(r.outputPath, args[1]);
      QrCodeImageRenderer::runFolders().deleteTemporaryOutput(r.outputDirectory);
    } else {
      std::fputs("usage: it_tools_driver checksum FILES... | pdf2png PDF DPI OUTDIR | pdftext PDF | qr TEXT OUT\n", stderr);
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    code = 1;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::fprintf(stderr, "elapsed_us %lld\n", static_cast<long long>(elapsed.count()));
  std::fprintf(stderr, "peak_rss_kb %ld\n", peakRssKb());
  return code;
}
