/*
 * Starts a dbus-daemon from a configuration written to a temporary folder and hands out named
 * connections to it. The constructor sets the address last, from what the daemon prints, so an
 * early return leaves it empty and isRunning reports false. Connection names are kept so that the
 * destructor can close them before it stops the daemon.
 */
#include "support/private_session_bus.h"

#include <QFile>
#include <QStandardPaths>
#include <QUuid>

namespace testing_support {

PrivateSessionBus::PrivateSessionBus() {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (program.isEmpty() || !configDir_.isValid()) return;
  // A session bus without service folders, listening in the temp folder.
  const QString configPath = configDir_.filePath(QStringLiteral("bus.conf"));
  QFile config(configPath);
  if (!config.open(QIODevice::WriteOnly)) return;
  config.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=%1</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n")
                   .arg(configDir_.path())
                   .toUtf8());
  // Closing flushes the text to disk before the daemon reads it.
  config.close();
  // Without forking, the daemon stays the direct child that QProcess can stop. The socket's name
  // is chosen at start, so the address has to be read from standard output.
  daemon_.start(program, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
  if (!daemon_.waitForStarted(5000)) return;
  // The address may arrive in pieces and is complete at the newline; each wait lasts at most 5 s.
  QByteArray line;
  while (!line.contains('\n') && daemon_.waitForReadyRead(5000)) line += daemon_.readAllStandardOutput();
  address_ = QString::fromUtf8(line).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
  for (const QString& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) {
      daemon_.kill();
      daemon_.waitForFinished(3000);
    }
  }
}

QDBusConnection PrivateSessionBus::connect(const QString& label) {
  // connectToBus returns the existing connection when a name is already in use, so the UUID keeps
  // two requests with the same label, such as "locked", apart.
  const QString name = label + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
  connectionNames_ << name;
  return QDBusConnection::connectToBus(address_, name);
}

}  // namespace testing_support
