// Reports, header rules and the template fill of the network tools.
#include "features/it_tools/domain/network/network_tool_text.h"
#include "features/it_tools/domain/it_tool_session_records.h"

#include <gtest/gtest.h>

namespace {

using namespace network_tool_text;

TEST(NetworkToolText, PortReportsAndPreviews) {
  const NetworkToolOutcome tcp = tcpReport({QStringLiteral("127.0.0.1"), 8080, {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")},
                                            QStringLiteral("127.0.0.1:8080"), QStringLiteral("127.0.0.1:50000"), 3});
  EXPECT_EQ(tcp.output, QStringLiteral("协议：TCP\n目标：127.0.0.1:8080\n解析地址：127.0.0.1\n连接结果：可达\n远端：127.0.0.1:8080\n"
                                       "本地出口：127.0.0.1:50000\n耗时：3 ms"));
  EXPECT_EQ(tcp.resultLabel, QStringLiteral("TCP 可达"));
  EXPECT_EQ(tcp.run->result, QStringLiteral("tcp-open"));
  EXPECT_EQ(tcp.run->detail, QStringLiteral("tcp 127.0.0.1:8080 / 3 ms"));

  UdpProbeFacts udp{QStringLiteral("h"), 53, {QStringLiteral("::1"), QStringLiteral("127.0.0.1")}, 16, QStringLiteral("0.0.0.0"), 40000, 1200, false, {}};
  const NetworkToolOutcome silent = udpReport(udp);
  EXPECT_EQ(silent.output, QStringLiteral("协议：UDP\n目标：h:53\n解析地址：::1, 127.0.0.1\n探测报文：已发送 16 字节\n本地出口：0.0.0.0:40000\n"
                                          "探测结果：已发送探测报文，未收到响应\n耗时：1200 ms\n"
                                          "说明：UDP 无法像 TCP 一样直接确认对端是否监听，未收到响应不等于端口关闭。"));
  EXPECT_EQ(silent.resultLabel, QStringLiteral("UDP 已发送"));
  EXPECT_EQ(silent.run->detail, QStringLiteral("udp h:53 / 1200 ms / sent=16"));
  udp.responded = true;
  udp.preview = QStringLiteral("pong");
  EXPECT_TRUE(udpReport(udp).output.endsWith(QStringLiteral("\n响应预览：pong")));
  EXPECT_EQ(udpReport(udp).run->result, QStringLiteral("udp-response"));

  EXPECT_EQ(previewUdpResponse(QByteArray()), QStringLiteral("收到二进制响应"));
  EXPECT_EQ(previewUdpResponse(QByteArray(" \n")), QStringLiteral("收到二进制响应"));
  EXPECT_EQ(previewUdpResponse(QByteArray(130, 'a')), QString(120, u'a') + QStringLiteral("..."));
  EXPECT_EQ(previewUdpResponse(QByteArray("\xff ok")), QStringLiteral("\uFFFD ok"));
}

TEST(NetworkToolText, DnsListing) {
  const NetworkToolOutcome two = dnsReport(QStringLiteral("h"), {{QStringLiteral("IPv4"), QStringLiteral("127.0.0.1")}, {QStringLiteral("IPv6"), QStringLiteral("::1")}});
  EXPECT_EQ(two.output, QStringLiteral("Host: h\n\nIPV4  127.0.0.1\nIPV6  ::1"));
  EXPECT_EQ(two.resultLabel, QStringLiteral("2 条结果"));
  EXPECT_EQ(two.run->result, QStringLiteral("resolved"));
  EXPECT_EQ(two.run->detail, QStringLiteral("h / 2 results"));
  EXPECT_EQ(dnsReport(QStringLiteral("h"), {}).output, QStringLiteral("Host: h\n"));
}

TEST(NetworkToolText, HeaderLinesMaskingAndStorage) {
  const auto headers = parseHeaderLines(QStringLiteral("X-A: 1\r\nno colon\n: starts\nX-B:\n  X-A : 2 \nLink: <a:b>; rel=x"));
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0], std::make_pair(QStringLiteral("X-A"), QStringLiteral("2")));
  EXPECT_EQ(headers[1], std::make_pair(QStringLiteral("X-B"), QString()));
  EXPECT_EQ(headers[2], std::make_pair(QStringLiteral("Link"), QStringLiteral("<a:b>; rel=x")));
  for (const char* name : {"Authorization", " cookie ", "Set-Cookie", "Proxy-Authorization", "X-API-KEY", "X-Request-Token", "client-secret", "my-api-key"}) {
    EXPECT_TRUE(isSensitiveHttpHeader(QString::fromLatin1(name))) << name;
  }
  EXPECT_FALSE(isSensitiveHttpHeader(QStringLiteral("Content-Type")));
  EXPECT_EQ(maskHttpHeaderValue(QStringLiteral("Cookie"), QStringLiteral("a=b")), QStringLiteral("[hidden]"));
  EXPECT_EQ(maskHttpHeaderValue(QStringLiteral("Cookie"), QStringLiteral(" ")), QStringLiteral(" "));
  EXPECT_EQ(headersForStorage(QStringLiteral("Authorization: Bearer x\nAccept: */*")), QStringLiteral("Authorization:\nAccept: */*"));
}

