/*
 * Turns typed text into a port probe, a DNS lookup or an HTTP request and delivers the outcome
 * through a future. Each entry point creates a shared `Run` and takes its future before checking
 * the input, so refused input finishes the run before the future is returned. Accepted input goes
 * on through callbacks that capture the `Run` by value, which keeps it alive while Qt holds them.
 * Sockets, timers and connections hang on the run's holder object, so the first `finish` delivers
 * the result and also schedules their removal. The probe and the lookup share `resolve`; the HTTP
 * run leaves names to the exchange.
 */
#include "features/it_tools/infrastructure/network/network_tool_runs.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <memory>

#include "features/it_tools/domain/generators/generator_tools.h"
#include "features/it_tools/infrastructure/network/http_exchange.h"

namespace network_tool_runs {

namespace {

using network_tool_text::exceptionText;

// One run: its promise, the objects it owns on the calling thread, and the
// guarantee that it ends once.
class Run {
 public:
  // The promise is started here so that the future already counts as running when it is handed
  // out.
  Run() : holder_(new QObject) { promise_.start(); }
  // After `finish` the holder is null and nothing is deleted here; before it, the child sockets
  // and the callbacks bound to the holder go too.
  ~Run() { delete holder_; }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Null once the run has finished, so a step that creates sockets or timers must come before
  // `finish`.
  QObject* holder() const { return holder_; }
  QFuture<NetworkToolOutcome> future() { return promise_.future(); }
  bool finished() const { return finished_; }

  // Competing endings such as connected, error and time limit need no coordination: the first one
  // wins and later calls are dropped. The callbacks bound to the holder own the `Run`, and the
  // `Run` owns the holder; deleting the holder breaks that cycle and lets the run be freed.
  void finish(NetworkToolOutcome outcome) {
    if (finished_) return;
    finished_ = true;
    promise_.addResult(std::move(outcome));
    promise_.finish();
    // Sockets and managers go after the current event has been handled.
    holder_->deleteLater();
    // Cleared so that the destructor does not delete an object already queued for deletion.
    holder_ = nullptr;
  }

