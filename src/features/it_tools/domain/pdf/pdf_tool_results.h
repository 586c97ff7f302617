#pragma once

// The records of the PDF to images and PDF text tools and their pure rules:
// clean stems, free-text wording of engine errors, the character count and
// the exported text.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

struct PdfImageConversionResult {
  bool success = false;
  QString message;
  QString outputDirectory;  // "" on failure
  QStringList imagePaths;   // page order; empty on failure
};

// An export of page images, or of one image ("另存为...").
struct PdfImageExportResult {
  bool success = false;
  QString message;
  QString directory;
  QStringList paths;
};

struct PdfTextPage {
  int pageNumber = 0;
  double width = 0;
  double height = 0;
  QString text;
};

struct PdfTextInspectionResult {
  bool success = false;
  QString message;
  QString path;
  qint64 fileBytes = 0;
  bool encrypted = false;
  std::vector<PdfTextPage> pages;

  // Trimmed page texts, in UTF-16 code units.
  qint64 characterCount() const;
  bool hasExtractableText() const { return characterCount() > 0; }
  // "第 N 页\n<text>" per page with text, an empty line between pages, no
  // line feed after the last.
  QString textForExport() const;
};

struct PdfTextExportResult {
  bool success = false;
  QString message;
  QString path;
};

namespace pdf_tool_text {

// The PDF to images tool's stem: trimmed, cut at the last dot (not the first
// character), the nine reserved characters replaced by "_", trimmed again;
// "pdf" when nothing is left. " .pdf" -> ".pdf".
QString imageExportStem(const QString& fileName);
// The PDF text tool's stem: cut first, then cleaned and trimmed.
// " .pdf" -> "pdf".
QString textExportStem(const QString& fileName);
// The file name without its extension (cut at the last dot unless it is the
// first character), otherwise unchanged.
QString plainStem(const QString& fileName);

enum class PdfAction { convert, read };
// The user's wording of an engine error by the words its text holds.
QString friendlyError(const QString& errorText, PdfAction action);

// "第 N 页 · W × H pt".
QString pageSizeLine(const PdfTextPage& page);
// "已读取 N 页，共 M 个文字。" or the no-text-layer message.
QString inspectionMessage(const PdfTextInspectionResult& result);

}  // namespace pdf_tool_text
