// The HTTP tool's exchange through `sendHttp`, against scripted servers on
// 127.0.0.1 that answer with exact bytes: the header block as received,
// every way a body ends, broken responses, redirects, address credentials,
// the request head, the three limits and TLS.
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <gtest/gtest.h>

#include "features/it_tools/infrastructure/network/network_tool_runs.h"
#include "support/scripted_http_server.h"

// Readable failure messages (the same printers as other suites').
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
// GoogleTest finds PrintTo by argument-dependent lookup, and QByteArray lives in the global
// namespace, so this overload has to stand here and not in the unnamed namespace below.
inline void PrintTo(const QByteArray& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }

namespace {

using namespace network_tool_runs;
using testing_support::httpResponse;
using testing_support::RecordedRequest;
using testing_support::ScriptedHttpServer;
using testing_support::ScriptedReply;

// qWaitFor keeps this thread's event loop turning while it waits, so work that depends on that
// loop goes on; calling result() at once would block it. After 30 seconds the wait is reported as
// a failure, but result() then still blocks until the future finishes.
NetworkToolOutcome await(QFuture<NetworkToolOutcome> future) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000));
  return future.result();
}

// The request is filled by position: method, address, typed headers with one per line, body.
// Default limits apply unless a test passes its own.
NetworkToolOutcome get(const QString& url, const QString& headers = QString(), const NetworkToolLimits& limits = {}) {
  return await(sendHttp({QStringLiteral("GET"), url, headers, QString()}, limits));
}

// The measured time differs from run to run, so it is replaced before texts are compared. Each
// "<digits> ms" in the text is replaced, in headers and body too, so scripted replies compared
// this way should not contain one.
QString masked(QString text) { return text.replace(QRegularExpression(QStringLiteral("\\d+ ms")), QStringLiteral("N ms")); }

TEST(HttpExchangeExternal, TheHeaderBlockKeepsEmptyValuesRepeatsAndTheirOrder) {
  ScriptedHttpServer server;
  // The block mixes the hard cases. X-A comes three times, the last in lower case and empty, and
  // gives "1, 2, " with nothing after the last comma. The line that begins with a tab continues
  // X-Folded and is joined with one space. The line without a colon is dropped, and the headers
  // after it are still read.
  server.respond = [](const RecordedRequest&) {
    return ScriptedReply{QByteArray("HTTP/1.1 200 OK\r\n"
                                    "X-Api-Key: \r\n"
                                    "Content-Type: text/plain\r\n"
                                    "X-Empty:\r\n"
                                    "X-A: 1\r\n"
                                    "Set-Cookie: a=1\r\n"
                                    "X-A: 2\r\n"
                                    "a line without a colon\r\n"
                                    "x-a:\r\n"
                                    "Set-Cookie: b=2\r\n"
                                    "X-Folded: one\r\n"
                                    "\t two\r\n"
                                    "X-Utf8: caf\xc3\xa9\r\n"
                                    "X-Request-Token: t1\r\n"
                                    "X-Request-Token: t2\r\n"
                                    "Content-Length: 2\r\n"
                                    "\r\n"
                                    "ok")};
  };
  const NetworkToolOutcome o = get(server.url(QStringLiteral("/h")));
  ASSERT_TRUE(o.succeeded) << o.error.toStdString();
  // One line per name, at its first place and in its first spelling; each
  // value masked on its own.
  EXPECT_EQ(masked(o.output).toStdString(),
            "HTTP 200 OK\nTime: N ms\n\nHeaders\n"
            "X-Api-Key: \n"
            "Content-Type: text/plain\n"
            "X-Empty: \n"
            "X-A: 1, 2, \n"
            "Set-Cookie: [hidden], [hidden]\n"
            "X-Folded: one two\n"
            "X-Utf8: caf\xc3\xa9\n"
            "X-Request-Token: [hidden], [hidden]\n"
            "Content-Length: 2\n\nBody\nok");
}

