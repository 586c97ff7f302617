#pragma once

// The texts of the port probe, DNS lookup and HTTP client: reports, labels,
// run records, header rules and the template fill. Pure functions; the
// network work itself lives in infrastructure/network.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "features/it_tools/domain/text/text_tool_outcome.h"

// The common shape of a network run's answer.
struct NetworkToolOutcome {
  bool succeeded = false;
  QString output;       // success: report / address list / response text
  QString error;        // failure: the error box text
  QString resultLabel;  // the label after the run (success or failure)
  std::optional<TextToolRun> run;
  bool toast = false;
  // The input was refused before anything ran or was sent (the tool never
  // became busy); a run that merely ended quickly is not refused.
  bool refused = false;
  // The request fields as the run used them (host, port, protocol, url, ...).
  std::vector<std::pair<QString, QString>> stored;

  QString storedValue(const QString& key) const {
    for (const auto& [k, v] : stored) {
      if (k == key) return v;
    }
    return {};
  }
};

namespace network_tool_text {

// "Exception: " + message, the form of the tool's own failures.
inline QString exceptionText(const QString& message) { return QStringLiteral("Exception: ") + message; }

QString shortenLine(const QString& text, int limit);
QString previewUdpResponse(const QByteArray& bytes);

struct TcpProbeFacts {
  QString host;
  int port = 0;
  QStringList addresses;  // resolved, in order (duplicates dropped here)
  QString remote;         // "addr:port"
  QString local;
  qint64 elapsedMs = 0;
};
NetworkToolOutcome tcpReport(const TcpProbeFacts& facts);

struct UdpProbeFacts {
  QString host;
  int port = 0;
  QStringList addresses;
  qint64 sent = 0;
  QString boundAddress;  // the wildcard the socket is bound to
  int localPort = 0;
  qint64 elapsedMs = 0;
  bool responded = false;
  QString preview;
};
NetworkToolOutcome udpReport(const UdpProbeFacts& facts);

// "IPv4"/"IPv6" family and address text per resolved address.
NetworkToolOutcome dnsReport(const QString& host, const std::vector<std::pair<QString, QString>>& addresses);

// ---- HTTP ----

// Name -> value in order of first appearance; a later line with the same
// name replaces the value. Lines without a colon after their first
// character are skipped.
std::vector<std::pair<QString, QString>> parseHeaderLines(const QString& text);
bool isSensitiveHttpHeader(const QString& name);
QString maskHttpHeaderValue(const QString& name, const QString& value);
// The header lines as the runtime file keeps them: sensitive values dropped
// ("Authorization: Bearer x" -> "Authorization:").
QString headersForStorage(const QString& text);
QString tryPrettyJson(const QString& text);

struct HttpResponseFacts {
  int status = 0;
  QString reason;
  qint64 elapsedMs = 0;
  // As received, one entry per name; a repeated name's values are joined
  // by line feeds and shown joined by ", ", each masked on its own.
  std::vector<std::pair<QString, QString>> headers;
  QString body;
};
QString formatHttpHeadersForDisplay(const std::vector<std::pair<QString, QString>>& headers);
QString formatHttpResponse(const HttpResponseFacts& facts);

struct HttpTemplateFill {
  QString method;
  QString url;
  QString headers;
  QString body;
};
// The "使用示例" fill; `currentMethod` stays when the template's is not one
// of the five.
HttpTemplateFill parseHttpTemplate(const QString& templateText, const QString& currentMethod);

}  // namespace network_tool_text
