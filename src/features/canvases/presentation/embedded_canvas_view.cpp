#include "features/canvases/presentation/embedded_canvas_view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <stdexcept>

#include "core/storage/path_utils.h"

namespace {

// The library beside the application library (data/), else beside the
// program (tests and benchmarks run from bin/).
QString libraryPath() {
  const QString program = QCoreApplication::applicationDirPath();
  const QString inData = PathUtils::join(program, QStringLiteral("data/libcanvas_webview.so"));
  if (QFileInfo::exists(inData)) return inData;
  return PathUtils::join(program, QStringLiteral("libcanvas_webview.so"));
}

}  // namespace

EmbeddedCanvasViewFactory webEngineCanvasViewFactory() {
  return []() -> std::unique_ptr<EmbeddedCanvasView> {
    // Loaded on first use only, so the web engine stays out of the process
    // until the editor opens.
    static QLibrary library;
    if (!library.isLoaded()) {
      library.setFileName(libraryPath());
      if (!library.load()) throw std::runtime_error(library.errorString().toStdString());
    }
    auto create = reinterpret_cast<CreateEmbeddedCanvasViewFunction>(library.resolve(kCreateEmbeddedCanvasViewSymbol));
    if (!create) throw std::runtime_error(library.errorString().toStdString());
    QString error;
    EmbeddedCanvasView* view = create(&error);
    if (!view) throw std::runtime_error(error.isEmpty() ? std::string("the web view could not be created") : error.toStdString());
    return std::unique_ptr<EmbeddedCanvasView>(view);
  };
}
