#pragma once

// The records and the report of the local process inspection: at most 12
// processes matching a pid or a name fragment, each with its path, start,
// uptime, masked command line, resource figures and socket endpoints.

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "features/it_tools/domain/network/network_tool_text.h"

struct ProcessEndpoint {
  QString localAddress;
  int localPort = 0;
  QString remoteAddress;
  int remotePort = 0;
  QString state;  // "Listen", "Established", ...; "" for UDP
};

struct ProcessInspectionRecord {
  qint64 pid = 0;
  QString name;
  QString executablePath;
  QString commandLine;
  std::optional<QDateTime> creationDate;
  std::optional<qint64> handleCount;  // open file descriptors
  std::optional<qint64> threadCount;
  std::optional<qint64> workingSet64;  // resident bytes
  QString totalProcessorTime;          // "hh:mm:ss.fffffff"
  std::optional<bool> responding;      // no windows here: always none
  QString mainWindowTitle;
  std::optional<qint64> sessionId;
  std::vector<ProcessEndpoint> listeningTcp;
  std::vector<ProcessEndpoint> activeTcp;
  std::vector<ProcessEndpoint> udp;
};

namespace process_report {

constexpr int maximumProcesses = 12;
constexpr int maximumEndpoints = 8;

bool looksLikeProcessId(const QString& text);
QString formatBytes(qint64 bytes);
QString formatLocalDateTime(const QDateTime& time);
QString formatProcessUptime(qint64 microseconds);
QString formatListeningEndpoint(const ProcessEndpoint& endpoint);
QString formatActiveEndpoint(const ProcessEndpoint& endpoint);
QString maskSensitiveProcessCommandLine(const QString& commandLine);
// A processor time in 100-ns units as "[d.]hh:mm:ss[.fffffff]".
QString formatProcessorTime(qint64 hundredNanoseconds);
// An ISO 8601 time with seven fractional digits and the offset.
QString isoWithSevenDigits(const QDateTime& time, int subMillisecondTicks = 0);

QString formatLocalProcessOutput(const QString& query, const std::vector<ProcessInspectionRecord>& records,
                                 const QDateTime& now);

// The run's answer for found records: report, label, run record, toast.
NetworkToolOutcome runOutcome(const QString& query, const std::vector<ProcessInspectionRecord>& records,
                              const QDateTime& now);

}  // namespace process_report