 private:
  QPromise<NetworkToolOutcome> promise_;
  QObject* holder_;
  bool finished_ = false;
};

// `stored` carries the accepted inputs of a port probe that failed; refusals and failed DNS and
// HTTP runs leave it empty.
NetworkToolOutcome failureOutcome(const QString& error, const QString& label,
                                  std::vector<std::pair<QString, QString>> stored = {}) {
  NetworkToolOutcome o;
  o.error = error;
  o.resultLabel = label;
  o.stored = std::move(stored);
  return o;
}

// Input refused before anything was sent.
NetworkToolOutcome refusedOutcome(const QString& error, const QString& label) {
  NetworkToolOutcome o = failureOutcome(error, label);
  o.refused = true;
  return o;
}

// Resolves `host` through the system resolver with a time limit; calls
// `done` once with the addresses or an error text.
void resolve(const std::shared_ptr<Run>& run, const QString& host, int limitMs,
             std::function<void(QList<QHostAddress>, QString)> done) {
  // Shared by pointer because `once` is copied into both callbacks below. The timer is not stopped
  // by an answer: with a limit of 10000 ms and an answer at 9500 ms it still fires during a 2000
  // ms connect, and the flag keeps `done` from running twice.
  auto answered = std::make_shared<bool>(false);
  auto once = [answered, done](QList<QHostAddress> addresses, QString error) {
    if (*answered) return;
    *answered = true;
    done(std::move(addresses), std::move(error));
  };
  const int id = QHostInfo::lookupHost(host, run->holder(), [once](const QHostInfo& info) {
    if (info.error() != QHostInfo::NoError) {
      once({}, info.errorString());
    } else {
      once(info.addresses(), QString());
    }
  });
  // Dividing by 1000.0 keeps fractions in the text: 1500 ms is shown as 1.5 seconds.
  QTimer::singleShot(limitMs, run->holder(), [id, once, limitMs] {
    QHostInfo::abortHostLookup(id);
    once({}, exceptionText(QStringLiteral("域名解析超时（%1 秒）。").arg(limitMs / 1000.0)));
  });
}

QString familyName(const QHostAddress& address) {
  return address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("IPv6") : QStringLiteral("IPv4");
}

QStringList addressTexts(const QList<QHostAddress>& addresses) {
  QStringList texts;
  for (const QHostAddress& a : addresses) texts << a.toString();
  return texts;
}

// One entry per header name (compared without case), at its first place
// and in its first spelling; the values of a repeated name are joined by
// line feeds, which the display splits again. Empty values stay.
std::vector<std::pair<QString, QString>> shownHeaders(const HttpHeaderList& received) {
  std::vector<std::pair<QString, QString>> shown;
  for (const auto& [rawName, rawValue] : received) {
    const QString name = QString::fromLatin1(rawName);
    const QString value = QString::fromUtf8(rawValue);
    // A linear search keeps the order of arrival without a second index. `Set-Cookie: a` followed
    // by `set-cookie: b` gives one entry, `Set-Cookie`, holding a, a line feed and b.
    auto same = std::find_if(shown.begin(), shown.end(),
                             [&](const auto& entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (same == shown.end()) {
      shown.emplace_back(name, value);
    } else {
      same->second += QLatin1Char('\n') + value;
    }
  }
  return shown;
}

}  // namespace

// Resolves the host, then makes one TCP connect or sends one UDP datagram; the reported time
// starts after the name lookup. A UDP probe without a reply still gives a report, while a TCP
// connect that fails or times out is a failure.
QFuture<NetworkToolOutcome> probePort(const QString& hostText, const QString& portText, const QString& protocolText,
                                      const NetworkToolLimits& limits) {
  auto run = std::make_shared<Run>();
  QFuture<NetworkToolOutcome> future = run->future();
  const QString host = hostText.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : hostText.trimmed();
  const auto port = generator_fields::parseInteger(portText.trimmed());
  // An exact comparison: any text other than "udp" selects TCP, and `stored` then records "tcp".
  const bool udp = protocolText == QLatin1String("udp");
  // The range is checked before the value is narrowed to int and later to quint16. 0x1BB passes as
  // 443; 0 and 65536 are refused.
  if (!port || *port < 1 || *port > 65535) {
    run->finish(refusedOutcome(QStringLiteral("请输入有效的端口（1-65535）。"), QStringLiteral("未运行")));
    return future;
  }
  const int portNumber = static_cast<int>(*port);
  const std::vector<std::pair<QString, QString>> stored{{QStringLiteral("protocol"), udp ? QStringLiteral("udp") : QStringLiteral("tcp")},
                                                        {QStringLiteral("host"), host},
                                                        {QStringLiteral("port"), QString::number(portNumber)}};
  const QString failed = QStringLiteral("查询失败");
  // Captures are copies, `limits` included: the reference may be to a default argument that is
  // gone by the time the callback runs.
  resolve(run, host, limits.resolveMs, [=](QList<QHostAddress> addresses, QString error) {
    if (!error.isEmpty()) return run->finish(failureOutcome(error, failed, stored));
    if (addresses.isEmpty()) return run->finish(failureOutcome(exceptionText(QStringLiteral("未解析到可用地址。")), failed, stored));
    if (!udp) {
      auto* socket = new QTcpSocket(run->holder());
      auto watch = std::make_shared<QElapsedTimer>();
      watch->start();
      QObject::connect(socket, &QTcpSocket::connected, run->holder(), [=] {
        // Addresses and ports are read before `abort`, which resets the socket and would clear
        // them.
        network_tool_text::TcpProbeFacts facts{host, portNumber, addressTexts(addresses),
                                               socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort()),
                                               socket->localAddress().toString() + QLatin1Char(':') + QString::number(socket->localPort()),
                                               watch->elapsed()};
        socket->abort();
        NetworkToolOutcome outcome = network_tool_text::tcpReport(facts);
        outcome.stored = stored;
        run->finish(std::move(outcome));
      });
      QObject::connect(socket, &QTcpSocket::errorOccurred, run->holder(), [=] {
        const QString text = socket->errorString();
        socket->abort();
        run->finish(failureOutcome(text, failed, stored));
      });
      // If this fires after the run has ended but before the holder is deleted, the socket still
      // exists and `finish` ignores the call.
      QTimer::singleShot(limits.tcpConnectMs, run->holder(), [=] {
        socket->abort();
        run->finish(failureOutcome(QStringLiteral("连接超时（%1 秒）。").arg(limits.tcpConnectMs / 1000.0), failed, stored));
      });
      // Started last, with the handlers and the timer in place, so that an early signal is not
      // missed. Only the first address is tried, though the facts list them all.
      socket->connectToHost(addresses.first(), static_cast<quint16>(portNumber));
      return;
    }
    QHostAddress target = addresses.first();
    for (const QHostAddress& a : addresses) {
      if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        target = a;
        break;
      }
    }
    auto* socket = new QUdpSocket(run->holder());
    // The socket is bound in the target's address family. Port 0 lets the system pick a free port,
    // and binding before the send makes the local address and port known for the report.
    const QHostAddress wildcard = target.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                                        : QHostAddress(QHostAddress::AnyIPv4);
    if (!socket->bind(wildcard, 0)) return run->finish(failureOutcome(socket->errorString(), failed, stored));
    auto watch = std::make_shared<QElapsedTimer>();
    watch->start();
    const QByteArray probe = QByteArrayLiteral("ombrix-udp-probe");
    const qint64 written = socket->writeDatagram(probe, target, static_cast<quint16>(portNumber));
    // A failed send returns -1 and is counted as 0 bytes; the run still waits and reports instead
    // of ending as a failure.
    const qint64 sent = written < 0 ? 0 : written;
    // Held by pointer because `complete` is copied into both callbacks below and fills in the
    // remaining facts through it.
    auto facts = std::make_shared<network_tool_text::UdpProbeFacts>();
    facts->host = host;
    facts->port = portNumber;
    facts->addresses = addressTexts(addresses);
    facts->sent = sent;
    facts->boundAddress = socket->localAddress().toString();
    facts->localPort = socket->localPort();
    auto complete = [=](bool responded, const QByteArray& reply) {
      facts->elapsedMs = watch->elapsed();
      facts->responded = responded;
      facts->preview = responded ? network_tool_text::previewUdpResponse(reply) : QString();
      socket->close();
      NetworkToolOutcome outcome = network_tool_text::udpReport(*facts);
      outcome.stored = stored;
      run->finish(std::move(outcome));
    };
    QObject::connect(socket, &QUdpSocket::readyRead, run->holder(), [=] {
      while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        // The first valid datagram ends both the loop and the run; invalid ones are taken off the
        // queue and skipped.
        if (datagram.isValid()) return complete(true, datagram.data());
      }
    });
    // Silence is an outcome here: UDP has no handshake, so a missing reply does not tell a closed
    // port from a filtered or quiet one.
    QTimer::singleShot(limits.udpWaitMs, run->holder(), [=] { complete(false, {}); });
  });
  return future;
}

