/*
 * Answers HTTP requests on a loopback port with canned responses. Each accepted socket gathers
 * bytes until the header block is complete, then the request's path picks the response, or a 404
 * if it has no route. The head and a hit count are recorded per path before anything is sent, so
 * requests left hanging count too.
 */
#include "support/local_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <stdexcept>

namespace testing_support {

LocalHttpServer::LocalHttpServer() {
  if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      socket->setParent(this);
      // The head may arrive over several reads, so the bytes collect in a buffer shared with the
      // handler.
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        // One answer per connection: later bytes, such as a request body, add no second hit.
        if (socket->property("answered").toBool()) return;
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        socket->setProperty("answered", true);
        answer(socket, buffer->left(end));
      });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

QString LocalHttpServer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LocalHttpServer::route(const QString& path, const LocalHttpResponse& response) { routes_[path] = response; }

namespace {

QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

void LocalHttpServer::answer(QTcpSocket* socket, const QByteArray& head) {
  const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
  // The path keeps its query string, so "/a?x=1" does not match a route for "/a".
  const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
  heads_[path] = head;
  hits_[path] += 1;
  LocalHttpResponse response;
  if (routes_.contains(path)) {
    response = routes_.value(path);
  } else {
    response.status = 404;
    response.body = "not found";
  }
  if (response.hang) return;

  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // The full size is announced even when the body is cut: 10 bytes with truncateBodyAt 4 declare
  // 10 and send 4.
  if (response.sendContentLength) out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += response.truncateBodyAt >= 0 ? response.body.left(response.truncateBodyAt) : response.body;
  socket->write(out);
  if (response.truncateBodyAt >= 0 && response.holdOpen) return;
  // Closes only after the pending bytes are written.
  socket->disconnectFromHost();
}

quint16 closedLocalPort() {
  // Port 0 lets the system choose a free port.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace testing_support
