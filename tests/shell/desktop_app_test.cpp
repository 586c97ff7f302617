// The application entry takes the host's method channels.

#include "shell/desktop_app.h"

#include <QMainWindow>
#include <gtest/gtest.h>

#include "shell/bootstrap/ombrix_bootstrap.h"
#include "core/platform/method_channel.h"
#include "core/platform/window_control.h"
#include "host/host_channels.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"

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

}  // namespace
