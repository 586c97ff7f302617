#pragma once

// The contract between the host program and the application library. The
// host loads the library from data/ beside itself, resolves
// `ombrix_app_main` and calls it once with its services.

#include <QStringList>
#include <exception>
#include <functional>

class QMainWindow;
class MethodChannelRegistry;

class HostServices {
 public:
  virtual ~HostServices() = default;
  // The main window; the application sets its central widget.
  virtual QMainWindow* mainWindow() = 0;
  // Command-line arguments after the program name (the app ignores them).
  virtual QStringList arguments() const = 0;
  // Called for an exception that escaped an event handler; answers whether
  // it was handled.
  virtual void setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)> handler) = 0;
  // The method channels the host answers (app/platform/method_channel.h).
  // The application installs it as its current registry at start; nullptr
  // (the default) leaves every channel call unanswered ("not implemented").
  virtual MethodChannelRegistry* methodChannels() { return nullptr; }
};

using OmbrixAppMain = int (*)(HostServices* host);

#define OMBRIX_APP_MAIN_SYMBOL "ombrix_app_main"
