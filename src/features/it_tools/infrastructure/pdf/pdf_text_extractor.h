#pragma once

// Reads the page sizes and the text layer of a PDF on a worker thread with
// its own QPdfDocument (no OCR, nothing written), and exports the text as a
// UTF-8 file into a picked folder.

#include <QFuture>

#include "features/it_tools/domain/pdf/pdf_tool_results.h"

class PdfTextExtractor {
 public:
  static QFuture<PdfTextInspectionResult> inspect(const QString& path);
  static PdfTextInspectionResult inspectNow(const QString& path);

  // <folder>/<stem>-text.txt, then <stem>-text-2.txt, ...
  static PdfTextExportResult exportText(const PdfTextInspectionResult& result, const QString& folder);
};
