// The file tools' engines for bench/it_tools_pdf.sh and friends:
//
//   it_tools_driver checksum FILES...          "<sha256>  <sha1>  <md5>  <path>" per file
//   it_tools_driver pdf2png PDF DPI OUTDIR     page images below OUTDIR; their paths
//   it_tools_driver pdftext PDF                the text as "导出 TXT" writes it
//   it_tools_driver qr TEXT OUT [REPEAT]       the 1,024-pixel PNG copied to OUT; the engine
//                                              (render, encode, write and flush) runs REPEAT
//                                              times: "engine_us" the first, "warm_us" the
//                                              median of the others
//   it_tools_driver resize EDGE FORMAT QUALITY OUTDIR FILES...   the transformer; output paths
//   it_tools_driver collage LAYOUT SIZE FORMAT OUTDIR FILES...   the collage; its path and size
//   it_tools_driver clean FORMAT OUTDIR FILES...                 the metadata cleaner; output paths
//   it_tools_driver palette FILE                                 the palette as CSS variables
//   it_tools_driver uuid [v4|v7] [COUNT]       UUIDs, one per line
//   it_tools_driver password [LENGTH] [COUNT]  passwords of the default policy
//   it_tools_driver process QUERY              the process report
//
// Standard error gets "elapsed_us N" (the engine call only) and
// "peak_rss_kb N".

#include <QGuiApplication>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <sys/resource.h>

#include "features/it_tools/domain/generators/generator_tools.h"
#include "features/it_tools/infrastructure/checksum/file_checksum.h"
#include "features/it_tools/infrastructure/process/local_process_query.h"
#include "features/it_tools/infrastructure/images/image_tools.h"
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
  return c == "checksum" || c == "pdf2png" || c == "pdftext" || c == "qr" || c == "resize" || c == "collage" ||
         c == "clean" || c == "palette" || c == "uuid" || c == "password" || c == "process";
}

int fileToolMain(int argc, char** argv) {
  // Image plugins and fonts want a GUI application; no window is shown.
  QGuiApplication app(argc, argv);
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
    } else if (command == QLatin1String("qr") && (args.size() == 2 || args.size() == 3)) {
      const int repeat = std::max(1, args.value(2, QStringLiteral("1")).toInt());
      std::vector<long long> runs;
      QrCodeImageResult r;
      for (int i = 0; i < repeat; ++i) {
        if (i > 0) QrCodeImageRenderer::runFolders().deleteTemporaryOutput(r.outputDirectory);
        const auto engineStart = std::chrono::steady_clock::now();
        r = QrCodeImageRenderer::renderPreviewNow(args[0]);
        runs.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - engineStart).count());
      }
      QFile::remove(args[1]);
      tool_export_names::copyNewFile(r.outputPath, args[1]);
      QrCodeImageRenderer::runFolders().deleteTemporaryOutput(r.outputDirectory);
      std::fprintf(stderr, "engine_us %lld\n", runs.front());
      if (runs.size() > 1) {
        std::vector<long long> warm(runs.begin() + 1, runs.end());
        std::sort(warm.begin(), warm.end());
        std::fprintf(stderr, "warm_us %lld\n", warm[warm.size() / 2]);
      }
    } else if (command == QLatin1String("resize") && args.size() >= 5) {
      ImageTransformer::Options options;
      options.longestEdge = args[0].toInt();
      options.format = args[1];
      options.quality = args[2].toInt();
      const ToolRunFolders folders(ToolRunFolders::imageToolsRootName(), QFileInfo(args[3]).absoluteFilePath());
      const ImageTransformResult r = ImageTransformer::transformNow(args.mid(4), options, {}, folders);
      for (const ImageTransformItem& item : r.items) print(item.outputPath + QLatin1Char('\n'));
      for (const QString& failure : r.failures) std::fprintf(stderr, "failed: %s\n", failure.toUtf8().constData());
      code = r.success() ? 0 : 1;
    } else if (command == QLatin1String("collage") && args.size() >= 5) {
      ImageCollageOptions options;
      options.layout = args[0];
      options.size = args[1].toInt();
      options.format = args[2];
      const ToolRunFolders folders(ToolRunFolders::collageRootName(), QFileInfo(args[3]).absoluteFilePath());
      const ImageCollageResult r = ImageCollageBuilder::buildNow(args.mid(4), options, folders);
      print(QStringLiteral("%1 %2x%3\n").arg(r.outputPath).arg(r.width).arg(r.height));
      code = r.success() ? 0 : 1;
    } else if (command == QLatin1String("clean") && args.size() >= 3) {
      const ToolRunFolders folders(ToolRunFolders::metadataRootName(), QFileInfo(args[1]).absoluteFilePath());
      const ImageMetadataCleanResult r = ImageMetadataCleaner::cleanNow(args.mid(2), args[0], folders);
      for (const QString& output : r.outputPaths) print(output + QLatin1Char('\n'));
      code = r.success() ? 0 : 1;
    } else if (command == QLatin1String("palette") && args.size() == 1) {
      print(ImagePaletteExtractor::extractNow(args[0]).cssVariables() + QLatin1Char('\n'));
    } else if (command == QLatin1String("uuid")) {
      SecureRandom random;
      const GeneratorOutcome o = UuidTool::run(args.value(1, QStringLiteral("100")), args.value(0, QStringLiteral("v4")), false, random,
                                               [] { return QDateTime::currentMSecsSinceEpoch(); });
      print(o.succeeded ? o.output + QLatin1Char('\n') : QString());
      if (!o.succeeded) std::fprintf(stderr, "error: %s\n", o.error.toUtf8().constData());
      code = o.succeeded ? 0 : 1;
    } else if (command == QLatin1String("password")) {
      SecureRandom random;
      const GeneratorOutcome o =
          PasswordTool::run(args.value(0, QStringLiteral("16")), args.value(1, QStringLiteral("10")), PasswordTool::Policy{}, random);
      print(o.succeeded ? o.output + QLatin1Char('\n') : QString());
      code = o.succeeded ? 0 : 1;
    } else if (command == QLatin1String("process") && args.size() == 1) {
      const FileSystemProcReader reader;
      const auto records = local_process_query::queryNow(args[0], reader);
      print(process_report::formatLocalProcessOutput(args[0].trimmed(), records, QDateTime::currentDateTime()) + QLatin1Char('\n'));
    } else {
      std::fputs("usage: it_tools_driver checksum FILES... | pdf2png PDF DPI OUTDIR | pdftext PDF | qr TEXT OUT | resize | collage | clean | palette\n", stderr);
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
