// The whiteboard page as the build makes it, in the program's web view (Qt
// WebEngine, a process of its own): a scene with Chinese text in the
// hand-drawn font gets its fonts from the page's own folder. The view
// refuses every address but file:, data: and blob:, and the page's content
// policy refuses the rest, so a font asked for anywhere else would be
// missing (the text drawn in a system font) and logged as refused.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QVBoxLayout>

#include "features/canvases/infrastructure/canvas_host_page.h"
#include "features/canvases/presentation/canvas_editor_host.h"
#include "support/test_support.h"

namespace {

using testing_support::waitUntil;

Json chineseTextScene() {
  Json text = {{"id", "label-zh"}, {"type", "text"}, {"x", 100}, {"y", 100}, {"width", 200},
               {"height", 30}, {"text", "手绘中文标签"}, {"originalText", "手绘中文标签"}, {"fontSize", 28},
               {"fontFamily", 5}, {"version", 3}, {"versionNonce", 11}, {"isDeleted", false}, {"seed", 1}};
  return {{"type", "excalidraw"}, {"version", 2}, {"source", "orvelle-test"}, {"name", "Fonts"},
          {"elements", Json::array({text})}, {"appState", {{"viewBackgroundColor", "#ffffff"}}},
          {"files", Json::object()}};
}

// The page's answer to a probe script: it writes its result into the
// document title, which the view (a QWebEngineView) exposes as "title".
QString probe(const QString& expression) {
  EmbeddedCanvasView* view = CanvasEditorHost::sharedView();
  static int probes = 0;
  const QString marker = QStringLiteral("probe-") + QString::number(++probes);
  view->runScript(QStringLiteral("Promise.resolve(%1).then(v => { document.title = '%2:' + JSON.stringify(v); })")
                      .arg(expression, marker),
                  {});
  QString answer;
  waitUntil(
      [&] {
        answer = view->surface()->property("title").toString();
        return answer.startsWith(marker + QLatin1Char(':'));
      },
      30000);
  return answer.mid(marker.size() + 1);
}

}  // namespace

TEST(CanvasPageFontsExternal, TheChineseHandDrawnFontComesFromThePageFolder) {
  const QString bundle = canvas_host_page::bundleFolder();
  if (!QFileInfo::exists(QDir(bundle).filePath(QStringLiteral("host.html")))) {
    GTEST_SKIP() << "the whiteboard page is not part of this build";
  }
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    // The web view draws with OpenGL, which the offscreen platform cannot
    // give: this test runs again in a program of its own on a virtual
    // display.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x900x24"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=CanvasPageFontsExternal.TheChineseHandDrawnFontComesFromThePageFolder")});
    ASSERT_TRUE(child.waitForStarted(10000)) << "xvfb-run could not be started";
    const bool ended = child.waitForFinished(240000);
    const QString output = QString::fromUtf8(child.readAll());
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << output.right(4000).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.right(4000).toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.right(4000).toStdString();
    return;
  }
  testing_support::TempDir runtime;
  testing_support::EnvGuard env;
  env.set("XDG_RUNTIME_DIR", runtime.path());
  canvas_host_page::resetForTesting();
  CanvasEditorHost::releaseShared();
  CanvasEditorHost::setViewFactory(webEngineCanvasViewFactory());
  {
    QWidget window;
    window.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* host = new CanvasEditorHost(QStringLiteral("canvas-fonts"), chineseTextScene(), [](const Json&) {}, &window);
    layout->addWidget(host);
    window.show();
    ASSERT_TRUE(waitUntil([host] { return host->isReady() || host->errorMessage().has_value(); }, 120000));
    ASSERT_FALSE(host->errorMessage().has_value()) << host->errorMessage()->toStdString();

    // Every font the scene needs has loaded (or failed) once the document's
    // font set is ready; the Chinese glyphs are in the Xiaolai faces.
    const QString loaded = probe(QStringLiteral(
        "document.fonts.ready.then(() => [...document.fonts]"
        ".filter(f => f.family.replace(/\"/g, '') === 'Xiaolai' && f.status === 'loaded').length)"));
    EXPECT_NE(loaded, QStringLiteral("0")) << "no Xiaolai face loaded";

    EmbeddedCanvasView* view = CanvasEditorHost::sharedView();
    const QStringList refused = view->property("refusedUrls").toStringList();
    EXPECT_TRUE(refused.isEmpty()) << refused.join(' ').toStdString();
    QStringList refusals;
    for (const QString& message : view->property("consoleMessages").toStringList()) {
      if (message.contains(QStringLiteral("Refused")) || message.contains(QStringLiteral("font"), Qt::CaseInsensitive)) {
        refusals.push_back(message);
      }
    }
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
  }
  CanvasEditorHost::releaseShared();
  CanvasEditorHost::setViewFactory({});
  canvas_host_page::resetForTesting();
}
