#pragma once

// One request of the HTTP tool, sent over an HTTP/1.1 connection of its own
// (QTcpSocket / QSslSocket) and read back exactly as the server sent it: the
// response's header lines keep their order, their spelling, repeated names
// and empty values, which a general-purpose network manager folds or drops.
//
// - http and https only; https verifies the certificate against the system's
//   authorities and the host name, as a socket does by default;
// - every connection sends `Connection: close` and carries one request;
// - three bounded waits per connection: connecting (name lookup, TCP, TLS
//   handshake and writing the request), the response head after the request
//   is written, the body after the head;
// - bodies framed by Content-Length, by chunked transfer coding or by the
//   end of the connection; none for HEAD, 1xx, 204 and 304; at most
//   `maxBodyBytes`, and the socket stops reading at that point (its read
//   buffer is bounded);
// - redirects 301, 302, 303, 305, 307 and 308 are followed up to
//   `maxRedirects` times, never from https to http; a redirect that is not
//   followed is the response. 303 and (except for HEAD) 301 and 302 go on as
//   GET without a body; on the way to another origin the typed credentials
//   (Authorization, Proxy-Authorization, Cookie) and a typed Host stay
//   behind. Cookies set on the way are sent on where they apply;
// - credentials in the address answer a Basic challenge once;
// - no Accept-Encoding unless typed: the body is what the server sent.
//
// Everything runs on the calling thread's event loop.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using HttpHeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpExchangeRequest {
  QByteArray method;  // a checked token
  QUrl url;           // http or https
  // Typed header lines (checked names and values); each replaces the header
  // of the same name that would have been sent.
  HttpHeaderList headers;
  // Sent with its Content-Length when present, even when empty.
  std::optional<QByteArray> body;
};

struct HttpExchangeLimits {
  int connectMs = 8000;
  int headMs = 8000;
  int bodyMs = 8000;
  qint64 maxBodyBytes = 32LL * 1024 * 1024;
  int maxRedirects = 50;
};

struct HttpExchangeResponse {
  int status = 0;
  QByteArray reason;
  HttpHeaderList headers;  // as received, in order
  QByteArray body;
};

struct HttpExchangeResult {
  enum class Kind { Response, Failed, TimedOut };
  Kind kind = Kind::Failed;
  QString error;  // Failed and TimedOut
  HttpExchangeResponse response;
};

namespace http_exchange {

// Starts the exchange at once. `done` is called once, on this thread, with
// the final response or the failure, unless `owner` is destroyed first:
// that cancels the exchange and drops its connection.
void start(QObject* owner, HttpExchangeRequest request, const HttpExchangeLimits& limits,
           std::function<void(HttpExchangeResult)> done);

}  // namespace http_exchange
