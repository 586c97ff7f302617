#pragma once

// SIGTERM (the session ending, `kill`), SIGHUP (the terminal going away)
// and SIGINT (Ctrl+C) end the program the way closing its window does:
// the event loop ends and the window is taken down, so every module writes
// what it holds and the bounded wait for pending writes runs. The handler
// itself only writes the signal's number into a pipe; a socket notifier
// reads it on the event loop. A second signal of the same kind ends the
// process at once, should the orderly end hang.

#include <QObject>

class QCoreApplication;
class QSocketNotifier;

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  // Installs the handlers; false (and nothing installed) when the pipe or a
  // handler could not be set up. Only one object may be installed at once.
  bool install();

 signals:
  // On the event loop, once per signal received.
  void received(int signalNumber);

 private:
  void drain();

  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};

// Has `app` quit (QCoreApplication::quit) on those signals; the object lives
// as long as `app`. Answers whether the handlers are in place.
bool quitOnTerminationSignals(QCoreApplication& app);
