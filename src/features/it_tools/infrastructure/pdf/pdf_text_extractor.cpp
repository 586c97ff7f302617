/*
 * Collects the size and text of each page into one result and writes that text to a new file on
 * request. inspectNow fills the result step by step and closes the engine document on each path
 * after loading; inspect runs it on a pool thread. exportText works from a finished result alone
 * and does not open the PDF again. Failures are returned as messages in the result, with success
 * left unset.
 */
#include "features/it_tools/infrastructure/pdf/pdf_text_extractor.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_scan.h"
#include "core/storage/storage_fs.h"
#include "features/it_tools/infrastructure/pdf/pdf_encryption_declaration.h"

namespace {

// The size of the file, 0 when it cannot be read (it vanished meanwhile).
qint64 fileSizeOrZero(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_size;
}

}  // namespace

PdfTextInspectionResult PdfTextExtractor::inspectNow(const QString& path, const WorkerProgress& progress,
                                                     const WorkerCancel& cancel) {
  const QString trimmed = path.trimmed();
  PdfTextInspectionResult result;
  if (!QFileInfo(trimmed).isFile()) {
    result.message = QStringLiteral("找不到所选 PDF 文件。");
    return result;
  }
  if (!trimmed.toLower().endsWith(QLatin1String(".pdf"))) {
    result.message = QStringLiteral("请选择 .pdf 文件。");
    return result;
  }
  std::unique_ptr<PdfEngineDocument> opened;
  try {
    opened = pdfEngine().newDocument();
  } catch (const PdfEngineUnavailable& error) {
    result.message = pdfEngineUnavailableText(error);
    return result;
  }
  PdfEngineDocument& document = *opened;
  const QString loadError = document.load(trimmed);
  if (!loadError.isEmpty()) {
    document.close();
    // A file that exists but does not load still reports its path and size, unlike the earlier
    // refusals, which carry only a message.
    result.message = pdf_tool_text::friendlyError(loadError, pdf_tool_text::PdfAction::read);
    result.path = trimmed;
    result.fileBytes = fileSizeOrZero(trimmed);
    return result;
  }
  // Shared by both cancel points. Pages read so far are dropped, so a cancelled result never looks
  // like a shorter document.
  const auto cancelled = [&] {
    document.close();
    result.message = cancelledMessage();
    result.path = trimmed;
    result.pages.clear();
    return result;
  };
  const std::optional<std::vector<QSizeF>> sizes =
      pdf_page_scan::existingPageSizes(document, [&cancel](int, int) { return !cancel.cancelled(); });
  // No value means the scan was stopped. A document with no pages gives an empty list instead,
  // skips the loop and still succeeds.
  if (!sizes) return cancelled();
  const int count = static_cast<int>(sizes->size());
  for (int page = 0; page < count; ++page) {
    if (cancel.cancelled()) return cancelled();
    const QSizeF& size = (*sizes)[static_cast<std::size_t>(page)];
    // The engine counts pages from 0, the result from 1: index 0 is stored as page 1.
    result.pages.push_back(PdfTextPage{page + 1, size.width(), size.height(), document.pageText(page)});
    if (progress) progress(page + 1, count);
  }
  document.close();
  result.success = true;
  result.path = trimmed;
  result.fileBytes = fileSizeOrZero(trimmed);
  // Examines the file itself rather than the engine's document, so it can run after close().
  result.encrypted = pdfDeclaresEncryption(trimmed);
  // Must come last, because the message is built from the fields set above.
  result.message = pdf_tool_text::inspectionMessage(result);
  return result;
}

QFuture<PdfTextInspectionResult> PdfTextExtractor::inspect(const QString& path, QObject* context,
                                                           WorkerProgress progress, const WorkerCancel& cancel) {
  // The path, the progress wrapper and the cancel handle are copied into the task, which may
  // outlive the caller's arguments.
  return QtConcurrent::run([path, report = queuedProgress(context, std::move(progress)), cancel] {
    return inspectNow(path, report, cancel);
  });
}

PdfTextExportResult PdfTextExtractor::exportText(const PdfTextInspectionResult& result, const QString& folder) {
  // A PDF that was read but holds no characters, such as one of scanned images, is refused here,
  // so no empty file is created.
  if (!result.success || result.characterCount() == 0) return {false, QStringLiteral("没有可导出的文字。"), {}};
  if (!QFileInfo(folder).isDir()) return {false, QStringLiteral("所选导出文件夹不存在。"), {}};
  const QString stem = pdf_tool_text::textExportStem(QFileInfo(result.path).fileName());
  try {
    // Only files take a name: a folder of that name is taken as free and
    // the write then fails.
    QString candidate = folder + QLatin1Char('/') + stem + QStringLiteral("-text.txt");
    // isFile() follows links and is false for a dangling one, so links are tested separately. With
    // report-text.txt and report-text-2.txt taken, the loop stops at report-text-3.txt.
    for (int n = 2; QFileInfo(candidate).isFile() || QFileInfo(candidate).isSymLink(); ++n) {
      candidate = folder + QLatin1Char('/') + stem + QStringLiteral("-text-%1.txt").arg(n);
    }
    const QString source = result.textForExport();
    const QByteArray bytes = source.toUtf8();
    const QString written = candidate;
    // Written as a new file: never through a link planted at the name.
    QFile file(written);
    // NewOnly makes the open fail if the name was taken after the loop checked it, so an existing
    // file is not overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      throw FileSystemError(QStringLiteral("Cannot create file"), written);
    }
    // The order matters: flush() hands Qt's buffer to the kernel, and only then can fsync() force
    // it to disk. A full disk may show up at any of the three steps, so each one is checked before
    // success is reported.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
      throw FileSystemError(QStringLiteral("Cannot write file"), written);
    }
    file.close();
    return {true, QStringLiteral("已导出文字到 %1。").arg(QFileInfo(written).fileName()), written};
  } catch (const FileSystemError&) {
    return {false, QStringLiteral("无法写入所选导出文件夹。"), {}};
  }
}
