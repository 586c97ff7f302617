/*
 * Turns facts that callers have already gathered about TCP and UDP probes, DNS lookups and HTTP
 * exchanges into display text, labels and run records, and reads header text and request templates
 * back into parts. The functions depend on their arguments alone, so they can be called in any
 * order. The report builders fill in successful outcomes only. Display and storage of headers
 * share a single test for sensitive names, so a change to that test affects both what is shown and
 * what is kept.
 */
#include "features/it_tools/domain/network/network_tool_text.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include "core/storage/json.h"

namespace network_tool_text {

namespace {

// Strips the end only, because leading indentation in a response body or a template's header line
// must survive. Text that is all whitespace becomes empty.
QString trimEnd(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

// Keeps the first appearance of each address, so "a, b, a" gives "a, b".
QString distinctJoined(const QStringList& addresses) {
  QStringList distinct;
  for (const QString& a : addresses) {
    if (!distinct.contains(a)) distinct << a;
  }
  return distinct.join(QStringLiteral(", "));
}

}  // namespace

// The dots come on top of the limit: with 120, a longer text yields 123 UTF-16 units.
QString shortenLine(const QString& text, int limit) {
  return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text;
}

// Trimming comes first, so surrounding whitespace does not use up the 120 units. The result is
// never empty, which matters because udpReport leaves out its preview line for an empty preview.
QString previewUdpResponse(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes).trimmed();
  return text.isEmpty() ? QStringLiteral("收到二进制响应") : shortenLine(text, 120);
}

NetworkToolOutcome tcpReport(const TcpProbeFacts& f) {
  const QString port = QString::number(f.port);
  QString report;
  for (const QString& line : {QStringLiteral("协议：TCP"), QStringLiteral("目标：") + f.host + QLatin1Char(':') + port,
                              QStringLiteral("解析地址：") + distinctJoined(f.addresses), QStringLiteral("连接结果：可达"),
                              QStringLiteral("远端：") + f.remote, QStringLiteral("本地出口：") + f.local,
                              QStringLiteral("耗时：%1 ms").arg(f.elapsedMs)}) {
    // Every line gets a line feed, and trimEnd later removes the one after the last line.
    report += line + QLatin1Char('\n');
  }
  NetworkToolOutcome o;
  o.succeeded = true;
  o.output = trimEnd(report);
  o.resultLabel = QStringLiteral("TCP 可达");
  // The multi-argument arg() replaces all markers in one pass. With chained calls, a host such as
  // "fe80::1%2" would have its own "%2" replaced by the port.
  o.run = TextToolRun{QStringLiteral("tcp-open"), QStringLiteral("tcp %1:%2 / %3 ms").arg(f.host, port, QString::number(f.elapsedMs))};
  o.toast = true;
  return o;
}

NetworkToolOutcome udpReport(const UdpProbeFacts& f) {
  const QString port = QString::number(f.port);
  QStringList lines{QStringLiteral("协议：UDP"),
                    QStringLiteral("目标：") + f.host + QLatin1Char(':') + port,
                    QStringLiteral("解析地址：") + distinctJoined(f.addresses),
                    QStringLiteral("探测报文：已发送 %1 字节").arg(f.sent),
                    QStringLiteral("本地出口：%1:%2").arg(f.boundAddress, QString::number(f.localPort)),
                    QStringLiteral("探测结果：") + (f.responded ? QStringLiteral("收到响应") : QStringLiteral("已发送探测报文，未收到响应")),
                    QStringLiteral("耗时：%1 ms").arg(f.elapsedMs),
                    QStringLiteral("说明：UDP 无法像 TCP 一样直接确认对端是否监听，未收到响应不等于端口关闭。")};
  if (!f.preview.isEmpty()) lines << QStringLiteral("响应预览：") + f.preview;
  QString report;
  for (const QString& line : lines) report += line + QLatin1Char('\n');
  NetworkToolOutcome o;
  o.succeeded = true;
  o.output = trimEnd(report);
  // A probe without an answer still counts as succeeded; only the label and the run record tell
  // the two cases apart.
  o.resultLabel = f.responded ? QStringLiteral("UDP 有响应") : QStringLiteral("UDP 已发送");
  o.run = TextToolRun{f.responded ? QStringLiteral("udp-response") : QStringLiteral("udp-probe"),
                      QStringLiteral("udp %1:%2 / %3 ms / sent=%4").arg(f.host, port, QString::number(f.elapsedMs), QString::number(f.sent))};
  o.toast = true;
  return o;
}

// Addresses are listed as given, without the duplicate removal of the probe reports. An empty list
// still succeeds, with a count of 0. The family is upper-cased, so "IPv4" is shown as "IPV4".
NetworkToolOutcome dnsReport(const QString& host, const std::vector<std::pair<QString, QString>>& addresses) {
  QStringList lines{QStringLiteral("Host: ") + host, QString()};
  for (const auto& [family, address] : addresses) lines << family.toUpper() + QStringLiteral("  ") + address;
  NetworkToolOutcome o;
  o.succeeded = true;
  o.output = lines.join(QLatin1Char('\n'));
  o.resultLabel = QStringLiteral("%1 条结果").arg(addresses.size());
  o.run = TextToolRun{QStringLiteral("resolved"), QStringLiteral("%1 / %2 results").arg(host, QString::number(addresses.size()))};
  o.stored = {{QStringLiteral("host"), host}};
  o.toast = true;
  return o;
}

std::vector<std::pair<QString, QString>> parseHeaderLines(const QString& text) {
  std::vector<std::pair<QString, QString>> headers;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    // Trimming also removes the carriage return left by CRLF input.
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    // Only the first colon separates, so "Host: a:80" gives the value "a:80".
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0) continue;
    const QString name = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    // Names are compared case-sensitively, so "Accept" and "accept" remain two entries.
    auto it = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
    if (it != headers.end()) {
      it->second = value;
    } else {
      headers.emplace_back(name, value);
    }
  }
  return headers;
}

