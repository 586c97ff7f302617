// vantry: the desktop host. Opens the main window "Orvelle", loads the
// application library from data/ beside the program and hands it the window.

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <QDir>
#include <QLayout>
#include <QLibrary>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

#include "core/platform/host_services.h"
#include "core/platform/method_channel.h"
#include "host/host_application.h"
#include "host/host_channels.h"
#include "host/library_preload.h"
#include "host/single_instance.h"
#include "host/termination_signals.h"
#include "host/title_bar_theme.h"

namespace {

class Host final : public HostServices {
 public:
  Host(HostApplication& app, QMainWindow& window, MethodChannelRegistry& channels, QStringList args)
      : app_(app), window_(window), channels_(channels), args_(std::move(args)) {}
  QMainWindow* mainWindow() override { return &window_; }
  QStringList arguments() const override { return args_; }
  void setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)> handler) override {
    app_.setUncaughtErrorHandler(std::move(handler));
  }
  MethodChannelRegistry* methodChannels() override { return &channels_; }

 private:
  HostApplication& app_;
  QMainWindow& window_;
  MethodChannelRegistry& channels_;
  QStringList args_;
};

}  // namespace

int main(int argc, char** argv) {
  // The application library loads on a thread of its own while the main
  // thread connects to the display; the QLibrary below then only takes a
  // reference to it. The flags are QLibrary's for ExportExternalSymbolsHint.
  // The same thread then reads fontconfig's configuration (its XML files and
  // caches, shared by the process), which the first text laid out would
  // otherwise read on the main thread.
  LibraryPreload preload(LibraryPreload::applicationLibraryPath(), RTLD_LAZY | RTLD_GLOBAL, [] { FcInit(); });
  // No OpenGL at start: the canvas editor makes the shared OpenGL context
  // its web engine needs just before it loads the engine, so a start that
  // never opens a canvas loads no OpenGL driver (which takes longer than
  // the rest of the start together).
  HostApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvelle"));
  QApplication::setApplicationVersion(QStringLiteral(ORVELLE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("ombrix"));

  // One instance per user: a second start shows the running instance's
  // window again and ends.
  SingleInstance instance(SingleInstance::defaultServerName());
  switch (instance.start()) {
    case SingleInstance::Role::Primary:
      break;
    case SingleInstance::Role::HandedOver:
      return 0;
    case SingleInstance::Role::Failed:
      std::fprintf(stderr, "vantry: another instance is running but does not answer (%s)\n",
                   qPrintable(instance.serverName()));
      return 1;
  }

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvelle"));
  // Qt measures geometry in device-independent pixels, which the platform
  // scales by the screen's DPI: (10,10) and 1280x720 at 96 DPI.
  window.setGeometry(10, 10, 1280, 720);

  // The three channels, in this order: window control, system
  // notifications, password secure store.
  MethodChannelRegistry channels;
  registerHostChannels(channels, systemHostServices(&window));

  // Asks the desktop's colour scheme without waiting for the answer.
  TitleBarTheme titleBar(&window);
  titleBar.apply();

  QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                   [&window] { revealMainWindow(&window); });

  const QString libraryPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/libapp.so"));
  preload.wait();
  QLibrary library(libraryPath);
  library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
  auto entry = reinterpret_cast<OmbrixAppMain>(library.resolve(OMBRIX_APP_MAIN_SYMBOL));
  if (!entry) {
    std::fprintf(stderr, "vantry: cannot load the application library %s: %s\n", qPrintable(libraryPath),
                 qPrintable(library.errorString()));
    return 1;
  }

  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();
  Host host(app, window, channels, args);
  if (entry(&host) != 0) {
    std::fprintf(stderr, "vantry: the application failed to start\n");
    return 1;
  }
  // A session that ends, `kill` or Ctrl+C in a terminal quit like the
  // window's close box: the loop below ends and the window, taken down
  // on return, writes what the application holds.
  if (!quitOnTerminationSignals(app)) {
    std::fprintf(stderr, "vantry: termination signals end the program without saving\n");
  }
  // The entry has built the application's first screen (the bootstrap reads
  // the launcher before it returns); laying it out now makes the window's
  // first exposed frame that screen, never an empty window.
  window.ensurePolished();
  if (window.layout()) window.layout()->activate();
  window.show();
  return app.exec();
}
