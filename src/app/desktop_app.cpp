/*
 * Connects the host's error handler and method channels, starts diagnostics, then gives the main
 * window an empty root widget; a missing host or window returns 1 before anything is changed.
 */
#include "app/desktop_app.h"

#include <QMainWindow>
#include <QWidget>

#include "app/diagnostics/init_diagnostics.h"
#include "app/platform/method_channel.h"

extern "C" int ombrix_app_main(HostServices* host) {
  if (!host || !host->mainWindow()) return 1;
  host->setUncaughtErrorHandler([](const std::exception_ptr& error) { return reportUncaughtPlatformError(error); });
  method_channels::setCurrent(host->methodChannels());
  initDiagnostics();
  auto* root = new QWidget();
  root->setObjectName(QStringLiteral("ombrixRoot"));
  // The main window takes ownership of the widget.
  host->mainWindow()->setCentralWidget(root);
  return 0;
}
