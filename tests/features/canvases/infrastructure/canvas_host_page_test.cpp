// The rendered whiteboard pages: the embedded scene, the cache key, the
// private folder and the files written per canvas and scene.
#include "features/canvases/infrastructure/canvas_host_page.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/storage/storage_fs.h"
#include "support/test_support.h"

using namespace testing_support;
namespace page = canvas_host_page;

namespace {

class CanvasHostPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pages go below the runtime folder, so it is pointed into the test's own folder before
    // any page is written.
    env.set("XDG_RUNTIME_DIR", dir.file("runtime"));
    QDir().mkpath(dir.file("runtime"));
    // The scene token appears once inside quotes and once bare, so a test can tell which of the
    // two gets replaced.
    writeText(dir.file("bundle/host.html"),
              "<script>window.S = \"__OMBRIX_INITIAL_SCENE_BASE64_VALUE__\"; var bare = __OMBRIX_INITIAL_SCENE_BASE64_VALUE__;"
              "</script><script src=\"__OMBRIX_CANVAS_BUNDLE_URL__/host.js\"></script>");
    // The reset after the switch drops what an earlier test left loaded. TearDown does the same
    // pair, so neither the folder nor a remembered failure leaks out.
    page::setBundleFolderForTesting(dir.file("bundle"));
    page::resetForTesting();
  }
  void TearDown() override {
    page::setBundleFolderForTesting(std::nullopt);
    page::resetForTesting();
  }
  QString folder() const { return dir.file("runtime/ombrix_canvas_host"); }
  QStringList pages() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
  // Runs the whole path: scene to JSON, JSON to cache key, template and JSON to page, page to
  // file. The page is rendered even when the file already exists, so whether it is written again
  // is decided in writeHostFile.
  QUrl write(const QString& id, const Json& scene) {
    const QString json = page::sceneJson(scene);
    const QString key = page::sceneCacheKey(id, json);
    return page::writeHostFile(id, key, page::renderHostHtml(page::loadHostHtml(), json));
  }

  TempDir dir;
  EnvGuard env;
};

Json labelled(const std::string& text) {
  Json element = Json::object();
  element["type"] = "text";
  element["text"] = text;
  Json scene = Json::object();
  scene["type"] = "excalidraw";
  scene["elements"] = Json::array({element});
  return scene;
}

}  // namespace

TEST_F(CanvasHostPageTest, TheSceneTravelsAsBase64OfItsUtf8JsonAndOnlyTheQuotedTokenIsReplaced) {
  const Json scene = labelled("中文标签 ✓");
  const QString json = page::sceneJson(scene);
  EXPECT_EQ(json.toStdString(), scene.dump());
  const QString html = page::renderHostHtml(page::loadHostHtml(), json);
  // The base64 alphabet has no underscore, so a token left in place could not match here.
  const QRegularExpression quoted(QStringLiteral("window.S = \"([A-Za-z0-9+/=]+)\""));
  const auto match = quoted.match(html);
  ASSERT_TRUE(match.hasMatch()) << html.toStdString();
  // Decoding leads back to the same scene, Chinese text included, which shows that the bytes
  // encoded were UTF-8.
  EXPECT_EQ(Json::parse(QByteArray::fromBase64(match.captured(1).toLatin1()).toStdString()), scene);
  EXPECT_TRUE(html.contains(QStringLiteral("var bare = __OMBRIX_INITIAL_SCENE_BASE64_VALUE__;")));
  // The bundle's own URL is filled in.
  EXPECT_TRUE(html.contains(QUrl::fromLocalFile(dir.file("bundle")).toString(QUrl::FullyEncoded) + "/host.js"));

  // Length in UTF-16 units, so the key changes with the text.
  EXPECT_TRUE(page::sceneCacheKey(QStringLiteral("c1"), json)
                  .startsWith(QStringLiteral("c1:") + QString::number(json.size()) + QLatin1Char(':')));
  // The JSON is the same, so the difference comes from the canvas id alone.
  EXPECT_NE(page::sceneCacheKey(QStringLiteral("c1"), json), page::sceneCacheKey(QStringLiteral("c2"), json));
}

