/*
 * Carries each connection from accept to scripted reply. `incomingConnection` sets up a plain or
 * TLS socket and collects bytes until the head and the declared body are complete; the request
 * then goes into `requests`, `respond` chooses the answer, and the socket writes it. A connection
 * gets one answer at most. Call `useTls` before asking for a URL or connecting, since both depend
 * on it.
 */
#include "support/scripted_http_server.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <stdexcept>

namespace testing_support {

QByteArray RecordedRequest::header(const QByteArray& name, bool* has) const {
  for (const QByteArray& line : head.split('\n').mid(1)) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
      if (has) *has = true;
      return line.mid(colon + 1).trimmed();
    }
  }
  if (has) *has = false;
  return QByteArray();
}

ScriptedHttpServer::ScriptedHttpServer() {
  // Port 0 lets the system pick a free port, so parallel tests do not collide.
  if (!listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
}

QString ScriptedHttpServer::url(const QString& path, const QString& host) const {
  // `path` is filled in last, so an escape such as %20 in it is not taken for a placeholder.
  return QStringLiteral("%1://%2:%3%4").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), host).arg(serverPort()).arg(path);
}

void ScriptedHttpServer::useTls(const QByteArray& certificatePem, const QByteArray& keyPem) {
  tls_ = true;
  certificatePem_ = certificatePem;
  keyPem_ = keyPem;
}

bool ScriptedHttpServer::sawPath(const QByteArray& path) const {
  for (const RecordedRequest& r : requests) {
    if (r.path() == path) return true;
  }
  return false;
}

void ScriptedHttpServer::incomingConnection(qintptr descriptor) {
  QTcpSocket* socket = nullptr;
  if (tls_) {
    auto* secure = new QSslSocket(this);
    secure->setSocketDescriptor(descriptor);
    secure->setLocalCertificate(QSslCertificate(certificatePem_));
    secure->setPrivateKey(QSslKey(keyPem_, QSsl::Rsa));
    secure->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Certificate and key must be set before the handshake starts.
    secure->startServerEncryption();
    socket = secure;
  } else {
    socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
  }
  // Shared with the handler below, so the bytes of one connection survive between reads.
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
    buffer->append(socket->readAll());
    const qsizetype end = buffer->indexOf("\r\n\r\n");
    if (end < 0 || socket->property("answered").toBool()) return;
    RecordedRequest request;
    request.head = buffer->left(end);
    // A missing header converts to 0, which means an empty body.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // With a 60-byte head and a length of 5, waits until 69 bytes are there.
    if (buffer->size() < end + 4 + length) return;
    socket->setProperty("answered", true);
    request.body = buffer->mid(end + 4, length);
    // Stored before `respond` runs, so the script can count the current request too.
    requests << request;
    const ScriptedReply reply =
        respond ? respond(request) : ScriptedReply{httpResponse("404 Not Found", QByteArray(), "not found")};
    socket->write(reply.bytes);
    // Pending bytes are still written before the socket closes.
    if (!reply.holdOpen) socket->disconnectFromHost();
  });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

QByteArray httpResponse(const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

SelfSignedCertificate::SelfSignedCertificate() {
  QTemporaryDir dir;
  if (!dir.isValid()) throw std::runtime_error("no temporary folder");
  QProcess openssl;
  // `-nodes` leaves the key without a passphrase, so it loads unattended.
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                 QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
    throw std::runtime_error("openssl could not make a certificate: " + openssl.readAllStandardError().toStdString());
  }
  QFile certificate(dir.filePath(QStringLiteral("cert.pem")));
  QFile key(dir.filePath(QStringLiteral("key.pem")));
  if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) throw std::runtime_error("no certificate files");
  // Read into memory now, because the folder disappears when the constructor ends.
  certificatePem = certificate.readAll();
  keyPem = key.readAll();
}

}  // namespace testing_support
