#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 (random port) for tests: canned
// responses by path, servers that never answer, bodies cut short. Runs on
// the test's event loop; every connection is closed after one response.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

namespace testing_support {

struct LocalHttpResponse {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  // Without a length the body ends when the connection closes.
  bool sendContentLength = true;
  // Accept and read the request, never answer.
  bool hang = false;
  // Announce the whole length but send only this many body bytes, then close.
  qint64 truncateBodyAt = -1;
  // With truncateBodyAt: keep the connection open instead (a stalled server).
  bool holdOpen = false;
};

class LocalHttpServer : public QObject {
 public:
  LocalHttpServer();
  quint16 port() const { return server_.serverPort(); }
  // "http://127.0.0.1:<port>" + path.
  QString url(const QString& path) const;
  void route(const QString& path, const LocalHttpResponse& response);
  // Raw header block of the last request for the path ("" when none came).
  QByteArray lastRequestHead(const QString& path) const { return heads_.value(path); }
  int hits(const QString& path) const { return hits_.value(path); }

 private:
  void answer(class QTcpSocket* socket, const QByteArray& head);

  QTcpServer server_;
  QHash<QString, LocalHttpResponse> routes_;
  QHash<QString, QByteArray> heads_;
  QHash<QString, int> hits_;
};

// A port on 127.0.0.1 that was free a moment ago and has nobody listening.
quint16 closedLocalPort();

}  // namespace testing_support