// Ignores case and surrounding blanks. Besides the exact names, a fragment anywhere in the name is
// enough: "X-Auth-Token" matches through "token".
bool isSensitiveHttpHeader(const QString& name) {
  const QString n = name.trimmed().toLower();
  static const QStringList exact{QStringLiteral("authorization"), QStringLiteral("cookie"), QStringLiteral("set-cookie"),
                                 QStringLiteral("proxy-authorization"), QStringLiteral("x-api-key")};
  return exact.contains(n) || n.contains(QLatin1String("token")) || n.contains(QLatin1String("secret")) ||
         n.contains(QLatin1String("api-key"));
}

// A blank value is returned as it is, so the display does not suggest that something was hidden.
QString maskHttpHeaderValue(const QString& name, const QString& value) {
  return isSensitiveHttpHeader(name) && !value.trimmed().isEmpty() ? QStringLiteral("[hidden]") : value;
}

QString headersForStorage(const QString& text) {
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon > 0 && isSensitiveHttpHeader(line.left(colon))) {
      // The name and colon stay, so parseHeaderLines still reads the line, now with an empty
      // value. Other lines, blank ones included, are kept unchanged.
      lines << line.left(colon).trimmed() + QLatin1Char(':');
    } else {
      lines << line;
    }
  }
  return lines.join(QLatin1Char('\n'));
}

// Any exception from parsing or dumping returns the input unchanged, so an HTML or plain text body
// passes through.
QString tryPrettyJson(const QString& text) {
  try {
    const Json value = Json::parse(text.toStdString());
    return QString::fromStdString(value.dump(2));
  } catch (...) {
    return text;
  }
}

QString formatHttpHeadersForDisplay(const std::vector<std::pair<QString, QString>>& headers) {
  QStringList lines;
  for (const auto& [name, value] : headers) {
    // A repeated header comes with its values joined by line feeds.
    QStringList values;
    // Masking each part separately keeps the number of values visible: two cookies under
    // "Set-Cookie" show as "[hidden], [hidden]".
    for (const QString& v : value.split(QLatin1Char('\n'))) values << maskHttpHeaderValue(name, v);
    lines << name + QStringLiteral(": ") + values.join(QStringLiteral(", "));
  }
  return lines.join(QLatin1Char('\n'));
}

QString formatHttpResponse(const HttpResponseFacts& f) {
  // With an empty reason the pattern leaves "HTTP 200 " and trimEnd drops the blank. The reason is
  // filled in last, so a percent marker inside it is not replaced.
  QStringList lines{trimEnd(QStringLiteral("HTTP %1 %2").arg(f.status).arg(f.reason)), QStringLiteral("Time: %1 ms").arg(f.elapsedMs)};
  const QString block = formatHttpHeadersForDisplay(f.headers);
  if (!block.isEmpty()) lines << QString() << QStringLiteral("Headers") << block;
  const QString body = trimEnd(tryPrettyJson(f.body));
  lines << QString() << QStringLiteral("Body") << (body.isEmpty() ? QStringLiteral("(empty body)") : body);
  return lines.join(QLatin1Char('\n'));
}

// Walks the lines once: an optional request line, then headers, then the body. Once inBody is set
// it stays set, and every later line belongs to the body.
HttpTemplateFill parseHttpTemplate(const QString& templateText, const QString& currentMethod) {
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList lines = templateText.split(lineBreak);
  QString method = QStringLiteral("GET");
  QString url;
  QStringList headers;
  QStringList body;
  bool inBody = false;
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const QString trimmed = line.trimmed();
    if (i == 0 && !trimmed.isEmpty()) {
      const QStringList parts = trimmed.split(blanks, Qt::SkipEmptyParts);
      // A request line needs at least two words. The rest is rejoined with single blanks, so "post
      // /a  b" gives POST and "/a b".
      if (parts.size() >= 2) {
        method = parts[0].toUpper();
        url = parts.mid(1).join(QLatin1Char(' '));
        continue;
      }
    }
    if (!inBody && trimmed.isEmpty()) {
      // Blank lines before the first header are skipped without starting the body.
      if (!headers.isEmpty()) inBody = true;  // the blank line ends the headers
      continue;
    }
    // The colon must come after the first character. A line opening with a brace or bracket is
    // taken as JSON despite its colons, so a body may follow the headers without a blank line.
    if (!inBody && line.indexOf(QLatin1Char(':'), 1) > 0 && !trimmed.startsWith(QLatin1Char('{')) &&
        !trimmed.startsWith(QLatin1Char('['))) {
      headers << trimEnd(line);
      continue;
    }
    body << line;
    // Without this, a following line such as "name": 1 would be taken for a header because of its
    // colon.
    inBody = true;
  }
  static const QStringList methods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("PATCH"),
                                   QStringLiteral("DELETE")};
  // A template without a request line yields GET, not currentMethod, since the default is in the
  // list. "HEAD /x" keeps currentMethod but still supplies its URL.
  if (!methods.contains(method)) method = currentMethod;
  return {method, url, headers.join(QLatin1Char('\n')), body.join(QLatin1Char('\n')).trimmed()};
}

}  // namespace network_tool_text
