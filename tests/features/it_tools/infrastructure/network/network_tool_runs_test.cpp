// Port probe, DNS lookup and HTTP client against servers on 127.0.0.1 in
// this process, with shortened limits where a wait is the point.
#include "features/it_tools/infrastructure/network/network_tool_runs.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "features/it_tools/domain/text/reference_programs.h"
#include "support/local_http_server.h"

namespace {

using namespace network_tool_runs;

// The wait runs the calling thread's event loop, and the Qt servers in these tests live on that
// thread, so a plain blocking result() would leave them unable to answer. After 30 s the
// expectation fails but does not return, so result() still blocks until the future ends.
NetworkToolOutcome await(QFuture<NetworkToolOutcome> future) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000));
  return future.result();
}

// Durations differ between runs, so "Time: 12 ms" becomes "Time: N ms" before a text is compared.
// The parameter is taken by value because replace() edits it in place.
QString maskMs(QString text) { return text.replace(QRegularExpression(QStringLiteral("\\d+ ms")), QStringLiteral("N ms")); }

TEST(PortProbeRuns, PortTextsAreCheckedBeforeAnythingIsSent) {
  // 0 and 65536 sit one step outside the accepted range at either end; the others are empty, blank
  // or not whole numbers.
  for (const char* port : {"", "0", "65536", "abc", "1.5", " "}) {
    const NetworkToolOutcome o = await(probePort(QString(), QString::fromLatin1(port), QStringLiteral("tcp")));
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(o.error, QStringLiteral("请输入有效的端口（1-65535）。")) << port;
    // This label differs from the one a failed connection gets, so input that was turned down can
    // be told from a probe that ran.
    EXPECT_EQ(o.resultLabel, QStringLiteral("未运行"));
  }
}

TEST(PortProbeRunsExternal, TcpListenerClosedPortAndUdpEchoAndSilence) {
  QTcpServer listener;
  // Port 0 lets the system choose a free port, which serverPort() then reports, so parallel runs
  // do not collide.
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  const QString port = QString::number(listener.serverPort());
  const NetworkToolOutcome open = await(probePort(QStringLiteral("  "), QStringLiteral(" +") + port + QStringLiteral(" "), QStringLiteral("tcp")));
  ASSERT_TRUE(open.succeeded) << open.error.toStdString();
  // arg() fills both places marked %1 with the same port, and the anchors make the pattern cover
  // the whole output rather than a part. It is matched against masked text, which is why the
  // duration reads "N ms".
  const QRegularExpression golden(QStringLiteral("^协议：TCP\n目标：127\\.0\\.0\\.1:%1\n解析地址：127\\.0\\.0\\.1\n连接结果：可达\n"
                                                 "远端：127\\.0\\.0\\.1:%1\n本地出口：127\\.0\\.0\\.1:\\d+\n耗时：N ms$").arg(port));
  EXPECT_TRUE(golden.match(maskMs(open.output)).hasMatch()) << open.output.toStdString();
  EXPECT_EQ(open.storedValue(QStringLiteral("port")), port);
  EXPECT_EQ(open.storedValue(QStringLiteral("host")), QStringLiteral("127.0.0.1"));
  // Hexadecimal port text is accepted too: 40000 is written as 0x9C40, with upper-case digits
  // after a lower-case prefix.
  const QString hex = QStringLiteral("0x") + QString::number(listener.serverPort(), 16).toUpper();
  EXPECT_TRUE(await(probePort(QStringLiteral("127.0.0.1"), hex, QStringLiteral("tcp"))).succeeded);

  const NetworkToolOutcome refused =
      await(probePort(QStringLiteral("127.0.0.1"), QString::number(testing_support::closedLocalPort()), QStringLiteral("tcp")));
  EXPECT_FALSE(refused.succeeded);
  EXPECT_EQ(refused.resultLabel, QStringLiteral("查询失败"));
  EXPECT_FALSE(refused.error.isEmpty());
  // A failed probe has an error text and a label but an empty run record, so code that reads run->
  // must first know that the probe succeeded.
  EXPECT_FALSE(refused.run.has_value());

  QUdpSocket echo;
  ASSERT_TRUE(echo.bind(QHostAddress::LocalHost, 0));
  // The handler runs on the test thread while await() spins the event loop. It loops until nothing
  // is pending because readyRead is not emitted again for datagrams that are left unread.
  QObject::connect(&echo, &QUdpSocket::readyRead, &echo, [&] {
    while (echo.hasPendingDatagrams()) {
      const QNetworkDatagram d = echo.receiveDatagram();
      // makeReply() addresses the datagram back to its sender. The "pong:" prefix proves that the
      // preview shows the answer and not the probe's own payload.
      echo.writeDatagram(d.makeReply(QByteArray("pong:") + d.data()));
    }
  });
  const NetworkToolOutcome answered = await(probePort(QString(), QString::number(echo.localPort()), QStringLiteral("udp")));
  ASSERT_TRUE(answered.succeeded) << answered.error.toStdString();
  EXPECT_EQ(answered.resultLabel, QStringLiteral("UDP 有响应"));
  // The 16 bytes are the length of "ombrix-udp-probe", the text that comes back in the preview
  // checked next; changing the payload means changing both expectations.
  EXPECT_TRUE(answered.output.contains(QStringLiteral("探测报文：已发送 16 字节\n本地出口：0.0.0.0:")));
  EXPECT_TRUE(answered.output.endsWith(QStringLiteral("响应预览：pong:ombrix-udp-probe")));

  // A bound socket that is not read takes the datagram and stays silent. An unbound port would
  // make the system report it unreachable, which is a different outcome from silence.
  QUdpSocket silent;
  ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
  NetworkToolLimits limits;
  limits.udpWaitMs = 300;
  const NetworkToolOutcome unanswered = await(probePort(QString(), QString::number(silent.localPort()), QStringLiteral("udp"), limits));
  // Silence after the wait counts as success, because UDP gives no sign of delivery; the label and
  // the result text carry the difference from an answered probe.
  ASSERT_TRUE(unanswered.succeeded);
  EXPECT_EQ(unanswered.resultLabel, QStringLiteral("UDP 已发送"));
  EXPECT_TRUE(unanswered.output.contains(QStringLiteral("探测结果：已发送探测报文，未收到响应")));
  EXPECT_FALSE(unanswered.output.contains(QStringLiteral("响应预览")));
  EXPECT_EQ(unanswered.run->result, QStringLiteral("udp-probe"));
}

