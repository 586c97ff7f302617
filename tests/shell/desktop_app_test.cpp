// The application entry takes the host's method channels.

#include "shell/desktop_app.h"

#include <gtest/gtest.h>
#include <QMainWindow>
#include <QSemaphore>

#include <chrono>
#include <thread>

#include "core/platform/method_channel.h"
#include "core/platform/window_control.h"
#include "features/passwords/presentation/passwords_route_session.h"
#include "host/host_channels.h"
#include "host/quick_unlock_credential_store.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/frame/desktop_shell_state.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

class FakeHost final : public HostServices {
 public:
  QMainWindow* mainWindow() override { return &window; }
  QStringList arguments() const override { return {QStringLiteral("--ignored")}; }
  void setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)>) override {}
  MethodChannelRegistry* methodChannels() override { return &channels; }

  QMainWindow window;
  MethodChannelRegistry channels;
};

TEST(DesktopAppTest, EntryInstallsTheHostsChannels) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  ChannelRegistryGuard restore(nullptr);
  FakeHost host;
  registerHostChannels(host.channels, {&host.window, nullptr, nullptr});
  host.window.show();
  ASSERT_EQ(ombrix_app_main(&host), 0);
  EXPECT_EQ(method_channels::current(), &host.channels);
  // The window holds the bootstrap, already on its first screen: a fresh
  // profile asks for the data root.
  auto* bootstrap = qobject_cast<OmbrixBootstrap*>(host.window.centralWidget());
  ASSERT_NE(bootstrap, nullptr);
  EXPECT_EQ(bootstrap->stage(), BootstrapStage::selectRoot);
  EXPECT_EQ(bootstrap->message(), OmbrixBootstrap::firstOpenNotice());
  closeMainWindow();
  EXPECT_FALSE(host.window.isVisible());
}

// The keyring's answer is slow on a fresh session; while a root loads, the
// program asks it ahead, and the passwords status shown after the first
// frame takes that answer instead of asking again.
TEST(DesktopAppTest, TheKeyringIsAskedWhileTheRootLoadsAndThePasswordsStatusTakesThatAnswer) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = WorkspaceStore::normalizeRootPath(dir.file("root"));
  WorkspaceStore::ensureRootStructure(root);
  WorkspaceStore::saveConfiguredRootAccess(root, std::nullopt);
  ChannelRegistryGuard restore(nullptr);
  FakeHost host;
  auto store = std::make_shared<RecordingCredentialStore>();
  store->entries[quickUnlockTarget(root)] = QStringLiteral("master");
  store->holdHas = std::make_shared<QSemaphore>(0);
  registerHostChannels(host.channels, {&host.window, nullptr, store});
  // The root's queue is held, so the load is still running when the event
  // loop turns.
  QSemaphore queueHeld;
  QFuture<void> holder = WorkspaceStore::enqueueRootIo([&queueHeld] { queueHeld.acquire(); });
  host.window.show();
  ASSERT_EQ(ombrix_app_main(&host), 0);
  auto* bootstrap = qobject_cast<OmbrixBootstrap*>(host.window.centralWidget());
  ASSERT_NE(bootstrap, nullptr);

  // Nothing is asked before the event loop turns; then the question comes
  // from a pool thread while the bootstrap still shows the loading screen.
  EXPECT_TRUE(store->callsSoFar().isEmpty());
  EXPECT_TRUE(waitUntil([&] { return !store->callsSoFar().isEmpty(); }));
  EXPECT_EQ(store->callsSoFar(), QStringList{QStringLiteral("has ") + root});
  EXPECT_EQ(bootstrap->stage(), BootstrapStage::loading);

  queueHeld.release();
  store->holdHas->release(10);
  DesktopShellState* shell = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
    return shell && shell->firstFrameStepsRan() && !PasswordsRouteSession::of(*shell)->statusCheckRunning();
  }));
  EXPECT_TRUE(PasswordsRouteSession::of(*shell)->quickUnlockOffered());
  EXPECT_EQ(store->callsSoFar(), QStringList{QStringLiteral("has ") + root}) << "asked once";
  holder.waitForFinished();
  closeMainWindow();
}

}  // namespace
