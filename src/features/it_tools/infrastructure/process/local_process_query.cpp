/*
 * Finds processes by number or by text and describes each from the files under /proc, including
 * the sockets it holds. queryNow first gathers matching candidates, then reads the boot time and
 * the socket tables once, and finally builds a record per candidate by joining its open
 * descriptors to those tables through the inode. File access goes through ProcReader, whose
 * missing values mean gone or unreadable. run puts queryNow on a pool thread against a timer; both
 * share one lock-guarded answer and a cancel flag.
 */
#include "features/it_tools/infrastructure/process/local_process_query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace {

using network_tool_text::exceptionText;

// Messages made here are complete: run passes the text of a thrown error on unchanged, so the
// prefix must be added where the error arises.
QString failureText(const QString& detail) { return exceptionText(QStringLiteral("进程分析执行失败：") + detail); }

// ---- /proc/net ------------------------------------------------------------

struct SocketEntry {
  ProcessEndpoint endpoint;
  // Picks the list in inspect: UDP entries go to one list, TCP entries are split further by state.
  bool tcp = true;
};

// The codes are the kernel's TCP states, printed in hex in /proc/net. inspect compares against the
// exact text "Listen" to recognise listeners, so renaming it here would move them to the active
// list.
QString tcpStateName(int code) {
  switch (code) {
    case 0x01: return QStringLiteral("Established");
    case 0x02: return QStringLiteral("SynSent");
    case 0x03: return QStringLiteral("SynReceived");
    case 0x04: return QStringLiteral("FinWait1");
    case 0x05: return QStringLiteral("FinWait2");
    case 0x06: return QStringLiteral("TimeWait");
    case 0x07: return QStringLiteral("Closed");
    case 0x08: return QStringLiteral("CloseWait");
    case 0x09: return QStringLiteral("LastAck");
    case 0x0A: return QStringLiteral("Listen");
    case 0x0B: return QStringLiteral("Closing");
    default: return QStringLiteral("Unknown");
  }
}

