/*
 * Catches what an event handler throws, passes it to the installed handler or prints a line to
 * stderr, and reports the event as not handled.
 */
#include "host/host_application.h"

#include <cstdio>

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool HostApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    const auto error = std::current_exception();
    if (handler_) {
      // The handler's answer is ignored.
      handler_(error);
    } else {
      std::fprintf(stderr, "vantry: uncaught exception in an event handler\n");
    }
    return false;
  }
}

void HostApplication::setUncaughtErrorHandler(std::function<bool(const std::exception_ptr&)> handler) {
  handler_ = std::move(handler);
}
