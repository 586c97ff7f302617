#pragma once

// Shows one canvas in the whiteboard page of the embedded browser view and
// carries messages both ways. One view, one page and one message listener
// serve the whole process; every host borrows them and only the host that
// initialised last (the live host) hears the page.
//
// Page -> app messages ("type"): "hostLoaded", "ready", "sceneChanged"
// (with "scene", an object or JSON text of one), "error" (with "message");
// each posted as JSON text or as an object. App -> page: the script
// `window.OmbrixCanvasHost?.setScene(<scene JSON as a string literal>);`.
//
// A "sceneChanged" is taken only while the page in the view has said
// "ready" since it was loaded, so a message of a page that was being
// replaced (another canvas, a reload) never reaches this canvas.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/storage/json.h"
#include "features/canvases/presentation/embedded_canvas_view.h"

class QLabel;
class QPushButton;

class CanvasEditorHost : public QWidget {
  Q_OBJECT

 public:
  CanvasEditorHost(const QString& canvasId, const Json& scene, std::function<void(const Json&)> onSceneChanged,
                   QWidget* parent = nullptr);
  ~CanvasEditorHost() override;

  const QString& canvasId() const { return canvasId_; }
  // New input from the page's owner: pushed to the page when it is ready
  // and differs from what the page last sent or was given.
  void setScene(const Json& scene);
  // The error view's button: renders and loads the page again.
  void reloadHost();

  bool isLoading() const { return isLoading_; }
  bool isReady() const { return isReady_; }
  std::optional<QString> errorMessage() const { return errorMessage_; }
  QUrl hostUrl() const { return hostUrl_; }

  // The process-wide view factory (the program's web-view library unless a
  // test gives another). releaseShared drops the shared view and its page
  // (at the end of the event loop, and in tests).
  static void setViewFactory(EmbeddedCanvasViewFactory factory);
  static bool hasViewFactory();
  static void releaseShared();
  static EmbeddedCanvasView* sharedView();
  // Whether the shared page said "ready" since it was last loaded.
  static bool pageReady();

  // Decodes a page message or a scene: text is parsed as JSON, a map is
  // taken as it is; only objects come back.
  static std::optional<Json> decodePayload(const QVariant& value);
  static QString setSceneScript(const QString& sceneJsonText);

 private:
  void prepareHost();
  void initializeView();
  void handleRawWebMessage(const QVariant& value);
  void sendSceneToWebView(const QString& sceneJsonText);
  void ensureSharedListener();
  void redraw();
  static void dispatch(const QVariant& value);

  QString canvasId_;
  Json scene_;
  std::function<void(const Json&)> onSceneChanged_;
  bool isLoading_ = true;
  bool isReady_ = false;
  bool isViewInitialized_ = false;
  std::optional<QString> errorMessage_;
  std::optional<QString> hostHtml_;
  QString hostCacheKey_;
  QUrl hostUrl_;
  std::optional<QString> lastSceneJson_;
  EmbeddedCanvasView* view_ = nullptr;

  QWidget* surfaceArea_ = nullptr;
  QWidget* cover_ = nullptr;
  QWidget* errorView_ = nullptr;
  QLabel* errorLabel_ = nullptr;
};
