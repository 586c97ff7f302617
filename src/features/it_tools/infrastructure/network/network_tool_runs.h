#pragma once

// The network runs of the port probe, DNS lookup and HTTP client. Each run
// works on the calling thread's event loop (QHostInfo, sockets, an HTTP
// exchange of its own, http_exchange.h) and ends its future exactly once;
// every wait is bounded by `NetworkToolLimits`. The caller keeps the tab that
// started the run and writes the outcome there.

#include <QFuture>
#include <QString>

#include "features/it_tools/domain/network/network_tool_text.h"

struct NetworkToolLimits {
  int resolveMs = 10000;
  int tcpConnectMs = 2000;
  int udpWaitMs = 1200;
  int httpConnectMs = 8000;
  int httpHeadMs = 8000;
  int httpBodyMs = 8000;
  qint64 httpMaxBodyBytes = 32LL * 1024 * 1024;
};

namespace network_tool_runs {

// "tcp" or "udp"; a blank host is 127.0.0.1. Port texts: "+443", "0x1BB".
QFuture<NetworkToolOutcome> probePort(const QString& hostText, const QString& portText, const QString& protocol,
                                      const NetworkToolLimits& limits = {});

QFuture<NetworkToolOutcome> lookupDns(const QString& hostText, const NetworkToolLimits& limits = {});

struct HttpToolRequest {
  QString method = QStringLiteral("GET");
  QString url;
  QString headers;  // header lines
  QString body;
};
QFuture<NetworkToolOutcome> sendHttp(const HttpToolRequest& request, const NetworkToolLimits& limits = {});

}  // namespace network_tool_runs
