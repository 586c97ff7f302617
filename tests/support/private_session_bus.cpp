#include "support/private_session_bus.h"

#include <QStandardPaths>
#include <QUuid>

namespace testing_support {

PrivateSessionBus::PrivateSessionBus() {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (program.isEmpty()) return;
  daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--print-address=1")});
  if (!daemon_.waitForStarted(5000)) return;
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
  const QString name = label + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
  connectionNames_ << name;
  return QDBusConnection::connectToBus(address_, name);
}

}  // namespace testing_support
