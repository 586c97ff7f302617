// Test entry: one QApplication for the whole run, offscreen unless the caller
// chose a platform, so widget tests need no display; the program's modules
// registered as the program does.
#include <QApplication>
#include <gtest/gtest.h>

#include "shell/app_modules.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("OrvelleTests");
  // The program's modules, as ombrix_app_main registers them: shells and
  // bootstraps built by the tests host the real pages.
  registerAppModules(ModuleRegistry::global());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
