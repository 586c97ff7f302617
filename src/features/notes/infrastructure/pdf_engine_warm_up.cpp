/*
 * Renders a tiny PDF, built in memory, on a pool thread and discards the picture, since only the
 * engine's set-up is wanted. warmUpPdfEngine queues renderWarmUpPage once, which loads what
 * warmUpDocument assembles.
 */
#include "features/notes/infrastructure/pdf_engine_warm_up.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPdfDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A one-page PDF with a line of text in Helvetica, which the engine maps to
// a font of its own or of the system, as it does for most documents.
QByteArray warmUpDocument() {
  const QByteArray content = "BT /F1 12 Tf 4 14 Td (Aa1) Tj ET";
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 32 24] /Contents 4 0 R"
      " /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    // Taken just before the object is appended, because the xref table must give the byte where
    // each object starts: the header is 9 bytes long, so object 1 is listed as 0000000009.
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype table = pdf.size();
  // The five objects plus the free entry 0 make 6.
  const QByteArray count = QByteArray::number(objects.size() + 1);
  pdf += "xref\n0 " + count + "\n0000000000 65535 f \n";
  for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
  return pdf;
}

void renderWarmUpPage() {
  QBuffer buffer;
  buffer.setData(warmUpDocument());
  if (!buffer.open(QIODevice::ReadOnly)) return;
  // Declared after the buffer, so it is destroyed first and never outlives the device it reads
  // from.
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready) return;
  document.render(0, QSize(32, 24));
}

}  // namespace

QFuture<void> warmUpPdfEngine() {
  static QMutex mutex;
  static QFuture<void> started;
  static bool once = false;
  // Held until the future is stored, so a second caller cannot return it unset.
  QMutexLocker lock(&mutex);
  if (!once) {
    once = true;
    started = QtConcurrent::run(QThreadPool::globalInstance(), renderWarmUpPage);
  }
  return started;
}