// "0100007F:1F90" (IPv4) or 32 hex digits (IPv6), each 32-bit word in the
// kernel's byte order.
std::pair<QString, int> parseAddress(const QByteArray& text) {
  const int colon = text.indexOf(':');
  // Malformed text gives an empty address and port 0 instead of an error.
  if (colon < 0) return {};
  const QByteArray hex = text.left(colon);
  const int port = text.mid(colon + 1).toInt(nullptr, 16);
  QByteArray bytes = QByteArray::fromHex(hex);
  // Every 4-byte word is little-endian on the machines this runs on.
  for (int i = 0; i + 3 < bytes.size(); i += 4) {
    // Reverses each word in place: 01 00 00 7F becomes 7F 00 00 01, which is 127.0.0.1. The port
    // needs no swap, as it is printed as a plain hex number: 1F90 is 8080.
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
  if (bytes.size() == 4) {
    const quint32 v = (quint32(uchar(bytes[0])) << 24) | (quint32(uchar(bytes[1])) << 16) | (quint32(uchar(bytes[2])) << 8) | uchar(bytes[3]);
    return {QHostAddress(v).toString(), port};
  }
  if (bytes.size() == 16) {
    Q_IPV6ADDR raw;
    std::copy(bytes.begin(), bytes.end(), raw.c);
    return {QHostAddress(raw).toString(), port};
  }
  return {};
}

// Maps a socket's inode, kept as text, to its endpoint. The key is text because inspect cuts the
// same digits out of a descriptor link and can look them up without conversion.
QHash<QString, SocketEntry> socketTable(const ProcReader& reader) {
  QHash<QString, SocketEntry> table;
  for (const char* name : {"net/tcp", "net/tcp6", "net/udp", "net/udp6"}) {
    const bool tcp = QByteArray(name).startsWith("net/tcp");
    const auto content = reader.read(QString::fromLatin1(name));
    // A table that cannot be read, for instance where IPv6 is absent, is skipped and the others
    // still count.
    if (!content) continue;
    const QList<QByteArray> lines = content->split('\n');
    // Starts at 1 because the first line holds the column titles.
    for (int i = 1; i < lines.size(); ++i) {
      const QList<QByteArray> f = lines[i].simplified().split(' ');
      // Also drops the empty piece after the last newline. The inode is column 9, so ten columns
      // are the least a usable row has.
      if (f.size() < 10) continue;
      SocketEntry entry;
      entry.tcp = tcp;
      std::tie(entry.endpoint.localAddress, entry.endpoint.localPort) = parseAddress(f[1]);
      // UDP rows keep only their local side; remote address and state stay at their defaults.
      if (tcp) {
        std::tie(entry.endpoint.remoteAddress, entry.endpoint.remotePort) = parseAddress(f[2]);
        entry.endpoint.state = tcpStateName(f[3].toInt(nullptr, 16));
      }
      // A repeated inode replaces the earlier entry.
      table.insert(QString::fromLatin1(f[9]), entry);
    }
  }
  return table;
}

// ---- one process ------------------------------------------------------------

struct Candidate {
  qint64 pid = 0;
  QString name;
  QString exe;
  QString cmdline;
};

// Reads just what matching needs, so a text search over all processes stays cheap. Only a missing
// comm drops the process; an unreadable exe or cmdline leaves that field empty and the rest can
// still match.
std::optional<Candidate> candidate(const ProcReader& reader, qint64 pid) {
  const QString base = QString::number(pid) + QLatin1Char('/');
  const auto comm = reader.read(base + QStringLiteral("comm"));
  if (!comm) return std::nullopt;  // gone
  Candidate c;
  c.pid = pid;
  c.name = QString::fromUtf8(*comm).trimmed();
  c.exe = reader.link(base + QStringLiteral("exe")).value_or(QString()).trimmed();
  // The kernel appends this 10-character suffix to the link when the program file was removed or
  // replaced while running.
  if (c.exe.endsWith(QLatin1String(" (deleted)"))) c.exe.chop(10);
  QByteArray cmd = reader.read(base + QStringLiteral("cmdline")).value_or(QByteArray());
  // Arguments are separated and ended by NUL bytes. They become spaces, and trimmed() removes the
  // one left at the end.
  cmd.replace('\0', ' ');
  c.cmdline = QString::fromUtf8(cmd).trimmed();
  return c;
}

// Returns the first number after a line's key and ignores a unit behind it: "VmRSS: 5120 kB" gives
// 5120. A line whose value is not a number is passed over and the search goes on.
std::optional<qint64> statusValue(const QByteArray& status, const QByteArray& key) {
  for (const QByteArray& line : status.split('\n')) {
    if (!line.startsWith(key)) continue;
    const QList<QByteArray> parts = line.mid(key.size()).simplified().split(' ');
    bool ok = false;
    const qint64 value = parts.value(0).toLongLong(&ok);
    if (ok) return value;
  }
  return std::nullopt;
}

// A process can end or deny access between any two reads, so each source is optional: what cannot
// be read leaves its fields unset, and a record is returned regardless.
ProcessInspectionRecord inspect(const ProcReader& reader, const Candidate& c, qint64 bootSeconds, long ticksPerSecond,
                                const QHash<QString, SocketEntry>& sockets) {
  ProcessInspectionRecord r;
  r.pid = c.pid;
  r.name = c.name;
  r.executablePath = c.exe;
  r.commandLine = c.cmdline;
  const QString base = QString::number(c.pid) + QLatin1Char('/');
  if (const auto stat = reader.read(base + QStringLiteral("stat"))) {
    // The name in parentheses may itself contain spaces or ")", so fields are counted from the
    // last one. f[0] is then the state, field 3 of the stat line, which makes f[i] field i + 3.
    const qsizetype close = stat->lastIndexOf(')');
    const QList<QByteArray> f = stat->mid(close + 2).simplified().split(' ');
    if (close > 0 && f.size() > 19) {
      r.sessionId = f[3].toLongLong();
      // User plus system time in clock ticks. The next line scales to units of 100 nanoseconds:
      // 250 ticks at 100 per second become 25,000,000, or 2.5 seconds.
      const qint64 cpuTicks = f[11].toLongLong() + f[12].toLongLong();
      r.totalProcessorTime = process_report::formatProcessorTime(cpuTicks * 10'000'000 / ticksPerSecond);
      if (bootSeconds > 0) {
        const qint64 startTicks = f[19].toLongLong();
        // Start time is counted in ticks since boot, so 12345 ticks at 100 per second lie 123.45
        // seconds after it. Without a boot time the creation date stays unset rather than landing
        // near 1970.
        const qint64 micros = bootSeconds * 1'000'000 + startTicks * 1'000'000 / ticksPerSecond;
        r.creationDate = QDateTime::fromMSecsSinceEpoch(micros / 1000);
      }
    }
  }
  if (const auto status = reader.read(base + QStringLiteral("status"))) {
    r.threadCount = statusValue(*status, "Threads:");
    // The kernel reports this in kB: 5120 becomes 5,242,880 bytes.
    if (const auto rss = statusValue(*status, "VmRSS:")) r.workingSet64 = *rss * 1024;
  }
  if (const auto fds = reader.list(base + QStringLiteral("fd"))) {
    // Counts all descriptors, not just sockets, and is set only if the folder could be listed;
    // other users' processes often deny that.
    r.handleCount = fds->size();
    for (const QString& fd : *fds) {
      const QString target = reader.link(base + QStringLiteral("fd/") + fd).value_or(QString());
      if (!target.startsWith(QLatin1String("socket:["))) continue;
      // Cuts the 8 characters of "socket:[" and the closing bracket: "socket:[12345]" has 14
      // characters, so 5 are taken, "12345".
      const QString inode = target.mid(8, target.size() - 9);
      const auto it = sockets.constFind(inode);
      // Sockets of other kinds, such as Unix domain sockets, are not in the four tables and are
      // left out.
      if (it == sockets.constEnd()) continue;
      if (!it->tcp) {
        // Each list has its own limit, so many active connections cannot crowd out the listeners.
        // Entries past the limit are dropped without notice.
        if (r.udp.size() < size_t(process_report::maximumEndpoints)) r.udp.push_back(it->endpoint);
      } else if (it->endpoint.state == QLatin1String("Listen")) {
        if (r.listeningTcp.size() < size_t(process_report::maximumEndpoints)) r.listeningTcp.push_back(it->endpoint);
      } else if (r.activeTcp.size() < size_t(process_report::maximumEndpoints)) {
        r.activeTcp.push_back(it->endpoint);
      }
    }
  }
  return r;
}

}  // namespace

