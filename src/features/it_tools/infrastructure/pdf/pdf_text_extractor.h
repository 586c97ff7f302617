#pragma once

// Reads the page sizes and the text layer of a PDF on a worker thread with
// its own document of the PDF engine (core/pdf/pdf_engine.h; no OCR,
// nothing written), and exports the text as a UTF-8 file into a picked
// folder.

#include <QFuture>

#include "features/it_tools/domain/pdf/pdf_tool_results.h"
#include "features/it_tools/infrastructure/worker_progress.h"

class PdfTextExtractor {
 public:
  // Reads on a worker. The pages are those that exist (a page tree may claim
  // more). `progress` (pages read, pages) runs on `context`'s thread after
  // each page; `cancel` stops the reading before the next page, which then
  // answers the failure "已取消读取。".
  static QFuture<PdfTextInspectionResult> inspect(const QString& path, QObject* context = nullptr,
                                                  WorkerProgress progress = {}, const WorkerCancel& cancel = {});
  static PdfTextInspectionResult inspectNow(const QString& path, const WorkerProgress& progress = {},
                                            const WorkerCancel& cancel = {});
  static QString cancelledMessage() { return QStringLiteral("已取消读取。"); }

  // <folder>/<stem>-text.txt, then <stem>-text-2.txt, ...
  static PdfTextExportResult exportText(const PdfTextInspectionResult& result, const QString& folder);
};
