#include "features/canvases/presentation/embedded_canvas_view.h"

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
    // until the editor opens; a failed load is tried again next time.
    static CreateEmbeddedCanvasViewFunction create = nullptr;
    if (!create) {
      ensureGlobalShareContext();
      create = reinterpret_cast<CreateEmbeddedCanvasViewFunction>(loadDataLibraryEntry(
          dataLibraryPath(QStringLiteral("libcanvas_webview.so")), kCreateEmbeddedCanvasViewSymbol));
    }
    QString error;
    EmbeddedCanvasView* view = create(&error);
    if (!view) {
      throw std::runtime_error(error.isEmpty() ? std::string("the web view could not be created")
                                               : error.toStdString());
    }
    return std::unique_ptr<EmbeddedCanvasView>(view);
  };
}
