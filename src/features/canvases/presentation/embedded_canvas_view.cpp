#include "features/canvases/presentation/embedded_canvas_view.h"

#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <stdexcept>

#include "core/platform/data_library.h"

// Qt's setter of the context every OpenGL context of the application
// shares with (exported by QtGui; the getter is
// QOpenGLContext::globalShareContext()).
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The web engine shares its textures with the window through the
// application's global share context. Qt makes that context at start only
// when asked before the application exists, which would load the OpenGL
// driver at every start; it is made here instead, before the engine is
// loaded and before any other context that must share with it.
void ensureGlobalShareContext() {
  if (QOpenGLContext::globalShareContext()) return;
  // Kept for the rest of the process, as Qt keeps its own until the
  // application object goes (deleting it later would outlive the platform).
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  if (!context->create()) {
    delete context;
    throw std::runtime_error("no OpenGL context could be made for the web view");
  }
  qt_gl_set_global_share_context(context);
}

}  // namespace

EmbeddedCanvasViewFactory webEngineCanvasViewFactory() {
  return []() -> std::unique_ptr<EmbeddedCanvasView> {
    // Loaded on first use only, so the web engine stays out of the process
    // until the editor opens.
    static QLibrary library;
    if (!library.isLoaded()) {
      ensureGlobalShareContext();
      library.setFileName(dataLibraryPath(QStringLiteral("libcanvas_webview.so")));
      if (!library.load()) throw std::runtime_error(library.errorString().toStdString());
    }
    auto create = reinterpret_cast<CreateEmbeddedCanvasViewFunction>(library.resolve(kCreateEmbeddedCanvasViewSymbol));
    // QLibrary says only "Unknown error" when the library lacks the entry.
    if (!create) {
      throw std::runtime_error(QStringLiteral("%1 has no entry %2")
                                   .arg(library.fileName(), QString::fromLatin1(kCreateEmbeddedCanvasViewSymbol))
                                   .toStdString());
    }
    QString error;
    EmbeddedCanvasView* view = create(&error);
    if (!view) throw std::runtime_error(error.isEmpty() ? std::string("the web view could not be created") : error.toStdString());
    return std::unique_ptr<EmbeddedCanvasView>(view);
  };
}