TEST(HttpExchangeExternal, BodiesEndByLengthChunksOrCloseAndSomeHaveNone) {
  struct Case {
    const char* name;
    const char* method;
    QByteArray response;
    bool holdOpen;  // the framing alone must end the read
    const char* statusLine;
    const char* body;
  };
  // Chunk sizes are hexadecimal, so A announces the ten bytes of " world 123", and the text after
  // the semicolon is ignored. Where both framings are given, the length 3 would cut the body
  // wrongly, while the chunk holds 4 bytes. HEAD and 304 announce a length but send no body on a
  // connection that stays open, so a client waiting for those bytes would run into its time limit.
  const Case cases[] = {
      {"length", "GET", httpResponse("200 OK", "", "hello"), true, "HTTP 200 OK", "hello"},
      {"chunks with an extension and a trailer", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;note=x\r\nhello\r\nA\r\n world 123\r\n0\r\nX-Trailer: 1\r\n\r\n",
       true, "HTTP 200 OK", "hello world 123"},
      {"chunks win over a length", "GET",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwxyz\r\n0\r\n\r\n", true, "HTTP 200 OK", "wxyz"},
      {"no length: up to the close", "GET", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end", false, "HTTP 200 OK",
       "until the end"},
      {"a length that is no number: up to the close", "GET", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nstill read", false,
       "HTTP 200 OK", "still read"},
      {"HEAD", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", true, "HTTP 200 OK", "(empty body)"},
      {"204", "GET", "HTTP/1.1 204 No Content\r\n\r\n", true, "HTTP 204 No Content", "(empty body)"},
      {"304", "GET", "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\nContent-Length: 9\r\n\r\n", true, "HTTP 304 Not Modified",
       "(empty body)"},
      {"an interim 100 first", "GET", "HTTP/1.1 100 Continue\r\n\r\n" + httpResponse("201 Created", "", "made"), true,
       "HTTP 201 Created", "made"},
      {"bare line feeds and no reason", "GET", "HTTP/1.1 200\nX-L: 1\nContent-Length: 2\n\nok", true, "HTTP 200", "ok"},
  };
  ScriptedHttpServer server;
  for (const Case& c : cases) {
    // The lambda refers to the loop's case, which is sound because await ends the exchange before
    // the next turn replaces the handler.
    server.respond = [&](const RecordedRequest&) { return ScriptedReply{c.response, c.holdOpen}; };
    const NetworkToolOutcome o = await(sendHttp({QString::fromLatin1(c.method), server.url(QStringLiteral("/b")), {}, {}}));
    ASSERT_TRUE(o.succeeded) << c.name << ": " << o.error.toStdString();
    // The line break after the status line is part of the comparison, so a response without a
    // reason must give "HTTP 200" with no trailing blank.
    EXPECT_TRUE(masked(o.output).startsWith(QString::fromLatin1(c.statusLine) + QStringLiteral("\nTime: N ms\n"))) << c.name;
    EXPECT_TRUE(o.output.endsWith(QStringLiteral("\nBody\n") + QString::fromLatin1(c.body))) << c.name << ": " << o.output.toStdString();
  }
}

TEST(HttpExchangeExternal, BrokenResponsesFailWithTheirReason) {
  struct Case {
    const char* name;
    QByteArray response;
    bool holdOpen;
    qint64 maxBody;
    const char* error;
  };
  // The default cap serves the cases where size is not the point; the last case alone lowers it.
  const qint64 cap = NetworkToolLimits{}.httpMaxBodyBytes;
  // In "2\r\nhello" the two bytes "he" are followed by "ll" where the line end must stand. In the
  // last case hexadecimal 320 is 800: the first chunk fits under 1000, and the second would make
  // 1600. Its data is not sent and the connection stays open, so the client has to stop at the
  // announced size. The expected message says 32 MB even with the lowered cap.
  const Case cases[] = {
      {"a length cut short by the close", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", false, cap, "连接在响应接收完整前已关闭。"},
      {"chunks cut short by the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", false, cap,
       "连接在响应接收完整前已关闭。"},
      {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", true, cap,
       "响应的分块数据无效。"},
      {"a chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n", true, cap,
       "响应的分块数据无效。"},
      {"not HTTP", "hello there\r\n\r\n", false, cap, "响应不是有效的 HTTP 响应。"},
      {"closed without a byte", "", false, cap, "Connection closed"},
      {"a head without end", "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(300 * 1024, 'a'), true, cap, "响应头超过 256 KB，已停止读取。"},
      {"chunks past the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n320\r\n" + QByteArray(800, 'a') + "\r\n320\r\n", true,
       1000, "响应内容超过 32 MB，已停止读取。"},
  };
  ScriptedHttpServer server;
  for (const Case& c : cases) {
    server.respond = [&](const RecordedRequest&) { return ScriptedReply{c.response, c.holdOpen}; };
    NetworkToolLimits limits;
    limits.httpMaxBodyBytes = c.maxBody;
    const NetworkToolOutcome o = get(server.url(QStringLiteral("/broken")), {}, limits);
    EXPECT_FALSE(o.succeeded) << c.name;
    EXPECT_EQ(o.error.toStdString(), c.error) << c.name;
    // These failures share one label, unlike the waits for a head or a body that run out, which
    // are labelled as timeouts in EachWaitHasItsLimit.
    EXPECT_EQ(o.resultLabel, QStringLiteral("请求失败")) << c.name;
  }
}

TEST(HttpExchangeExternal, RedirectsChangeTheMethodAsBefore) {
  struct Case {
    const char* method;
    const char* status;
    const char* nextRequestLine;
    bool bodyCarried;
  };
  // 301 and 302 turn POST into GET, and 303 does the same to PUT; the body is dropped with the
  // method. 307 and 308 repeat method and body unchanged. HEAD stays HEAD after a 301, since a GET
  // would fetch a body that was not asked for.
  const Case cases[] = {
      {"POST", "301 Moved Permanently", "GET /end HTTP/1.1", false}, {"POST", "302 Found", "GET /end HTTP/1.1", false},
      {"PUT", "303 See Other", "GET /end HTTP/1.1", false},          {"POST", "307 Temporary Redirect", "POST /end HTTP/1.1", true},
      {"PUT", "308 Permanent Redirect", "PUT /end HTTP/1.1", true},  {"HEAD", "301 Moved Permanently", "HEAD /end HTTP/1.1", false},
  };
  for (const Case& c : cases) {
    // A new server for each case keeps the count of two requests free of earlier exchanges.
    ScriptedHttpServer server;
    server.respond = [&](const RecordedRequest& r) {
      if (r.path() == "/start") return ScriptedReply{httpResponse(c.status, "Location: /end\r\n", "")};
      return ScriptedReply{httpResponse("200 OK", "", "end")};
    };
    const NetworkToolOutcome o = await(sendHttp({QString::fromLatin1(c.method), server.url(QStringLiteral("/start")),
                                                 QStringLiteral("Content-Type: text/plain\nX-Keep: 1"), QStringLiteral("payload")}));
    ASSERT_TRUE(o.succeeded) << c.status << ": " << o.error.toStdString();
    EXPECT_TRUE(o.output.startsWith(QStringLiteral("HTTP 200 OK\n"))) << c.status;
    // An ASSERT, because the next line reads the second request and would run past the end if the
    // redirect was not followed.
    ASSERT_EQ(server.requests.size(), 2) << c.method << ' ' << c.status;
    const RecordedRequest& next = server.requests[1];
    EXPECT_EQ(next.requestLine(), QByteArray(c.nextRequestLine));
    EXPECT_EQ(next.body, c.bodyCarried ? QByteArray("payload") : QByteArray()) << c.method << ' ' << c.status;
    bool hasType = false;
    bool hasLength = false;
    // The flag tells a missing header from an empty one. The typed Content-Type describes the
    // body, so it must go when the body goes, while X-Keep has no tie to the body and stays.
    next.header("Content-Type", &hasType);
    next.header("Content-Length", &hasLength);
    EXPECT_EQ(hasType, c.bodyCarried) << c.method << ' ' << c.status;
    EXPECT_EQ(hasLength, c.bodyCarried) << c.method << ' ' << c.status;
    EXPECT_EQ(next.header("X-Keep"), "1");
  }
}

TEST(HttpExchangeExternal, ARedirectChainCarriesCookiesAndLeavesCredentialsAtTheirOrigin) {
  ScriptedHttpServer other;
  other.respond = [](const RecordedRequest&) { return ScriptedReply{httpResponse("200 OK", "X-Hop: c\r\n", "final")}; };
  ScriptedHttpServer server;
  server.respond = [&](const RecordedRequest& r) {
    // "b" is a relative address and resolves against /a to /b. The cookie's path is /b, so the
    // very next request has to carry it.
    if (r.path() == "/a") return ScriptedReply{httpResponse("301 Moved Permanently", "Location: b\r\nSet-Cookie: sid=abc; Path=/b\r\nX-Hop: a\r\n", "")};
    return ScriptedReply{httpResponse("302 Found", "Location: " + other.url(QStringLiteral("/c")).toLatin1() + "\r\nX-Hop: b\r\n", "")};
  };
  const NetworkToolOutcome o =
      get(server.url(QStringLiteral("/a")),
          QStringLiteral("Authorization: Bearer secret\nCookie: typed=1\nHost: typed.example\nX-Custom: kept"));
  ASSERT_TRUE(o.succeeded) << o.error.toStdString();
  // Only the last response's headers are shown.
  EXPECT_EQ(masked(o.output), QStringLiteral("HTTP 200 OK\nTime: N ms\n\nHeaders\nX-Hop: c\nContent-Length: 5\n\nBody\nfinal"));

  ASSERT_EQ(server.requests.size(), 2);
  const RecordedRequest& b = server.requests[1];
  EXPECT_EQ(b.requestLine(), "GET /b HTTP/1.1");
  EXPECT_EQ(b.header("Authorization"), "Bearer secret");  // same origin
  // The typed Host holds as long as the origin stays the same.
  EXPECT_EQ(b.header("Host"), "typed.example");
  EXPECT_EQ(b.header("Cookie"), "sid=abc");  // the server's cookie replaces the typed one

  ASSERT_EQ(other.requests.size(), 1);
  const RecordedRequest& c = other.requests[0];
  // Starting from true makes the check fail if header() leaves the flag untouched.
  bool has = true;
  c.header("Authorization", &has);
  EXPECT_FALSE(has) << c.head.toStdString();
  c.header("Cookie", &has);
  EXPECT_FALSE(has) << c.head.toStdString();
  // At the new origin the typed Host is gone and the real address takes its place; otherwise the
  // second server would be asked for a name that was meant for the first.
  EXPECT_EQ(c.header("Host"), QStringLiteral("127.0.0.1:%1").arg(other.serverPort()).toLatin1());
  EXPECT_EQ(c.header("X-Custom"), "kept");
}

TEST(HttpExchangeExternal, ARedirectThatIsNotFollowedIsTheResponse) {
  ScriptedHttpServer server;
  server.respond = [](const RecordedRequest& r) {
    if (r.path() == "/no-location") return ScriptedReply{httpResponse("302 Found", "", "no location")};
    if (r.path() == "/ftp") return ScriptedReply{httpResponse("301 Moved Permanently", "Location: ftp://127.0.0.1/x\r\n", "elsewhere")};
    // /hop/N sends on to /hop/N+1, for ever.
    const int n = r.path().mid(5).toInt();
    // "/hop/" has five characters, so mid(5) leaves the number: /hop/12 sends on to /hop/13.
    return ScriptedReply{httpResponse("302 Found", "Location: /hop/" + QByteArray::number(n + 1) + "\r\n", "")};
  };
  const NetworkToolOutcome noLocation = get(server.url(QStringLiteral("/no-location")));
  ASSERT_TRUE(noLocation.succeeded) << noLocation.error.toStdString();
  EXPECT_TRUE(noLocation.output.startsWith(QStringLiteral("HTTP 302 Found\n")));
  EXPECT_TRUE(noLocation.output.endsWith(QStringLiteral("\nBody\nno location")));

  const NetworkToolOutcome ftp = get(server.url(QStringLiteral("/ftp")));
  ASSERT_TRUE(ftp.succeeded) << ftp.error.toStdString();
  // The target is not an HTTP address, so the 301 itself is shown with its Location and body, and
  // the run counts as succeeded.
  EXPECT_TRUE(ftp.output.contains(QStringLiteral("\nLocation: ftp://127.0.0.1/x\n")));
  EXPECT_TRUE(ftp.output.endsWith(QStringLiteral("\nBody\nelsewhere")));

  // Fifty redirects are followed; the fifty-first is shown.
  const NetworkToolOutcome loop = get(server.url(QStringLiteral("/hop/0")));
  ASSERT_TRUE(loop.succeeded) << loop.error.toStdString();
  EXPECT_TRUE(loop.output.contains(QStringLiteral("HTTP 302 Found\nTime: ")));
  // The requests go from /hop/0 to /hop/50, which is 51 requests and 50 redirects followed. The
  // answer to /hop/50 names /hop/51, and that answer is the one shown.
  EXPECT_TRUE(loop.output.contains(QStringLiteral("\nLocation: /hop/51\n"))) << loop.output.toStdString();
  EXPECT_TRUE(server.sawPath("/hop/50"));
  EXPECT_FALSE(server.sawPath("/hop/51"));
}

TEST(HttpExchangeExternal, CredentialsInTheAddressAnswerABasicChallengeOnce) {
  ScriptedHttpServer server;
  // /plain refuses without saying how to log in; other paths refuse with a Basic challenge until
  // the right credentials come.
  server.respond = [](const RecordedRequest& r) {
    if (r.path() == "/plain") return ScriptedReply{httpResponse("401 Unauthorized", "", "no challenge")};
    if (r.header("Authorization") == "Basic " + QByteArray("u:p@ss").toBase64()) return ScriptedReply{httpResponse("200 OK", "", "welcome")};
    return ScriptedReply{httpResponse("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", "who?")};
  };
  const auto address = [&](const char* password, const char* path) {
    // The strings go into one arg() call, which fills the markers in a single pass. Chained calls
    // would take the %40 inside the password for a marker of their own.
    return QStringLiteral("http://u:%1@127.0.0.1:%2%3").arg(QString::fromLatin1(password), QString::number(server.serverPort()),
                                                             QString::fromLatin1(path));
  };
  const NetworkToolOutcome in = get(address("p%40ss", "/auth"));
  ASSERT_TRUE(in.succeeded) << in.error.toStdString();
  EXPECT_TRUE(in.output.endsWith(QStringLiteral("\nBody\nwelcome")));
  // The first request goes out without credentials and draws the challenge, the second answers it.
  // The %40 of the address is decoded first, so the header encodes "u:p@ss".
  ASSERT_EQ(server.requests.size(), 2);
  bool has = true;
  server.requests[0].header("Authorization", &has);
  EXPECT_FALSE(has);  // sent only when asked for

  server.requests.clear();
  const NetworkToolOutcome wrong = get(address("bad", "/auth"));
  ASSERT_TRUE(wrong.succeeded) << wrong.error.toStdString();
  EXPECT_TRUE(wrong.output.startsWith(QStringLiteral("HTTP 401 Unauthorized\n")));
  EXPECT_TRUE(wrong.output.endsWith(QStringLiteral("\nBody\nwho?")));
  // The credentials were tried and refused, and the second 401 became the result.
  EXPECT_EQ(server.requests.last().header("Authorization"), "Basic " + QByteArray("u:bad").toBase64());

  server.requests.clear();
  const NetworkToolOutcome plain = get(address("p", "/plain"));
  EXPECT_TRUE(plain.output.endsWith(QStringLiteral("\nBody\nno challenge")));
  // Without a WWW-Authenticate header there is no challenge to answer, so the address's
  // credentials must not appear in what was sent.
  for (const RecordedRequest& r : server.requests) {
    r.header("Authorization", &has);
    EXPECT_FALSE(has);
  }
}

TEST(HttpExchangeExternal, TheRequestHeadSaysWhatWasTypedAndNoMore) {
  ScriptedHttpServer server;
  server.respond = [](const RecordedRequest& r) {
    // The byte 0x8b is a UTF-8 continuation byte and has no lead byte before it, so this body
    // cannot pass as text.
    if (r.path() == "/gz") return ScriptedReply{httpResponse("200 OK", "Content-Encoding: gzip\r\n", QByteArray::fromHex("1f8b0800000000000003"))};
    return ScriptedReply{httpResponse("200 OK", "", "ok")};
  };
  ASSERT_TRUE(get(server.url(QStringLiteral("/a/../b/./c?x=1%202#frag"))).succeeded);
  // This refers into the server's list, so read it before the next request is recorded, which may
  // move the entries. The dot segments of /a/../b/./c are resolved to /b/c, the %20 stays escaped,
  // and the fragment is not sent.
  const RecordedRequest& plain = server.requests.last();
  EXPECT_EQ(plain.requestLine(), "GET /b/c?x=1%202 HTTP/1.1");
  EXPECT_EQ(plain.header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()).toLatin1());
  EXPECT_EQ(plain.header("Connection"), "close");
  EXPECT_EQ(plain.header("User-Agent"), "Mozilla/5.0");
  bool has = true;
  plain.header("Accept-Encoding", &has);
  // A compressed body is not unpacked, as the /gz request below shows, so the client must not
  // offer to take one by itself.
  EXPECT_FALSE(has);
  plain.header("Content-Length", &has);
  EXPECT_FALSE(has);

  // Typed headers replace the client's own; a compressed body is shown as
  // it came, which here is no text.
  const NetworkToolOutcome gz = get(server.url(QStringLiteral("/gz")), QStringLiteral("Accept-Encoding: gzip\nhost: typed.example\nUser-Agent: probe/1"));
  EXPECT_EQ(gz.error, QStringLiteral("响应内容不是有效的 UTF-8 文本。"));
  const RecordedRequest& typed = server.requests.last();
  EXPECT_EQ(typed.header("Accept-Encoding"), "gzip");
  EXPECT_EQ(typed.header("Host"), "typed.example");
  EXPECT_EQ(typed.header("User-Agent"), "probe/1");
  // Leaving out the first letter counts "Host:" and "host:" alike. One hit means that the typed
  // line replaced the client's own instead of standing beside it.
  EXPECT_EQ(typed.head.count("ost:"), 1);
  EXPECT_EQ(typed.head.count("ser-Agent:"), 1);

  // POST, PUT and PATCH always say their length; other methods send no body.
  ASSERT_TRUE(await(sendHttp({QStringLiteral("POST"), server.url(QStringLiteral("/p")), {}, {}})).succeeded);
  // The body is empty here, and the length is still sent as 0.
  EXPECT_EQ(server.requests.last().header("Content-Length"), "0");
  ASSERT_TRUE(await(sendHttp({QStringLiteral("DELETE"), server.url(QStringLiteral("/d")), {}, QStringLiteral("ignored")})).succeeded);
  server.requests.last().header("Content-Length", &has);
  EXPECT_FALSE(has);
  EXPECT_TRUE(server.requests.last().body.isEmpty());
}

TEST(HttpExchangeExternal, EachWaitHasItsLimit) {
  struct Case {
    const char* name;
    const char* scheme;  // https to a server that never speaks TLS: the handshake waits
    QByteArray response;
    const char* error;
    const char* label;
  };
  // The connection limit covers the TLS handshake too, and running into it is labelled as a failed
  // request, not as a timeout. In the last case the chunk announces five bytes, three arrive and
  // the connection stays open, so the body limit has to end the wait.
  const Case cases[] = {
      {"a handshake that never ends", "https", "", "连接超时（0.3 秒）。", "请求失败"},
      {"a head that never comes", "http", "", "请求超时（0.3 秒）。", "请求超时"},
      {"chunks that stop coming", "http", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "请求超时（0.3 秒）。", "请求超时"},
  };
  NetworkToolLimits limits;
  // The messages are built from these values: 300 ms appears as 0.3 seconds in the expected texts.
  // Short limits also keep the test quick.
  limits.httpConnectMs = 300;
  limits.httpHeadMs = 300;
  limits.httpBodyMs = 300;
  for (const Case& c : cases) {
    ScriptedHttpServer server;
    server.respond = [&](const RecordedRequest&) { return ScriptedReply{c.response, true}; };
    // The address is put together by hand because the scheme must be able to differ from what the
    // server speaks.
    const QString url = QStringLiteral("%1://127.0.0.1:%2/slow").arg(QString::fromLatin1(c.scheme)).arg(server.serverPort());
    const NetworkToolOutcome o = get(url, {}, limits);
    EXPECT_EQ(o.error.toStdString(), c.error) << c.name;
    EXPECT_EQ(o.resultLabel.toStdString(), c.label) << c.name;
  }
}

// Trusts one more certificate in the default TLS configuration while it lives.
class TrustedCertificate {
 public:
  // The old configuration is saved before the change, and the certificate is added to a copy of
  // it, so certificates trusted before stay trusted.
  explicit TrustedCertificate(const QByteArray& pem) : saved_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration trusted = saved_;
    trusted.addCaCertificate(QSslCertificate(pem));
    QSslConfiguration::setDefaultConfiguration(trusted);
  }
  // This puts back the whole saved configuration, so other changes to the default made in the
  // meantime are lost too. Nested objects have to be destroyed in reverse order.
  ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }
  // A copy would restore the configuration a second time, at a moment of its own.
  TrustedCertificate(const TrustedCertificate&) = delete;
  TrustedCertificate& operator=(const TrustedCertificate&) = delete;

 private:
  QSslConfiguration saved_;
};

TEST(HttpsExchangeExternal, CertificatesAreCheckedAndHttpsNeverRedirectsToHttp) {
  const testing_support::SelfSignedCertificate certificate;
  ScriptedHttpServer plain;
  ScriptedHttpServer secure;
  secure.useTls(certificate.certificatePem, certificate.keyPem);
  // /down points to the plain HTTP server, /up to another path on this one, and other paths answer
  // directly.
  secure.respond = [&](const RecordedRequest& r) {
    if (r.path() == "/down") return ScriptedReply{httpResponse("302 Found", "Location: " + plain.url(QStringLiteral("/x")).toLatin1() + "\r\n", "")};
    if (r.path() == "/up") return ScriptedReply{httpResponse("301 Moved Permanently", "Location: /ok\r\n", "")};
    return ScriptedReply{httpResponse("200 OK", "X-Api-Key: \r\n", "secure body")};
  };

  // This has to run before the certificate is trusted below, since that trust lasts until the end
  // of the test.
  const NetworkToolOutcome untrusted = get(secure.url(QStringLiteral("/ok")));
  EXPECT_EQ(untrusted.error, QStringLiteral("SSL handshake failed: The certificate is self-signed, and untrusted"));
  EXPECT_EQ(untrusted.resultLabel, QStringLiteral("请求失败"));
  // The handshake fails first, so no request, and nothing typed into one, reaches the server.
  EXPECT_TRUE(secure.requests.isEmpty());

  // It needs a name: an unnamed temporary would restore the old configuration at the end of this
  // statement.
  const TrustedCertificate trust(certificate.certificatePem);
  const NetworkToolOutcome trusted = get(secure.url(QStringLiteral("/up")));
  ASSERT_TRUE(trusted.succeeded) << trusted.error.toStdString();
  EXPECT_EQ(masked(trusted.output), QStringLiteral("HTTP 200 OK\nTime: N ms\n\nHeaders\nX-Api-Key: \nContent-Length: 11\n\nBody\nsecure body"));

  // The same server and the same trusted certificate under another name: trust in the certificate
  // does not switch off the check of the host name.
  const NetworkToolOutcome otherName = get(secure.url(QStringLiteral("/ok"), QStringLiteral("localhost")));
  EXPECT_EQ(otherName.error, QStringLiteral("SSL handshake failed: The host name did not match any of the valid hosts for this certificate"));

  const NetworkToolOutcome down = get(secure.url(QStringLiteral("/down")));
  ASSERT_TRUE(down.succeeded) << down.error.toStdString();
  EXPECT_TRUE(down.output.startsWith(QStringLiteral("HTTP 302 Found\n")));
  // The redirect from HTTPS down to HTTP is shown as the response, and the plain server must not
  // have been contacted at all.
  EXPECT_TRUE(plain.requests.isEmpty());
}

}  // namespace
