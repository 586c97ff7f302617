#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The host's application object. An exception escaping an event handler is
// handed to the application's reporter instead of ending the process.
class HostApplication : public QApplication {
 public:
  HostApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  void setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)> handler);

 private:
  std::function<bool(const std::exception_ptr&)> handler_;
};