std::optional<QByteArray> FileSystemProcReader::read(const QString& relative) const {
  QFile file(root_ + QLatin1Char('/') + relative);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // /proc files report size 0: read until the end.
  QByteArray content = file.readAll();
  // Opening can succeed and reading still fail, for example when the process ends in between, so
  // partial content is not returned.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return content;
}

std::optional<QStringList> FileSystemProcReader::list(const QString& relative) const {
  QDir dir(root_ + QLatin1Char('/') + relative);
  if (!dir.exists() || !dir.isReadable()) return std::nullopt;
  // System is needed for fd folders: links such as "socket:[12345]" point to no real path, and
  // QDir leaves broken links out without it.
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
  if (entries.isEmpty() && !QFileInfo(dir.path()).isReadable()) return std::nullopt;
  return entries;
}

std::optional<QString> FileSystemProcReader::link(const QString& relative) const {
  const QByteArray path = QFile::encodeName(root_ + QLatin1Char('/') + relative);
  char buffer[4096];
  // readlink adds no terminating NUL, so the text is built from the returned length. Targets
  // longer than 4095 bytes are cut.
  const ssize_t n = ::readlink(path.constData(), buffer, sizeof(buffer) - 1);
  if (n < 0) return std::nullopt;
  return QFile::decodeName(QByteArray(buffer, static_cast<int>(n)));
}

