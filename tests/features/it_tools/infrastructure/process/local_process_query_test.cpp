// The process query on a /proc fixture tree, on real processes beside ps and
// ss, and stopped at its time limit.
#include "features/it_tools/infrastructure/process/local_process_query.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

#include "features/it_tools/domain/text/reference_programs.h"

namespace {

// qWaitFor keeps the event loop turning while it polls, so work posted to this thread can still
// run. A missed deadline is only recorded as a failure: result() then blocks until the future has
// a result.
NetworkToolOutcome await(QFuture<NetworkToolOutcome> future, int ms = 30000) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, ms));
  return future.result();
}

// ASSERT_TRUE needs a function returning void, and a failed one leaves only put(), not the caller.
// A string literal passed as bytes ends at its first NUL.
void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

struct ProcFixture : ::testing::Test {
  QTemporaryDir temp;
  QString root() const { return temp.path(); }
  void SetUp() override {
    put(root() + QStringLiteral("/stat"), "cpu 1 2 3\nbtime 1700000000\n");
    put(root() + QStringLiteral("/net/tcp"),
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 111 1\n"
        "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 222 1\n");
    // The IPv6 address is four 32-bit words, each byte-swapped, so a last word of 01000000 gives
    // ::1. Port 1F91 is 8081.
    put(root() + QStringLiteral("/net/tcp6"),
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:1F91 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 333 1\n");
    // Port 0035 is 53 on the wildcard address.
    put(root() + QStringLiteral("/net/udp"),
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when ref pointer drops\n"
        "   0: 00000000:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 444 2\n");
    // 100: complete; its fds point at the sockets above.
    put(root() + QStringLiteral("/100/comm"), "server\n");
    // The arguments are NUL-separated, so the length is given: 7 + 11 + 8 = 26 bytes with each
    // terminator. Without it the array would stop after "server".
    put(root() + QStringLiteral("/100/cmdline"), QByteArray("server\0--password\0hunter2\0", 26));
    // The name in parentheses holds a space and a ")" of its own, so the fields can only be
    // counted from the last ")". After it come session 100, 150 + 50 ticks of processor time, 3
    // threads and a start at tick 500.
    put(root() + QStringLiteral("/100/stat"), "100 (ser ver)) S 1 100 100 0 -1 4194560 1 0 0 0 150 50 0 0 20 0 3 0 500 0 0\n");
    put(root() + QStringLiteral("/100/status"), "Name:\tserver\nThreads:\t3\nVmRSS:\t    2048 kB\n");
    QDir().mkpath(root() + QStringLiteral("/100/fd"));
    int fd = 0;
    for (const char* inode : {"111", "222", "333", "444"}) {
      // These links dangle on purpose: as in a real fd folder, only the target text "socket:[111]"
      // matters, and it repeats an inode of the tables above.
      QFile::link(QStringLiteral("socket:[%1]").arg(QLatin1String(inode)), root() + QStringLiteral("/100/fd/%1").arg(fd++));
    }
    QFile::link(QStringLiteral("/usr/bin/server"), root() + QStringLiteral("/100/exe"));
    // 200: listed, gone before it could be read.
    QDir().mkpath(root() + QStringLiteral("/200"));
    // 300: another user's process: no exe, no fd, no status.
    put(root() + QStringLiteral("/300/comm"), "Other-Server\n");
    put(root() + QStringLiteral("/300/stat"), "300 (Other-Server) S 1 300 300 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 100 0 0\n");
    // A folder whose name is not a number, which must not turn up as a process.
    QDir().mkpath(root() + QStringLiteral("/self"));
  }
};

TEST_F(ProcFixture, RecordsFromTheTreeAndSkipsWhatVanished) {
  const FileSystemProcReader reader(root());
  // The upper-case query has to find both "server" and "Other-Server", so matching ignores case
  // and accepts part of a name.
  const auto records = local_process_query::queryNow(QStringLiteral("SERVER"), reader);
  ASSERT_EQ(records.size(), 2u);
  const ProcessInspectionRecord& r = records[0];
  EXPECT_EQ(r.pid, 100);
  // The name in stat is "ser ver)", so this value cannot have come from there.
  EXPECT_EQ(r.name, QStringLiteral("server"));
  EXPECT_EQ(r.executablePath, QStringLiteral("/usr/bin/server"));
  EXPECT_EQ(r.commandLine, QStringLiteral("server --password hunter2"));
  EXPECT_EQ(r.threadCount, 3);
  // VmRSS is given in kB: 2048 kB are 2,097,152 bytes.
  EXPECT_EQ(r.workingSet64, 2048 * 1024);
  EXPECT_EQ(r.handleCount, 4);
  EXPECT_EQ(r.sessionId, 100);
  const long ticks = ::sysconf(_SC_CLK_TCK);
  // Boot time plus start ticks: at 100 ticks a second, tick 500 is 5,000 ms after boot, giving
  // 1700000005000. The tick rate is asked of the system because it may differ.
  EXPECT_EQ(r.creationDate->toMSecsSinceEpoch(), 1700000000000LL + 500 * 1000 / ticks);
  EXPECT_FALSE(r.totalProcessorTime.isEmpty());
  // Inodes 111 and 333 listen, IPv4 before IPv6; the established 222 belongs to activeTcp instead.
  ASSERT_EQ(r.listeningTcp.size(), 2u);
  EXPECT_EQ(process_report::formatListeningEndpoint(r.listeningTcp[0]), QStringLiteral("127.0.0.1:8080 (Listen)"));
  EXPECT_EQ(process_report::formatListeningEndpoint(r.listeningTcp[1]), QStringLiteral("::1:8081 (Listen)"));
  ASSERT_EQ(r.activeTcp.size(), 1u);
  EXPECT_EQ(process_report::formatActiveEndpoint(r.activeTcp[0]), QStringLiteral("127.0.0.1:50000 -> 127.0.0.1:8080 (Established)"));
  ASSERT_EQ(r.udp.size(), 1u);
  EXPECT_EQ(process_report::formatListeningEndpoint(r.udp[0]), QStringLiteral("0.0.0.0:53"));

  const ProcessInspectionRecord& other = records[1];
  EXPECT_EQ(other.pid, 300);
  EXPECT_TRUE(other.executablePath.isEmpty());
  // What could not be read stays without a value, so it cannot be mistaken for a real zero.
  EXPECT_FALSE(other.handleCount.has_value());
  EXPECT_FALSE(other.workingSet64.has_value());
  EXPECT_TRUE(other.listeningTcp.empty());

  // A number selects by PID. A process that vanished gives an empty result, not an error.
  EXPECT_EQ(local_process_query::queryNow(QStringLiteral("200"), reader).size(), 0u);
  EXPECT_EQ(local_process_query::queryNow(QStringLiteral(" 300 "), reader).size(), 1u);
  // This number exceeds a 32-bit PID (at most 2,147,483,647) and is refused rather than reported
  // as no match.
  EXPECT_THROW(local_process_query::queryNow(QStringLiteral("99999999999"), reader), ProcessQueryError);
  // EXPECT_THROW could not check the message, hence the explicit try; ADD_FAILURE catches the case
  // where nothing is thrown.
  try {
    local_process_query::queryNow(QStringLiteral("  "), reader);
    ADD_FAILURE();
  } catch (const ProcessQueryError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Exception: 进程分析执行失败：查询条件为空。"));
  }
}

// Blocks every listing until released: a query that never finishes.
class HangingReader : public ProcReader {
 public:
  std::optional<QByteArray> read(const QString&) const override { return std::nullopt; }
  std::optional<QStringList> list(const QString&) const override {
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return QStringList{};
  }
  std::optional<QString> link(const QString&) const override { return std::nullopt; }
  // Mutable because list() is const, atomic because the test sets it while another thread polls
  // it.
  mutable std::atomic_bool released{false};
};

TEST(LocalProcessQueryRun, BlankQueriesAndTheTimeLimit) {
  // run() reports a blank query as an outcome with its own text, where queryNow() throws.
  const NetworkToolOutcome blank = await(local_process_query::run(QStringLiteral("  ")));
  EXPECT_EQ(blank.error, QStringLiteral("请输入 PID、进程名或应用名。"));
  EXPECT_EQ(blank.resultLabel, QStringLiteral("未运行"));

  auto reader = std::make_shared<HangingReader>();
  LocalProcessQueryLimits limits;
  // 200 ms is what the message below shows as 0.2 seconds.
  limits.timeoutMs = 200;
  const NetworkToolOutcome stopped = await(local_process_query::run(QStringLiteral("anything"), limits, reader));
  EXPECT_EQ(stopped.error, QStringLiteral("Exception: 进程分析执行失败：超过 0.2 秒未完成，已终止。"));
  EXPECT_EQ(stopped.resultLabel, QStringLiteral("分析失败"));
  // Released only after the outcome has arrived, so the limit alone ended the wait. Without this a
  // thread inside list() would loop on for good.
  reader->released = true;
  QThreadPool::globalInstance()->waitForDone(5000);
}

TEST(LocalProcessQueryExternal, RealProcessesBesidePsAndSs) {
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("300")});
  ASSERT_TRUE(sleeper.waitForStarted());
  QProcess listener;
  // Port 0 lets the system pick a free port. The flush matters because Python buffers output to a
  // pipe. The two last arguments are ignored by the script and exist only to be masked.
  listener.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import socket,sys,time\ns=socket.socket()\ns.bind(('127.0.0.1',0))\ns.listen()\n"
                                 "print(s.getsockname()[1], flush=True)\ntime.sleep(300)"),
                  QStringLiteral("--token=abc"), QStringLiteral("password=xyz")});
  ASSERT_TRUE(listener.waitForStarted());
  ASSERT_TRUE(listener.waitForReadyRead(10000));
  const QString port = QString::fromLatin1(listener.readAllStandardOutput()).trimmed();

  const QString listenerPid = QString::number(listener.processId());
  const NetworkToolOutcome byPid = await(local_process_query::run(QStringLiteral(" ") + listenerPid + QStringLiteral(" ")));
  ASSERT_TRUE(byPid.succeeded) << byPid.error.toStdString();
  EXPECT_EQ(byPid.resultLabel, QStringLiteral("发现 1 个"));
  EXPECT_EQ(byPid.run->detail, QStringLiteral("pid=%1 / 1 process(es)").arg(listenerPid));
  // The two forms are masked differently: "--token=abc" loses its equals sign, "password=xyz"
  // keeps it.
  EXPECT_TRUE(byPid.output.contains(QStringLiteral("--token ******"))) << byPid.output.toStdString();
  EXPECT_TRUE(byPid.output.contains(QStringLiteral("password=******")));
  EXPECT_FALSE(byPid.output.contains(QStringLiteral("abc")));
  EXPECT_TRUE(byPid.output.contains(QStringLiteral("   TCP 监听：127.0.0.1:%1 (Listen)").arg(port))) << byPid.output.toStdString();
  const auto ps = text_reference::run(QStringLiteral("ps"), {QStringLiteral("-o"), QStringLiteral("pid=,comm=,args="), QStringLiteral("-p"), listenerPid});
  // ps pads its columns; simplified() reduces the padding to single spaces, so field 1 is the
  // command name.
  const QStringList psFields = QString::fromUtf8(ps.out).simplified().split(QLatin1Char(' '));
  EXPECT_TRUE(byPid.output.contains(QStringLiteral("1. ") + psFields.value(1) + QLatin1Char('\n')));
  const auto ss = text_reference::run(QStringLiteral("ss"), {QStringLiteral("-ltnpH")});
  EXPECT_TRUE(QString::fromUtf8(ss.out).contains(QStringLiteral("127.0.0.1:%1").arg(port)));

  const NetworkToolOutcome byName = await(local_process_query::run(QStringLiteral("SLEEP")));
  ASSERT_TRUE(byName.succeeded);
  // Other sleep processes may be running, so the test looks for its own PID and leaves the number
  // of matches open.
  EXPECT_TRUE(byName.output.contains(QStringLiteral("   PID：%1\n").arg(sleeper.processId()))) << byName.output.toStdString();
  EXPECT_TRUE(byName.run->detail.startsWith(QStringLiteral("query=SLEEP / ")));

  const NetworkToolOutcome none = await(local_process_query::run(QStringLiteral("zz-no-such-process-qq")));
  EXPECT_EQ(none.output, QStringLiteral("未匹配到与“zz-no-such-process-qq”相关的本地进程。"));
  EXPECT_EQ(none.resultLabel, QStringLiteral("未匹配"));

  sleeper.kill();
  listener.kill();
  sleeper.waitForFinished();
  listener.waitForFinished();
}

}  // namespace
