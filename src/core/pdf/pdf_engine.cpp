#include "core/pdf/pdf_engine.h"

#include <variant>

#include "core/platform/data_library.h"

const PdfEngine& loadPdfEngine(const QString& libraryPath) {
  // The few functions of the application the preview calls resolve against
  // the application library already in the process; all are bound now, so
  // one the application does not export fails this load with its name
  // instead of ending the process at its first call.
  PdfEngineFunction entry = nullptr;
  try {
    entry = reinterpret_cast<PdfEngineFunction>(
        loadDataLibraryEntry(libraryPath, kPdfEngineSymbol, QLibrary::ResolveAllSymbolsHint));
  } catch (const DataLibraryError& error) {
    throw PdfEngineUnavailable(error.what());
  }
  const PdfEngine* engine = entry();
  if (!engine) throw PdfEngineUnavailable("the engine did not start");
  return *engine;
}

const PdfEngine& pdfEngine() {
  // One load per process, whichever thread asks first; a failure is kept.
  static const std::variant<const PdfEngine*, PdfEngineUnavailable> loaded =
      []() -> std::variant<const PdfEngine*, PdfEngineUnavailable> {
    try {
      return &loadPdfEngine(dataLibraryPath(QStringLiteral("libpdf_engine.so")));
    } catch (const PdfEngineUnavailable& error) {
      return error;
    }
  }();
  if (const auto* error = std::get_if<PdfEngineUnavailable>(&loaded)) throw *error;
  return *std::get<const PdfEngine*>(loaded);
}

QString pdfEngineUnavailableText(const PdfEngineUnavailable& error) {
  return QStringLiteral("无法加载 PDF 组件：") + QString::fromStdString(error.what());
}