TEST(NetworkToolText, StoredAddressesKeepNoCredentials) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.example.test/v1?q=1", "https://api.example.test/v1?q=1"},
      {"http://user:secret@host/api?token=abc", "http://user@host/api?token="},
      {"http://user@host/", "http://user@host/"},
      {"http://a:b:c@host", "http://a@host"},
      {"http://host/p?a=1&Api_Key=x&SIG=y&pass_word=z&b=2", "http://host/p?a=1&Api_Key=&SIG=&pass_word=&b=2"},
      {"http://host/p?x%5Ftoken=1&auth=2&authorization=Bearer%20t", "http://host/p?x%5Ftoken=&auth=&authorization="},
      {"http://host/cb#access_token=t1&state=s", "http://host/cb#access_token=&state=s"},
      {"http://host/p?token", "http://host/p?token"},
      {"http://host/a@b?mail=x@y", "http://host/a@b?mail=x@y"},
      {"https://[::1]:8443/x?session_id=9", "https://[::1]:8443/x?session_id="},
      {"not a url ?key=v", "not a url ?key="},
      {"", ""},
  };
  for (const auto& [typed, stored] : cases) {
    EXPECT_EQ(it_tool_session::stripHttpUrlCredentials(QString::fromUtf8(typed)), QString::fromUtf8(stored)) << typed;
  }
}

TEST(NetworkToolText, ResponseTextAndPrettyJson) {
  HttpResponseFacts facts;
  facts.status = 204;
  facts.elapsedMs = 5;
  EXPECT_EQ(formatHttpResponse(facts), QStringLiteral("HTTP 204\nTime: 5 ms\n\nBody\n(empty body)"));
  facts.status = 200;
  facts.reason = QStringLiteral("OK");
  facts.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                   {QStringLiteral("Set-Cookie"), QStringLiteral("a=1\nb=2")},
                   {QStringLiteral("X-Request-Token"), QStringLiteral("t")}};
  facts.body = QStringLiteral("{\"a\":[1,{\"b\":null}],\"c\":\"中\"}\n");
  EXPECT_EQ(formatHttpResponse(facts),
            QStringLiteral("HTTP 200 OK\nTime: 5 ms\n\nHeaders\nContent-Type: application/json\nSet-Cookie: [hidden], [hidden]\n"
                           "X-Request-Token: [hidden]\n\nBody\n{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": \"中\"\n}"));
  EXPECT_EQ(tryPrettyJson(QStringLiteral("plain text")), QStringLiteral("plain text"));
}

TEST(NetworkToolText, TemplateFill) {
  const QString seed = QStringLiteral(
      "POST https://api.orvelle.test/auth/login\nContent-Type: application/json\n{\n  \"email\": \"dev@example.com\",\n"
      "  \"password\": \"x\"\n}");
  const HttpTemplateFill fill = parseHttpTemplate(seed, QStringLiteral("GET"));
  EXPECT_EQ(fill.method, QStringLiteral("POST"));
  EXPECT_EQ(fill.url, QStringLiteral("https://api.orvelle.test/auth/login"));
  EXPECT_EQ(fill.headers, QStringLiteral("Content-Type: application/json"));
  EXPECT_EQ(fill.body.split(QLatin1Char('\n')).size(), 4);
  const HttpTemplateFill single = parseHttpTemplate(QStringLiteral("hello\r\nA: b"), QStringLiteral("PUT"));
  EXPECT_EQ(single.method, QStringLiteral("GET"));  // the parse starts with GET
  EXPECT_EQ(single.url, QString());
  EXPECT_EQ(single.body, QStringLiteral("hello\nA: b"));
  const HttpTemplateFill odd = parseHttpTemplate(QStringLiteral("fetch /x\nA: 1\n\nB: 2"), QStringLiteral("DELETE"));
  EXPECT_EQ(odd.method, QStringLiteral("DELETE"));
  EXPECT_EQ(odd.headers, QStringLiteral("A: 1"));
  EXPECT_EQ(odd.body, QStringLiteral("B: 2"));
}

}  // namespace
