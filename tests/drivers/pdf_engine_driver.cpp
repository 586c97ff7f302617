// Loads the PDF engine as the program does: the program's own application
// library (data/libapp.so, loaded with its symbols global, as the host
// loads it) and then data/libpdf_engine.so with every symbol bound at once,
// so a function of the application the engine calls but the application
// library does not export fails the load here. Then reads FILE through the
// engine's document and shows its preview until the page indicator reads
// "1 / N". Prints what it saw; returns 0 when all of it worked.
//   pdf_engine_driver FILE

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibrary>
#include <QWidget>
#include <cstdio>

#include "core/pdf/pdf_engine.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: pdf_engine_driver FILE\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const QDir data(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));

  QLibrary application(data.filePath(QStringLiteral("libapp.so")));
  application.setLoadHints(QLibrary::ExportExternalSymbolsHint);
  if (!application.load()) {
    std::printf("application: %s\n", qPrintable(application.errorString()));
    return 1;
  }
  QLibrary engineLibrary(data.filePath(QStringLiteral("libpdf_engine.so")));
  engineLibrary.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!engineLibrary.load()) {
    std::printf("engine: %s\n", qPrintable(engineLibrary.errorString()));
    return 1;
  }
  const auto entry = reinterpret_cast<PdfEngineFunction>(engineLibrary.resolve(kPdfEngineSymbol));
  const PdfEngine* engine = entry ? entry() : nullptr;
  if (!engine) {
    std::printf("engine: no entry\n");
    return 1;
  }

  const std::unique_ptr<PdfEngineDocument> document = engine->newDocument();
  const QString error = document->load(file);
  if (!error.isEmpty()) {
    std::printf("document: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("pages %d\n", document->pageCount());
  std::printf("text %s\n", qPrintable(document->pageText(0).simplified()));
  const QImage page = document->render(0, QSize(105, 148));
  std::printf("rendered %dx%d\n", page.width(), page.height());
  document->close();

  PdfPreviewPane* preview = engine->newPreview(file, QColor(), nullptr);
  preview->widget()->resize(600, 800);
  preview->widget()->show();
  auto* indicator = preview->widget()->findChild<QLabel*>(QStringLiteral("notesPdfPageIndicator"));
  QElapsedTimer waited;
  waited.start();
  while (indicator && !indicator->text().startsWith(QStringLiteral("1 / ")) && waited.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  const QString shown = indicator ? indicator->text() : QStringLiteral("without indicator");
  std::printf("preview %s\n", qPrintable(shown));
  delete preview->widget();
  return shown.startsWith(QStringLiteral("1 / ")) ? 0 : 1;
}
