/*
 * Builds the plain-text report on matched local processes and wraps it in the outcome the tool
 * returns. runOutcome calls formatLocalProcessOutput, which walks the records in the order given
 * and hands single values to the small formatters for bytes, times and endpoints. The current time
 * is an argument, so uptimes within one report share the same reference. The formatters keep no
 * state beyond compiled patterns and can be called in any order.
 */
#include "features/it_tools/domain/process/process_inspection.h"

#include <QRegularExpression>
#include <QStringList>

namespace process_report {

namespace {

QString cut(const QString& text, int limit) { return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text; }

// A blank state, as UDP endpoints have, adds nothing, so their line ends at the port and shows no
// empty brackets.
QString stateSuffix(const QString& state) {
  return state.trimmed().isEmpty() ? QString() : QStringLiteral(" (") + state + QLatin1Char(')');
}

QString joinedEndpoints(const std::vector<ProcessEndpoint>& endpoints, QString (*format)(const ProcessEndpoint&)) {
  QStringList parts;
  for (const ProcessEndpoint& e : endpoints) parts << format(e);
  return parts.join(QStringLiteral("，"));
}

}  // namespace

bool looksLikeProcessId(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  return digits.match(text.trimmed()).hasMatch();
}

// Divides by 1024 until the value drops below it or TB is reached: 1536 gives "1.5 KB" and 1023
// gives "1023 B". Whole bytes get no decimal. The unit is chosen before rounding, so a value just
// under 1 MB can read "1024.0 KB".
QString formatBytes(qint64 bytes) {
  static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int divisions = 0;
  while (value >= 1024 && divisions < 4) {
    value /= 1024;
    ++divisions;
  }
  return QString::number(value, 'f', divisions == 0 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(units[divisions]);
}

QString formatLocalDateTime(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Each unit is a whole count from the start, less what the larger unit already covers. 93,900
// seconds are 1565 minutes, 26 hours and 1 day, which gives "1天2小时5分". Parts that are zero are
// left out, so exactly 24 hours reads "1天".
QString formatProcessUptime(qint64 microseconds) {
  const qint64 minutes = microseconds / 60'000'000;
  // Also catches negative spans, from a start time later than the current one. Past this line at
  // least one part is above zero, so the text cannot stay empty.
  if (minutes < 1) return QStringLiteral("刚启动");
  const qint64 hours = microseconds / 3'600'000'000LL;
  const qint64 days = microseconds / 86'400'000'000LL;
  QString text;
  if (days > 0) text += QString::number(days) + QStringLiteral("天");
  if (hours - 24 * days > 0) text += QString::number(hours - 24 * days) + QStringLiteral("小时");
  if (minutes - 60 * hours > 0) text += QString::number(minutes - 60 * hours) + QStringLiteral("分");
  return text;
}

QString formatListeningEndpoint(const ProcessEndpoint& e) {
  return e.localAddress + QLatin1Char(':') + QString::number(e.localPort) + stateSuffix(e.state);
}

QString formatActiveEndpoint(const ProcessEndpoint& e) {
  QString text = e.localAddress + QLatin1Char(':') + QString::number(e.localPort);
  if (!e.remoteAddress.isEmpty()) text += QStringLiteral(" -> ") + e.remoteAddress + QLatin1Char(':') + QString::number(e.remotePort);
  return text + stateSuffix(e.state);
}

QString maskSensitiveProcessCommandLine(const QString& commandLine) {
  static const QRegularExpression assigned(
      QStringLiteral("\\b(token|access[_-]?key|secret|password|passwd|pwd|authorization|cookie|session|apikey|appkey)\\b\\s*([=:])\\s*([^\\s]+)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression option(
      QStringLiteral("(--?(?:token|access[_-]?key|secret|password|passwd|pwd|authorization|cookie|session|apikey|appkey))(?:\\s+|=)([^\\s]+)"),
      QRegularExpression::CaseInsensitiveOption);
  QString text = commandLine.trimmed();
  // The two patterns run in this order on the same text. "--token=abc" first becomes
  // "--token=******", then the second pattern matches that result and leaves "--token ******". A
  // value set off only by a space, as in "--token abc", is matched by the second pattern alone.
  text.replace(assigned, QStringLiteral("\\1\\2******"));
  text.replace(option, QStringLiteral("\\1 ******"));
  return text;
}

// Ten million ticks make a second. 36,615,000,000 ticks are 3661 seconds and a remainder of
// 5,000,000, so the result is "01:01:01.5000000". Days appear only when there are any: 25 hours
// give "1.01:00:00".
QString formatProcessorTime(qint64 ticks) {
  const qint64 fraction = ticks % 10'000'000;
  const qint64 seconds = ticks / 10'000'000;
  const qint64 days = seconds / 86400;
  QString text = days > 0 ? QString::number(days) + QLatin1Char('.') : QString();
  text += QStringLiteral("%1:%2:%3")
              .arg((seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
              .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  if (fraction != 0) text += QStringLiteral(".%1").arg(fraction, 7, 10, QLatin1Char('0'));
  return text;
}

// The milliseconds supply three digits and subMillisecondTicks the other four, so it must lie
// between 0 and 9999: .123 with 4567 gives ".1234567".
QString isoWithSevenDigits(const QDateTime& time, int subMillisecondTicks) {
  const QDateTime local = time.toLocalTime();
  const int offset = local.offsetFromUtc();
  // The sign is written apart and the digits come from the absolute offset, since dividing a
  // negative number would put a second minus into the text. An offset of -12600 seconds gives
  // "-03:30".
  const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("%1").arg(subMillisecondTicks, 4, 10, QLatin1Char('0')) +
         sign + QStringLiteral("%1:%2").arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0')).arg((std::abs(offset) / 60) % 60, 2, 10, QLatin1Char('0'));
}

QString formatLocalProcessOutput(const QString& query, const std::vector<ProcessInspectionRecord>& records,
                                 const QDateTime& now) {
  if (records.empty()) return QStringLiteral("未匹配到与“") + query + QStringLiteral("”相关的本地进程。");
  QStringList lines{QStringLiteral("共匹配 %1 个进程").arg(records.size())};
  int number = 0;
  for (const ProcessInspectionRecord& r : records) {
    // The name goes in last, so a "%1" in it is not taken for a placeholder.
    lines << QString() << QStringLiteral("%1. %2").arg(++number).arg(r.name);
    lines << QStringLiteral("   PID：%1").arg(r.pid);
    lines << QStringLiteral("   路径：") + (r.executablePath.isEmpty() ? QStringLiteral("未知") : r.executablePath);
    lines << QStringLiteral("   启动时间：") + (r.creationDate ? formatLocalDateTime(*r.creationDate) : QStringLiteral("未知"));
    // msecsTo gives milliseconds and the formatter takes microseconds, hence the factor: a start
    // 90 seconds ago becomes 90,000,000 and reads "1分".
    lines << QStringLiteral("   已运行：") +
                 (r.creationDate ? formatProcessUptime(r.creationDate->msecsTo(now) * 1000) : QStringLiteral("未知"));
    if (!r.commandLine.isEmpty()) {
      // Masking comes before cutting, so the limit of 220 counts the masked text.
      lines << QStringLiteral("   命令行（已脱敏）：") + cut(maskSensitiveProcessCommandLine(r.commandLine), 220);
    }
    if (!r.totalProcessorTime.isEmpty()) lines << QStringLiteral("   CPU 时间：") + r.totalProcessorTime;
    // This and the following optional checks ask whether a value is present, not whether it is
    // non-zero, so a figure of 0 is still printed.
    if (r.workingSet64) lines << QStringLiteral("   内存：") + formatBytes(*r.workingSet64);
    if (r.threadCount) lines << QStringLiteral("   线程：%1").arg(*r.threadCount);
    if (r.handleCount) lines << QStringLiteral("   句柄：%1").arg(*r.handleCount);
    if (r.sessionId) lines << QStringLiteral("   会话：%1").arg(*r.sessionId);
    if (r.responding) lines << QStringLiteral("   响应状态：") + (*r.responding ? QStringLiteral("正常") : QStringLiteral("未响应"));
    if (!r.mainWindowTitle.isEmpty()) lines << QStringLiteral("   窗口标题：") + cut(r.mainWindowTitle, 120);
    lines << QStringLiteral("   TCP 监听：") +
                 (r.listeningTcp.empty() ? QStringLiteral("无") : joinedEndpoints(r.listeningTcp, formatListeningEndpoint));
    if (!r.activeTcp.empty()) lines << QStringLiteral("   TCP 连接：") + joinedEndpoints(r.activeTcp, formatActiveEndpoint);
    if (!r.udp.empty()) lines << QStringLiteral("   UDP 端口：") + joinedEndpoints(r.udp, formatListeningEndpoint);
  }
  // The list is not shortened here; the note only tells of a limit applied before the call, and it
  // also appears for exactly 12 records. The 12 in its text is written out, so it has to change
  // together with maximumProcesses.
  if (records.size() >= static_cast<size_t>(maximumProcesses)) {
    lines << QString() << QStringLiteral("说明：结果较多，仅展示前 12 个匹配进程。");
  }
  QString report = lines.join(QLatin1Char('\n'));
  while (!report.isEmpty() && report.back().isSpace()) report.chop(1);
  return report;
}

NetworkToolOutcome runOutcome(const QString& query, const std::vector<ProcessInspectionRecord>& records,
                              const QDateTime& now) {
  NetworkToolOutcome o;
  // Finding no process is an answer and not a failure, so success is set for an empty list too;
  // the label and the run record tell the two apart.
  o.succeeded = true;
  o.output = formatLocalProcessOutput(query, records, now);
  o.resultLabel = records.empty() ? QStringLiteral("未匹配") : QStringLiteral("发现 %1 个").arg(records.size());
  o.run = TextToolRun{records.empty() ? QStringLiteral("not-found") : QStringLiteral("matched"),
                      (looksLikeProcessId(query) ? QStringLiteral("pid=") : QStringLiteral("query=")) + query +
                          QStringLiteral(" / %1 process(es)").arg(records.size())};
  o.stored = {{QStringLiteral("query"), query}};
  o.toast = true;
  return o;
}

}  // namespace process_report
