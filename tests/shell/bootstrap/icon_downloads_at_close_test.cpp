// Link icons downloading when the window closes: the navigator asks for the
// icon of a web link as it shows it, and the download waits on a server
// that never answers. The close stops it, so no download thread is left
// running the network stack while the application object and the process's
// statics go.

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "features/navigation/infrastructure/navigation_target_icons.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/local_http_server.h"
#include "support/program_support.h"
#include "support/test_support.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// The network fetcher on the given sources while a test runs.
class FetcherScope {
 public:
  explicit FetcherScope(const NavIconSources& sources) : previous_(NavTargetIconFetcher::current()) {
    NavTargetIconFetcher::setCurrent(std::make_shared<NetworkNavTargetIconFetcher>(sources));
  }
  ~FetcherScope() { NavTargetIconFetcher::setCurrent(previous_); }
  FetcherScope(const FetcherScope&) = delete;
  FetcherScope& operator=(const FetcherScope&) = delete;

 private:
  std::shared_ptr<NavTargetIconFetcher> previous_;
};

}  // namespace

TEST(IconDownloadsAtCloseExternal, ClosingTheWindowStopsALinkIconWaitingOnASilentServer) {
  LocalHttpServer server;
  LocalHttpResponse hang;
  hang.hang = true;
  server.route("/favicon.ico", hang);
  NavIconSources sources;
  sources.connectTimeoutMs = 60000;
  sources.transferLimitMs = 60000;
  FetcherScope fetcher(sources);

  ProgramUnderTest program;
  const QString root = program.dir.file("root");
  writeText(root + "/navigation/默认/站点/Silent.txt", "url: " + server.url("/page") + "\n---\n");
  WorkspaceStore::configureRoot(root);
  program.open();
  ASSERT_TRUE(waitUntil([&] { return program.showsWorkspace(); }));
  QTest::mouseClick(program.shell()->rail()->buttonFor(WorkspaceRoute::navigator), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return server.hits("/favicon.ico") >= 1; }));
  ASSERT_EQ(navIconDownloadPool().activeThreadCount(), 1);

  program.close();
  EXPECT_EQ(navIconDownloadPool().activeThreadCount(), 0);
  // Nothing was cached for the link.
  EXPECT_FALSE(QFileInfo::exists(root + "/navigation/默认/站点/Silent.icon.png"));
}
