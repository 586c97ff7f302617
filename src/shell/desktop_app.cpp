#include "shell/desktop_app.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>

#include "core/diagnostics/init_diagnostics.h"
#include "core/platform/heap_release.h"
#include "core/platform/method_channel.h"
#include "features/notes/infrastructure/notes_scan_index.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "shell/bootstrap/clipboard_error_guard.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/bootstrap/settled_screen_probe.h"
#include "shell/frame/desktop_shell_factory.h"
#include "shell/toolkit_translations.h"

extern "C" int ombrix_app_main(HostServices* host) {
  if (!host || !host->mainWindow()) return 1;
  // The first screen is laid out and painted in memory of the main heap's
  // that nothing has touched yet; held until the shell's first frame (or the
  // root selection screen) is up.
  heap_release::holdMainHeapForFirstScreen();
  host->setUncaughtErrorHandler([](const std::exception_ptr& error) { return reportUncaughtPlatformError(error); });
  method_channels::setCurrent(host->methodChannels());
  installClipboardErrorGuard();
  initDiagnostics();
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    useChineseLocale();
    applyAppTheme(*app);
    installToolkitTranslations(*app);
  }
  // The notes scan keeps what it read of each file between runs.
  NotesScanIndex::setFolder(NotesScanIndex::defaultFolder());
  // The modules, before the first controller and shell are built.
  registerAppModules(ModuleRegistry::global());
  OmbrixBootstrap::Options options;
  options.gatewayFactory = defaultStateGatewayFactory();
  auto bootstrap = std::make_shared<QPointer<OmbrixBootstrap>>();
  options.shellFactory = desktopShellFactory(bootstrap);
  // The bootstrap reads the launcher before it returns, so the widget the
  // host shows already holds the first screen.
  auto* root = new OmbrixBootstrap(std::move(options));
  *bootstrap = root;
  root->setObjectName(QStringLiteral("ombrixRoot"));
  // Benchmarks only: off unless OMBRIX_SETTLED_SCREEN_FILE is set.
  armSettledScreenProbe(root);
  host->mainWindow()->setCentralWidget(root);
  return 0;
}
