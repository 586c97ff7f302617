/*
 * Turns one PDF into numbered PNG files and later copies those files out for the user. convertNow
 * does the work in a fixed order: validate the path, load the document, measure the pages, create
 * a run folder, then render, whiten, encode and write page by page. convert runs the same function
 * on a pool thread. Problems inside convertNow travel as exceptions to its handlers, which close
 * the document and return a failure result. The export functions need only the written files, not
 * the PDF engine.
 */
#include "features/it_tools/infrastructure/pdf/pdf_image_converter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_scan.h"
#include "core/storage/storage_fs.h"
#include "features/it_tools/infrastructure/images/png_encoding.h"

namespace {

using pdf_tool_text::friendlyError;
using pdf_tool_text::PdfAction;

// The two empty fields are the folder and the file list, so a failed run names no output.
PdfImageConversionResult failure(const QString& message) { return PdfImageConversionResult{false, message, {}, {}}; }

// Carries the engine's own message as a QString up to convertNow, where friendlyError turns it
// into user text; what() stays a fixed string because it must return a plain char pointer.
class EngineError : public std::exception {
 public:
  explicit EngineError(QString text) : text_(std::move(text)) {}
  const QString& text() const { return text_; }
  const char* what() const noexcept override { return "pdf engine error"; }

 private:
  QString text_;
};

// Lays the page on opaque white in its own buffer: what painting it over a
// white canvas gives (premultiplied colour plus the white the page's alpha
// leaves showing), without a second image.
void onWhite(QImage& page) {
  // The sum below holds only for premultiplied colour, so other formats are converted first.
  if (page.format() != QImage::Format_ARGB32_Premultiplied) page.convertTo(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < page.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
    for (int x = 0; x < page.width(); ++x) {
      const QRgb p = row[x];
      // A premultiplied channel is at most alpha, so channel + 255 - alpha cannot pass 255.
      // Half-transparent red (alpha 128, red 128, green 0) becomes red 255 and green 127; a fully
      // transparent pixel becomes pure white.
      const unsigned white = 255 - qAlpha(p);
      row[x] = qRgb(qRed(p) + white, qGreen(p) + white, qBlue(p) + white);
    }
  }
  // qRgb has set each alpha to 255, so the buffer already is valid RGB32 and only its label
  // changes, with no copy.
  page.reinterpretAsFormat(QImage::Format_RGB32);
}

// An existing file of that name is emptied first. A short write counts as failure just like a
// failed open, and both reach convertNow as FileSystemError.
void writePageFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    throw FileSystemError(QStringLiteral("Cannot write file"), path);
  }
}

}  // namespace

// Out-of-range values are pulled to the nearest bound rather than refused: 300 becomes 216 and 10
// becomes 72.
int PdfImageConverter::clampDpi(int dpi) { return std::clamp(dpi, minimumDpi, maximumDpi); }

QSize PdfImageConverter::pixelSize(const QSizeF& points, int dpi) {
  // PDF points are 1/72 inch, so 144 dpi doubles them: 595.28 x 841.89 points give 1190 x 1683
  // pixels. A side below one pixel becomes 0, which convertNow then treats as not drawable.
  const double scale = clampDpi(dpi) / 72.0;
  return QSize(static_cast<int>(std::floor(points.width() * scale)), static_cast<int>(std::floor(points.height() * scale)));
}

QString PdfImageConverter::runFolderName(const QString& pdfFileName, const QDateTime& localTime, int microseconds) {
  QString stamp = localTime.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
  // The stamp already ends in milliseconds, so only the remainder below one millisecond is added,
  // padded to three digits: 7 gives "007". A remainder of 0 adds nothing.
  if (microseconds % 1000 != 0) stamp += QStringLiteral("%1").arg(microseconds % 1000, 3, 10, QLatin1Char('0'));
  return pdf_tool_text::plainStem(pdfFileName) + QLatin1Char('-') + stamp;
}