TEST(DnsLookupRunsExternal, LocalhostLiteralsAndFailures) {
  EXPECT_EQ(await(lookupDns(QStringLiteral("  "))).error, QStringLiteral("请输入 Host。"));

  // An address literal comes back as its own single result. The output is a host line, an empty
  // line, then one line per address with two spaces between family and address; the parsing
  // further down relies on that layout.
  const NetworkToolOutcome literal = await(lookupDns(QStringLiteral("10.1.2.3")));
  EXPECT_EQ(literal.output, QStringLiteral("Host: 10.1.2.3\n\nIPV4  10.1.2.3"));
  EXPECT_EQ(literal.resultLabel, QStringLiteral("1 条结果"));
  EXPECT_EQ(literal.run->detail, QStringLiteral("10.1.2.3 / 1 results"));

  const NetworkToolOutcome local = await(lookupDns(QStringLiteral("localhost")));
  ASSERT_TRUE(local.succeeded) << local.error.toStdString();
  const auto getent = text_reference::run(QStringLiteral("getent"), {QStringLiteral("ahosts"), QStringLiteral("localhost")});
  QStringList expected;
  for (const QByteArray& line : getent.out.split('\n')) {
    const QString address = QString::fromLatin1(line.split(' ').first());
    // getent repeats an address for each socket type, and the split leaves an empty last piece, so
    // duplicates and blanks are dropped here.
    if (!address.isEmpty() && !expected.contains(address)) expected << address;
  }
  QStringList ours;
  for (const QString& line : local.output.split(QLatin1Char('\n')).mid(2)) ours << line.section(QStringLiteral("  "), 1);
  // Both lists are sorted because the order of the addresses is not part of what is checked.
  std::sort(expected.begin(), expected.end());
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, expected);

  // The .invalid top-level domain is reserved and does not resolve, so this fails without
  // depending on a name someone could register.
  const NetworkToolOutcome missing = await(lookupDns(QStringLiteral("x.invalid")));
  EXPECT_FALSE(missing.succeeded);
  EXPECT_EQ(missing.resultLabel, QStringLiteral("查询失败"));
  EXPECT_FALSE(missing.error.isEmpty());
}

