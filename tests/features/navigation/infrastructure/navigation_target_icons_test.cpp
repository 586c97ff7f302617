/*
 * Checks how a link's target leads to an icon: telling local paths from web addresses, building
 * the list of icon addresses, downloading, decoding and caching as PNG. The download tests run
 * against a local HTTP server whose routes and hit counts show which address was asked and in what
 * order. downloadIconBytes goes through the addresses until a body proves to be an image, so a
 * refused answer must lead on to the next one. The last test covers the shared download pool,
 * which has to stop promptly and stay usable afterwards.
 */
#include "features/navigation/infrastructure/navigation_target_icons.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "support/local_http_server.h"
#include "support/test_support.h"

using testing_support::LocalHttpResponse;
using testing_support::LocalHttpServer;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeText;

namespace {

// Encodes a plain square in the given format at run time, so the tests need no image files. The
// buffer writes straight into the returned array.
QByteArray imageBytes(const char* format, int size = 16) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(QColor(0x2d, 0x68, 0xc4));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return out;
}

LocalHttpResponse ok(const QByteArray& body) {
  LocalHttpResponse r;
  r.body = body;
  return r;
}

// Runs the download on a worker while the test's loop serves the requests.
std::optional<QByteArray> download(const QString& target, const NavIconSources& sources) {
  // Target and sources are captured by value, so the worker holds its own copies. The caller's
  // thread has to keep its event loop turning meanwhile: blocking on the future at once would
  // leave the local server unable to answer.
  auto future = QtConcurrent::run([target, sources] { return downloadIconBytes(target, sources); });
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return future.result();
}

}  // namespace

TEST(NavTargetIcons, LocalTargetsAndWebAddresses) {
  TempDir dir;
  writeText(dir.file("tool"), "x");
  // A bare name such as "tool" counts as local when it exists relative to the current directory,
  // so the test moves into the temporary one and goes back at the end. The directory is shared by
  // the whole process, and later tests would otherwise start in a deleted folder.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const std::vector<std::pair<QString, bool>> local = {
      {"C:\\Apps\\x.exe", true}, {"d:/x", true}, {"\\\\srv\\share", true}, {"./a", true}, {"..\\b", true},
      {"/usr/bin/env", true},    {"~/bin/x", true}, {"tool", true},          {"missing-relative", false},
      {"example.com", false},    {"", false}};
  for (const auto& [target, expected] : local) {
    EXPECT_EQ(isLikelyLocalNavTarget(target), expected) << target.toStdString();
  }
  // A missing scheme becomes https, also before a host with a port, while an explicit http stays.
  // Other schemes such as file, ssh and FTP in capitals give no address, and neither do local
  // paths.
  const std::vector<std::pair<QString, QString>> web = {
      {"example.com", "https://example.com"},
      {"  https://a.io/x?q=1 ", "https://a.io/x?q=1"},
      {"localhost:3000/p", "https://localhost:3000/p"},
      {"http://10.0.0.2:81", "http://10.0.0.2:81"},
      {"/usr/bin/env", ""},
      {"file://server/share/x", ""},
      {"ssh://build.example", ""},
      {"FTP://files.example/x", ""},
      {"tool", ""},
      {"", ""}};
  for (const auto& [target, expected] : web) {
    const auto uri = normalizeWebsiteUri(target);
    // An empty string in the table stands for no address at all, since a missing result is turned
    // into an empty QString.
    EXPECT_EQ(uri ? uri->toString() : QString(), expected) << target.toStdString();
  }
  QDir::setCurrent(previous);
}

TEST(NavTargetIcons, AddressesUseTheServicesOnlyWhenConfigured) {
  NavIconSources sources;
  // The site's own icon keeps scheme, host and port but drops path and query. With no service set
  // it is the sole address.
  const QUrl uri("https://example.org:8443/a?b=1");
  auto addresses = navIconAddresses(uri, sources);
  ASSERT_EQ(addresses.size(), 1);
  EXPECT_EQ(addresses[0].toString(), "https://example.org:8443/favicon.ico");
  sources.faviconService = "https://icons.one";
  sources.icoService = "http://127.0.0.1:9";
  // With both services set the order is favicon service, ico service, then the site itself. The
  // first receives the whole page address percent-encoded as a query value, the second just the
  // host.
  addresses = navIconAddresses(QUrl("https://example.org/a"), sources);
  ASSERT_EQ(addresses.size(), 3);
  EXPECT_EQ(addresses[0].toString(QUrl::FullyEncoded),
            "https://icons.one/s2/favicons?domain_url=https%3A%2F%2Fexample.org%2Fa&sz=64");
  EXPECT_EQ(addresses[1].toString(), "http://127.0.0.1:9/ip3/example.org.ico");
  EXPECT_EQ(addresses[2].toString(), "https://example.org/favicon.ico");
  EXPECT_EQ(NavIconSources::fromBuild().faviconService, QString());
  EXPECT_EQ(NavIconSources::fromBuild().icoService, QString());
}

