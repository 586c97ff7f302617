#pragma once

// An embedded canvas view that records what the editor host asks of it
// and lets a test post the page's messages.

#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "features/canvases/presentation/embedded_canvas_view.h"

namespace testing_support {

class FakeCanvasView final : public EmbeddedCanvasView {
 public:
  FakeCanvasView() : surface_(std::make_unique<QWidget>()) { surface_->setObjectName(QStringLiteral("fakeCanvasSurface")); }
  QWidget* surface() override { return surface_.get(); }
  void load(const QUrl& url) override {
    if (failLoads) throw std::runtime_error("load refused");
    loads.push_back(url);
  }
  void runScript(const QString& script, std::function<void(const QString&)> done) override {
    scripts.push_back(script);
    if (done) done(scriptError);
  }
  void post(const QVariant& message) { emit messagePosted(message); }

  QList<QUrl> loads;
  QStringList scripts;
  QString scriptError;
  bool failLoads = false;

 private:
  std::unique_ptr<QWidget> surface_;
};

}  // namespace testing_support
