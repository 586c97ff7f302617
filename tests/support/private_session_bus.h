#pragma once

// A private D-Bus session bus for one test: its own dbus-daemon, stopped
// with the object. Tests talk to it through named connections and never
// touch the user's bus. The bus activates no services: only what a test
// serves itself answers.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // False when dbus-daemon is missing or did not start.
  bool isRunning() const { return !address_.isEmpty(); }
  QString address() const { return address_; }
  // A new connection to the bus under a unique connection name.
  QDBusConnection connect(const QString& label);

 private:
  QTemporaryDir configDir_;
  QProcess daemon_;
  QString address_;
  QStringList connectionNames_;
};

}  // namespace testing_support