namespace local_process_query {

// Runs on the calling thread. An empty query, a number out of range or a set cancel flag throws
// ProcessQueryError; finding nothing is no error and returns an empty list. A null cancel pointer
// means the query cannot be stopped.
std::vector<ProcessInspectionRecord> queryNow(const QString& queryText, const ProcReader& reader,
                                              const std::atomic_bool* cancel) {
  const QString query = queryText.trimmed();
  if (query.isEmpty()) throw ProcessQueryError(failureText(QStringLiteral("查询条件为空。")).toStdString());
  auto stopped = [cancel] { return cancel != nullptr && cancel->load(); };
  std::vector<Candidate> matches;
  if (process_report::looksLikeProcessId(query)) {
    bool ok = false;
    const qint64 pid = query.toLongLong(&ok);
    // Process numbers must fit a signed 32-bit int, so 2147483648 is refused. toLongLong also
    // fails for digits too long for 64 bits.
    if (!ok || pid > 2147483647LL) {
      throw ProcessQueryError(failureText(QStringLiteral("进程号超出范围：") + query).toStdString());
    }
    // A numeric query is only looked up as a process number, never searched for in names.
    if (const auto c = candidate(reader, pid)) matches.push_back(*c);
  } else {
    const QString needle = query.toLower();
    QList<qint64> pids;
    for (const QString& entry : reader.list(QString()).value_or(QStringList())) {
      bool ok = false;
      const qint64 pid = entry.toLongLong(&ok);
      if (ok && process_report::looksLikeProcessId(entry)) pids << pid;
    }
    // Sorting makes the outcome repeatable: when the limit below cuts the search short, the lowest
    // process numbers are kept.
    std::sort(pids.begin(), pids.end());
    for (const qint64 pid : pids) {
      if (stopped()) throw ProcessQueryError("cancelled");
      const auto c = candidate(reader, pid);
      if (!c) continue;
      if (c->name.toLower().contains(needle) || c->exe.toLower().contains(needle) || c->cmdline.toLower().contains(needle)) {
        matches.push_back(*c);
        if (matches.size() == size_t(process_report::maximumProcesses)) break;
      }
    }
  }
  if (matches.empty()) return {};
  qint64 boot = 0;
  if (const auto stat = reader.read(QStringLiteral("stat"))) {
    if (const auto value = statusValue(*stat, "btime")) boot = *value;
  }
  // sysconf returns -1 on failure, and the divisions in inspect need a positive value.
  const long ticks = std::max(1L, ::sysconf(_SC_CLK_TCK));
  // Read once after matching and shared by all records, so a query without matches never parses
  // the tables.
  const QHash<QString, SocketEntry> sockets = socketTable(reader);
  std::vector<ProcessInspectionRecord> records;
  for (const Candidate& c : matches) {
    if (stopped()) throw ProcessQueryError("cancelled");
    records.push_back(inspect(reader, c, boot, ticks, sockets));
  }
  return records;
}

QFuture<NetworkToolOutcome> run(const QString& queryText, const LocalProcessQueryLimits& limits,
                                std::shared_ptr<const ProcReader> reader) {
  // QPromise cannot be copied, but the lambdas below are, so they share it through a pointer.
  auto promise = std::make_shared<QPromise<NetworkToolOutcome>>();
  promise->start();
  QFuture<NetworkToolOutcome> future = promise->future();
  const QString query = queryText.trimmed();
  if (query.isEmpty()) {
    NetworkToolOutcome o;
    o.error = QStringLiteral("请输入 PID、进程名或应用名。");
    o.resultLabel = QStringLiteral("未运行");
    // Marks input that was turned away before any work began; the future is already finished when
    // returned.
    o.refused = true;
    promise->addResult(o);
    promise->finish();
    return future;
  }
  // The worker and the time limit race; whichever comes first answers.
  struct Shared {
    std::mutex mutex;
    bool answered = false;
    // Atomic because the timer's thread sets it while the worker reads it without taking the
    // mutex.
    std::atomic_bool cancel{false};
  };
  auto shared = std::make_shared<Shared>();
  auto answer = [promise, shared](NetworkToolOutcome outcome) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    // A promise may be finished only once, so the later of the two answers is discarded under the
    // same lock that guards the flag.
    if (shared->answered) return;
    shared->answered = true;
    promise->addResult(std::move(outcome));
    promise->finish();
  };
  auto failed = [query](const QString& error) {
    NetworkToolOutcome o;
    o.error = error;
    o.resultLabel = QStringLiteral("分析失败");
    o.stored = {{QStringLiteral("query"), query}};
    return o;
  };
  // The timer belongs to the calling thread, which needs a running event loop for the limit to
  // fire.
  auto* timer = new QTimer;
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    // Stopping is cooperative: the worker notices the flag between processes and throws
    // "cancelled". That text is not shown, because this handler's own answer follows at once and
    // normally comes first.
    shared->cancel = true;
    answer(failed(failureText(QStringLiteral("超过 %1 秒未完成，已终止。").arg(limits.timeoutMs / 1000.0))));
  });
  timer->start(limits.timeoutMs);
  // The timer goes when the worker has ended (also after the limit answered).
  (void)QtConcurrent::run([=] {
    try {
      // The lambda's copy of the shared pointer keeps the reader alive for the whole query, even
      // after the limit has answered.
      const auto records = queryNow(query, *reader, &shared->cancel);
      answer(process_report::runOutcome(query, records, QDateTime::currentDateTime()));
    } catch (const std::exception& error) {
      answer(failed(QString::fromUtf8(error.what())));
    }
    // The limit's timer lives on the starting thread.
    QMetaObject::invokeMethod(timer, [timer] {
      // Runs after success and failure alike. The worker must not touch the timer directly, as a
      // QTimer may be stopped only from its own thread.
      timer->stop();
      timer->deleteLater();
    }, Qt::QueuedConnection);
  });
  return future;
}

}  // namespace local_process_query
