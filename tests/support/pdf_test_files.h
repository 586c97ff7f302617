#pragma once

// PDF files for tests: hand-written ones (numbered objects with a
// cross-reference table, a page tree that claims far more pages than it
// lists) and short text documents from QPdfWriter.

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace testing_support {

// Numbered objects, then the cross-reference table and the trailer.
class PdfBuilder {
 public:
  void object(const QByteArray& body) {
    offsets_ << out_.size();
    out_ += QByteArray::number(offsets_.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  QByteArray finish(const QByteArray& trailerExtra = {}) {
    const qint64 xref = out_.size();
    out_ += "xref\n0 " + QByteArray::number(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (const qint64 offset : offsets_) out_ += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out_ += "trailer\n<< /Size " + QByteArray::number(offsets_.size() + 1) + " /Root 1 0 R " + trailerExtra + " >>\n";
    out_ += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out_;
  }

 private:
  QByteArray out_ = "%PDF-1.4\n";
  QList<qint64> offsets_;
};

inline QByteArray streamObject(const QByteArray& content) {
  return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A page tree that lists one small page `listed` times and claims `claimed`
// pages in its /Count. The engine reports the claimed count, and each
// lookup of a page beyond the listed ones walks the whole list again.
inline QByteArray hostilePageTreePdf(int listed = 20000, int claimed = 1000000) {
  PdfBuilder pdf;
  QByteArray kids;
  kids.reserve(listed * 6);
  for (int i = 0; i < listed; ++i) kids += "3 0 R ";
  pdf.object("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(claimed) + " >>");
  pdf.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >>"
             " /Contents 4 0 R >>");
  pdf.object(streamObject("BT /F1 18 Tf 30 100 Td (Listed page) Tj ET"));
  pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return pdf.finish();
}

// A PDF of `pages` A6 pages, each with the line "Hello page <n>".
inline void writeTestPdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A6));
  writer.setResolution(72);
  QPainter painter(&writer);
  // A font of its own: with the application's theme font (set by any shell
  // built earlier in the same process) the PDF's text layer loses the digits.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(20);
  painter.setFont(font);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) writer.newPage();
    painter.drawText(QPointF(20, 60), QStringLiteral("Hello page %1").arg(page));
  }
}

}  // namespace testing_support
