/*
 * Decides whether this process becomes the user's primary instance or passes its start on to the
 * one already running. The lock file settles who is primary; the local socket only carries the
 * request, one line each way. start() alternates between trying the lock and trying the handover
 * until one works or the time is up, which covers a primary that is still starting or just ending.
 * The primary then answers requests from its event loop through onNewConnection().
 */
#include "host/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAcknowledge = QByteArrayLiteral("ok\n");
}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

// Closing the server here, before the members go, means the socket stops accepting while the lock
// is still held.
SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::defaultServerName() {
  // The user's runtime folder ($XDG_RUNTIME_DIR, or a private folder that Qt
  // makes in the temp folder), so other users can neither see nor block it.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty() && QDir().mkpath(runtime)) return runtime + QStringLiteral("/ombrix-instance");
  return QDir::tempPath() + QStringLiteral("/ombrix-instance-") + QString::number(::getuid());
}

SingleInstance::Role SingleInstance::start(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // Kept as a member because the lock lasts as long as this object. The stale time of zero below
  // means age alone never expires it, however long the primary runs.
  lock_ = std::make_unique<QLockFile>(serverName_ + QStringLiteral(".lock"));
  // A lock left by a process that died is taken over by QLockFile.
  lock_->setStaleLockTime(0);
  while (true) {
    if (lock_->tryLock(0)) {
      role_ = listen() ? Role::Primary : Role::Failed;
      return role_;
    }
    // Each attempt gets the remaining time clamped to 100 to 1000 ms: with 5000 left it may take
    // 1000, with 30 left still 100, so the total can slightly exceed the limit.
    if (handOver(std::max<qint64>(100, std::min<qint64>(1000, deadline.remainingTime())))) {
      role_ = Role::HandedOver;
      return role_;
    }
    if (deadline.hasExpired()) {
      role_ = Role::Failed;
      return role_;
    }
    QThread::msleep(50);
  }
}

bool SingleInstance::listen() {
  // Holding the lock, any socket file left at the name is stale.
  QLocalServer::removeServer(serverName_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName_)) return false;
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  return true;
}

bool SingleInstance::handOver(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
  socket.write(kActivate);
  if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
  QByteArray reply;
  // The reply may arrive in pieces, so it is collected up to the line end before it is compared.
  while (!reply.contains('\n')) {
    if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) return false;
    reply += socket.readAll();
  }
  return reply == kAcknowledge;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Shared by the lambda's calls, so a request split over several reads is put together for its
    // own connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      *buffer += socket->readAll();
      if (!buffer->contains('\n')) {
        // A peer that sends more than 64 bytes without a line end is dropped, which bounds the
        // buffer.
        if (buffer->size() > 64) socket->abort();
        return;
      }
      if (*buffer == kActivate) {
        // Acknowledged before the signal is emitted, so the other process need not wait for the
        // window to be shown.
        socket->write(kAcknowledge);
        socket->flush();
        emit activationRequested();
      }
      socket->disconnectFromServer();
    });
  }
}
