// The editor host over a fake view: the start and its failures, the
// message table, scene pushes, reloads and which host hears the page.
#include "features/canvases/presentation/canvas_editor_host.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVariantMap>

#include "features/canvases/infrastructure/canvas_host_page.h"
#include "support/fake_canvas_view.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Scenes built here differ only in the label, so comparing two of them comes down to that text.
Json scene(const std::string& label) {
  Json element = Json::object();
  element["id"] = "e1";
  element["type"] = "text";
  element["text"] = label;
  Json s = Json::object();
  s["type"] = "excalidraw";
  s["version"] = 2;
  s["name"] = "Plan";
  s["elements"] = Json::array({element});
  return s;
}

// Builds the object form of a page message; the tests also post messages as JSON text, which the
// host has to accept as well.
QVariantMap message(const QString& type) {
  QVariantMap m;
  m.insert(QStringLiteral("type"), type);
  return m;
}

// Replaces the web view with a fake that records loads and scripts, and lets the tests post what
// the page would say. The hosts share one static view, which outlives each of them, so setup and
// teardown both reset that shared state.
class CanvasEditorHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_RUNTIME_DIR", dir.file("runtime"));
    QDir().mkpath(dir.file("runtime"));
    writeText(dir.file("bundle/host.html"), "<script>var s = \"__OMBRIX_INITIAL_SCENE_BASE64_VALUE__\";</script>");
    canvas_host_page::setBundleFolderForTesting(dir.file("bundle"));
    canvas_host_page::resetForTesting();
    // A view left from an earlier test would be used again and the new factory never called.
    CanvasEditorHost::releaseShared();
    CanvasEditorHost::setViewFactory([this]() -> std::unique_ptr<EmbeddedCanvasView> {
      // Counted before the possible throw, so failed attempts count too.
      ++created;
      if (!factoryError.isEmpty()) throw std::runtime_error(factoryError.toStdString());
      auto fake = std::make_unique<FakeCanvasView>();
      // The caller takes ownership, so this plain pointer is valid only until releaseShared
      // destroys the view.
      view = fake.get();
      return fake;
    });
  }
  void TearDown() override {
    // The hosts go first, while the view they share still exists. The factory captures this
    // fixture, so it must not stay set after the test.
    hosts.clear();
    CanvasEditorHost::releaseShared();
    CanvasEditorHost::setViewFactory({});
    canvas_host_page::setBundleFolderForTesting(std::nullopt);
    canvas_host_page::resetForTesting();
  }
  // The returned pointer ends with hosts.clear(). The callback keeps its own copy of the id, so
  // each saved entry tells which canvas it came from.
  CanvasEditorHost* open(const QString& id, const Json& initial) {
    hosts.push_back(std::make_unique<CanvasEditorHost>(id, initial, [this, id](const Json& s) {
      saved.push_back({id, s});
    }));
    return hosts.back().get();
  }

  TempDir dir;
  EnvGuard env;
  FakeCanvasView* view = nullptr;
  QString factoryError;
  int created = 0;
  std::vector<std::unique_ptr<CanvasEditorHost>> hosts;
  std::vector<std::pair<QString, Json>> saved;
};

}  // namespace