TEST(NavTargetIcons, ImagesAreCachedAsPngOnceAndDesktopEntriesNameTheirIcon) {
  TempDir dir;
  EXPECT_TRUE(decodeIconImage("<html>not an image</html>").isNull());
  const QImage ico = decodeIconImage(imageBytes("ICO", 32));
  ASSERT_FALSE(ico.isNull());
  EXPECT_EQ(ico.size(), QSize(32, 32));
  const QString path = dir.file("navigation/默认/开发/Docs.icon.png");
  EXPECT_TRUE(cacheIconImage(ico, path));
  EXPECT_TRUE(readBytes(path).startsWith("\x89PNG"));
  const QByteArray first = readBytes(path);
  // An existing icon is not replaced: the call returns false, and the bytes of the 32 pixel image
  // stay although an 8 pixel one was offered.
  EXPECT_FALSE(cacheIconImage(decodeIconImage(imageBytes("PNG", 8)), path));
  EXPECT_EQ(readBytes(path), first);
  EXPECT_FALSE(cacheIconImage(QImage(), dir.file("none.icon.png")));

  // The text holds two traps: an Icon line in another group before the right one, and the key
  // IconTheme, which begins with the same letters. Blanks around the equals sign and after the
  // value are dropped.
  EXPECT_EQ(desktopEntryIconName("[Desktop Action x]\nIcon=wrong\n[Desktop Entry]\nName=G\nIconTheme=z\nIcon = gimp \n"),
            QStringLiteral("gimp"));
  EXPECT_EQ(desktopEntryIconName("[Desktop Entry]\nName=G\n"), std::nullopt);

  writeText(dir.file("bin/tool"), "x");
  // Blanks around the target are trimmed before the file is looked up. A folder, a missing path
  // and a web address yield no source.
  EXPECT_EQ(localIconSourceFor(" " + dir.file("bin/tool") + " "), dir.file("bin/tool"));
  EXPECT_EQ(localIconSourceFor(dir.file("bin")), std::nullopt);
  EXPECT_EQ(localIconSourceFor("missing/relative"), std::nullopt);
  EXPECT_EQ(localIconSourceFor("https://example.org"), std::nullopt);
}

TEST(NavTargetIconDownloadExternal, AddressesAreTriedInOrderUntilAnImageAnswers) {
  LocalHttpServer server;
  NavIconSources sources;
  // Both services share one server, so they are told apart by their paths alone.
  sources.faviconService = server.url("");
  sources.icoService = server.url("");
  const QString target = server.url("/page");
  const QString first =
      "/s2/favicons?domain_url=" + QString::fromLatin1(QUrl::toPercentEncoding(target)) + "&sz=64";
  const QString second = "/ip3/127.0.0.1.ico";
  const QString site = "/favicon.ico";
  const QByteArray png = imageBytes("PNG");
  const QByteArray ico = imageBytes("ICO");
  // A body of 31 bytes is passed over further down, so the sample image must be longer than that
  // to be accepted.
  ASSERT_GE(png.size(), 32);

  // The first service answers with an image: nothing else is asked.
  server.route(first, ok(png));
  EXPECT_EQ(download(target, sources), png);
  // Hit counts add up over the whole test; after the second download this same path stands at 2.
  EXPECT_EQ(server.hits(first), 1);
  EXPECT_EQ(server.hits(second), 0);
  EXPECT_EQ(server.hits(site), 0);
  EXPECT_TRUE(server.lastRequestHead(first).contains("user-agent: Pelmora/1.0"));
  EXPECT_TRUE(server.lastRequestHead(first).startsWith(("GET " + first + " HTTP/1.1").toUtf8()));

  // 31 bytes move on; an ICO from the second service is taken.
  server.route(first, ok(QByteArray(31, 'x')));
  server.route(second, ok(ico));
  EXPECT_EQ(download(target, sources), ico);
  EXPECT_EQ(server.hits(first), 2);
  EXPECT_EQ(server.hits(second), 1);
  EXPECT_EQ(server.hits(site), 0);
  EXPECT_TRUE(server.lastRequestHead(second).contains("user-agent: Pelmora/1.0"));

  // A 404, then an HTML page served with 200: the site's own icon.
  LocalHttpResponse missing;
  missing.status = 404;
  // The body is a valid PNG on purpose: the status alone must cause its refusal.
  missing.body = png;
  server.route(first, missing);
  // The padding makes the page long enough to pass the length check, so it can fail just for not
  // being an image.
  server.route(second, ok(QByteArray("<html>") + QByteArray(2048, 'a') + "</html>"));
  server.route(site, ok(png));
  EXPECT_EQ(download(target, sources), png);
  EXPECT_EQ(server.hits(site), 1);

  // Nothing usable anywhere.
  server.route(site, ok(QByteArray(31, 'y')));
  EXPECT_EQ(download(target, sources), std::nullopt);
  EXPECT_EQ(server.hits(site), 2);
}

