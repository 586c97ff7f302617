#pragma once

// A private D-Bus session bus for one test: its own dbus-daemon, stopped
// with the object. Tests talk to it through named connections and never
// touch the user's bus.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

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
  QProcess daemon_;
  QString address_;
  QStringList connectionNames_;
};

}  // namespace testing_support
