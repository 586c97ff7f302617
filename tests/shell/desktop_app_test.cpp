// The application entry takes the host's method channels.

#include "shell/desktop_app.h"

#include <gtest/gtest.h>
#include <QMainWindow>
#include <QSemaphore>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/platform/method_channel.h"
#include "core/platform/window_control.h"
#include "features/passwords/presentation/passwords_route_session.h"
#include "host/host_channels.h"
#include "host/quick_unlock_credential_store.h"
#include "shell/bootstrap/bootstrap_loading_screen.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/frame/desktop_shell_state.h"
#include "support/heap_mappings.h"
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

// A profile whose configured data root is fresh, with the root's queue
// held: the load the entry starts is still running when the event loop
// turns, until release().
struct HeldRootLoad {
  HeldRootLoad() {
    isolateProfile(env, dir.path());
    root = WorkspaceStore::normalizeRootPath(dir.file("root"));
    WorkspaceStore::ensureRootStructure(root);
    WorkspaceStore::saveConfiguredRootAccess(root, std::nullopt);
    holder = WorkspaceStore::enqueueRootIo([this] { queueHeld.acquire(); });
  }
  ~HeldRootLoad() {
    release();
    holder.waitForFinished();
  }
  void release() {
    if (released) return;
    released = true;
    queueHeld.release();
  }

  TempDir dir;
  EnvGuard env;
  QString root;
  QSemaphore queueHeld;
  QFuture<void> holder;
  bool released = false;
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
  // No shell comes before a root is picked: the main heap is not held for
  // one (see the test below).
  if (!largePagesUntestable()) {
    void* block = std::malloc(4096);
    std::memset(block, 1, 4096);
    EXPECT_FALSE(mappingFlagsAt(block).contains(QStringLiteral("hg")));
    std::free(block);
  }
  closeMainWindow();
  EXPECT_FALSE(host.window.isVisible());
}

// The keyring's answer is slow on a fresh session; while a root loads, the
// program asks it ahead, and the passwords status shown after the first
// frame takes that answer instead of asking again.
TEST(DesktopAppTest, TheKeyringIsAskedWhileTheRootLoadsAndThePasswordsStatusTakesThatAnswer) {
  HeldRootLoad load;
  const QString& root = load.root;
  ChannelRegistryGuard restore(nullptr);
  FakeHost host;
  auto store = std::make_shared<RecordingCredentialStore>();
  store->entries[quickUnlockTarget(root)] = QStringLiteral("master");
  store->holdHas = std::make_shared<QSemaphore>(0);
  registerHostChannels(host.channels, {&host.window, nullptr, store});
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

  load.release();
  store->holdHas->release(10);
  DesktopShellState* shell = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
    return shell && shell->firstFrameStepsRan() && !PasswordsRouteSession::of(*shell)->statusCheckRunning();
  }));
  EXPECT_TRUE(PasswordsRouteSession::of(*shell)->quickUnlockOffered());
  EXPECT_EQ(store->callsSoFar(), QStringList{QStringLiteral("has ") + root}) << "asked once";
  closeMainWindow();
}

// The pointer over the loading screen while the root loads, through the
// program's entry and its shell: no widget of the loading screen takes it,
// and once the workspace is shown the widget under the pointer has it, and
// the pointer's next move reaches the workspace as usual.
TEST(DesktopAppTest, ThePointerOverTheLoadingScreenIsTheWorkspacesOnceTheRootOpens) {
  HeldRootLoad load;
  ChannelRegistryGuard restore(nullptr);
  FakeHost host;
  registerHostChannels(host.channels, {&host.window, nullptr, nullptr});
  host.window.resize(1280, 720);
  // As the program does: the window is shown after the entry returns.
  ASSERT_EQ(ombrix_app_main(&host), 0);
  host.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
  auto* bootstrap = qobject_cast<OmbrixBootstrap*>(host.window.centralWidget());
  ASSERT_NE(bootstrap, nullptr);
  auto* loading = qobject_cast<BootstrapLoadingScreen*>(bootstrap->currentScreen());
  ASSERT_NE(loading, nullptr);
  auto* text = loading->findChild<QWidget*>(QStringLiteral("bootstrapLoadingText"));
  ASSERT_NE(text, nullptr);
  const QPoint at = text->mapTo(&host.window, text->rect().center());
  QTest::mouseMove(host.window.windowHandle(), at);
  QTest::mouseMove(host.window.windowHandle(), at + QPoint(1, 0));
  EXPECT_FALSE(text->underMouse());
  EXPECT_FALSE(loading->underMouse());

  load.release();
  DesktopShellState* shell = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
    return shell && shell->firstFrameStepsRan();
  }));
  QWidget* under = host.window.childAt(at + QPoint(1, 0));
  ASSERT_NE(under, nullptr);
  ASSERT_TRUE(shell->isAncestorOf(under));
  EXPECT_TRUE(waitUntil([&] { return under->underMouse(); })) << "the pointer's entry, played again";
  // A move elsewhere in the workspace leaves that widget and enters the next.
  const QPoint corner(5, host.window.height() - 5);
  QWidget* other = host.window.childAt(corner);
  ASSERT_NE(other, nullptr);
  QTest::mouseMove(host.window.windowHandle(), corner);
  if (under != other && !under->isAncestorOf(other)) {
    EXPECT_FALSE(under->underMouse());
  }
  EXPECT_TRUE(other->underMouse());
  closeMainWindow();
}

// The first screen is built in large pages of the main heap: the entry
// holds the heap while the root loads, and the shell's first frame ends the
// hold.
TEST(DesktopAppTest, TheMainHeapTakesLargePagesFromTheEntryToTheShellsFirstFrame) {
  if (const auto reason = largePagesUntestable()) GTEST_SKIP() << reason->toStdString();
  HeldRootLoad load;
  ChannelRegistryGuard restore(nullptr);
  FakeHost host;
  registerHostChannels(host.channels, {&host.window, nullptr, nullptr});
  host.window.show();
  ASSERT_EQ(ombrix_app_main(&host), 0);
  auto* bootstrap = qobject_cast<OmbrixBootstrap*>(host.window.centralWidget());
  ASSERT_NE(bootstrap, nullptr);
  EXPECT_EQ(bootstrap->stage(), BootstrapStage::loading);
  void* block = std::malloc(4096);
  std::memset(block, 1, 4096);
  EXPECT_TRUE(mappingFlagsAt(block).contains(QStringLiteral("hg"))) << "while the root loads";

  load.release();
  ASSERT_TRUE(waitUntil([&] {
    auto* shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
    return shell && shell->firstFrameStepsRan();
  }));
  const QStringList after = mappingFlagsAt(block);
  EXPECT_TRUE(after.contains(QStringLiteral("nh"))) << after.join(' ').toStdString();
  EXPECT_FALSE(after.contains(QStringLiteral("hg"))) << after.join(' ').toStdString();
  std::free(block);
  closeMainWindow();
}

}  // namespace
