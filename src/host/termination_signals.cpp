/*
 * Turns termination signals into Qt signals that are handled in the event loop, where ordinary
 * code may run. The handler writes the signal number into a pipe, the socket notifier wakes the
 * loop, and drain() emits received() for each byte. The pipe is global because a signal handler
 * gets no object pointer, so one installed object at a time serves the process.
 */
#include "host/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes into: [0] read by the notifier, [1] written
// by the handler. -1 while no object is installed.
int g_pipe[2] = {-1, -1};

// errno is restored because the handler can interrupt code that is about to read it. The write's
// result is ignored: on a full pipe it fails at once instead of blocking.
extern "C" void onTerminationSignal(int signalNumber) {
  // Only async-signal-safe calls here: one byte into the pipe.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() {
  if (!installed_) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  // Default actions come back before the pipe is closed, so the handler is no longer installed
  // when its descriptor goes away. The notifier is likewise deleted before the descriptor it
  // watches.
  for (int signalNumber : kSignals) ::sigaction(signalNumber, &fallback, nullptr);
  delete notifier_;
  notifier_ = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

bool TerminationSignals::install() {
  // A repeated call on the installed object answers true; a second object answers false while the
  // first holds the pipe.
  if (installed_ || g_pipe[0] >= 0) return installed_;
  // Non-blocking mode also lets drain() stop once the pipe is empty.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: a second signal of the kind takes its default action.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int signalNumber : kSignals) {
    if (::sigaction(signalNumber, &action, nullptr) != 0) {
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      sigemptyset(&fallback.sa_mask);
      // Resets the whole set, including signals not yet reached, so a failure leaves no handler
      // pointing at the closed pipe.
      for (int undo : kSignals) ::sigaction(undo, &fallback, nullptr);
      ::close(g_pipe[0]);
      ::close(g_pipe[1]);
      g_pipe[0] = g_pipe[1] = -1;
      return false;
    }
  }
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
  installed_ = true;
  return true;
}

void TerminationSignals::drain() {
  unsigned char bytes[16];
  for (;;) {
    const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) emit received(bytes[i]);
  }
}

bool quitOnTerminationSignals(QCoreApplication& app) {
  auto* handler = new TerminationSignals(&app);
  if (!handler->install()) {
    delete handler;
    return false;
  }
  // A signal that arrives before the event loop runs is not lost: its byte waits in the pipe until
  // the loop reads it.
  QObject::connect(handler, &TerminationSignals::received, &app, [] { QCoreApplication::quit(); });
  return true;
}
