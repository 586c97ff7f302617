// vantry: the desktop host. Opens the main window "Orvelle", loads the
// application library from data/ beside the program and hands it the window.

#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

#include "app/host_services.h"
#include "host/host_application.h"

namespace {

class Host final : public HostServices {
 public:
  Host(HostApplication& app, QMainWindow& window, QStringList args)
      : app_(app), window_(window), args_(std::move(args)) {}
  QMainWindow* mainWindow() override { return &window_; }
  QStringList arguments() const override { return args_; }
  void setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)> handler) override {
    app_.setUncaughtErrorHandler(std::move(handler));
  }

 private:
  HostApplication& app_;
  QMainWindow& window_;
  QStringList args_;
};

}  // namespace

int main(int argc, char** argv) {
  HostApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvelle"));
  QApplication::setApplicationVersion(QStringLiteral(ORVELLE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("ombrix"));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvelle"));
  // Qt measures geometry in device-independent pixels, which the platform
  // scales by the screen's DPI: (10,10) and 1280x720 at 96 DPI.
  window.setGeometry(10, 10, 1280, 720);

  const QString libraryPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/libapp.so"));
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
  Host host(app, window, args);
  if (entry(&host) != 0) {
    std::fprintf(stderr, "vantry: the application failed to start\n");
    return 1;
  }
  window.show();
  return app.exec();
}