// Records each request whole (head and body) and answers with a raw response.
class RecordingServer {
 public:
  // The handlers run on the thread that creates the server, so requests are answered while that
  // thread runs its event loop, as await() does.
  RecordingServer() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The buffer belongs to one connection and is shared with its handler, since a request can
        // arrive in several pieces.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          // Nothing happens until the blank line after the head has arrived. The done mark keeps
          // later bytes on the same connection from recording the request a second time.
          if (end < 0 || socket->property("done").toBool()) return;
          const QByteArray head = buffer->left(end);
          // The inline flags ignore case and let ^ match at the start of any header line, not just
          // at the start of the text.
          static const QRegularExpression lengthHeader(QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
          const auto m = lengthHeader.match(QString::fromLatin1(head));
          // A request without the header counts as having no body.
          const qsizetype length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
          // The 4 is the length of the blank-line separator: with the head ending at 100 and a
          // length of 5, the request is complete at 109 bytes.
          if (buffer->size() < end + 4 + length) return;
          socket->setProperty("done", true);
          // The stored head stops before the final line break, so a check for "name: value\r\n"
          // matches a header only when another one follows it.
          heads << head;
          bodies << buffer->mid(end + 4, length);
          // The response is looked up when a request completes, so a test can change it between
          // two requests. An empty one leaves the client without an answer.
          if (!response.isEmpty()) socket->write(response);
          // disconnectFromHost() first lets the bytes already written go out, so the response is
          // not cut short.
          if (closeAfter) socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path = QStringLiteral("/x")) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path); }

  // Sent byte for byte, so the status line, headers and blank line must already be in it;
  // rawResponse() builds such a text.
  QByteArray response;
  bool closeAfter = true;
  // heads and bodies grow together, so the same index in both belongs to the same request.
  QList<QByteArray> heads;
  QList<QByteArray> bodies;

 private:
  QTcpServer server_;
};

