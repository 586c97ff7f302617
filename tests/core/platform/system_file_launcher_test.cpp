#include "core/platform/system_file_launcher.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testing_support;

// The desktop launcher no longer reports success when the desktop opened
// nothing: under the offscreen platform no handler exists.
TEST(SystemFileLauncher, NothingOpenedIsAFailureThatNamesThePath) {
  TempDir dir;
  DesktopSystemFileLauncher launcher;
  try {
    launcher.openPath(dir.path());
    FAIL() << "opened although no handler exists";
  } catch (const LaunchError& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(dir.path()));
  }
}

TEST(SystemFileLauncher, TheHelpersAnswerTheMessageToShow) {
  auto launcher = std::make_shared<RecordingFileLauncher>();
  SystemFileLauncher::setCurrent(launcher);
  EXPECT_EQ(openSystemPath(QStringLiteral("  /data/root  ")), std::nullopt);
  EXPECT_EQ(launcher->opened, std::vector<QString>{"/data/root"});
  EXPECT_EQ(openSystemPath(QStringLiteral("   ")), std::nullopt);
  launcher->failWith = QStringLiteral("no handler");
  const auto failure = openSystemPath(QStringLiteral("/data/root"));
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(failure->contains("/data/root"));
  EXPECT_TRUE(failure->contains("no handler"));
  SystemFileLauncher::setCurrent(nullptr);
}
