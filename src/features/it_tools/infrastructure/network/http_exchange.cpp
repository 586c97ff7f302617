/*
 * Performs one HTTP or HTTPS request over a Qt socket and passes one result to a callback,
 * following redirects and answering a Basic challenge on the way. An Exchange writes the request
 * once the connection is ready and feeds the received bytes to a ResponseReader, a state machine
 * that pauses at the final head, so the exchange can turn to another request before taking a body.
 * Each redirect or retry gets a new socket and reader, while cookies, redirect count and the
 * rewritten request carry over. One timer covers the phases in turn. Responses, failures and
 * timeouts all leave through finish().
 */
#include "features/it_tools/infrastructure/network/http_exchange.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>

namespace http_exchange {

namespace {

// The socket stops taking bytes from the connection while this much waits
// to be read, so a fast server cannot fill memory between two reads.
constexpr qint64 kSocketReadBufferBytes = 1024 * 1024;
constexpr qint64 kReadChunkBytes = 256 * 1024;
// Status line and header lines together (interim responses included).
constexpr qint64 kMaxHeadBytes = 256 * 1024;
// A chunk-size or trailer line.
constexpr qsizetype kMaxBodyLineBytes = 8 * 1024;

// Texts of failures the network stack reported the same way before.
const char* const kConnectionClosed = "Connection closed";

// The text names 32 MB outright, while the reader checks the `maxBodyBytes` it was given; a change
// to that limit needs a change here.
QString bodyCapText() { return QStringLiteral("响应内容超过 32 MB，已停止读取。"); }

bool sameName(const QByteArray& a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Returns a pointer into `headers`, valid until the list is changed.
const QByteArray* firstHeader(const HttpHeaderList& headers, const char* name) {
  for (const auto& [n, v] : headers) {
    if (sameName(n, name)) return &v;
  }
  return nullptr;
}

// Treats repeated fields as one list: "gzip" and "chunked" on two lines give "gzip,chunked", so
// the last coding can be found across lines.
QByteArray joinedHeader(const HttpHeaderList& headers, const char* name) {
  QByteArray joined;
  for (const auto& [n, v] : headers) {
    if (!sameName(n, name)) continue;
    if (!joined.isEmpty()) joined += ',';
    joined += v;
  }
  return joined;
}

void removeHeader(HttpHeaderList& headers, const char* name) {
  headers.erase(std::remove_if(headers.begin(), headers.end(), [name](const auto& h) { return sameName(h.first, name); }),
                headers.end());
}

// Replaces the value of the first match and keeps its place and spelling; without a match the
// header is appended.
void setHeader(HttpHeaderList& headers, const char* name, const QByteArray& value) {
  for (auto& [n, v] : headers) {
    if (sameName(n, name)) {
      v = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A Content-Length that frames the body: one decimal number, or the same
// number repeated ("5, 5"). Anything else is ignored and the body runs to
// the end of the connection.
std::optional<qint64> contentLength(const HttpHeaderList& headers) {
  std::optional<qint64> length;
  for (const auto& [name, value] : headers) {
    if (!sameName(name, "content-length")) continue;
    for (const QByteArray& part : value.split(',')) {
      const QByteArray digits = part.trimmed();
      // At most 18 digits are accepted, which fits a qint64, so toLongLong cannot overflow.
      if (digits.isEmpty() || digits.size() > 18 ||
          !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return std::nullopt;
      }
      const qint64 n = digits.toLongLong();
      if (length && *length != n) return std::nullopt;
      length = n;
    }
  }
  return length;
}

// Reads one response from the bytes of a connection, step by step.
class ResponseReader {
 public:
  // NeedMore is also what startBody() answers when it has merely chosen the next state; run() then
  // carries on and does not wait.
  enum class Step { NeedMore, Head, Done, Failed };

  ResponseReader(bool headRequest, qint64 maxBodyBytes) : headRequest_(headRequest), maxBody_(maxBodyBytes) {}

  void append(const QByteArray& bytes) { buffer_.append(bytes); }
  // The connection has ended: a body read to the end is complete, anything
  // else was cut short.
  void close() { closed_ = true; }
  bool receivedNothing() const { return headBytes_ == 0 && buffer_.isEmpty(); }

  // Works through the bytes received so far. Answers Head once, when the
  // final response's head is complete (before any of its body is taken).
  Step advance() {
    // run() moves `pos_` forward over the bytes it uses, and they are cut from the buffer once at
    // the end. Cutting after each line would shift the remaining bytes every time.
    const Step step = run();
    if (pos_ > 0) {
      buffer_.remove(0, pos_);
      pos_ = 0;
    }
    return step;
  }

  const QString& fault() const { return fault_; }
  HttpExchangeResponse& response() { return response_; }

 private:
  // The usual path is StatusLine, HeaderLines, BodyStart, then one of three framings: Sized;
  // ChunkSize, ChunkData and ChunkEnd in a loop until Trailers; or ToClose. An interim response
  // leads from HeaderLines back to StatusLine.
  enum class State { StatusLine, HeaderLines, BodyStart, Sized, ChunkSize, ChunkData, ChunkEnd, Trailers, ToClose, Done, Failed };

  Step fail(const QString& text) {
    state_ = State::Failed;
    fault_ = text;
    return Step::Failed;
  }

  // The next line without its line feed (and carriage return), or none
  // while it is incomplete.
  std::optional<QByteArray> line() {
    // With "OK\r\nAB" pending from position 0 this gives "OK" and moves `pos_` to 4. An incomplete
    // line leaves `pos_` alone, so it is searched again when more bytes are there.
    const qsizetype end = buffer_.indexOf('\n', pos_);
    if (end < 0) return std::nullopt;
    QByteArray text = buffer_.mid(pos_, end - pos_);
    if (text.endsWith('\r')) text.chop(1);
    pos_ = end + 1;
    return text;
  }
  qsizetype pending() const { return buffer_.size() - pos_; }

  // Returns no line in two cases: `*stop` untouched (NeedMore) means wait for bytes, and Failed
  // means give up. Callers must start with `stop` at NeedMore and return it.
  std::optional<QByteArray> headLine(Step* stop) {
    const qsizetype before = pos_;
    std::optional<QByteArray> text = line();
    headBytes_ += text ? pos_ - before : 0;
    // The unfinished line is counted too, so a server that never sends a line feed still meets the
    // limit. Finished lines count with their line ends.
    if (headBytes_ + (text ? 0 : pending()) > kMaxHeadBytes) {
      *stop = fail(QStringLiteral("响应头超过 256 KB，已停止读取。"));
      return std::nullopt;
    }
    if (!text && closed_) *stop = fail(QString::fromLatin1(kConnectionClosed));
    return text;
  }

  std::optional<QByteArray> bodyLine(Step* stop) {
    std::optional<QByteArray> text = line();
    if (!text && pending() > kMaxBodyLineBytes) *stop = fail(QStringLiteral("响应的分块数据无效。"));
    // Set after the length test, so for an overlong unfinished line on a closed connection the
    // cut-short text is the one reported.
    if (!text && closed_) *stop = cutShort();
    return text;
  }

  Step cutShort() { return fail(QStringLiteral("连接在响应接收完整前已关闭。")); }

  // Moves up to `remaining_` pending bytes into the body.
  void takeBody() {
    // With 10 bytes remaining and 4 pending, 4 are taken and 6 remain. Bytes beyond `remaining_`
    // stay in the buffer for the next state.
    const qint64 n = std::min<qint64>(remaining_, pending());
    response_.body.append(buffer_.constData() + pos_, n);
    pos_ += n;
    remaining_ -= n;
  }

  bool statusLine(const QByteArray& text) {
    // "HTTP/1.1 200 OK": a version, three digits, an optional reason.
    static const QRegularExpression pattern(QStringLiteral("^HTTP/\\d(?:\\.\\d)? (\\d{3})(?: (.*))?$"));
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(text));
    if (!m.hasMatch()) return false;
    response_.status = m.captured(1).toInt();
    // Latin-1 maps each byte to one character, so a position in the match is also a byte position
    // in `text`. In "HTTP/1.1 200 OK" the reason starts at 13; with no reason the position is -1.
    const qsizetype reasonAt = m.capturedStart(2);
    response_.reason = reasonAt < 0 ? QByteArray() : text.mid(reasonAt);
    // Drops the headers of an interim response, so that the final one starts with an empty list.
    response_.headers.clear();
    return true;
  }

  void headerLine(const QByteArray& text) {
    if (text.startsWith(' ') || text.startsWith('\t')) {
      // A folded line continues the value above it.
      if (response_.headers.empty()) return;
      QByteArray& value = response_.headers.back().second;
      const QByteArray more = text.trimmed();
      // "a" followed by the folded line "  b" becomes "a b".
      if (!more.isEmpty()) value += (value.isEmpty() ? QByteArray() : QByteArray(" ")) + more;
      return;
    }
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0) return;  // not a header line
    const QByteArray name = text.left(colon).trimmed();
    if (name.isEmpty()) return;
    // Only the first colon separates, so a value such as "example:80" keeps its own.
    response_.headers.emplace_back(name, text.mid(colon + 1).trimmed());
  }

  Step startBody() {
    const int status = response_.status;
    // Must come before the framing headers: an answer to HEAD may carry a Content-Length although
    // no body follows. Of the statuses below 200, just 101 gets this far.
    if (headRequest_ || status < 200 || status == 204 || status == 304) {
      state_ = State::Done;
      return Step::NeedMore;
    }
    const QByteArray codings = joinedHeader(response_.headers, "transfer-encoding");
    if (!codings.isEmpty()) {
      // Transfer-Encoding is looked at before Content-Length and wins over it. "gzip, chunked" is
      // read as chunks; when another coding comes last, the body runs to the close. Codings other
      // than chunked are left in the body as received.
      const bool chunked = codings.split(',').last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
      state_ = chunked ? State::ChunkSize : State::ToClose;
      return Step::NeedMore;
    }
    if (const auto length = contentLength(response_.headers)) {
      // A declared length over the limit fails at once, before any body byte is stored.
      if (*length > maxBody_) return fail(bodyCapText());
      remaining_ = *length;
      state_ = State::Sized;
      return Step::NeedMore;
    }
    state_ = State::ToClose;
    return Step::NeedMore;
  }

  Step run() {
    Step stop = Step::NeedMore;
    // Loops as long as the buffered bytes allow progress; `continue` inside the switch starts the
    // next state. One call can therefore go from the status line to the head, or through many
    // chunks.
    for (;;) {
      switch (state_) {
        case State::StatusLine: {
          const auto text = headLine(&stop);
          if (!text) return stop;
          if (text->isEmpty()) continue;  // blank lines before a response are allowed
          if (!statusLine(*text)) return fail(QStringLiteral("响应不是有效的 HTTP 响应。"));
          state_ = State::HeaderLines;
          continue;
        }
        case State::HeaderLines: {
          const auto text = headLine(&stop);
          if (!text) return stop;
          if (!text->isEmpty()) {
            headerLine(*text);
            continue;
          }
          // 1xx answers other than 101 come before the real one.
          if (response_.status < 200 && response_.status != 101) {
            state_ = State::StatusLine;
            continue;
          }
          // The state is set before returning, so the next advance() begins with the body and Head
          // is not reported twice.
          state_ = State::BodyStart;
          return Step::Head;
        }
        case State::BodyStart:
          if (startBody() == Step::Failed) return Step::Failed;
          continue;
        case State::Sized:
        case State::ChunkData:
          takeBody();
          // A length of 0 takes nothing and passes straight on to Done, without waiting for the
          // connection to close.
          if (remaining_ > 0) return closed_ ? cutShort() : Step::NeedMore;
          state_ = state_ == State::Sized ? State::Done : State::ChunkEnd;
          continue;
        case State::ChunkSize: {
          const auto text = bodyLine(&stop);
          if (!text) return stop;
          const qsizetype extension = text->indexOf(';');
          const QByteArray digits = (extension < 0 ? *text : text->left(extension)).trimmed();
          // 15 hex digits are at most 60 bits and fit a qint64. "1A;name=x" loses its extension
          // and gives 26 bytes.
          if (digits.isEmpty() || digits.size() > 15 || !std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            return fail(QStringLiteral("响应的分块数据无效。"));
          }
          const qint64 size = digits.toLongLong(nullptr, 16);
          if (size == 0) {
            state_ = State::Trailers;
            continue;
          }
          // Checks the total so far plus the announced chunk, so a body of many small chunks is
          // limited just like one large chunk.
          if (response_.body.size() + size > maxBody_) return fail(bodyCapText());
          remaining_ = size;
          state_ = State::ChunkData;
          continue;
        }
        case State::ChunkEnd: {
          const auto text = bodyLine(&stop);
          if (!text) return stop;
          // The line end after the chunk's data must follow at once; other bytes here mean that
          // the announced size and the data disagree.
          if (!text->isEmpty()) return fail(QStringLiteral("响应的分块数据无效。"));
          state_ = State::ChunkSize;
          continue;
        }
        case State::Trailers: {
          // Trailer fields are read past, not shown; a server that closes
          // instead of sending the last empty line has sent the whole body.
          if (const std::optional<QByteArray> text = line()) {
            if (text->isEmpty()) state_ = State::Done;
            continue;
          }
          if (pending() > kMaxBodyLineBytes) return fail(QStringLiteral("响应的分块数据无效。"));
          if (!closed_) return Step::NeedMore;
          state_ = State::Done;
          continue;
        }
        case State::ToClose:
          // This framing has no length to check beforehand, so the limit is tested after
          // appending, and the excess is no more than what was buffered.
          response_.body.append(buffer_.constData() + pos_, pending());
          pos_ = buffer_.size();
          if (response_.body.size() > maxBody_) return fail(bodyCapText());
          if (!closed_) return Step::NeedMore;
          state_ = State::Done;
          continue;
        case State::Done:
          return Step::Done;
        case State::Failed:
          return Step::Failed;
      }
    }
  }

  const bool headRequest_;
  const qint64 maxBody_;
  State state_ = State::StatusLine;
  QByteArray buffer_;
  qsizetype pos_ = 0;
  bool closed_ = false;
  // Not reset between interim responses, so an endless run of them also reaches the head limit.
  qint64 headBytes_ = 0;
  // Bytes still to come of the sized body or of the current chunk.
  qint64 remaining_ = 0;
  QString fault_;
  HttpExchangeResponse response_;
};

bool isHttps(const QUrl& url) { return url.scheme() == QLatin1String("https"); }
// Fills in the scheme's default, so that a URL with port 443 written out and one without it
// compare as the same https origin.
int portOf(const QUrl& url) { return url.port(isHttps(url) ? 443 : 80); }

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// The path and query as sent on the request line; dot segments resolved.
QByteArray requestTarget(QUrl url) {
  QUrl::FormattingOptions format = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded;
  if (url.path().isEmpty()) {
    url.setPath(QStringLiteral("/"));
  } else {
    format |= QUrl::NormalizePathSegments;
  }
  return url.toEncoded(format);
}

QByteArray hostHeader(const QUrl& url) {
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  // QUrl gives an IPv6 host without brackets, and they are needed to tell the address from the
  // port: "::1" with port 8080 becomes "[::1]:8080". A port is added only when the URL states one.
  if (QHostAddress(QString::fromLatin1(host)).protocol() == QAbstractSocket::IPv6Protocol) host = '[' + host + ']';
  if (url.port() != -1) host += ':' + QByteArray::number(url.port());
  return host;
}

// The user's languages, the way the request headers always named them.
QByteArray acceptLanguage() {
  // "de_DE" gives "de-DE,en,*", "en_US" gives "en-US,*", and the "C" locale gives "en,*".
  const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
  if (locale == QLatin1String("C")) return "en,*";
  if (locale.startsWith(QLatin1String("en-"))) return (locale + QStringLiteral(",*")).toLatin1();
  return (locale + QStringLiteral(",en,*")).toLatin1();
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

bool offersBasic(const HttpHeaderList& headers) {
  // Finds the scheme at the start or after a comma, as in "Negotiate, Basic realm=x". It must be a
  // whole word, so "basicx" does not match.
  static const QRegularExpression basic(QStringLiteral("(?:^|,)\\s*basic(?:\\s|,|$)"), QRegularExpression::CaseInsensitiveOption);
  for (const auto& [name, value] : headers) {
    if (sameName(name, "www-authenticate") && basic.match(QString::fromLatin1(value)).hasMatch()) return true;
  }
  return false;
}

// Lives as a child of `owner` and deletes itself after reporting. When the owner is destroyed
// first, the exchange and its socket go with it and the callback is not called.
class Exchange : public QObject {
 public:
  using Done = std::function<void(HttpExchangeResult)>;

  Exchange(QObject* owner, HttpExchangeRequest request, const HttpExchangeLimits& limits, Done done)
      : QObject(owner), request_(std::move(request)), limits_(limits), done_(std::move(done)) {
    phase_.setSingleShot(true);
    // Kind and message are read when the timer fires, so they are those of the latest arm().
    connect(&phase_, &QTimer::timeout, this, [this] { end(phaseKind_, phaseMessage_); });
  }

  // Opens the connection of the current request. Queued, so that even a
  // failure at once reaches the caller after it has returned.
  void startSoon() {
    QMetaObject::invokeMethod(this, [this] { connectNow(); }, Qt::QueuedConnection);
  }

 private:
  // Starting the timer again replaces the running one: each phase has its full time, and no two
  // limits run together.
  void arm(int ms, const QString& message, HttpExchangeResult::Kind kind) {
    phaseMessage_ = message;
    phaseKind_ = kind;
    phase_.start(ms);
  }

  void connectNow() {
    if (finished_) return;
    // Per-connection state is reset here. Without a reader, checkWritten() and readSome() do
    // nothing until sendRequest() creates the new one.
    written_ = false;
    reader_.reset();
    // Plain http never loads the TLS backend.
    QSslSocket* tls = isHttps(request_.url) ? new QSslSocket(this) : nullptr;
    tls_ = tls;
    socket_ = tls ? tls : new QTcpSocket(this);
    socket_->setReadBufferSize(kSocketReadBufferBytes);
    if (tls) {
      // Over TLS the request has to wait for `encrypted`; a plain connection can send as soon as
      // it is connected.
      connect(tls, &QSslSocket::encrypted, this, [this] { sendRequest(); });
      connect(tls, &QSslSocket::encryptedBytesWritten, this, [this] { checkWritten(); });
    } else {
      connect(socket_, &QTcpSocket::connected, this, [this] { sendRequest(); });
    }
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { checkWritten(); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { readSome(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) { socketFailed(error); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { socketClosed(); });
    // Runs until another phase is armed, so this limit spans name lookup, connecting, the TLS
    // handshake and sending the request. A limit of 1500 ms shows as 1.5 in the text.
    arm(limits_.connectMs, QStringLiteral("连接超时（%1 秒）。").arg(limits_.connectMs / 1000.0), HttpExchangeResult::Kind::Failed);
    const QString host = request_.url.host(QUrl::FullyEncoded);
    const auto port = static_cast<quint16>(portOf(request_.url));
    if (tls) {
      // The default configuration: the system's authorities, the host name
      // checked against the certificate.
      tls->connectToHostEncrypted(host, port);
    } else {
      socket_->connectToHost(host, port);
    }
  }

  void dropSocket() {
    if (!socket_) return;
    // Disconnected first, because abort() can emit signals that would re-enter this object. The
    // deletion is deferred, since this may run inside one of the socket's own signals.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
    tls_ = nullptr;
  }

  QByteArray requestBytes() const {
    HttpHeaderList lines{{"Host", hostHeader(request_.url)}};
    for (const auto& [name, value] : request_.headers) {
      if (sameName(name, "host")) {
        // A Host given by the caller takes the place of the computed one, so exactly that line
        // stays first and no default Host is sent beside it.
        lines.front() = {name, value};
      } else {
        lines.emplace_back(name, value);
      }
    }
    // Defaults fill in just the names the caller left out. "Connection: close" asks the server to
    // end the connection after its response, which is what ends a body without a length.
    HttpHeaderList defaults{{"User-Agent", "Mozilla/5.0"}, {"Accept-Language", acceptLanguage()}, {"Connection", "close"}};
    if (request_.body) defaults.emplace_back("Content-Length", QByteArray::number(request_.body->size()));
    for (const auto& [name, value] : defaults) {
      if (!firstHeader(request_.headers, name.constData())) lines.emplace_back(name, value);
    }
    QByteArray out = request_.method + ' ' + requestTarget(request_.url) + " HTTP/1.1\r\n";
    for (const auto& [name, value] : lines) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (request_.body) out += *request_.body;
    return out;
  }

  void sendRequest() {
    if (finished_) return;
    reader_.emplace(request_.method == "HEAD", limits_.maxBodyBytes);
    socket_->write(requestBytes());
  }

  void checkWritten() {
    // During the TLS handshake bytes are written before a reader exists, and those do not count.
    // Over TLS both counters must be zero, as plain bytes may be gone while their encrypted form
    // still waits.
    if (finished_ || written_ || !reader_ || socket_->bytesToWrite() > 0 ||
        (tls_ && tls_->encryptedBytesToWrite() > 0)) {
      return;
    }
    written_ = true;
    // A server may answer before the request is fully sent. The body limit is then already running
    // and must not be replaced by the head limit.
    if (!headSeen_) {
      arm(limits_.headMs, QStringLiteral("请求超时（%1 秒）。").arg(limits_.headMs / 1000.0), HttpExchangeResult::Kind::TimedOut);
    }
  }

  void readSome() {
    if (finished_ || !reader_) return;
    while (socket_->bytesAvailable() > 0) reader_->append(socket_->read(kReadChunkBytes));
    pump();
  }

  void pump() {
    for (;;) {
      switch (reader_->advance()) {
        case ResponseReader::Step::NeedMore:
          return;
        case ResponseReader::Step::Head:
          // On false the socket is gone and a new request is queued, so the old reader must not be
          // advanced further.
          if (!takeHead()) return;
          continue;
        case ResponseReader::Step::Done: {
          HttpExchangeResult result;
          result.kind = HttpExchangeResult::Kind::Response;
          result.response = std::move(reader_->response());
          return finish(std::move(result));
        }
        case ResponseReader::Step::Failed:
          return end(HttpExchangeResult::Kind::Failed, reader_->fault());
      }
    }
  }

  void socketFailed(QAbstractSocket::SocketError error) {
    if (finished_) return;
    switch (error) {
      case QAbstractSocket::RemoteHostClosedError:
        // A remote close is a normal end for a body without a length, so the reader decides
        // whether the response is complete.
        return socketClosed();
      case QAbstractSocket::HostNotFoundError:
        return end(HttpExchangeResult::Kind::Failed, QStringLiteral("Host %1 not found").arg(request_.url.host()));
      case QAbstractSocket::ConnectionRefusedError:
        return end(HttpExchangeResult::Kind::Failed, QStringLiteral("Connection refused"));
      case QAbstractSocket::SocketTimeoutError:
        return end(HttpExchangeResult::Kind::Failed, QStringLiteral("Socket operation timed out"));
      case QAbstractSocket::SslHandshakeFailedError:
        return end(HttpExchangeResult::Kind::Failed, QStringLiteral("SSL handshake failed: ") + socket_->errorString());
      default:
        return end(HttpExchangeResult::Kind::Failed, socket_->errorString());
    }
  }

  void socketClosed() {
    if (finished_) return;
    if (!reader_) return end(HttpExchangeResult::Kind::Failed, QString::fromLatin1(kConnectionClosed));
    while (socket_->bytesAvailable() > 0) reader_->append(socket_->read(kReadChunkBytes));
    // Called after the socket has been drained; the other way round, the last bytes would be
    // missing when the reader judges the end.
    reader_->close();
    pump();
  }

  // The final head of the current connection. Answers false when the
  // exchange moved on to another request instead.
  bool takeHead() {
    headSeen_ = true;
    arm(limits_.bodyMs, QStringLiteral("请求超时（%1 秒）。").arg(limits_.bodyMs / 1000.0), HttpExchangeResult::Kind::TimedOut);
    const HttpExchangeResponse& response = reader_->response();
    for (const auto& [name, value] : response.headers) {
      // Cookies are stored before the redirect is considered, so that the next request can already
      // carry those set by the redirect itself.
      if (sameName(name, "set-cookie")) cookies_.setCookiesFromUrl(QNetworkCookie::parseCookies(value), request_.url);
    }
    if (const auto target = redirectTarget(response)) {
      follow(*target, response.status);
      return false;
    }
    // Credentials from the URL are sent after the server asks for Basic, once per URL, and never
    // over an Authorization header already present. A second 401 is delivered as the response.
    if (response.status == 401 && !challengeAnswered_ && !request_.url.userName().isEmpty() &&
        !firstHeader(request_.headers, "authorization") && offersBasic(response.headers)) {
      challengeAnswered_ = true;
      // Fully decoded, because the header needs the real characters: a user name written "a%40b"
      // in the URL is sent as "a@b".
      const QString pair = request_.url.userName(QUrl::FullyDecoded) + QLatin1Char(':') + request_.url.password(QUrl::FullyDecoded);
      setHeader(request_.headers, "Authorization", "Basic " + pair.toUtf8().toBase64());
      restart();
      return false;
    }
    return true;
  }

  std::optional<QUrl> redirectTarget(const HttpExchangeResponse& response) const {
    // With no target, the redirect response itself goes to the caller as the result. If
    // `maxRedirects` is 5, five are followed and the sixth is delivered.
    if (!isRedirectStatus(response.status) || redirects_ >= limits_.maxRedirects) return std::nullopt;
    const QByteArray* location = firstHeader(response.headers, "location");
    if (!location) return std::nullopt;
    QUrl target = QUrl::fromEncoded(*location);
    if (!target.isValid()) return std::nullopt;
    if (target.isRelative()) target = request_.url.resolved(target);
    const QString scheme = target.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    // A step from https down to http is not followed, so the request is not repeated unencrypted.
    if (isHttps(request_.url) && !isHttps(target)) return std::nullopt;
    return target;
  }

  void follow(const QUrl& target, int status) {
    ++redirects_;
    // 307 and 308 repeat the request with its method and body. The other statuses turn it into a
    // GET without a body, with HEAD staying HEAD, and the headers describing the old body go too.
    if (status != 307 && status != 308) {
      if (request_.method != "HEAD") request_.method = "GET";
      request_.body.reset();
      removeHeader(request_.headers, "content-type");
      removeHeader(request_.headers, "content-length");
    }
    // Must run before `request_.url` is replaced below. Scheme and port count as well, so going
    // from http to https on the same host also drops these headers.
    if (!sameOrigin(request_.url, target)) {
      for (const char* name : {"authorization", "proxy-authorization", "cookie", "host"}) removeHeader(request_.headers, name);
    }
    request_.url = target;
    const QList<QNetworkCookie> cookies = cookies_.cookiesForUrl(target);
    if (!cookies.isEmpty()) {
      QList<QByteArray> pairs;
      for (const QNetworkCookie& cookie : cookies) pairs << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
      // When the jar has cookies for the target, they replace a Cookie header given by the caller;
      // otherwise that header stays, if the origin is the same.
      setHeader(request_.headers, "Cookie", pairs.join("; "));
    }
    // The new URL may name its own user, so it may answer one challenge of its own.
    challengeAnswered_ = false;
    restart();
  }

  void restart() {
    dropSocket();
    // Cleared so that checkWritten() arms the head limit again for the new connection.
    headSeen_ = false;
    startSoon();
  }

  void end(HttpExchangeResult::Kind kind, const QString& error) {
    HttpExchangeResult result;
    result.kind = kind;
    result.error = error;
    finish(std::move(result));
  }

  void finish(HttpExchangeResult result) {
    // The first ending wins; later signals or a late timeout find `finished_` set and do nothing.
    if (finished_) return;
    finished_ = true;
    phase_.stop();
    dropSocket();
    // Moved to a local so that the call below needs no member of this object, whose deletion is
    // already scheduled.
    Done done = std::move(done_);
    deleteLater();
    done(std::move(result));
  }

  HttpExchangeRequest request_;
  const HttpExchangeLimits limits_;
  Done done_;
  QTimer phase_;
  QString phaseMessage_;
  HttpExchangeResult::Kind phaseKind_ = HttpExchangeResult::Kind::Failed;
  QTcpSocket* socket_ = nullptr;
  QSslSocket* tls_ = nullptr;  // the same socket, for https
  std::optional<ResponseReader> reader_;
  // Belongs to this one exchange: cookies pass from redirect to redirect, but not from one call of
  // start() to the next.
  QNetworkCookieJar cookies_;
  bool written_ = false;
  bool headSeen_ = false;
  bool challengeAnswered_ = false;
  // Counts redirects over all connections of the exchange; the retry after a 401 is not counted.
  int redirects_ = 0;
  bool finished_ = false;
};

}  // namespace

void start(QObject* owner, HttpExchangeRequest request, const HttpExchangeLimits& limits,
           std::function<void(HttpExchangeResult)> done) {
  (new Exchange(owner, std::move(request), limits, std::move(done)))->startSoon();
}

}  // namespace http_exchange
