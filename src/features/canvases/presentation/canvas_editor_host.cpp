/*
 * Shows one canvas in an embedded web view that all hosts of the process share. A host writes a
 * page file with its scene in it, loads that into the shared view, takes the view's surface into
 * its own layout and registers as the live host. Messages from the page go through a single
 * listener to the live host: "ready" makes it send the current scene, "sceneChanged" reaches the
 * owner's callback and "error" brings up the error panel. The loading, ready and error fields hold
 * the visible state, and redraw() turns them into which layer is shown.
 */
#include "features/canvases/presentation/canvas_editor_host.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "features/canvases/domain/canvas_records.h"
#include "features/canvases/infrastructure/canvas_host_page.h"

namespace {

struct SharedHostState {
  EmbeddedCanvasViewFactory factory;
  std::unique_ptr<EmbeddedCanvasView> view;
  // Set only after the factory has delivered a view, so a failed start is tried again by the next
  // attempt.
  bool runtimeInitialized = false;
  bool pageReady = false;
  // Compared with a host's own URL to decide whether the page has to be loaded at all.
  QString lastLoadedUrl;
  // The host that receives page messages. The QPointer turns null by itself when that widget is
  // destroyed.
  QPointer<CanvasEditorHost> liveHost;
  bool subscribed = false;
};

SharedHostState& shared() {
  static SharedHostState value;
  return value;
}

// Needs a non-null exception pointer, as rethrowing a null one is undefined; the callers pass
// std::current_exception() from inside a catch block.
QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("Unknown error") : text;
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// The scene as the app would store it, its name aside (the app names
// every scene after its canvas), for comparing what the page holds with new
// input; none when it cannot be normalised.
std::optional<Json> storedForm(const Json& scene) {
  try {
    // The same empty name goes into both sides of a comparison, so a differing name alone does not
    // make two scenes unequal.
    return normalizeCanvasScene(scene, QString());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

CanvasEditorHost::CanvasEditorHost(const QString& canvasId, const Json& scene,
                                   std::function<void(const Json&)> onSceneChanged, QWidget* parent)
    : QWidget(parent), canvasId_(canvasId), scene_(scene), onSceneChanged_(std::move(onSceneChanged)) {
  setObjectName(QStringLiteral("canvasEditorHost"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);

  // Surface, cover and error view all go into grid cell 0,0 and lie on top of each other; redraw()
  // shows and raises the right one.
  surfaceArea_ = new QWidget(this);
  surfaceArea_->setObjectName(QStringLiteral("canvasEditorSurfaceArea"));
  auto* surfaceLayout = new QVBoxLayout(surfaceArea_);
  surfaceLayout->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(surfaceArea_, 0, 0);

  cover_ = new QWidget(this);
  cover_->setObjectName(QStringLiteral("canvasEditorCover"));
  cover_->setAutoFillBackground(true);
  auto* coverLayout = new QVBoxLayout(cover_);
  auto* progress = new QProgressBar(cover_);
  // A range of 0 to 0 makes Qt show a busy indicator without a percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(160);
  coverLayout->addStretch();
  coverLayout->addWidget(progress, 0, Qt::AlignCenter);
  coverLayout->addStretch();
  grid->addWidget(cover_, 0, 0);

  errorView_ = new QWidget(this);
  errorView_->setObjectName(QStringLiteral("canvasEditorError"));
  errorView_->setAutoFillBackground(true);
  auto* errorLayout = new QVBoxLayout(errorView_);
  errorLabel_ = new QLabel(errorView_);
  errorLabel_->setObjectName(QStringLiteral("canvasEditorErrorText"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  auto* reload = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Reload Canvas Host"),
                                 errorView_);
  reload->setObjectName(QStringLiteral("canvasEditorReload"));
  connect(reload, &QPushButton::clicked, this, &CanvasEditorHost::reloadHost);
  errorLayout->addStretch();
  errorLayout->addWidget(errorLabel_);
  errorLayout->addWidget(reload, 0, Qt::AlignCenter);
  errorLayout->addStretch();
  grid->addWidget(errorView_, 0, 0);

  // Has to come last, because it ends in redraw(), which uses all the widgets made above.
  prepareHost();
}

CanvasEditorHost::~CanvasEditorHost() {
  SharedHostState& s = shared();
  if (s.liveHost == this) s.liveHost = nullptr;
  // The view outlives every host: take it out before this widget goes.
  if (s.view && s.view->surface() && s.view->surface()->parent() == surfaceArea_) {
    s.view->surface()->hide();
    s.view->surface()->setParent(nullptr);
  }
}

// Takes effect when the next view is created. While a shared view exists the new factory is not
// called until releaseShared() has run.
void CanvasEditorHost::setViewFactory(EmbeddedCanvasViewFactory factory) { shared().factory = std::move(factory); }

bool CanvasEditorHost::hasViewFactory() { return static_cast<bool>(shared().factory); }

// The flags go back together with the view, so the next host creates a view, subscribes to it and
// loads its page from the start. The old subscription ends with the view it was tied to.
void CanvasEditorHost::releaseShared() {
  SharedHostState& s = shared();
  s.view.reset();
  s.runtimeInitialized = false;
  s.pageReady = false;
  s.lastLoadedUrl.clear();
  s.liveHost = nullptr;
  s.subscribed = false;
}

EmbeddedCanvasView* CanvasEditorHost::sharedView() { return shared().view.get(); }
bool CanvasEditorHost::pageReady() { return shared().pageReady; }

QString CanvasEditorHost::setSceneScript(const QString& sceneJsonText) {
  return QStringLiteral("window.OmbrixCanvasHost?.setScene(") +
         QString::fromStdString(Json(sceneJsonText.toStdString()).dump()) + QStringLiteral(");");
}

// The page may post either JSON text or a structured value; both end as a JSON object. Null,
// broken JSON, arrays and plain values all give none instead of an exception.
std::optional<Json> CanvasEditorHost::decodePayload(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  try {
    Json parsed;
    if (value.typeId() == QMetaType::QString) {
      parsed = Json::parse(value.toString().toStdString());
    } else {
      const QJsonValue json = QJsonValue::fromVariant(value);
      if (!json.isObject()) return std::nullopt;
      parsed = Json::parse(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact).toStdString());
    }
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
  } catch (...) {
    return std::nullopt;
  }
}

// Renders the scene into the page and writes the page file. This must succeed before
// initializeView(), which loads the URL set here; a failure shows the error panel and leaves the
// shared view alone.
void CanvasEditorHost::prepareHost() {
  try {
    const QString json = canvas_host_page::sceneJson(scene_);
    hostCacheKey_ = canvas_host_page::sceneCacheKey(canvasId_, json);
    hostHtml_ = canvas_host_page::renderHostHtml(canvas_host_page::loadHostHtml(), json);
    errorMessage_.reset();
    hostUrl_ = canvas_host_page::writeHostFile(canvasId_, hostCacheKey_, *hostHtml_);
  } catch (...) {
    isLoading_ = false;
    isReady_ = false;
    errorMessage_ = QStringLiteral("Failed to load the local canvas host: ") + errorText(std::current_exception());
    redraw();
    return;
  }
  initializeView();
}

void CanvasEditorHost::initializeView() {
  SharedHostState& s = shared();
  // Claimed before any loading, so that messages of the new page find this host and not the
  // previous one.
  s.liveHost = this;
  isViewInitialized_ = false;
  try {
    if (!s.runtimeInitialized) {
      // Loading the web-view library is the runtime check.
      try {
        if (!s.factory) throw std::runtime_error("no web view is available in this build");
        s.view = s.factory();
        if (!s.view) throw std::runtime_error("the web view could not be created");
        // The web engine must be shut down while the application still
        // exists: the view goes when the event loop ends.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, s.view.get(),
                         [] { CanvasEditorHost::releaseShared(); }, Qt::DirectConnection);
      } catch (...) {
        throw std::runtime_error(
            (QStringLiteral("Exception: ") + errorText(std::current_exception())).toStdString());
      }
      s.runtimeInitialized = true;
    }
    view_ = s.view.get();
    isViewInitialized_ = true;
    ensureSharedListener();
    // Moves the surface here from whichever host had it. When it already sits in this area, it is
    // not added to the layout a second time.
    if (QWidget* surface = view_->surface(); surface && surface->parent() != surfaceArea_) {
      surface->setParent(surfaceArea_);
      surfaceArea_->layout()->addWidget(surface);
      surface->show();
    }
    const QString url = hostUrl_.toString(QUrl::FullyEncoded);
    if (url != s.lastLoadedUrl) {
      // Readiness belongs to the page that is being replaced, so it is cleared before the new load
      // starts.
      s.pageReady = false;
      s.lastLoadedUrl = url;
      view_->load(hostUrl_);
    }
    // If the right page was already loaded and ready, no further "ready" message is due, so the
    // host takes over the shared state. Otherwise the cover stays until the page reports.
    isLoading_ = !s.pageReady;
    isReady_ = s.pageReady;
    errorMessage_.reset();
  } catch (...) {
    isViewInitialized_ = false;
    isLoading_ = false;
    isReady_ = false;
    errorMessage_ = QStringLiteral("Canvas host initialization failed: ") + errorText(std::current_exception());
  }
  redraw();
}

void CanvasEditorHost::ensureSharedListener() {
  SharedHostState& s = shared();
  if (s.subscribed || !s.view) return;
  s.subscribed = true;
  // The view is both sender and context, so the connection lasts as long as the view and not just
  // as long as the host that made it. The flag above keeps each message from being delivered
  // twice.
  connect(s.view.get(), &EmbeddedCanvasView::messagePosted, s.view.get(),
          [](const QVariant& value) { CanvasEditorHost::dispatch(value); });
}

void CanvasEditorHost::dispatch(const QVariant& value) {
  // With no live host the message is dropped.
  if (CanvasEditorHost* host = shared().liveHost) host->handleRawWebMessage(value);
}

void CanvasEditorHost::handleRawWebMessage(const QVariant& value) {
  const std::optional<Json> message = decodePayload(value);
  if (!message) return;
  const auto type = message->find("type");
  if (type == message->end() || !type->is_string()) return;
  const std::string kind = type->get<std::string>();
  SharedHostState& s = shared();
  if (kind == "hostLoaded") {
    // The page has loaded but cannot take scenes yet: the cover goes, while pageReady waits for
    // "ready".
    s.pageReady = false;
    isLoading_ = false;
    errorMessage_.reset();
    redraw();
  } else if (kind == "ready") {
    s.pageReady = true;
    isLoading_ = false;
    isReady_ = true;
    errorMessage_.reset();
    redraw();
    // Sends the scene as it is now, which also delivers one that setScene() received while the
    // page was still loading.
    sendSceneToWebView(canvas_host_page::sceneJson(scene_));
  } else if (kind == "sceneChanged") {
    // Only the page this host loaded, once it took its scene, may report.
    if (!s.pageReady || !isReady_) return;
    const auto scene = message->find("scene");
    if (scene == message->end()) return;
    std::optional<Json> decoded;
    if (scene->is_object()) {
      decoded = *scene;
    } else if (scene->is_string()) {
      decoded = decodePayload(QString::fromStdString(scene->get<std::string>()));
    }
    if (!decoded) return;
    // Recorded before the callback runs, because the owner may answer with setScene() straight
    // away. That call then sees that the page already holds the scene and does not send it back.
    lastSceneJson_ = canvas_host_page::sceneJson(*decoded);
    if (onSceneChanged_) onSceneChanged_(*decoded);
  } else if (kind == "error") {
    s.pageReady = false;
    isLoading_ = false;
    isReady_ = false;
    const auto text = message->find("message");
    if (text == message->end() || text->is_null()) {
      errorMessage_ = QStringLiteral("Unknown error");
    } else if (text->is_string()) {
      errorMessage_ = QString::fromStdString(text->get<std::string>());
    } else {
      errorMessage_ = QString::fromStdString(text->dump());
    }
    redraw();
  }
}

void CanvasEditorHost::sendSceneToWebView(const QString& sceneJsonText) {
  if (!view_) return;
  // The script result may arrive after this host is gone, so the callback goes through a guarded
  // pointer instead of `this`.
  QPointer<CanvasEditorHost> self(this);
  view_->runScript(setSceneScript(sceneJsonText), [self, sceneJsonText](const QString& error) {
    if (!self) return;
    if (error.isEmpty()) {
      // Set only on success. After a failure the same scene still counts as not sent, so the next
      // setScene() tries it again.
      self->lastSceneJson_ = sceneJsonText;
      return;
    }
    self->errorMessage_ = QStringLiteral("Failed to send the canvas scene into the host: ") + error;
    self->redraw();
  });
}

// Keeps the scene in every case, but sends it only to a ready page and only if the page does not
// hold it yet. Before that, the "ready" message takes care of the delivery.
void CanvasEditorHost::setScene(const Json& scene) {
  scene_ = scene;
  const QString json = canvas_host_page::sceneJson(scene);
  if (!isReady_) return;
  if (lastSceneJson_ && json == *lastSceneJson_) return;
  // What the page reported comes back stored (named and normalised): the
  // page already holds it.
  if (lastSceneJson_) {
    // If the last text cannot be parsed or normalised, the scene counts as different and is sent;
    // an extra send does less harm than a missed change.
    try {
      const std::optional<Json> last = storedForm(Json::parse(lastSceneJson_->toStdString()));
      if (last && last == storedForm(scene)) return;
    } catch (...) {
    }
  }
  sendSceneToWebView(json);
}

void CanvasEditorHost::reloadHost() {
  isLoading_ = true;
  isReady_ = false;
  errorMessage_.reset();
  redraw();
  SharedHostState& s = shared();
  if (!view_) {
    // No view yet (the web engine could not be had): try the start again.
    prepareHost();
    return;
  }
  try {
    const QString json = canvas_host_page::sceneJson(scene_);
    hostCacheKey_ = canvas_host_page::sceneCacheKey(canvasId_, json);
    hostHtml_ = canvas_host_page::renderHostHtml(canvas_host_page::loadHostHtml(), json);
    hostUrl_ = canvas_host_page::writeHostFile(canvasId_, hostCacheKey_, *hostHtml_);
    s.liveHost = this;
    s.pageReady = false;
    // Unlike initializeView(), this loads without comparing URLs, so an unchanged scene still gets
    // a fresh page. The URL is recorded so that later comparisons match what the view shows.
    s.lastLoadedUrl = hostUrl_.toString(QUrl::FullyEncoded);
    view_->load(hostUrl_);
  } catch (...) {
    isLoading_ = false;
    isReady_ = false;
    errorMessage_ = QStringLiteral("Canvas host reload failed: ") + errorText(std::current_exception());
    redraw();
  }
}

// Derives everything from the fields, so each change to them has to be followed by a call. The
// error view is raised last and therefore lies on top if the cover is visible too.
void CanvasEditorHost::redraw() {
  surfaceArea_->setVisible(isViewInitialized_ && view_);
  cover_->setVisible(isLoading_);
  errorView_->setVisible(errorMessage_.has_value());
  errorLabel_->setText(errorMessage_.value_or(QString()));
  if (isLoading_) cover_->raise();
  if (errorMessage_) errorView_->raise();
}