PdfImageConversionResult PdfImageConverter::convertNow(const QString& pdfPath, int dpi, const Progress& progress,
                                                       const ToolRunFolders& folders, const WorkerCancel& cancel) {
  const QFileInfo info(pdfPath);
  if (!info.isFile()) return failure(QStringLiteral("找不到所选 PDF 文件。"));
  if (!pdfPath.toLower().endsWith(QLatin1String(".pdf"))) return failure(QStringLiteral("请选择 .pdf 文件。"));
  std::unique_ptr<PdfEngineDocument> opened;
  try {
    opened = pdfEngine().newDocument();
  } catch (const PdfEngineUnavailable& error) {
    return failure(pdfEngineUnavailableText(error));
  }
  PdfEngineDocument& document = *opened;
  try {
    const QString loadError = document.load(pdfPath);
    if (!loadError.isEmpty()) throw EngineError(loadError);
    // The callback returns false to stop the scan. No value means cancelled, while an empty list
    // means the document has no pages, so the two get different messages.
    const std::optional<std::vector<QSizeF>> sizes =
        pdf_page_scan::existingPageSizes(document, [&cancel](int, int) { return !cancel.cancelled(); });
    if (!sizes) {
      document.close();
      return failure(cancelledMessage());
    }
    const int pages = static_cast<int>(sizes->size());
    if (pages <= 0) {
      document.close();
      return failure(QStringLiteral("该 PDF 没有可导出的页面。"));
    }
    // The clock is read once and split, so both parts of the name belong to the same instant: a
    // count ending in 123456 gives 123 milliseconds and a remainder of 456.
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    // Created only after the page checks, so a cancelled scan or an empty document leaves no
    // folder behind.
    const QString folder =
        folders.createRunFolder(runFolderName(info.fileName(), local, static_cast<int>(micros % 1000)));
    QStringList written;
    for (int page = 0; page < pages; ++page) {
      if (cancel.cancelled()) {
        document.close();
        folders.deleteTemporaryOutput(folder);
        return failure(cancelledMessage());
      }
      const int number = page + 1;
      const QSize size = pixelSize((*sizes)[static_cast<std::size_t>(page)], dpi);
      // A page larger than 256 megapixels would not fit any image buffer.
      const bool drawable = !size.isEmpty() && qint64(size.width()) * size.height() <= 256LL * 1024 * 1024;
      // An undrawable size and a failed render both end as a null image, so one check handles
      // them. The area is computed in 64 bits because two large int sides could overflow: 20000 x
      // 20000 pixels is over the limit, 16384 x 16384 just fits.
      QImage rendered = drawable ? document.render(page, size) : QImage();
      if (rendered.isNull()) {
        document.close();
        return failure(QStringLiteral("第 %1 页无法渲染。").arg(number));
      }
      // The engine draws on a transparent buffer; pages are shown on white.
      onWhite(rendered);
      const QByteArray png = png_encoding::encode(rendered);
      // Frees the pixels as soon as the PNG exists, so a large page is not held in memory during
      // the write.
      rendered = QImage();
      if (png.isEmpty()) {
        document.close();
        return failure(QStringLiteral("第 %1 页图片编码失败。").arg(number));
      }
      const QString target = folder + QStringLiteral("/page-%1.png").arg(number);
      writePageFile(target, png);
      written << target;
      // Reported after the write, so a counted page has its file.
      if (progress) progress(number, pages);
    }
    document.close();
    return PdfImageConversionResult{true, QStringLiteral("已导出 %1 张 PNG 图片。").arg(written.size()), folder, written};
  } catch (const EngineError& error) {
    // EngineError derives from std::exception, so its handler must stay above the general one or
    // the engine's message would be lost.
    document.close();
    return failure(friendlyError(error.text(), PdfAction::convert));
  } catch (const FileSystemError&) {
    document.close();
    return failure(friendlyError(QStringLiteral("file system error"), PdfAction::convert));
  } catch (const std::exception&) {
    document.close();
    return failure(friendlyError(QString(), PdfAction::convert));
  }
}

QFuture<PdfImageConversionResult> PdfImageConverter::convert(const QString& pdfPath, int dpi, QObject* context,
                                                             Progress progress, const ToolRunFolders& folders,
                                                             const WorkerCancel& cancel) {
  // Everything is captured by value because the caller's references may be gone when the worker
  // starts. queuedProgress runs here, on the calling thread, while the capture is built.
  return QtConcurrent::run([pdfPath, dpi, report = queuedProgress(context, std::move(progress)), folders, cancel] {
    return convertNow(pdfPath, dpi, report, folders, cancel);
  });
}

PdfImageExportResult PdfImageConverter::exportImages(const QStringList& imagePaths, const QString& pdfFileName,
                                                     const QString& exportFolder) {
  if (imagePaths.isEmpty()) return {false, QStringLiteral("没有可导出的图片。"), {}, {}};
  if (!QFileInfo(exportFolder).isDir()) return {false, QStringLiteral("所选导出文件夹不存在。"), {}, {}};
  try {
    const QString target = tool_export_names::nextAvailableDirectory(
        exportFolder, pdf_tool_text::imageExportStem(pdfFileName) + QStringLiteral("-images"));
    tool_export_names::createNewDirectory(target);
    QStringList copies;
    for (const QString& image : imagePaths) {
      // Copies keep the source file names, so the images passed in need distinct names to share
      // one folder.
      const QString copy = target + QLatin1Char('/') + QFileInfo(image).fileName();
      tool_export_names::copyNewFile(image, copy, tool_export_names::Flush::later);
      copies << copy;
    }
    // One flush for the whole export, not one per page.
    tool_export_names::flushFolder(target);
    return {true, QStringLiteral("已导出 %1 张图片。").arg(copies.size()), target, copies};
  } catch (const FileSystemError&) {
    return {false, QStringLiteral("无法写入所选导出文件夹。"), {}, {}};
  }
}

PdfImageExportResult PdfImageConverter::exportSingleImage(const QString& sourcePath, const QString& folder) {
  try {
    if (!QFileInfo(sourcePath).isFile() || !QFileInfo(folder).isDir()) {
      return {false, QStringLiteral("图片或导出文件夹不存在。"), {}, {}};
    }
    // The free name can differ from the source name, so the message below quotes the target.
    const QString target = tool_export_names::nextAvailableFile(folder, QFileInfo(sourcePath).fileName());
    tool_export_names::copyNewFile(sourcePath, target);
    return {true, QStringLiteral("图片已另存为 %1。").arg(QFileInfo(target).fileName()), folder, {target}};
  } catch (const FileSystemError&) {
    return {false, QStringLiteral("无法写入所选导出文件夹。"), {}, {}};
  }
}
