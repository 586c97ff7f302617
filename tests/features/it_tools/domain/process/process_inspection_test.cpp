// The process report: sizes, uptimes, masking, endpoints and the layout.
#include "features/it_tools/domain/process/process_inspection.h"

#include <gtest/gtest.h>

namespace {

using namespace process_report;

TEST(ProcessReport, SizesUptimesAndProcessorTimes) {
  const std::pair<qint64, const char*> sizes[] = {{0, "0 B"}, {1023, "1023 B"}, {1536, "1.5 KB"},
                                                  {5LL * 1024 * 1024 * 1024 * 1024 * 1024, "5120.0 TB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(formatBytes(bytes), QString::fromLatin1(text)) << bytes;
  const qint64 minute = 60'000'000;
  const std::pair<qint64, const char*> uptimes[] = {{30'000'000, "刚启动"}, {-5'000'000, "刚启动"}, {minute, "1分"},
                                                    {(24 * 60 + 5) * minute, "1天5分"}, {(25 * 60) * minute, "1天1小时"},
                                                    {(2 * 60 + 3) * minute + 59'000'000, "2小时3分"}};
  for (const auto& [micros, text] : uptimes) EXPECT_EQ(formatProcessUptime(micros), QString::fromUtf8(text)) << micros;
  EXPECT_EQ(formatProcessorTime(0), QStringLiteral("00:00:00"));
  EXPECT_EQ(formatProcessorTime(12'345'678), QStringLiteral("00:00:01.2345678"));
  EXPECT_EQ(formatProcessorTime(qint64(90'061) * 10'000'000), QStringLiteral("1.01:01:01"));
  EXPECT_TRUE(looksLikeProcessId(QStringLiteral(" 123 ")));
  EXPECT_FALSE(looksLikeProcessId(QStringLiteral("12a")));
  EXPECT_FALSE(looksLikeProcessId(QStringLiteral("")));
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000123);
  EXPECT_TRUE(isoWithSevenDigits(t, 4567).contains(QStringLiteral(".1234567")));
}

TEST(ProcessReport, MaskingTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"app password=abc", "app password=******"},
      {"app --token xyz", "app --token ******"},
      {"app --secret=abc", "app --secret ******"},
      {"app -pwd:hunter2 next", "app -pwd:****** next"},
      {"app Authorization: Bearer", "app Authorization:******"},
      {"app --tokens=keep --session  s1", "app --tokens=keep --session ******"},
      {"  plain run  ", "plain run"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(maskSensitiveProcessCommandLine(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(ProcessReport, LayoutOfARecordAndTheNotes) {
  ProcessInspectionRecord r;
  r.pid = 42;
  r.name = QStringLiteral("python3");
  r.commandLine = QStringLiteral("python3 srv.py --token=abc ") + QString(300, u'x');
  const QDateTime now = QDateTime::currentDateTime();
  r.creationDate = now.addSecs(-(24 * 3600 + 5 * 60));
  r.totalProcessorTime = QStringLiteral("00:00:00.5000000");
  r.workingSet64 = 1536;
  r.threadCount = 2;
  r.handleCount = 5;
  r.sessionId = 7;
  r.listeningTcp = {{QStringLiteral("127.0.0.1"), 8080, QStringLiteral("0.0.0.0"), 0, QStringLiteral("Listen")},
                    {QStringLiteral("::1"), 8081, QStringLiteral("::"), 0, QStringLiteral("Listen")}};
  r.activeTcp = {{QStringLiteral("127.0.0.1"), 5000, QStringLiteral("127.0.0.1"), 8080, QStringLiteral("Established")}};
  r.udp = {{QStringLiteral("0.0.0.0"), 53, {}, 0, {}}};
  const QString report = formatLocalProcessOutput(QStringLiteral("py"), {r}, now);
  const QStringList lines = report.split(QLatin1Char('\n'));
  EXPECT_EQ(lines[0], QStringLiteral("共匹配 1 个进程"));
  EXPECT_EQ(lines[1], QString());
  EXPECT_EQ(lines[2], QStringLiteral("1. python3"));
  EXPECT_EQ(lines[3], QStringLiteral("   PID：42"));
  EXPECT_EQ(lines[4], QStringLiteral("   路径：未知"));
  EXPECT_EQ(lines[5], QStringLiteral("   启动时间：") + formatLocalDateTime(*r.creationDate));
  EXPECT_EQ(lines[6], QStringLiteral("   已运行：1天5分"));
  EXPECT_TRUE(lines[7].startsWith(QStringLiteral("   命令行（已脱敏）：python3 srv.py --token ******")));
  EXPECT_EQ(lines[7].size(), QStringLiteral("   命令行（已脱敏）：").size() + 223);
  EXPECT_EQ(lines.mid(8), (QStringList{QStringLiteral("   CPU 时间：00:00:00.5000000"), QStringLiteral("   内存：1.5 KB"),
                                      QStringLiteral("   线程：2"), QStringLiteral("   句柄：5"), QStringLiteral("   会话：7"),
                                      QStringLiteral("   TCP 监听：127.0.0.1:8080 (Listen)，::1:8081 (Listen)"),
                                      QStringLiteral("   TCP 连接：127.0.0.1:5000 -> 127.0.0.1:8080 (Established)"),
                                      QStringLiteral("   UDP 端口：0.0.0.0:53")}));

  ProcessInspectionRecord bare;
  bare.pid = 1;
  bare.name = QStringLiteral("init");
  const QString minimal = formatLocalProcessOutput(QStringLiteral("1"), {bare}, now);
  EXPECT_TRUE(minimal.endsWith(QStringLiteral("   已运行：未知\n   TCP 监听：无")));
  EXPECT_EQ(formatLocalProcessOutput(QStringLiteral("q"), {}, now), QStringLiteral("未匹配到与“q”相关的本地进程。"));
  const std::vector<ProcessInspectionRecord> twelve(12, bare);
  EXPECT_TRUE(formatLocalProcessOutput(QStringLiteral("x"), twelve, now).endsWith(QStringLiteral("\n\n说明：结果较多，仅展示前 12 个匹配进程。")));

  const NetworkToolOutcome found = runOutcome(QStringLiteral("42"), {r}, now);
  EXPECT_EQ(found.resultLabel, QStringLiteral("发现 1 个"));
  EXPECT_EQ(found.run->result, QStringLiteral("matched"));
  EXPECT_EQ(found.run->detail, QStringLiteral("pid=42 / 1 process(es)"));
  const NetworkToolOutcome none = runOutcome(QStringLiteral("zz"), {}, now);
  EXPECT_EQ(none.resultLabel, QStringLiteral("未匹配"));
  EXPECT_EQ(none.run->result, QStringLiteral("not-found"));
  EXPECT_EQ(none.run->detail, QStringLiteral("query=zz / 0 process(es)"));
}

}  // namespace
