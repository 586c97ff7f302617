// Starts the application as the program does (the application entry puts
// its root widget into a main window) on the data root launcher.json names,
// and closes that window, as the user quits, as soon as the workspace shows
// while the load's notes scan still runs. Prints which of the two it saw
// and returns what the event loop returns: the process then ends as the
// program does, so a fault at exit shows as a signal to the caller.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

#include "core/platform/host_services.h"
#include "core/platform/method_channel.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/desktop_app.h"
#include "workspace/workspace_controller.h"

namespace {

class DriverHost final : public HostServices {
 public:
  DriverHost(QMainWindow& window, MethodChannelRegistry& channels) : window_(window), channels_(channels) {}
  QMainWindow* mainWindow() override { return &window_; }
  QStringList arguments() const override { return {}; }
  void setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)>) override {}
  MethodChannelRegistry* methodChannels() override { return &channels_; }

 private:
  QMainWindow& window_;
  MethodChannelRegistry& channels_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1280, 720);
  MethodChannelRegistry channels;
  DriverHost host(window, channels);
  if (ombrix_app_main(&host) != 0) return 2;
  auto* bootstrap = window.findChild<OmbrixBootstrap*>();
  if (!bootstrap) return 3;
  const auto onStage = [&window, bootstrap](BootstrapStage stage) {
    if (stage == BootstrapStage::selectRoot) {
      std::printf("no workspace: %s\n", qPrintable(bootstrap->message().value_or(QString())));
      std::fflush(stdout);
      QTimer::singleShot(0, &window, &QWidget::close);
      return;
    }
    if (stage != BootstrapStage::ready) return;
    const bool scanning = bootstrap->controller() && bootstrap->controller()->deferredLoadPending();
    std::printf(scanning ? "closed during the notes scan\n" : "the notes scan had ended\n");
    std::fflush(stdout);
    QTimer::singleShot(0, &window, &QWidget::close);
  };
  QObject::connect(bootstrap, &OmbrixBootstrap::stageChanged, &window, onStage);
  // The entry may already have left the loading stage (a configured root
  // that cannot be used shows the root selection screen before it returns).
  if (bootstrap->stage() != BootstrapStage::loading) onStage(bootstrap->stage());
  window.show();
  return app.exec();
}
