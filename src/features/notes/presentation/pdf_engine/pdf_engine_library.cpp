// data/libpdf_engine.so: the PDF engine on Qt Pdf (the tools' documents and
// the notes' preview), loaded by the application the first time a PDF is
// opened.

#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfSelection>

#include "core/pdf/pdf_engine.h"
#include "features/notes/presentation/pdf_engine/note_pdf_preview.h"
#include "features/notes/presentation/pdf_engine/pdf_document_errors.h"

namespace {

// Adapts QPdfDocument, held by value, to the engine's interface, so the loaded document ends with
// this object.
class QtPdfDocument final : public PdfEngineDocument {
 public:
  QString load(const QString& path) override {
    // An empty string means success, so pdfDocumentErrorText must return text for every failing
    // code; its default case covers the codes it does not list.
    const QPdfDocument::Error error = document_.load(path);
    return error == QPdfDocument::Error::None ? QString() : pdfDocumentErrorText(error);
  }
  int pageCount() const override { return document_.pageCount(); }
  QSizeF pagePointSize(int page) const override { return document_.pagePointSize(page); }
  QImage render(int page, const QSize& size) override {
    QPdfDocumentRenderOptions options;
    // Without this flag the page is rendered without its annotations.
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    return document_.render(page, size, options);
  }
  QString pageText(int page) override { return document_.getAllText(page).text(); }
  void close() override { document_.close(); }

 private:
  QPdfDocument document_;
};

class QtPdfEngine final : public PdfEngine {
 public:
  std::unique_ptr<PdfEngineDocument> newDocument() const override { return std::make_unique<QtPdfDocument>(); }
  PdfPreviewPane* newPreview(const QString& path, const QColor& background, QWidget* parent) const override {
    return new NotePdfPreview(path, background, parent);
  }
};

}  // namespace

// C linkage and default visibility export the plain name, so it can be looked up in the loaded
// library. The engine is built at the first call and stays owned here; callers must not delete it.
extern "C" __attribute__((visibility("default"))) const PdfEngine* ombrix_pdf_engine() {
  static const QtPdfEngine engine;
  return &engine;
}
