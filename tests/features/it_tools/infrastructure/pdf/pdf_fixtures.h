#pragma once

// PDF files made by the tests: QPdfWriter documents with real text and image
// layers, and small hand-written files whose exact page boxes and trailers
// the tests need.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "support/pdf_test_files.h"

namespace pdf_fixtures {

using testing_support::PdfBuilder;
using testing_support::hostilePageTreePdf;
using testing_support::streamObject;

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// One text per page ("" leaves the page empty); A4.
inline void writeTextPdf(const QString& path, const QStringList& pageTexts) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPointSize(14);
  painter.setFont(font);
  for (int i = 0; i < pageTexts.size(); ++i) {
    if (i > 0) writer.newPage();
    if (!pageTexts[i].isEmpty()) painter.drawText(QRectF(60, 60, 460, 700), Qt::TextWordWrap, pageTexts[i]);
  }
  painter.end();
}

// Pages that hold only a picture: a scan without a text layer.
inline void writeScanPdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) writer.newPage();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 180, 160));
    QPainter p(&picture);
    p.fillRect(30, 30, 120, 60, Qt::darkBlue);
    p.end();
    painter.drawImage(QRectF(50, 50, 450, 300), picture);
  }
  painter.end();
}

// A hand-written PDF whose pages have the given media boxes (points) and
// draw a filled rectangle; `trailerExtra` goes into the trailer dictionary.
inline QByteArray handWrittenPdf(const QList<QSizeF>& pages, const QByteArray& trailerExtra = {}) {
  PdfBuilder pdf;
  QByteArray kids;
  for (int i = 0; i < pages.size(); ++i) kids += QByteArray::number(3 + 2 * i) + " 0 R ";
  pdf.object("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
  for (int i = 0; i < pages.size(); ++i) {
    pdf.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(pages[i].width(), 'f', 2) + " " +
               QByteArray::number(pages[i].height(), 'f', 2) + "] /Contents " + QByteArray::number(4 + 2 * i) + " 0 R >>");
    pdf.object(streamObject("0 0 0 rg 100 100 200 200 re f"));
  }
  return pdf.finish(trailerExtra);
}

// Appends an incremental update with one empty cross-reference section
// whose trailer copies the last one's dictionary and adds /Prev.
inline QByteArray withIncrementalUpdate(const QByteArray& pdf, const QByteArray& trailerDictionary) {
  const qint64 at = pdf.lastIndexOf("startxref");
  const qint64 previous = pdf.mid(at + 9).trimmed().split('\n').first().trimmed().toLongLong();
  QByteArray out = pdf;
  if (!out.endsWith('\n')) out += '\n';
  const qint64 xref = out.size();
  QByteArray dictionary = trailerDictionary.trimmed();
  dictionary.chop(2);  // ">>"
  out += "xref\n0 1\n0000000000 65535 f \ntrailer\n" + dictionary + " /Prev " + QByteArray::number(previous) + " >>\n";
  out += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace pdf_fixtures
