#include "core/pdf/pdf_engine.h"

#include "core/platform/data_library.h"

const PdfEngine& loadPdfEngine(const QString& libraryPath) {
  // The few functions of the application the preview calls resolve against
  // the application library already in the process; all are bound now, so
  // one the application does not export fails this load with its name
  // instead of ending the process at its first call.
  try {
    return loadDataLibraryEngine<PdfEngine>(libraryPath, kPdfEngineSymbol, QLibrary::ResolveAllSymbolsHint);
  } catch (const DataLibraryError& error) {
    throw PdfEngineUnavailable(error.what());
  }
}

const PdfEngine& pdfEngine() {
  return loadedOnce<PdfEngineUnavailable>(
      []() -> const PdfEngine& { return loadPdfEngine(dataLibraryPath(QStringLiteral("libpdf_engine.so"))); });
}

QString pdfEngineUnavailableText(const PdfEngineUnavailable& error) {
  return QStringLiteral("无法加载 PDF 组件：") + QString::fromStdString(error.what());
}
