#pragma once

// The embedded browser view the canvas editor draws in: one per process,
// made on first need by the web-view library (data/libcanvas_webview.so,
// loaded only when the editor first opens) or, in tests, by a fake.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QWidget;

class EmbeddedCanvasView : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~EmbeddedCanvasView() override = default;

  // The surface showing the page; the editor host reparents it into its area.
  virtual QWidget* surface() = 0;
  // Starts loading a file URL; throws std::runtime_error when it cannot.
  virtual void load(const QUrl& url) = 0;
  // Runs a script in the current page; `done` gets the failure text, or an
  // empty one on success.
  virtual void runScript(const QString& script, std::function<void(const QString& error)> done) = 0;

 signals:
  // One message the page posted: a text, or a map for an object.
  void messagePosted(const QVariant& message);
};

// Makes the view; throws std::runtime_error with the loader's reason when
// the web engine cannot be had.
using EmbeddedCanvasViewFactory = std::function<std::unique_ptr<EmbeddedCanvasView>()>;

// The entry the web-view library exports (C linkage).
extern "C" {
using CreateEmbeddedCanvasViewFunction = EmbeddedCanvasView* (*)(QString* error);
}
inline constexpr const char* kCreateEmbeddedCanvasViewSymbol = "orvelle_create_embedded_canvas_view";

// The factory of the program: loads the library from data/ beside the
// application library.
EmbeddedCanvasViewFactory webEngineCanvasViewFactory();