TEST_F(CanvasEditorHostTest, StartsWithTheCoverLoadsThePageAndPushesTheSceneOnReady) {
  CanvasEditorHost* host = open(QStringLiteral("c1"), scene("a"));
  ASSERT_TRUE(view);
  EXPECT_TRUE(host->isLoading());
  EXPECT_FALSE(host->isReady());
  ASSERT_EQ(view->loads.size(), 1);
  EXPECT_EQ(view->loads.front(), host->hostUrl());

  view->post(QStringLiteral("{\"type\":\"hostLoaded\"}"));
  // hostLoaded only lifts the cover. The scene waits for "ready", because until then the page
  // cannot take it.
  EXPECT_FALSE(host->isLoading());
  EXPECT_FALSE(host->isReady());
  EXPECT_TRUE(view->scripts.isEmpty());

  view->post(message(QStringLiteral("ready")));
  EXPECT_TRUE(host->isReady());
  ASSERT_EQ(view->scripts.size(), 1);
  EXPECT_EQ(view->scripts.front(),
            CanvasEditorHost::setSceneScript(QString::fromStdString(scene("a").dump())));
  // The scene travels as a quoted JavaScript string, hence the escaped quotes. "type" comes first
  // because the keys keep the order in which they were set; sorted keys would begin with
  // "elements".
  EXPECT_TRUE(view->scripts.front().startsWith(QStringLiteral("window.OmbrixCanvasHost?.setScene(\"{\\\"type\\\"")));

  // Hidden and shown again with the same scene: no reload, ready at once.
  hosts.clear();
  CanvasEditorHost* again = open(QStringLiteral("c1"), scene("a"));
  // The view and its page outlive the first host, so the same canvas with the same scene takes
  // them over as they are.
  EXPECT_EQ(view->loads.size(), 1);
  EXPECT_TRUE(again->isReady());
  EXPECT_FALSE(again->isLoading());
  EXPECT_EQ(created, 1);
}

TEST_F(CanvasEditorHostTest, MessageTable) {
  CanvasEditorHost* host = open(QStringLiteral("c1"), scene("a"));
  view->post(message(QStringLiteral("ready")));

  // "sceneChanged" as an object or as text, its scene as an object or as
  // JSON text: the same save.
  const QString sceneText = QString::fromStdString(scene("b").dump());
  QVariantMap objectForm = message(QStringLiteral("sceneChanged"));
  objectForm.insert(QStringLiteral("scene"), sceneText);
  view->post(objectForm);
  // The other pairing: the message is JSON text and its scene an object, where the first had an
  // object holding text.
  view->post(QString::fromStdString(Json({{"type", "sceneChanged"}, {"scene", scene("b")}}).dump()));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].second, scene("b"));
  EXPECT_EQ(saved[1].second, scene("b"));

  // Ignored: scenes that are lists or not JSON, unknown types, non-objects.
  for (const QVariant& ignored :
       {QVariant(QStringLiteral("{\"type\":\"sceneChanged\",\"scene\":[1]}")),
        QVariant(QStringLiteral("{\"type\":\"sceneChanged\",\"scene\":\"{nope\"}")),
        QVariant(QStringLiteral("{\"type\":\"other\"}")), QVariant(QStringLiteral("[1,2]")),
        QVariant(QStringLiteral("not json")), QVariant()}) {
    view->post(ignored);
  }
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_FALSE(host->errorMessage());

  view->post(message(QStringLiteral("error")));
  // An error without a message gets a stock text, and it also takes back the ready state.
  EXPECT_EQ(host->errorMessage(), QStringLiteral("Unknown error"));
  EXPECT_FALSE(host->isReady());
  QVariantMap failed = message(QStringLiteral("error"));
  failed.insert(QStringLiteral("message"), QStringLiteral("boom"));
  view->post(failed);
  EXPECT_EQ(host->errorMessage(), QStringLiteral("boom"));
  // While the page is not ready again, its scene reports are dropped.
  view->post(objectForm);
  // objectForm was saved earlier in this test, so only the lost ready state can be what drops it
  // now.
  EXPECT_EQ(saved.size(), 2u);
  view->post(message(QStringLiteral("hostLoaded")));
  EXPECT_FALSE(host->errorMessage());
}

TEST_F(CanvasEditorHostTest, NewInputIsPushedOnlyWhenReadyAndDifferent) {
  CanvasEditorHost* host = open(QStringLiteral("c1"), scene("a"));
  // Before "ready" the new scene is only kept. The single push that follows carries b, so a is
  // never sent.
  host->setScene(scene("b"));
  EXPECT_TRUE(view->scripts.isEmpty());
  view->post(message(QStringLiteral("ready")));
  ASSERT_EQ(view->scripts.size(), 1);
  EXPECT_TRUE(view->scripts.back().contains(QStringLiteral("\\\"text\\\":\\\"b\\\"")));
  host->setScene(scene("b"));
  EXPECT_EQ(view->scripts.size(), 1);
  host->setScene(scene("c"));
  EXPECT_EQ(view->scripts.size(), 2);

  // What the page reported comes back named by the app: not pushed again.
  Json reported = scene("d");
  // The report and the stored scene differ only in the name, "page name" against "Plan". If the
  // name counted, each save would send the user's own drawing back into the page.
  reported["name"] = "page name";
  view->post(QString::fromStdString(Json({{"type", "sceneChanged"}, {"scene", reported}}).dump()));
  Json stored = scene("d");
  host->setScene(stored);
  EXPECT_EQ(view->scripts.size(), 2);

  // Makes the fake's next script fail, which has to appear as an error text rather than be lost.
  view->scriptError = QStringLiteral("page gone");
  host->setScene(scene("e"));
  EXPECT_EQ(host->errorMessage(), QStringLiteral("Failed to send the canvas scene into the host: page gone"));
}

