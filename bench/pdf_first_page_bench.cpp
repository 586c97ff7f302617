// Time until the first page of a 100-page PDF is on screen in the notes PDF
// preview: a fresh NotePdfPreview is built, shown, reads the file and paints
// page 1 (rendered on QPdfView's render thread, then drawn). The file is
// ORVELLE_PDF_BENCH_FILE when set (written there first when missing, so
// bench/pdf_first_page.sh can hand the same file to pdftoppm), else a
// temporary file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QPdfPageRenderer>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "features/notes/presentation/note_pdf_preview.h"

namespace {

void writeBenchPdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  QFont font = painter.font();
  font.setPointSize(10);
  painter.setFont(font);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) writer.newPage();
    painter.setPen(Qt::black);
    painter.drawText(QPointF(40, 50), QStringLiteral("Page %1 of %2").arg(page).arg(pages));
    for (int line = 0; line < 50; ++line) {
      painter.drawText(QPointF(40, 80 + line * 14),
                       QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog 0123456789").arg(line));
    }
    painter.setPen(QPen(Qt::darkBlue, 2));
    painter.drawRect(QRectF(30, 30, 535, 780));
  }
}

QString benchFile() {
  static QTemporaryDir dir;
  QString path = qEnvironmentVariable("ORVELLE_PDF_BENCH_FILE");
  if (path.isEmpty()) path = dir.path() + QStringLiteral("/bench.pdf");
  if (!QFileInfo::exists(path)) writeBenchPdf(path, 100);
  return path;
}

// Builds a preview and runs the event loop until page 1 is rendered and
// painted; false after 10 s.
bool showFirstPage(const QString& path) {
  auto preview = std::make_unique<NotePdfPreview>(path);
  preview->resize(900, 700);
  preview->show();
  QEventLoop loop;
  bool rendered = false;
  QPdfPageRenderer* renderer = preview->view()->findChild<QPdfPageRenderer*>();
  if (!renderer) return false;
  QObject::connect(renderer, &QPdfPageRenderer::pageRendered, &loop, [&](int page) {
    if (page != 0) return;
    rendered = true;
    preview->view()->viewport()->repaint();  // the page drawn on screen
    loop.quit();
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  return rendered;
}

void BM_PdfFirstPageOnScreen(benchmark::State& state) {
  const QString path = benchFile();
  showFirstPage(path);  // warm the file cache and the fonts
  for (auto _ : state) {
    if (!showFirstPage(path)) {
      state.SkipWithError("page 1 was not rendered");
      break;
    }
  }
}
BENCHMARK(BM_PdfFirstPageOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchFile();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
