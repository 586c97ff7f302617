#pragma once

// Renders every page of a PDF to PNG files in a run folder below
// "ombrix-pdf-images", one page at a time, on one worker thread with its own
// document of the PDF engine (core/pdf/pdf_engine.h); copies the images
// into a picked folder on export.

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <functional>

#include "features/it_tools/domain/pdf/pdf_tool_results.h"
#include "features/it_tools/infrastructure/images/tool_run_folders.h"
#include "features/it_tools/infrastructure/worker_progress.h"

class PdfImageConverter {
 public:
  static constexpr int minimumDpi = 72;
  static constexpr int maximumDpi = 216;

  static ToolRunFolders runFolders() { return ToolRunFolders(ToolRunFolders::pdfImagesRootName()); }

  // pages written, page count
  using Progress = WorkerProgress;

  // Converts on a worker thread. `progress` runs on `context`'s thread after
  // each page (queued; skipped once `context` is gone). The pages are those
  // that exist (a page tree may claim more). `cancel` stops the run before
  // the next page: the result is the failure "已取消转换。" and the run
  // folder is removed.
  static QFuture<PdfImageConversionResult> convert(const QString& pdfPath, int dpi, QObject* context,
                                                   Progress progress, const ToolRunFolders& folders = runFolders(),
                                                   const WorkerCancel& cancel = {});
  // The same on the calling thread; `progress` is called on it directly.
  static PdfImageConversionResult convertNow(const QString& pdfPath, int dpi, const Progress& progress = {},
                                             const ToolRunFolders& folders = runFolders(),
                                             const WorkerCancel& cancel = {});
  static QString cancelledMessage() { return QStringLiteral("已取消转换。"); }

  // The pixel size of a page of `points` at `dpi` (clamped): fractions dropped.
  static QSize pixelSize(const QSizeF& points, int dpi);
  static int clampDpi(int dpi);

  // "<stem>-<digits of the local ISO time>": 17 digits, 20 with microseconds.
  static QString runFolderName(const QString& pdfFileName, const QDateTime& localTime, int microseconds);

  // Copies the page images into <folder>/<stem>-images (-2, -3, ...).
  static PdfImageExportResult exportImages(const QStringList& imagePaths, const QString& pdfFileName,
                                           const QString& exportFolder);
  // Copies one image into `folder` under a free name ("另存为...").
  static PdfImageExportResult exportSingleImage(const QString& sourcePath, const QString& folder);
};
