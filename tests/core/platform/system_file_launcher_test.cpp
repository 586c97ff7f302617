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

// Addresses of any scheme reach the desktop's handler as addresses; paths
// (a drive letter included) stay files.
TEST(SystemFileLauncher, AddressesOfAnySchemeStayAddresses) {
  struct Case {
    QString text;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"https://example.org/a b", "https://example.org/a%20b"},
      {"mailto:x@example.org", "mailto:x@example.org"},
      {"ssh://host:22", "ssh://host:22"},
      {"vscode://file/x", "vscode://file/x"},
      {"/usr/bin/env", "file:///usr/bin/env"},
      {"C:\\x", QUrl::fromLocalFile("C:\\x").toString(QUrl::FullyEncoded)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(systemOpenUrlFor(c.text).toString(QUrl::FullyEncoded), c.expected) << c.text.toStdString();
  }
}