TEST_F(CanvasEditorHostTest, StaleReportsAfterSwitchingCanvasSaveNothing) {
  open(QStringLiteral("c1"), scene("a"));
  view->post(message(QStringLiteral("ready")));
  hosts.clear();
  // Another canvas: a new page is loading; the old page still reports.
  CanvasEditorHost* second = open(QStringLiteral("c2"), scene("z"));
  EXPECT_EQ(view->loads.size(), 2);
  // The view is shared, so this late report reaches the second host. It is not ready yet, so the
  // old drawing is not saved under c2.
  view->post(QString::fromStdString(Json({{"type", "sceneChanged"}, {"scene", scene("old")}}).dump()));
  EXPECT_TRUE(saved.empty());
  view->post(message(QStringLiteral("ready")));
  view->post(QString::fromStdString(Json({{"type", "sceneChanged"}, {"scene", scene("new")}}).dump()));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].first, QStringLiteral("c2"));
  // Messages after the live host went are dropped.
  hosts.clear();
  // With no host alive nothing may be called; the view itself still exists and can still post.
  view->post(QString::fromStdString(Json({{"type", "sceneChanged"}, {"scene", scene("late")}}).dump()));
  EXPECT_EQ(saved.size(), 1u);
  (void)second;
}

TEST_F(CanvasEditorHostTest, FailuresShowTheirTextsAndReloadTriesAgain) {
  // The factory throws this text, and the host shows it behind its own prefix instead of letting
  // the exception out of the constructor.
  factoryError = QStringLiteral("libcanvas_webview.so: cannot open shared object file");
  CanvasEditorHost* host = open(QStringLiteral("c1"), scene("a"));
  EXPECT_EQ(host->errorMessage(), QStringLiteral("Canvas host initialization failed: Exception: "
                                                 "libcanvas_webview.so: cannot open shared object file"));
  EXPECT_FALSE(host->isLoading());
  // The error view's button reloads; with the engine available it starts.
  factoryError.clear();
  QPushButton* reload = host->findChild<QPushButton*>(QStringLiteral("canvasEditorReload"));
  ASSERT_TRUE(reload);
  EXPECT_EQ(reload->text(), QStringLiteral("Reload Canvas Host"));
  // The click calls the factory a second time. It left view null when it threw, so the check of
  // view below proves that a view was made now.
  reload->click();
  EXPECT_FALSE(host->errorMessage());
  EXPECT_TRUE(host->isLoading());
  ASSERT_TRUE(view);

  // A reload whose load fails.
  view->failLoads = true;
  // The view exists by now, so the failure lies in the load itself and gets the reload prefix, not
  // the initialization one.
  host->reloadHost();
  EXPECT_EQ(host->errorMessage(), QStringLiteral("Canvas host reload failed: load refused"));

  // A build without the page.
  hosts.clear();
  canvas_host_page::setBundleFolderForTesting(dir.file("missing"));
  // Without the reset, a page prepared from the earlier folder could still be in use.
  canvas_host_page::resetForTesting();
  CanvasEditorHost* bare = open(QStringLiteral("c9"), scene("a"));
  ASSERT_TRUE(bare->errorMessage());
  // Only the prefix is compared, as the rest of the text describes the particular failure.
  EXPECT_TRUE(bare->errorMessage()->startsWith(QStringLiteral("Failed to load the local canvas host: ")));
}