TEST(NavTargetIconDownloadExternal, ASilentServiceIsLeftAfterTheConnectLimit) {
  LocalHttpServer silent;
  LocalHttpServer siteServer;
  LocalHttpResponse hang;
  hang.hang = true;
  NavIconSources sources;
  sources.faviconService = silent.url("");
  sources.connectTimeoutMs = 300;
  const QString target = siteServer.url("/x");
  silent.route("/s2/favicons?domain_url=" + QString::fromLatin1(QUrl::toPercentEncoding(target)) + "&sz=64", hang);
  const QByteArray png = imageBytes("PNG");
  siteServer.route("/favicon.ico", ok(png));
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(download(target, sources), png);
  // The lower bound shows that the silent service was really waited for. It sits below the 300 ms
  // limit to allow for coarse timers.
  EXPECT_GE(clock.elapsed(), 250);
  EXPECT_EQ(siteServer.hits("/favicon.ico"), 1);

  // A body past the size cap is not read to the end.
  sources.faviconService.clear();
  sources.maxBytes = 1000;
  // A 64 by 64 bitmap takes at least 64 * 64 * 3 = 12288 bytes, far over the cap of 1000, so a
  // decodable image is refused for its size.
  siteServer.route("/favicon.ico", ok(imageBytes("BMP", 64)));
  EXPECT_EQ(download(target, sources), std::nullopt);
}

TEST(NavTargetIconDownloadExternal, LocalTargetsAskNoServer) {
  LocalHttpServer server;
  NavIconSources sources;
  sources.faviconService = server.url("");
  sources.icoService = server.url("");
  TempDir dir;
  // A folder that exists, a missing relative path and a missing absolute one: all are local by
  // their form, so they give no bytes although both services are set.
  for (const QString& target : {dir.path(), QStringLiteral("./missing"), QStringLiteral("/no/such/file")}) {
    EXPECT_EQ(download(target, sources), std::nullopt);
  }
  EXPECT_EQ(server.hits("/ip3/127.0.0.1.ico"), 0);
}

// The exit's stop: a download waiting on a server that never answers gives
// up its request, one not started yet is dropped, and the pool is idle when
// the stop returns; downloads asked for afterwards run again.
TEST(NavTargetIconDownloadExternal, StoppingTheDownloadsEndsOneWaitingOnASilentServer) {
  LocalHttpServer server;
  LocalHttpResponse hang;
  hang.hang = true;
  server.route("/favicon.ico", hang);
  NavIconSources sources;
  // Both limits lie far beyond the 5 seconds granted to the stop, so a request that ends in time
  // was ended by the stop and not by its own timeout.
  sources.connectTimeoutMs = 60000;
  sources.transferLimitMs = 60000;
  const QString target = server.url("/x");

  QThreadPool& pool = navIconDownloadPool();
  // The jobs share ownership of the counter, so it outlives the test body if an ASSERT leaves
  // early while jobs are still running.
  auto answers = std::make_shared<std::atomic_int>(0);
  // More than the pool runs at once: some wait in its queue.
  const int asked = pool.maxThreadCount() + 2;
  for (int i = 0; i < asked; ++i) {
    pool.start([target, sources, answers] {
      if (!downloadIconBytes(target, sources)) ++*answers;
    });
  }
  // Waits until the server has seen one request per pool thread. Stopping sooner could catch a job
  // before its request went out, and the count below would no longer be fixed.
  ASSERT_TRUE(testing_support::waitUntil([&] { return server.hits("/favicon.ico") >= pool.maxThreadCount(); }));
  EXPECT_TRUE(stopNavIconDownloads(std::chrono::milliseconds(5000)));
  EXPECT_EQ(pool.activeThreadCount(), 0);
  // The started ones ended without an icon; the queued ones never ran.
  EXPECT_EQ(answers->load(), pool.maxThreadCount());

  const QByteArray png = imageBytes("PNG");
  server.route("/favicon.ico", ok(png));
  // This download runs on Qt's global pool through the helper, so it also shows that the stop
  // leaves no lasting state that would make downloadIconBytes give up.
  EXPECT_EQ(download(target, sources), png);
}
