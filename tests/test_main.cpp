// Test entry: one QApplication for the whole run, offscreen unless the caller
// chose a platform, so widget tests need no display; the program's modules
// registered as the program does.
#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "core/storage/serial_queue.h"
#include "features/navigation/infrastructure/navigation_target_icons.h"
#include "core/storage/unreadable_file.h"
#include "shell/app_modules.h"
#include "shell/toolkit_translations.h"

namespace {

// Link icons never come from the network during tests; a test that fetches
// installs its own fetcher or points the downloads at 127.0.0.1.
class OfflineNavTargetIconFetcher final : public NavTargetIconFetcher {
 public:
  std::optional<QByteArray> fetch(const QString&) override { return std::nullopt; }
};

// Copies kept aside by one test are that test's business: a later test's
// shell must not show them.
class ForgetKeptCopies : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { unreadable_file::takeNewCopies(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("OrvelleTests");
  // The program's modules, as ombrix_app_main registers them: shells and
  // bootstraps built by the tests host the real pages.
  registerAppModules(ModuleRegistry::global());
  // Dates and calendars in the program's locale.
  useChineseLocale();
  NavTargetIconFetcher::setCurrent(std::make_shared<OfflineNavTargetIconFetcher>());
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetKeptCopies);
  const int result = RUN_ALL_TESTS();
  // Work a test left running (a load of a bootstrap it removed, a queued
  // write) ends before the statics it uses are destroyed.
  SerialQueue::pool().waitForDone(60000);
  QThreadPool::globalInstance()->waitForDone(60000);
  return result;
}