// The headers argument must be empty or end every line with "\r\n", because Content-Length is
// appended directly behind it. The length is taken from the body: the 24-byte JSON text used below
// gives "Content-Length: 24".
QByteArray rawResponse(const QByteArray& statusLine, const QByteArray& headers, const QByteArray& body) {
  return statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(HttpToolRunsExternal, MethodsHeadersBodiesAndTheResponseText) {
  RecordingServer server;
  server.response = rawResponse("HTTP/1.1 200 OK",
                                "Content-Type: application/json\r\nSet-Cookie: s=1\r\nX-Request-Token: abc\r\n",
                                "{\"ok\":true,\"list\":[1,2]}");
  // The URL has blanks around it, one header line has no colon, one header name occurs twice and a
  // GET carries a body; the checks below fix what becomes of each.
  HttpToolRequest get{QStringLiteral("GET"), QStringLiteral("  ") + server.url() + QStringLiteral(" "),
                      QStringLiteral("X-A: 1\nbroken line\nX-A: 2\nUser-Agent: orvelle-test"), QStringLiteral("{\"ignored\":1}")};
  const NetworkToolOutcome got = await(sendHttp(get));
  ASSERT_TRUE(got.succeeded) << got.error.toStdString();
  ASSERT_EQ(server.heads.size(), 1);
  const QByteArray head = server.heads[0];
  EXPECT_TRUE(head.startsWith("GET /x HTTP/1.1"));
  // The later of two equal names wins, and the line without a colon does not stop the request.
  EXPECT_EQ(head.count("X-A:"), 1);
  EXPECT_TRUE(head.contains("X-A: 2\r\n"));
  EXPECT_TRUE(head.contains("User-Agent: orvelle-test\r\n"));
  EXPECT_TRUE(server.bodies[0].isEmpty());
  // Cookie and token values are replaced in the shown response while their names stay visible.
  EXPECT_TRUE(maskMs(got.output).startsWith(QStringLiteral("HTTP 200 OK\nTime: N ms\n\nHeaders\nContent-Type: application/json\n"
                                                          "Set-Cookie: [hidden]\nX-Request-Token: [hidden]\n")));
  // The JSON is indented with its keys in the order received; sorting them would put "list" before
  // "ok".
  EXPECT_TRUE(got.output.endsWith(QStringLiteral("\n\nBody\n{\n  \"ok\": true,\n  \"list\": [\n    1,\n    2\n  ]\n}")));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^HTTP 200 · \\d+ ms$")).match(got.resultLabel).hasMatch());
  EXPECT_EQ(got.run->result, QStringLiteral("http 200"));
  // The run's detail holds the method, host and duration, but neither the port nor the path.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^GET 127\\.0\\.0\\.1 · \\d+ ms$")).match(got.run->detail).hasMatch());

  // The status line has no reason phrase, so the output must begin with plain "HTTP 204" and the
  // line must end there.
  server.response = rawResponse("HTTP/1.1 204", "", "");
  const NetworkToolOutcome posted =
      await(sendHttp({QStringLiteral("POST"), server.url(), QStringLiteral("Content-Type: text/plain"), QStringLiteral(" body 中 ")}));
  ASSERT_TRUE(posted.succeeded) << posted.error.toStdString();
  // A POST body is sent untrimmed and as UTF-8: the text arrives as 10 bytes, three of them for
  // the Chinese character.
  EXPECT_EQ(server.bodies.last(), QByteArray(" body 中 "));
  EXPECT_TRUE(maskMs(posted.output).startsWith(QStringLiteral("HTTP 204\nTime: N ms")));
  EXPECT_TRUE(posted.output.endsWith(QStringLiteral("Body\n(empty body)")));
}

TEST(HttpToolRunsExternal, RefusedAddressesLimitsAndBadBodies) {
  // Qt's network access manager can itself serve file, data and qrc addresses, so the tool has to
  // refuse them by scheme. "example.com" has no scheme and gets the format message instead.
  const std::pair<const char*, const char*> refused[] = {
      {"", "请输入请求 URL。"}, {"example.com", "URL 格式无效。"}, {"file:///etc/passwd", "仅支持 http 和 https 地址。"},
      {"data:text/plain,hi", "仅支持 http 和 https 地址。"}, {"qrc:/x", "仅支持 http 和 https 地址。"}};
  for (const auto& [url, message] : refused) {
    const NetworkToolOutcome o = await(sendHttp({QStringLiteral("GET"), QString::fromLatin1(url), {}, {}}));
    EXPECT_EQ(o.error, QString::fromUtf8(message)) << url;
  }
  RecordingServer server;
  server.response = rawResponse("HTTP/1.1 200 OK", "", "x");
  EXPECT_EQ(await(sendHttp({QStringLiteral("GET"), server.url(), QStringLiteral("Bad Name: x"), {}})).error,
            QStringLiteral("请求头无效：Bad Name"));
  // A stored method is sent only when it is a single token.
  EXPECT_EQ(await(sendHttp({QStringLiteral("GET / HTTP/1.1\r\nX: y"), server.url(), {}, {}})).resultLabel, QStringLiteral("请求失败"));
  // Neither the bad header name nor the bad method led to a request at the server, so both were
  // stopped before sending.
  EXPECT_TRUE(server.heads.isEmpty());

  testing_support::LocalHttpServer local;
  testing_support::LocalHttpResponse hang;
  hang.hang = true;
  local.route(QStringLiteral("/hang"), hang);
  testing_support::LocalHttpResponse stalled;
  stalled.body = QByteArray(1000, 'a');
  stalled.truncateBodyAt = 10;
  stalled.holdOpen = true;
  local.route(QStringLiteral("/stall"), stalled);
  testing_support::LocalHttpResponse big;
  // One MiB above the 32 MiB cap. The body is served once with its length announced and once
  // without, and both must end in the same message.
  big.body = QByteArray(33 * 1024 * 1024, 'a');
  local.route(QStringLiteral("/big"), big);
  big.sendContentLength = false;
  local.route(QStringLiteral("/big-unannounced"), big);
  testing_support::LocalHttpResponse latin;
  // The last byte is é in Latin-1. In UTF-8 it would open a three-byte sequence, so the body is
  // not valid UTF-8 and the request has to fail.
  latin.body = QByteArray("caf\xe9");
  local.route(QStringLiteral("/latin"), latin);

  // The shortened limits go to the two timeout requests alone; the large downloads run with the
  // defaults, as 300 ms might be too short for them.
  NetworkToolLimits limits;
  limits.httpHeadMs = 300;
  limits.httpBodyMs = 300;
  const NetworkToolOutcome head = await(sendHttp({QStringLiteral("GET"), local.url(QStringLiteral("/hang")), {}, {}}, limits));
  // The message is built from the limit in use: 300 ms is shown as 0.3 seconds.
  EXPECT_EQ(head.error, QStringLiteral("请求超时（0.3 秒）。"));
  EXPECT_EQ(head.resultLabel, QStringLiteral("请求超时"));
  const NetworkToolOutcome body = await(sendHttp({QStringLiteral("GET"), local.url(QStringLiteral("/stall")), {}, {}}, limits));
  EXPECT_EQ(body.resultLabel, QStringLiteral("请求超时"));
  for (const char* path : {"/big", "/big-unannounced"}) {
    const NetworkToolOutcome o = await(sendHttp({QStringLiteral("GET"), local.url(QString::fromLatin1(path)), {}, {}}));
    EXPECT_EQ(o.error, QStringLiteral("响应内容超过 32 MB，已停止读取。")) << path;
    EXPECT_EQ(o.resultLabel, QStringLiteral("请求失败"));
  }
  const NetworkToolOutcome notUtf8 = await(sendHttp({QStringLiteral("GET"), local.url(QStringLiteral("/latin")), {}, {}}));
  EXPECT_EQ(notUtf8.resultLabel, QStringLiteral("请求失败"));
  const NetworkToolOutcome closed = await(sendHttp(
      {QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/").arg(testing_support::closedLocalPort()), {}, {}}));
  EXPECT_EQ(closed.resultLabel, QStringLiteral("请求失败"));
  EXPECT_FALSE(closed.error.isEmpty());
}

// The peak resident memory of this process, in bytes.
qint64 peakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The kernel gives the value in kB, as in "VmHWM: 2048 kB": the six characters of the label
    // are cut off, and 2048 times 1024 gives 2097152 bytes. A missing line or unreadable file
    // gives -1, which the caller must check.
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return -1;
}

// Sends a 200 without a length and then bytes as fast as the socket takes
// them, on its own thread, until the client goes away (or 2 GiB).
class StreamingServer {
 public:
  // Plain sockets on a separate thread keep the stream flowing whatever the test's event loop
  // does. The zeroed address asks for a free port, which getsockname() then reads back.
  StreamingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts last because serve() uses listener_, which must be listening by then.
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown wakes an accept() that is still waiting, so join() also returns if no client
  // came. The descriptor is closed after the join, since serve() may use it until then. With a
  // client connected, serve() ends once that connection is gone or the limit is reached.
  ~StreamingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/stream").arg(port_); }
  qint64 sent() const { return sent_; }

 private:
  void serve() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    char request[4096];
    ::recv(client, request, sizeof(request), 0);
    // Without a Content-Length the body lasts until the connection closes, so the client cannot
    // know the size in advance.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    ::send(client, head.constData(), static_cast<size_t>(head.size()), MSG_NOSIGNAL);
    const QByteArray chunk(1024 * 1024, 'a');
    while (sent_ < 2048LL * 1024 * 1024) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
      // end the whole test process. The call may accept less than the chunk, so its return value
      // is what gets counted.
      const ssize_t n = ::send(client, chunk.constData(), static_cast<size_t>(chunk.size()), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent_ += n;
    }
    ::close(client);
  }

  int listener_ = -1;
  quint16 port_ = 0;
  // Atomic because the test thread reads it for the failure message while the server thread may
  // still be adding. It counts bytes handed to the kernel, not bytes the client has read.
  std::atomic<qint64> sent_ = 0;
  std::thread thread_;
};

// A server that streams without announcing a length: the client stops
// reading at the 32 MiB cap instead of buffering whatever arrives first.
TEST(HttpToolRuns, AnUnannouncedStreamIsRefusedWithoutBufferingPastTheCap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the peak would not show the buffers";
#endif
  StreamingServer server;
  // The peak so far is forgotten: only this request's counts.
  QFile reset(QStringLiteral("/proc/self/clear_refs"));
  ASSERT_TRUE(reset.open(QIODevice::WriteOnly));
  // Writing "5" to clear_refs makes Linux reset the peak to the current resident size. Without it,
  // the 33 MiB bodies of an earlier test could already have raised the peak and hidden any growth
  // here.
  ASSERT_EQ(reset.write("5"), 1);
  reset.close();
  const qint64 before = peakResidentBytes();
  // Rules out the -1 of an unreadable status file, which would make the difference below
  // meaningless.
  ASSERT_GT(before, 0);
  const NetworkToolOutcome o = await(sendHttp({QStringLiteral("GET"), server.url(), {}, {}}));
  EXPECT_EQ(o.error, QStringLiteral("响应内容超过 32 MB，已停止读取。"));
  const qint64 grown = peakResidentBytes() - before;
  // The body up to the cap and the network stack's own buffers (and its
  // first start in this process); unbounded, the reply buffers whatever the
  // server manages to send before the cap is checked.
  EXPECT_LT(grown, 100LL * 1024 * 1024) << "peak grew by " << grown / (1024 * 1024) << " MiB; the server sent "
                                        << server.sent() / (1024 * 1024) << " MiB";
}

}  // namespace