QFuture<NetworkToolOutcome> lookupDns(const QString& hostText, const NetworkToolLimits& limits) {
  auto run = std::make_shared<Run>();
  QFuture<NetworkToolOutcome> future = run->future();
  const QString host = hostText.trimmed();
  if (host.isEmpty()) {
    run->finish(refusedOutcome(QStringLiteral("请输入 Host。"), QStringLiteral("未运行")));
    return future;
  }
  resolve(run, host, limits.resolveMs, [=](QList<QHostAddress> addresses, QString error) {
    // A failed lookup keeps the previous list; an empty one is a result.
    if (!error.isEmpty()) return run->finish(failureOutcome(error, QStringLiteral("查询失败")));
    // Keeps the resolver's order, with one entry per address.
    std::vector<std::pair<QString, QString>> listed;
    for (const QHostAddress& a : addresses) listed.emplace_back(familyName(a), a.toString());
    run->finish(network_tool_text::dnsReport(host, listed));
  });
  return future;
}

// Checks URL, scheme, method and headers in that order and stops at the first refusal, before
// anything is sent. A response of whatever status, 404 included, then counts as success if its
// body is valid UTF-8.
QFuture<NetworkToolOutcome> sendHttp(const HttpToolRequest& request, const NetworkToolLimits& limits) {
  auto run = std::make_shared<Run>();
  QFuture<NetworkToolOutcome> future = run->future();
  const QString urlText = request.url.trimmed();
  if (urlText.isEmpty()) {
    run->finish(refusedOutcome(QStringLiteral("请输入请求 URL。"), QStringLiteral("未运行")));
    return future;
  }
  const QUrl url(urlText, QUrl::StrictMode);
  // `example.com/path` parses as a relative URL without a scheme and is refused here;
  // `localhost:8080` parses with the scheme `localhost` and is refused by the scheme check below.
  if (!url.isValid() || url.scheme().isEmpty()) {
    run->finish(refusedOutcome(QStringLiteral("URL 格式无效。"), QStringLiteral("未运行")));
    return future;
  }
  const QString failed = QStringLiteral("请求失败");
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
    run->finish(refusedOutcome(QStringLiteral("仅支持 http 和 https 地址。"), failed));
    return future;
  }
  // Serves for the method and for header names; an empty one does not match.
  static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
  if (!token.match(request.method).hasMatch()) {
    run->finish(refusedOutcome(QStringLiteral("请求方法无效：%1").arg(request.method), failed));
    return future;
  }
  const QString method = request.method;
  HttpExchangeRequest exchange;
  exchange.method = method.toLatin1();
  exchange.url = url;
  for (const auto& [name, value] : network_tool_text::parseHeaderLines(request.headers)) {
    if (!token.match(name).hasMatch() || value.contains(QLatin1Char('\r')) || value.contains(QChar(0))) {
      run->finish(refusedOutcome(QStringLiteral("请求头无效：%1").arg(name), failed));
      return future;
    }
    // The name is plain ASCII after the token check, so Latin-1 loses nothing; the value may hold
    // other characters and goes out as UTF-8.
    exchange.headers.emplace_back(name.toLatin1(), value.toUtf8());
  }
  // Only these methods carry the typed body; they always say its length.
  if (method == QLatin1String("POST") || method == QLatin1String("PUT") || method == QLatin1String("PATCH")) {
    // Even an empty text sets the optional, so an empty POST announces zero bytes. The comparison
    // respects case: `post` is sent as typed, without a body.
    exchange.body = request.body.toUtf8();
  }
  // `maxRedirects` keeps its default. The three waits apply to each connection, so with 8000 ms
  // each one connection may take up to 24 seconds, and redirects add to that.
  HttpExchangeLimits exchangeLimits;
  exchangeLimits.connectMs = limits.httpConnectMs;
  exchangeLimits.headMs = limits.httpHeadMs;
  exchangeLimits.bodyMs = limits.httpBodyMs;
  exchangeLimits.maxBodyBytes = limits.httpMaxBodyBytes;
  auto watch = std::make_shared<QElapsedTimer>();
  watch->start();
  // The holder is the exchange's owner, so deleting it also drops the exchange.
  http_exchange::start(run->holder(), std::move(exchange), exchangeLimits, [=](HttpExchangeResult result) {
    if (result.kind == HttpExchangeResult::Kind::TimedOut) return run->finish(failureOutcome(result.error, QStringLiteral("请求超时")));
    if (result.kind == HttpExchangeResult::Kind::Failed) return run->finish(failureOutcome(result.error, failed));
    const HttpExchangeResponse& response = result.response;
    // Stateless makes a character cut off at the end of the body an error instead of a remainder
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(response.body);
    // Asked only after the assignment to `text`, because the conversion to QString is what does
    // the decoding.
    if (decoder.hasError()) return run->finish(failureOutcome(QStringLiteral("响应内容不是有效的 UTF-8 文本。"), failed));
    // Read once so that the output, the label and the run entry show the same time, redirects
    // included.
    const qint64 ms = watch->elapsed();
    network_tool_text::HttpResponseFacts facts;
    facts.status = response.status;
    facts.reason = QString::fromUtf8(response.reason);
    facts.elapsedMs = ms;
    facts.headers = shownHeaders(response.headers);
    facts.body = text;
    NetworkToolOutcome outcome;
    outcome.succeeded = true;
    outcome.output = network_tool_text::formatHttpResponse(facts);
    outcome.resultLabel = QStringLiteral("HTTP %1 · %2 ms").arg(facts.status).arg(ms);
    const QString host = url.host().isEmpty() ? urlText : url.host();
    outcome.run = TextToolRun{QStringLiteral("http %1").arg(facts.status), QStringLiteral("%1 %2 · %3 ms").arg(method, host, QString::number(ms))};
    outcome.stored = {{QStringLiteral("method"), method}, {QStringLiteral("url"), urlText}};
    run->finish(std::move(outcome));
  });
  return future;
}

}  // namespace network_tool_runs
