// The web-view library (libcanvas_webview.so in data/): the one embedded
// browser view of the canvas editor on Qt WebEngine. The application loads
// it with QLibrary the first time the editor opens, so the web engine is
// never mapped into a process that does not show a canvas.
//
// The page may load file: URLs (and the data:/blob: URLs it makes itself)
// only; every other request is refused, navigations away from file: are
// refused, and pop-up windows are never created. The page talks to the app
// through the web channel object "ombrixCanvasBridge".

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <memory>
#include <unistd.h>

#include "features/canvases/presentation/embedded_canvas_view.h"

namespace {

bool allowedScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("file") || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

class FileOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  FileOnlyInterceptor(QObject* owner, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), owner_(owner) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (allowedScheme(info.requestUrl())) return;
    info.block(true);
    // Kept on the view as "refusedUrls" for checks of the page.
    const QString url = info.requestUrl().toString();
    QMetaObject::invokeMethod(owner_, [owner = owner_, url] {
      QStringList refused = owner->property("refusedUrls").toStringList();
      refused.push_back(url);
      owner->setProperty("refusedUrls", refused);
    });
  }

 private:
  QObject* owner_;
};

class CanvasWebPage final : public QWebEnginePage {
 public:
  CanvasWebPage(QWebEngineProfile* profile, QObject* owner) : QWebEnginePage(profile, owner), owner_(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return url.isLocalFile(); }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  // Warnings and errors of the page (a request its content policy refused
  // among them), kept on the view as "consoleMessages" for checks.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (level == InfoMessageLevel) return;
    QStringList messages = owner_->property("consoleMessages").toStringList();
    messages.push_back(message + QStringLiteral(" (") + source + QLatin1Char(':') + QString::number(line) +
                       QLatin1Char(')'));
    owner_->setProperty("consoleMessages", messages);
  }

 private:
  QObject* owner_;
};

}  // namespace

// What the page posts through the channel.
class CanvasChannelBridge final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 public slots:
  void post(const QString& message) { emit posted(message); }
 signals:
  void posted(const QString& message);
};

class WebEngineCanvasView final : public EmbeddedCanvasView {
  Q_OBJECT
 public:
  WebEngineCanvasView() {
    // A profile of its own, kept in memory: no cookies, cache or storage of
    // the page reach the disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setUrlRequestInterceptor(new FileOnlyInterceptor(this, profile_));
    page_ = new CanvasWebPage(profile_, this);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channelScript.open(QIODevice::ReadOnly)) {
      QWebEngineScript script;
      script.setName(QStringLiteral("qwebchannel"));
      script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
      script.setInjectionPoint(QWebEngineScript::DocumentCreation);
      script.setWorldId(QWebEngineScript::MainWorld);
      script.setRunsOnSubFrames(false);
      page_->scripts().insert(script);
    }
    channel_ = new QWebChannel(this);
    bridge_ = new CanvasChannelBridge(this);
    channel_->registerObject(QStringLiteral("ombrixCanvasBridge"), bridge_);
    page_->setWebChannel(channel_, QWebEngineScript::MainWorld);
    connect(bridge_, &CanvasChannelBridge::posted, this, [this](const QString& message) { emit messagePosted(message); });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
      if (ok) return;
      QVariantMap error;
      error.insert(QStringLiteral("type"), QStringLiteral("error"));
      error.insert(QStringLiteral("message"), QStringLiteral("The canvas page could not be loaded."));
      emit messagePosted(error);
    });

    view_ = std::make_unique<QWebEngineView>();
    view_->setObjectName(QStringLiteral("canvasWebView"));
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
  }

  ~WebEngineCanvasView() override {
    // The view goes before the page it shows, the page before its profile.
    view_.reset();
    delete page_;
    delete profile_;
  }

  QWidget* surface() override { return view_.get(); }

  void load(const QUrl& url) override {
    if (!url.isLocalFile()) throw std::runtime_error("only local pages can be shown");
    page_->load(url);
  }

  void runScript(const QString& script, std::function<void(const QString&)> done) override {
    page_->runJavaScript(script, QWebEngineScript::MainWorld, [done](const QVariant&) {
      if (done) done(QString());
    });
  }

 private:
  QWebEngineProfile* profile_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  QWebChannel* channel_ = nullptr;
  CanvasChannelBridge* bridge_ = nullptr;
  std::unique_ptr<QWebEngineView> view_;
};

extern "C" Q_DECL_EXPORT EmbeddedCanvasView* orvelle_create_embedded_canvas_view(QString* error) {
  // Chromium's sandbox cannot run as root (containers, CI); everywhere
  // else it stays on.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  try {
    return new WebEngineCanvasView();
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
  } catch (...) {
    if (error) *error = QStringLiteral("Unknown error");
  }
  return nullptr;
}

#include "canvas_web_view.moc"
