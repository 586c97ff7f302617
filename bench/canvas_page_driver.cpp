// The canvas editor on the real whiteboard page in Qt WebEngine, in a window
// of its own (needs a display; run under xvfb-run).
//
//   canvas_page_driver check
//       Opens fixture scenes (Chinese text, an image in `files`, a deleted
//       element) and checks: the web engine is not mapped before the editor
//       opens; the page reaches "ready" without a save; a rectangle drawn
//       with synthesized mouse input gives exactly one save holding every
//       old element plus one; the page requested nothing but file: URLs.
//       Exit 0 and "PASS", else 1 and the reason.
//   canvas_page_driver show
//       The fixture scene in the editor until the program is ended.
//   canvas_paint_bench bench <rounds> <scene file>...   (the same program
//       linked with Qt WebEngine for its bare view; the check program must
//       not link it, since it checks that the engine is loaded lazily)
//       For each scene file: milliseconds from opening the editor to
//       "ready" for a changed scene (a new page is loaded) and for reopening
//       the unchanged canvas (the loaded page is kept), medians over the
//       rounds, the two kinds alternating; beside them the same page file
//       loaded in a bare QWebEngineView until the editor has drawn (ratio =
//       editor / bare).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#if ORVELLE_CANVAS_BENCH_BARE_VIEW
#include <QWebEngineView>
#endif
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

#include "core/storage/json.h"
#include "features/canvases/infrastructure/canvas_host_page.h"
#include "features/canvases/presentation/canvas_editor_host.h"

namespace {

bool webEngineMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains("libQt6WebEngineCore");
}

// Runs the event loop until `done` holds or the limit passes.
bool waitUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// A script round trip: everything the page posted before it has arrived.
bool roundTrip() {
  bool answered = false;
  EmbeddedCanvasView* view = CanvasEditorHost::sharedView();
  if (!view) return false;
  view->runScript(QStringLiteral("1"), [&answered](const QString&) { answered = true; });
  return waitUntil([&] { return answered; }, 10000);
}

Json fixtureScene() {
  const char* png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  Json text = {{"id", "label-zh"}, {"type", "text"}, {"x", 100}, {"y", 100}, {"width", 160}, {"height", 30},
               {"text", "中文标签"}, {"originalText", "中文标签"}, {"fontSize", 20}, {"fontFamily", 5},
               {"version", 3}, {"versionNonce", 11}, {"isDeleted", false}, {"seed", 1}};
  Json image = {{"id", "picture"}, {"type", "image"}, {"x", 320}, {"y", 80}, {"width", 64}, {"height", 64},
                {"fileId", "file-1"}, {"status", "saved"}, {"version", 2}, {"versionNonce", 12},
                {"isDeleted", false}, {"seed", 2}};
  Json gone = {{"id", "gone"}, {"type", "ellipse"}, {"x", 10}, {"y", 10}, {"width", 40}, {"height", 40},
               {"version", 5}, {"versionNonce", 13}, {"isDeleted", true}, {"seed", 3}};
  Json files = Json::object();
  files["file-1"] = {{"id", "file-1"}, {"mimeType", "image/png"},
                     {"dataURL", std::string("data:image/png;base64,") + png}, {"created", 1}};
  return {{"type", "excalidraw"}, {"version", 2}, {"source", "orvelle-check"}, {"name", "Check"},
          {"elements", Json::array({text, image, gone})}, {"appState", {{"viewBackgroundColor", "#ffffff"}}},
          {"files", files}};
}

int fail(const char* reason) {
  std::printf("FAIL: %s\n", reason);
  return 1;
}

