#pragma once

// A raw HTTP server on 127.0.0.1 (random port) for tests of an HTTP client:
// each request (head and Content-Length body) is recorded, and the answer is
// whatever bytes the test scripts for its path, malformed ones included;
// the connection then closes, or stays open where the test says so. With
// `useTls` every connection is TLS with the given certificate. Runs on the
// test's event loop.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>

namespace testing_support {

struct ScriptedReply {
  QByteArray bytes;
  // Keep the connection open after the bytes (a server that stalls, or one
  // whose framing, not its closing, must end the response).
  bool holdOpen = false;
};

struct RecordedRequest {
  QByteArray head;  // request line and header lines, without the blank line
  QByteArray body;
  QByteArray requestLine() const { return head.left(head.indexOf("\r\n")); }
  QByteArray path() const { return requestLine().split(' ').value(1); }
  // The value of the first header line with this name ("" when absent);
  // `has` tells an empty value from a missing line.
  QByteArray header(const QByteArray& name, bool* has = nullptr) const;
};

class ScriptedHttpServer : public QTcpServer {
 public:
  ScriptedHttpServer();
  // "http(s)://<host>:<port>" + path.
  QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
  void useTls(const QByteArray& certificatePem, const QByteArray& keyPem);

  // Answers by path; unknown paths get a 404.
  std::function<ScriptedReply(const RecordedRequest& request)> respond;
  QList<RecordedRequest> requests;
  bool sawPath(const QByteArray& path) const;

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  bool tls_ = false;
  QByteArray certificatePem_;
  QByteArray keyPem_;
};

// "HTTP/1.1 <status>\r\n<headers>Content-Length: <n>\r\n\r\n<body>";
// `headers` holds whole lines, each ending in "\r\n".
QByteArray httpResponse(const QByteArray& status, const QByteArray& headers, const QByteArray& body);

// A self-signed certificate for 127.0.0.1 (the subject and its IP address
// name), made by openssl in a temporary folder.
struct SelfSignedCertificate {
  SelfSignedCertificate();
  QByteArray certificatePem;
  QByteArray keyPem;
};

}  // namespace testing_support
