/*
 * Turns the records of a PDF run into what the user sees or saves: counts, export text, file-name
 * stems and messages. Counting and exporting trim each page's text in the same way, so a count of
 * zero and an empty export go together, and the closing message picks its no-text wording from
 * that count. Nothing here changes the records it reads.
 */
#include "features/it_tools/domain/pdf/pdf_tool_results.h"

#include <cmath>

qint64 PdfTextInspectionResult::characterCount() const {
  qint64 count = 0;
  for (const PdfTextPage& page : pages) count += page.text.trimmed().size();
  return count;
}

QString PdfTextInspectionResult::textForExport() const {
  QStringList blocks;
  for (const PdfTextPage& page : pages) {
    const QString text = page.text.trimmed();
    if (text.isEmpty()) continue;
    // The number is filled in before the page text is appended, so a "%1" inside the text stays as
    // it is. Blank pages keep their number: with page 2 blank, the export goes from 1 to 3.
    blocks << QStringLiteral("第 %1 页\n").arg(page.pageNumber) + text;
  }
  return blocks.join(QStringLiteral("\n\n"));
}

namespace pdf_tool_text {

namespace {

QString cleaned(QString name) {
  static const QString reserved = QStringLiteral("\\/:*?\"<>|");
  for (QChar& c : name) {
    if (reserved.contains(c)) c = QLatin1Char('_');
  }
  name = name.trimmed();
  return name.isEmpty() ? QStringLiteral("pdf") : name;
}

}  // namespace

QString plainStem(const QString& fileName) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? fileName.left(dot) : fileName;
}

QString imageExportStem(const QString& fileName) { return cleaned(plainStem(fileName.trimmed())); }

QString textExportStem(const QString& fileName) { return cleaned(plainStem(fileName)); }

QString friendlyError(const QString& errorText, PdfAction action) {
  const QString lowered = errorText.toLower();
  const bool convert = action == PdfAction::convert;
  // Tested before the format words, so that "invalid password" gets the password wording and not
  // the one for a damaged file.
  if (lowered.contains(QLatin1String("password")) || lowered.contains(QLatin1String("encrypted"))) {
    return convert ? QStringLiteral("该 PDF 受密码保护，当前无法转换。") : QStringLiteral("该 PDF 受密码保护，当前无法读取。");
  }
  if (lowered.contains(QLatin1String("format")) || lowered.contains(QLatin1String("invalid"))) {
    return QStringLiteral("PDF 格式无效或文件已损坏。");
  }
  return convert ? QStringLiteral("PDF 转换失败，请重试或确认文件可正常打开。")
                 : QStringLiteral("PDF 读取失败，请重试或确认文件可正常打开。");
}

QString pageSizeLine(const PdfTextPage& page) {
  return QStringLiteral("第 %1 页 · %2 × %3 pt")
      .arg(page.pageNumber)
      .arg(static_cast<qint64>(std::round(page.width)))
      .arg(static_cast<qint64>(std::round(page.height)));
}

QString inspectionMessage(const PdfTextInspectionResult& result) {
  const qint64 count = result.characterCount();
  const qsizetype pages = static_cast<qsizetype>(result.pages.size());
  if (count == 0) return QStringLiteral("已读取 %1 页，但未发现可提取文字层（扫描件需 OCR）。").arg(pages);
  return QStringLiteral("已读取 %1 页，共 %2 个文字。").arg(pages).arg(count);
}

}  // namespace pdf_tool_text