int check() {
  if (webEngineMapped()) return fail("the web engine was mapped before the editor opened");
  CanvasEditorHost::setViewFactory(webEngineCanvasViewFactory());
  const Json scene = fixtureScene();
  std::vector<Json> saves;
  QWidget window;
  window.resize(1200, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* host = new CanvasEditorHost(QStringLiteral("canvas-check"), scene,
                                    [&saves](const Json& s) { saves.push_back(s); }, &window);
  layout->addWidget(host);
  window.show();
  if (!webEngineMapped()) return fail("the web engine is not mapped after the editor opened");
  if (!waitUntil([host] { return host->isReady() || host->errorMessage().has_value(); }, 90000)) {
    return fail("the page did not report ready");
  }
  if (host->errorMessage()) {
    std::printf("FAIL: %s\n", host->errorMessage()->toUtf8().constData());
    return 1;
  }
  if (!roundTrip() || !roundTrip()) return fail("the page does not answer scripts");
  if (!saves.empty()) return fail("opening the canvas saved a scene");

  QWidget* input = CanvasEditorHost::sharedView()->surface()->focusProxy();
  if (!input) input = CanvasEditorHost::sharedView()->surface();
  const QPoint from(500, 420);
  const QPoint to(640, 520);
  QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(900, 700));
  roundTrip();
  QTest::keyClick(input, Qt::Key_R);
  roundTrip();
  QTest::mousePress(input, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 10; ++step) {
    QTest::mouseMove(input, from + (to - from) * step / 10);
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(input, Qt::LeftButton, {}, to);
  if (!waitUntil([&saves] { return !saves.empty(); }, 20000)) return fail("drawing a rectangle saved nothing");
  roundTrip();
  roundTrip();
  if (saves.size() != 1) {
    std::printf("FAIL: drawing one rectangle gave %zu saves\n", saves.size());
    return 1;
  }
  const Json& saved = saves.front();
  std::vector<std::string> ids;
  int rectangles = 0;
  for (const Json& element : saved.value("elements", Json::array())) {
    ids.push_back(element.value("id", ""));
    if (element.value("type", "") == "rectangle" && !element.value("isDeleted", false)) ++rectangles;
  }
  for (const char* old : {"label-zh", "picture", "gone"}) {
    if (std::find(ids.begin(), ids.end(), old) == ids.end()) {
      std::printf("FAIL: the saved scene lost element %s\n", old);
      return 1;
    }
  }
  if (ids.size() != 4 || rectangles != 1) return fail("the saved scene does not hold the old elements plus one");
  if (!saved.contains("files") || !saved["files"].contains("file-1")) return fail("the saved scene lost its image");
  const QStringList refused = CanvasEditorHost::sharedView()->property("refusedUrls").toStringList();
  if (!refused.isEmpty()) {
    std::printf("FAIL: the page requested %s\n", refused.join(QLatin1Char(' ')).toUtf8().constData());
    return 1;
  }
  std::printf("PASS\n");
  return 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

#if ORVELLE_CANVAS_BENCH_BARE_VIEW
// The same page in a bare QWebEngineView (no channel, no host): loaded and
// polled until the editor has drawn its canvas.
double bareOpenMs(QWebEngineView& bare, const QUrl& url) {
  QElapsedTimer timer;
  timer.start();
  bool loaded = false;
  QObject::connect(&bare, &QWebEngineView::loadFinished, &bare, [&loaded](bool) { loaded = true; },
                   Qt::SingleShotConnection);
  bare.load(url);
  waitUntil([&loaded] { return loaded; }, 120000);
  bool drawn = false;
  while (!drawn && timer.elapsed() < 120000) {
    bool answered = false;
    bare.page()->runJavaScript(
        QStringLiteral("!!(window.OmbrixCanvasHost && document.querySelector('canvas.interactive'))"),
        [&](const QVariant& value) {
          drawn = value.toBool();
          answered = true;
        });
    waitUntil([&answered] { return answered; }, 10000);
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

#endif

int bench(int rounds, const QStringList& files) {
  CanvasEditorHost::setViewFactory(webEngineCanvasViewFactory());
  QWidget window;
  window.resize(1200, 800);
  auto* layout = new QVBoxLayout(&window);
  window.show();
#if ORVELLE_CANVAS_BENCH_BARE_VIEW
  QWebEngineView bare;
  bare.resize(1200, 800);
  bare.show();
#endif
  std::printf("%-24s %9s %10s %10s %7s %11s\n", "scene", "elements", "open ms", "bare ms", "ratio", "reopen ms");
  for (const QString& file : files) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return fail("cannot read a scene file");
    Json scene = Json::parse(in.readAll().toStdString());
    std::vector<double> cold;
    std::vector<double> warm;
    std::vector<double> plain;
    for (int round = 0; round < rounds; ++round) {
      // A changed scene is a new page; the same again keeps it. The bare
      // view loads the very page the editor loaded, alternating with it.
      scene["source"] = "bench-" + std::to_string(round);
      QUrl url;
      for (std::vector<double>* sink : {&cold, &warm}) {
        QElapsedTimer timer;
        timer.start();
        auto* host = new CanvasEditorHost(QStringLiteral("canvas-bench"), scene, [](const Json&) {}, &window);
        layout->addWidget(host);
        if (!waitUntil([host] { return host->isReady() || host->errorMessage().has_value(); }, 120000) ||
            host->errorMessage()) {
          return fail("the page did not become ready");
        }
        sink->push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        url = host->hostUrl();
        delete host;
      }
#if ORVELLE_CANVAS_BENCH_BARE_VIEW
      plain.push_back(bareOpenMs(bare, url));
#else
      (void)url;
#endif
    }
    const double open = median(cold);
    const double base = median(plain);
    std::printf("%-24s %9zu %10.1f %10.1f %7.2f %11.1f\n", QFileInfo(file).fileName().toUtf8().constData(),
                scene.value("elements", Json::array()).size(), open, base, base > 0 ? open / base : 0.0,
                median(warm));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The bare view of the benchmark starts the engine itself: as the
  // library does, no sandbox as root only.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // The web engine goes before the application.
  struct ReleaseView {
    ~ReleaseView() { CanvasEditorHost::releaseShared(); }
  } releaseView;
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("check");
  if (mode == QStringLiteral("show")) {
    // The fixture scene in the editor until the program is ended (screenshots).
    CanvasEditorHost::setViewFactory(webEngineCanvasViewFactory());
    QWidget window;
    window.setGeometry(0, 0, 1200, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CanvasEditorHost(QStringLiteral("canvas-show"), fixtureScene(), [](const Json&) {}, &window));
    window.show();
    return app.exec();
  }
  if (mode == QStringLiteral("bench")) {
    QStringList files;
    for (int i = 3; i < argc; ++i) files.push_back(QString::fromLocal8Bit(argv[i]));
    return bench(argc > 2 ? std::max(1, atoi(argv[2])) : 3, files);
  }
  return check();
}
