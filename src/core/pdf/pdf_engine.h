#pragma once

// The PDF engine (Qt Pdf) behind an interface. Its library
// (data/libpdf_engine.so, which also holds the notes' PDF preview) is
// loaded the first time a PDF is opened, so that Qt Pdf is not loaded and
// relocated at every start. The interfaces are header-only: the library
// needs nothing of them from the application.

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>
#include <stdexcept>

class QColor;
class QWidget;

// One document of the engine; used by one thread at a time.
class PdfEngineDocument {
 public:
  virtual ~PdfEngineDocument() = default;
  // Loads the file; the engine's error as text ("incorrect password",
  // "invalid file format", ...), empty when it loaded.
  virtual QString load(const QString& path) = 0;
  // The page count the page tree claims (see pdf_page_scan).
  virtual int pageCount() const = 0;
  // A page's size in points; invalid when the engine cannot find the page.
  virtual QSizeF pagePointSize(int page) const = 0;
  // The page drawn at `size` with its annotations, on transparency; null
  // when the engine cannot draw it.
  virtual QImage render(int page, const QSize& size) = 0;
  // The page's text layer.
  virtual QString pageText(int page) = 0;
  virtual void close() = 0;
};

// The notes' preview of one PDF file as the page holding it sees it.
class PdfPreviewPane {
 public:
  virtual ~PdfPreviewPane() = default;
  // The preview itself, owned by its parent.
  virtual QWidget* widget() = 0;
  // A new path reloads; the same path only redraws.
  virtual void setPath(const QString& path) = 0;
};

class PdfEngine {
 public:
  virtual ~PdfEngine() = default;
  virtual std::unique_ptr<PdfEngineDocument> newDocument() const = 0;
  // The preview of `path`, a child of `parent` (its background the style's
  // when `background` is invalid).
  virtual PdfPreviewPane* newPreview(const QString& path, const QColor& background, QWidget* parent) const = 0;
};

// The entry the engine's library exports (C linkage): the engine, which
// lives as long as the process.
using PdfEngineFunction = const PdfEngine* (*)();
inline constexpr char kPdfEngineSymbol[] = "ombrix_pdf_engine";

// The engine's library could not be loaded; what() is the loader's reason.
class PdfEngineUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The engine, its library loaded on the first call (from any thread).
// Throws PdfEngineUnavailable when the library cannot be loaded; every
// later call throws the same.
const PdfEngine& pdfEngine();

// Loads the engine of the library at `libraryPath` (never unloaded);
// throws PdfEngineUnavailable.
const PdfEngine& loadPdfEngine(const QString& libraryPath);

// The text a user reads when the engine is missing: "无法加载 PDF 组件：" and
// the reason.
QString pdfEngineUnavailableText(const PdfEngineUnavailable& error);