TEST_F(CanvasHostPageTest, OneFilePerCanvasAndSceneWrittenOnceWhileItExists) {
  const QUrl first = write(QStringLiteral("canvas-1"), labelled("a"));
  ASSERT_TRUE(first.isLocalFile());
  // Neither the group nor other users may read the folder with the pages.
  EXPECT_EQ(int(QFileInfo(folder()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), 0);
  // Mark the file: a second write of the same pair must not touch it.
  writeText(first.toLocalFile(), "marked");
  // The same pair gives the same URL, and the mark surviving below shows that the file was not
  // rewritten.
  EXPECT_EQ(write(QStringLiteral("canvas-1"), labelled("a")), first);
  EXPECT_EQ(readText(first.toLocalFile()), QStringLiteral("marked"));

  // Gone from disk (or its folder gone): written again under the same name.
  QDir(folder()).removeRecursively();
  // The key alone must not count as proof that the page exists: the folder is created again and
  // the page rewritten.
  EXPECT_EQ(write(QStringLiteral("canvas-1"), labelled("a")), first);
  EXPECT_NE(readText(first.toLocalFile()), QStringLiteral("marked"));

  // Another canvas with the same scene gets its own file; a changed scene
  // replaces the canvas's previous file.
  const QUrl other = write(QStringLiteral("canvas-2"), labelled("a"));
  EXPECT_NE(other, first);
  const QUrl changed = write(QStringLiteral("canvas-1"), labelled("b"));
  EXPECT_NE(changed, first);
  EXPECT_FALSE(QFileInfo::exists(first.toLocalFile()));
  // What remains is the page of canvas-2 and the new page of canvas-1.
  EXPECT_EQ(pages().size(), 2);
}

TEST_F(CanvasHostPageTest, CanvasIdsOfAnyFormGiveSafeFileNames) {
  const QUrl url = write(QStringLiteral("canvases/Ideas/Plan.excalidraw"), labelled("x"));
  const QFileInfo file(url.toLocalFile());
  EXPECT_TRUE(file.isFile());
  // The slashes in the id must not lead into subfolders, so the page lies directly in the host
  // folder.
  EXPECT_EQ(file.absolutePath(), QFileInfo(folder()).absoluteFilePath());
  EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("canvases_Ideas_Plan_excalidraw-")));
  // An id of 300 letters followed by path steps is cut to a short name without slashes.
  const QString longName = page::hostFileName(QString(300, QLatin1Char('x')) + QStringLiteral("/../.."), QStringLiteral("k"));
  EXPECT_LT(longName.size(), 100);
  EXPECT_FALSE(longName.contains(QLatin1Char('/')));
}

TEST_F(CanvasHostPageTest, ALinkPlantedAsTheFolderIsRefused) {
  QDir().mkpath(dir.file("elsewhere"));
  // No page has been written yet, so the folder does not exist and the link can take its place.
  ASSERT_TRUE(QFile::link(dir.file("elsewhere"), folder()));
  EXPECT_THROW(write(QStringLiteral("canvas-1"), labelled("a")), FileSystemError);
  // The refusal comes before any write, so nothing has passed through the link.
  EXPECT_TRUE(QDir(dir.file("elsewhere")).entryList(QDir::Files).isEmpty());
}

TEST_F(CanvasHostPageTest, AMissingBundleFailsEveryTimeWithTheSameReason) {
  page::setBundleFolderForTesting(dir.file("no-bundle"));
  // Drops the template state of the earlier folder, so the next load has to look into the missing
  // one.
  page::resetForTesting();
  try {
    page::loadHostHtml();
    // Reached when loading does not throw, which would otherwise let the test pass unnoticed.
    FAIL() << "a missing template must fail";
  } catch (const FileSystemError& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("host.html")));
  }
  // The template now exists, yet loading still fails: the first failure is remembered until a
  // reset, so the reason does not change between calls.
  writeText(dir.file("no-bundle/host.html"), "late");
  EXPECT_THROW(page::loadHostHtml(), FileSystemError);
}
