// The port, DNS, HTTP and process cards on the IT tools route of the real
// shell, against servers on 127.0.0.1 inside the test: each card's run down
// to the tab's session, the busy state, the tab a result lands in, and a
// shell torn down while a run is in flight.

#include <QComboBox>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QPromise>
#include <QTcpSocket>
#include <QUdpSocket>
#include <memory>
#include <optional>

#include "features/it_tools/presentation/it_tool_async_run.h"
#include "it_tools_shell_fixture.h"
#include "support/local_http_server.h"

namespace {

using namespace it_tools_testing;

// Answers every request only when the test releases it, so a request can be
// kept in flight for as long as a test needs.
class HeldHttpServer {
 public:
  HeldHttpServer() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          if (buffer->contains("\r\n\r\n") && !waiting_.contains(socket)) waiting_ << socket;
        });
      }
    });
  }
  QString url(const QString& path = QStringLiteral("/slow")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  int waiting() const { return static_cast<int>(waiting_.size()); }
  void release(const QByteArray& body) {
    for (QTcpSocket* socket : waiting_) {
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
      socket->disconnectFromHost();
    }
    waiting_.clear();
  }

 private:
  QTcpServer server_;
  QList<QTcpSocket*> waiting_;
};

class NetworkToolCardsTest : public ItToolsShellTest {
 protected:
  ItToolFramedCard* card() { return qobject_cast<ItToolFramedCard*>(page()->currentCard()); }
  QLineEdit* line(const QString& name) { return card()->findChild<QLineEdit*>(name); }
  QPlainTextEdit* editor(const QString& name) { return card()->findChild<QPlainTextEdit*>(name); }
  QPushButton* named(const QString& name) { return card()->findChild<QPushButton*>(name); }
  void click(QPushButton* b) {
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  ItToolAsyncRun& slot(const QString& toolId) { return ItToolAsyncRun::of(*session(), toolId); }
  QString toast() { return shell().visiblePlanMessage(); }
  QString errorText() { return card()->errorBox()->isVisible() ? card()->errorBox()->text() : QString(); }
  // Writes the runtime file now and answers its text.
  QString writtenFile() {
    firePersist();
    return readFile(runtimePath());
  }
  template <class R>
  const R& recordOf(const QString& tabId) {
    return *session()->workbench().sessions.of<R>().find(tabId);
  }
  static QString masked(QString text) {
    return text.replace(QRegularExpression(QStringLiteral("\\d+ ms")), QStringLiteral("N ms"));
  }
};

TEST_F(NetworkToolCardsTest, PortCardProbesTcpAndUdpAndRefusesAPortThatIsNoPort) {
  open("tool-port");
  ASSERT_EQ(card()->objectName(), "portToolCard");
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  const QString port = QString::number(listener.serverPort());
  const QString tabId = *session()->workbench().currentTabId;

  line("portNumberField")->setText("abc");
  click(named("portRunButton"));
  EXPECT_EQ(errorText(), "请输入有效的端口（1-65535）。");
  EXPECT_FALSE(slot("tool-port").busy());
  EXPECT_EQ(recordOf<PortToolTabState>(tabId).resultLabel, "未运行");

  // A blank host probes 127.0.0.1; "+P" is the port in decimal.
  line("portNumberField")->setText(" +" + port + " ");
  click(named("portRunButton"));
  EXPECT_EQ(named("portRunButton")->text(), "查询中");
  EXPECT_FALSE(named("portRunButton")->isEnabled());
  EXPECT_EQ(errorText(), "");
  EXPECT_EQ(recordOf<PortToolTabState>(tabId).resultLabel, "查询中");
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-port").busy(); }));
  const PortToolTabState& record = recordOf<PortToolTabState>(tabId);
  EXPECT_EQ(record.resultLabel, "TCP 可达");
  EXPECT_EQ(record.host, "127.0.0.1");
  EXPECT_EQ(record.port, port);
  EXPECT_TRUE(masked(editor("portOutputField")->toPlainText())
                  .startsWith("协议：TCP\n目标：127.0.0.1:" + port + "\n解析地址：127.0.0.1\n连接结果：可达\n远端：127.0.0.1:" +
                              port + "\n本地出口：127.0.0.1:"));
  EXPECT_EQ(record.output, editor("portOutputField")->toPlainText());
  ASSERT_EQ(record.runs.size(), 1u);
  EXPECT_EQ(record.runs.front().result, "tcp-open");
  EXPECT_EQ(masked(record.runs.front().detail), "tcp 127.0.0.1:" + port + " / N ms");
  EXPECT_EQ(named("portRunButton")->text(), "查询");
  EXPECT_TRUE(named("portRunButton")->isEnabled());
  EXPECT_EQ(toast(), "TCP 可达");

  // UDP to an echo on 127.0.0.1: the chip switches the protocol of the tab.
  QUdpSocket echo;
  ASSERT_TRUE(echo.bind(QHostAddress::LocalHost, 0));
  QObject::connect(&echo, &QUdpSocket::readyRead, &echo, [&echo] {
    while (echo.hasPendingDatagrams()) {
      const QNetworkDatagram d = echo.receiveDatagram();
      echo.writeDatagram(d.makeReply("pong"));
    }
  });
  click(named("portProtocolUDP"));
  EXPECT_EQ(record.protocol, "udp");
  EXPECT_TRUE(named("portProtocolUDP")->isChecked());
  EXPECT_FALSE(named("portProtocolTCP")->isChecked());
  line("portNumberField")->setText(QString::number(echo.localPort()));
  click(named("portRunButton"));
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-port").busy(); }));
  EXPECT_EQ(record.resultLabel, "UDP 有响应");
  EXPECT_TRUE(record.output.endsWith("\n响应预览：pong"));
  EXPECT_EQ(record.runs.front().result, "udp-response");
  EXPECT_EQ(record.runs.size(), 2u);

  // A closed port fails with the socket's text and adds no run.
  click(named("portProtocolTCP"));
  line("portNumberField")->setText(QString::number(testing_support::closedLocalPort()));
  click(named("portRunButton"));
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-port").busy(); }));
  EXPECT_EQ(record.resultLabel, "查询失败");
  EXPECT_FALSE(errorText().isEmpty());
  EXPECT_EQ(editor("portOutputField")->toPlainText(), "");
  EXPECT_EQ(record.runs.size(), 2u);
}

TEST_F(NetworkToolCardsTest, DnsCardListsAnAddressAndKeepsTheListOnAFailure) {
  open("tool-dns");
  ASSERT_EQ(card()->objectName(), "dnsToolCard");
  const QString tabId = *session()->workbench().currentTabId;
  line("dnsHostField")->setText(" 127.0.0.1 ");
  click(named("dnsRunButton"));
  EXPECT_EQ(named("dnsRunButton")->text(), "查询中");
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-dns").busy(); }));
  const DnsToolTabState& record = recordOf<DnsToolTabState>(tabId);
  EXPECT_EQ(editor("dnsOutputField")->toPlainText(), "Host: 127.0.0.1\n\nIPV4  127.0.0.1");
  EXPECT_EQ(record.host, "127.0.0.1");
  EXPECT_EQ(record.resultLabel, "1 条结果");
  EXPECT_EQ(record.runs.front().result, "resolved");
  EXPECT_EQ(record.runs.front().detail, "127.0.0.1 / 1 results");
  EXPECT_EQ(toast(), "1 条结果");

  line("dnsHostField")->setText("  ");
  click(named("dnsRunButton"));
  EXPECT_EQ(errorText(), "请输入 Host。");
  EXPECT_FALSE(slot("tool-dns").busy());
  // Typing clears the error; a failed lookup keeps the list and the label shown.
  line("dnsHostField")->setText("x.invalid");
  EXPECT_EQ(errorText(), "");
  click(named("dnsRunButton"));
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-dns").busy(); }));
  EXPECT_EQ(record.resultLabel, "查询失败");
  EXPECT_FALSE(errorText().isEmpty());
  EXPECT_EQ(editor("dnsOutputField")->toPlainText(), "Host: 127.0.0.1\n\nIPV4  127.0.0.1");
  EXPECT_EQ(session()->shownResultLabel("tool-dns"), "1 条结果");
  EXPECT_EQ(record.runs.size(), 1u);
}

TEST_F(NetworkToolCardsTest, HttpCardFillsSendsClearsAndWritesNoSensitiveHeaderValue) {
  open("tool-http");
  ASSERT_EQ(card()->objectName(), "httpToolCard");
  const QString tabId = *session()->workbench().currentTabId;
  auto* method = card()->findChild<QComboBox*>("httpMethodSelector");
  click(button(card(), "使用示例"));
  EXPECT_EQ(toast(), "已填入示例请求。");
  EXPECT_EQ(method->currentText(), "POST");
  EXPECT_EQ(line("httpUrlField")->text(), "https://api.orvelle.test/auth/login");
  EXPECT_EQ(editor("httpHeadersField")->toPlainText(), "Content-Type: application/json");
  EXPECT_EQ(editor("httpBodyField")->toPlainText().count('\n'), 3);
  EXPECT_EQ(recordOf<HttpToolTabState>(tabId).resultLabel, "已填入示例");

  testing_support::LocalHttpServer server;
  testing_support::LocalHttpResponse json;
  json.body = "{\"ok\":true}";
  json.headers = {{"Content-Type", "application/json"}, {"Set-Cookie", "s=1"}};
  server.route("/api", json);
  line("httpUrlField")->setText(" " + server.url("/api") + " ");
  editor("httpHeadersField")->setPlainText("Authorization: Bearer x\nX-A: 1\nX-A: 2");
  click(named("httpSendButton"));
  EXPECT_EQ(named("httpSendButton")->text(), "请求中");
  EXPECT_FALSE(named("httpSendButton")->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-http").busy(); }));
  const HttpToolTabState& record = recordOf<HttpToolTabState>(tabId);
  ASSERT_EQ(errorText(), "");
  const QByteArray head = server.lastRequestHead("/api");
  EXPECT_TRUE(head.startsWith("POST /api HTTP/1.1"));
  EXPECT_TRUE(head.contains("Authorization: Bearer x\r\n"));
  EXPECT_TRUE(head.contains("X-A: 2\r\n"));
  EXPECT_EQ(masked(editor("httpResponseField")->toPlainText()),
            "HTTP 200 OK\nTime: N ms\n\nHeaders\nContent-Type: application/json\nSet-Cookie: [hidden]\n"
            "Content-Length: 11\nConnection: close\n\nBody\n{\n  \"ok\": true\n}");
  EXPECT_TRUE(QRegularExpression("^HTTP 200 · \\d+ ms$").match(record.resultLabel).hasMatch());
  EXPECT_EQ(record.url, server.url("/api"));
  EXPECT_EQ(record.runs.front().result, "http 200");
  EXPECT_EQ(masked(record.runs.front().detail), "POST 127.0.0.1 · N ms");
  EXPECT_EQ(named("httpSendButton")->text(), "发送");

  // The file keeps the header's name only; the record and the field keep the value.
  const QString file = writtenFile();
  EXPECT_TRUE(file.contains("\"headers\": \"Authorization:\\nX-A: 1\\nX-A: 2\"")) << file.toStdString();
  EXPECT_FALSE(file.contains("Bearer x"));
  EXPECT_EQ(record.headers, "Authorization: Bearer x\nX-A: 1\nX-A: 2");

  // A GET sends no body; a URL without a scheme is refused at once.
  method->setCurrentIndex(0);
  emit method->activated(0);
  EXPECT_EQ(record.method, "GET");
  click(named("httpSendButton"));
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-http").busy(); }));
  EXPECT_TRUE(server.lastRequestHead("/api").startsWith("GET /api HTTP/1.1"));
  EXPECT_FALSE(server.lastRequestHead("/api").contains("Content-Length"));
  line("httpUrlField")->setText("example.com");
  click(named("httpSendButton"));
  EXPECT_EQ(errorText(), "URL 格式无效。");
  EXPECT_FALSE(slot("tool-http").busy());
  EXPECT_TRUE(editor("httpResponseField")->toPlainText().startsWith("HTTP 200 OK"));

  click(button(card(), "清空"));
  EXPECT_EQ(toast(), "已清空 HTTP 工作台。");
  EXPECT_EQ(line("httpUrlField")->text(), "");
  EXPECT_EQ(editor("httpResponseField")->toPlainText(), "");
  EXPECT_EQ(record.resultLabel, "已清空");
  EXPECT_EQ(errorText(), "");
  EXPECT_EQ(record.runs.size(), 2u);
}

// Credentials typed into the address stay in the field and the tab's
// record, never in the runtime file, which only its owner may read.
TEST_F(NetworkToolCardsTest, HttpCardShowsAndSendsHeadersWhoseValueIsEmpty) {
  open("tool-http");
  testing_support::LocalHttpServer server;
  testing_support::LocalHttpResponse keys;
  keys.body = "ok";
  keys.headers = {{"X-Api-Key", ""}, {"X-Trace", "t-1"}, {"X-Trace", ""}};
  server.route("/keys", keys);
  line("httpUrlField")->clear();
  QTest::keyClicks(line("httpUrlField"), server.url("/keys"));
  editor("httpHeadersField")->clear();
  QTest::keyClicks(editor("httpHeadersField"), "X-Empty:");
  click(named("httpSendButton"));
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-http").busy(); }));
  ASSERT_EQ(errorText(), "");
  EXPECT_TRUE(server.lastRequestHead("/keys").contains("\r\nX-Empty: \r\n")) << server.lastRequestHead("/keys").toStdString();
  EXPECT_EQ(masked(editor("httpResponseField")->toPlainText()),
            "HTTP 200 OK\nTime: N ms\n\nHeaders\nX-Api-Key: \nX-Trace: t-1, \nContent-Length: 2\nConnection: close\n\nBody\nok");
}

TEST_F(NetworkToolCardsTest, TheRuntimeFileKeepsNoCredentialOfTheTypedAddress) {
  open("tool-http");
  const QString tabId = *session()->workbench().currentTabId;
  const QString typed = "https://ops:s3cr3t-pw@api.example.test:8443/v1/items?page=2&access_token=tok-123&api_key=k-9#sig=zz";
  line("httpUrlField")->clear();
  QTest::keyClicks(line("httpUrlField"), typed);
  const QString file = writtenFile();
  for (const char* secret : {"s3cr3t-pw", "tok-123", "k-9", "zz"}) {
    EXPECT_FALSE(file.contains(QString::fromLatin1(secret))) << secret;
  }
  EXPECT_TRUE(file.contains("\"url\": \"https://ops@api.example.test:8443/v1/items?page=2&access_token=&api_key=#sig=\""))
      << file.toStdString();
  EXPECT_EQ(line("httpUrlField")->text(), typed);
  EXPECT_EQ(recordOf<HttpToolTabState>(tabId).url, typed);
  EXPECT_EQ(QFileInfo(runtimePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                      QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  EXPECT_TRUE(QFileInfo(runtimePath()).permissions().testFlag(QFileDevice::ReadOwner));
}

TEST_F(NetworkToolCardsTest, AResponseLandsOnlyInTheTabThatSentItAndTheToolStaysBusyMeanwhile) {
  open("tool-http");
  HeldHttpServer server;
  line("httpUrlField")->setText(server.url());
  click(named("httpSendButton"));
  ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));

  QTest::mouseClick(card()->tabBar()->addButton(), Qt::LeftButton);
  ASSERT_EQ(card()->tabBar()->chipButtons().size(), 2u);
  EXPECT_EQ(card()->tabBar()->chipButtons()[1]->text(), "标签2");
  EXPECT_EQ(line("httpUrlField")->text(), "");
  // One busy flag for the tool: 标签2 cannot send either.
  EXPECT_EQ(named("httpSendButton")->text(), "请求中");
  EXPECT_FALSE(named("httpSendButton")->isEnabled());
  line("httpUrlField")->setText("http://127.0.0.1:1/second");
  const HttpToolTabState second = recordOf<HttpToolTabState>("it-tool-tab-2");

  server.release("first answer");
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-http").busy(); }));
  const HttpToolTabState& first = recordOf<HttpToolTabState>("it-tool-tab-1");
  EXPECT_TRUE(first.response.endsWith("Body\nfirst answer"));
  EXPECT_EQ(first.runs.size(), 1u);
  EXPECT_EQ(recordOf<HttpToolTabState>("it-tool-tab-2"), second);
  EXPECT_EQ(editor("httpResponseField")->toPlainText(), "");
  EXPECT_EQ(session()->shownResultLabel("tool-http"), "未运行");
  EXPECT_EQ(line("httpUrlField")->text(), "http://127.0.0.1:1/second");
  EXPECT_TRUE(named("httpSendButton")->isEnabled());

  QTest::mouseClick(card()->tabBar()->chipButtons()[0], Qt::LeftButton);
  EXPECT_TRUE(editor("httpResponseField")->toPlainText().endsWith("Body\nfirst answer"));
  EXPECT_EQ(line("httpUrlField")->text(), server.url());
  EXPECT_TRUE(QRegularExpression("^HTTP 200 · \\d+ ms$").match(session()->shownResultLabel("tool-http")).hasMatch());

  // A tab closed while its request is in flight takes nothing (its record
  // is not brought back), and the tool is free again.
  click(named("httpSendButton"));
  ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
  auto closers = card()->tabBar()->findChildren<QToolButton*>(QStringLiteral("itToolChipClose"));
  ASSERT_EQ(closers.size(), 2);
  QTest::mouseClick(closers.front(), Qt::LeftButton);
  ASSERT_EQ(session()->workbench().currentTabId, "it-tool-tab-2");
  server.release("too late");
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-http").busy(); }));
  EXPECT_EQ(session()->workbench().sessions.of<HttpToolTabState>().find("it-tool-tab-1"), nullptr);
  EXPECT_EQ(recordOf<HttpToolTabState>("it-tool-tab-2"), second);
  EXPECT_TRUE(named("httpSendButton")->isEnabled());
}

TEST_F(NetworkToolCardsTest, ProcessCardReportsThisProcessWithItsListenerAndNoMatch) {
  open("tool-local-port");
  ASSERT_EQ(card()->objectName(), "localProcessToolCard");
  const QString tabId = *session()->workbench().currentTabId;
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  const QString pid = QString::number(QCoreApplication::applicationPid());

  click(named("localProcessRunButton"));
  EXPECT_EQ(errorText(), "请输入 PID、进程名或应用名。");
  EXPECT_FALSE(slot("tool-local-port").busy());

  line("localPortQueryField")->setText(" " + pid + " ");
  EXPECT_EQ(errorText(), "");
  click(named("localProcessRunButton"));
  EXPECT_EQ(named("localProcessRunButton")->text(), "分析中");
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-local-port").busy(); }));
  const LocalPortToolTabState& record = recordOf<LocalPortToolTabState>(tabId);
  const QString report = editor("localPortOutputField")->toPlainText();
  EXPECT_TRUE(report.startsWith("共匹配 1 个进程\n\n1. ")) << report.toStdString();
  EXPECT_TRUE(report.contains("\n   PID：" + pid + "\n"));
  EXPECT_TRUE(report.contains("TCP 监听：127.0.0.1:" + QString::number(listener.serverPort()) + " (Listen)"));
  EXPECT_EQ(record.query, pid);
  EXPECT_EQ(record.resultLabel, "发现 1 个");
  EXPECT_EQ(record.runs.front().result, "matched");
  EXPECT_EQ(record.runs.front().detail, "pid=" + pid + " / 1 process(es)");
  EXPECT_EQ(toast(), "发现 1 个");

  line("localPortQueryField")->setText("zz-no-such-process-q7");
  click(named("localProcessRunButton"));
  ASSERT_TRUE(waitUntil([&] { return !slot("tool-local-port").busy(); }));
  EXPECT_EQ(editor("localPortOutputField")->toPlainText(), "未匹配到与“zz-no-such-process-q7”相关的本地进程。");
  EXPECT_EQ(record.resultLabel, "未匹配");
  EXPECT_EQ(record.runs.front().result, "not-found");
  EXPECT_EQ(record.runs.front().detail, "query=zz-no-such-process-q7 / 0 process(es)");
}

// A run may end before its slot looks at it (a query that finds nothing at
// once): it still lands as a run. Only refused input lands at once, never
// busy, as "nothing ran".
TEST_F(NetworkToolCardsTest, ARunThatEndedBeforeItsSlotLookedLandsAsARun) {
  open("tool-local-port");
  const QString tabId = *session()->workbench().currentTabId;
  const auto ready = [](NetworkToolOutcome outcome) {
    QPromise<NetworkToolOutcome> promise;
    promise.start();
    promise.addResult(std::move(outcome));
    promise.finish();
    return promise.future();
  };
  struct Case {
    const char* name;
    bool refused;
  };
  for (const Case& c : {Case{"quick run", false}, Case{"refused input", true}}) {
    SCOPED_TRACE(c.name);
    NetworkToolOutcome outcome;
    outcome.succeeded = !c.refused;
    outcome.refused = c.refused;
    outcome.resultLabel = c.refused ? QStringLiteral("未运行") : QStringLiteral("未匹配");
    bool started = false;
    std::optional<ItToolAsyncRun::Landing> landed;
    ASSERT_TRUE(slot("tool-local-port").start(tabId, ready(outcome), QStringLiteral("分析失败"),
                                              [&] { started = true; },
                                              [&](const NetworkToolOutcome&, const ItToolAsyncRun::Landing& landing) {
                                                landed = landing;
                                              }));
    if (c.refused) {
      ASSERT_TRUE(landed.has_value());
      EXPECT_TRUE(landed->atOnce);
      EXPECT_FALSE(started);
      EXPECT_FALSE(slot("tool-local-port").busy());
    } else {
      EXPECT_TRUE(started);
      ASSERT_TRUE(waitUntil([&] { return landed.has_value(); }));
      EXPECT_FALSE(landed->atOnce);
      EXPECT_EQ(landed->tabId, tabId);
      EXPECT_FALSE(slot("tool-local-port").busy());
    }
  }
}

TEST_F(NetworkToolCardsTest, ShellTornDownWhileRunsAreInFlightTakesNothingAndDoesNotCrash) {
  open("tool-http");
  auto server = std::make_unique<testing_support::LocalHttpServer>();
  testing_support::LocalHttpResponse hang;
  hang.hang = true;
  server->route("/hang", hang);
  line("httpUrlField")->setText(server->url("/hang"));
  click(named("httpSendButton"));
  ASSERT_TRUE(waitUntil([&] { return server->hits("/hang") == 1; }));
  const QFuture<NetworkToolOutcome> http = slot("tool-http").pending();
  ASSERT_TRUE(http.isValid());

  const ITToolItem process =
      *WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), "tool-local-port");
  session()->openTab(harness->state(), process, false);
  line("localPortQueryField")->setText("/");
  click(named("localProcessRunButton"));
  const QFuture<NetworkToolOutcome> query = slot("tool-local-port").pending();
  ASSERT_TRUE(query.isValid());

  harness.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The server goes: the request ends with a failure nobody takes any more.
  server.reset();
  ASSERT_TRUE(waitUntil([&] { return http.isFinished() && query.isFinished(); }));
  drainEvents();
  EXPECT_FALSE(http.result().succeeded);
}

}  // namespace
