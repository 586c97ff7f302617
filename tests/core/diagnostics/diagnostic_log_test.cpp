/*
 * Drives the process-wide diagnostic log through its static calls and reads the resulting files
 * back as one JSON object per line. Tests configure the log on a folder under a temporary
 * directory, write records, flush, and only then look at the file. Since the log is shared state,
 * the fixture closes it after each test. The cases cover the choice of folder and verbose mode,
 * which records are written, rotation by size, export through a recording launcher, and a folder
 * that cannot be created.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "core/diagnostics/diagnostic_exporter.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/diagnostics/init_diagnostics.h"
#include "core/platform/system_file_launcher.h"
#include "core/time/clock.h"
#include "core/storage/json.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

std::vector<Json> records(const QString& file) {
  std::vector<Json> out;
  for (const QString& line : readText(file).split('\n', Qt::SkipEmptyParts)) {
    out.push_back(Json::parse(line.toStdString()));
  }
  return out;
}

// Keeps the object's own iteration order, so the comparisons below check order as well as
// presence. "ts" is expected before "session", which a container sorting its keys would fail.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override { isolateProfile(env, dir.path()); }
  // Runs before env and dir are destroyed, so the log lets go of its file first and the next test
  // starts unconfigured.
  void TearDown() override { DiagnosticLog::close(); }
  QString logDir() const { return dir.file("logs"); }
  QString logFile() const { return dir.file("logs/diagnostic.log"); }

  TempDir dir;
  EnvGuard env;
};

}  // namespace

TEST_F(DiagnosticsTest, StartRecordHasTheKeysInOrder) {
  env.set("APPDATA", dir.file("roaming"));
  initDiagnostics();
  // Records are read from disk, so pending ones have to be written out first.
  DiagnosticLog::flush();
  const QString file = dir.file("roaming/Ombrix/diagnostics/diagnostic.log");
  const auto lines = records(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(keysOf(lines[0]), (std::vector<std::string>{"ts", "session", "level", "name", "platform", "isWeb",
                                                        "appVersion", "osVersion", "logFile"}));
  EXPECT_EQ(lines[0]["name"], "app_start");
  EXPECT_EQ(lines[0]["level"], "event");
  EXPECT_EQ(lines[0]["platform"], "linux");
  EXPECT_EQ(lines[0]["isWeb"], false);
  EXPECT_EQ(QString::fromStdString(lines[0]["logFile"].get<std::string>()), file);
  // Session: the configure time in microseconds, base 36, upper case.
  const QString session = QString::fromStdString(lines[0]["session"].get<std::string>());
  bool ok = false;
  // Parsing in base 36 accepts lower case too, which is why the upper-case check below is
  // separate.
  session.toLongLong(&ok, 36);
  EXPECT_TRUE(ok);
  EXPECT_EQ(session, session.toUpper());
  // Compact lines, one per record.
  EXPECT_FALSE(readText(file).contains(": "));
}

TEST_F(DiagnosticsTest, DirectoryChoice) {
  env.set("APPDATA", dir.file("roaming"));
  EXPECT_EQ(defaultDiagnosticsDirectory(), dir.file("roaming/Ombrix/diagnostics"));
  env.unset("APPDATA");
  EXPECT_EQ(defaultDiagnosticsDirectory(), dir.file("home/.local/share/Ombrix/diagnostics"));
  // Both home variables must go for the fallback to be reached. APPDATA is then set again to show
  // that it is ignored without a home, although it won over the home folder above.
  env.unset("HOME");
  env.unset("USERPROFILE");
  env.set("APPDATA", dir.file("roaming"));
  // Without a home folder the application-support folder serves, APPDATA or not.
  const auto fallback = defaultDiagnosticsDirectory();
  ASSERT_TRUE(fallback.has_value());
  EXPECT_TRUE(fallback->endsWith("/diagnostics"));
  EXPECT_FALSE(fallback->startsWith(dir.file("roaming")));
}

TEST_F(DiagnosticsTest, VerboseModeTable) {
  QDir().mkpath(logDir());
  struct Case {
    std::optional<const char*> env;
    bool marker;
    bool verbose;
  };
  // A variable with a value decides before the marker file: "0" and "no" switch verbose off
  // although the marker exists. The value is trimmed and its case ignored, so "YES" and "  true "
  // count as on. A blank value acts like an unset one and leaves the choice to the marker. "on" is
  // not among the accepted words.
  const std::vector<Case> cases = {
      {std::nullopt, false, false}, {std::nullopt, true, true}, {"0", true, false},   {"no", true, false},
      {"YES", false, true},         {"  true ", false, true},   {"   ", true, true},  {"1", false, true},
      {"on", false, false},
  };
  for (const auto& c : cases) {
    if (c.env) {
      env.set("OMBRIX_DIAGNOSTIC_VERBOSE", QString::fromUtf8(*c.env));
    } else {
      env.unset("OMBRIX_DIAGNOSTIC_VERBOSE");
    }
    if (c.marker) {
      writeText(logDir() + "/verbose", "");
    } else {
      // Clears the marker an earlier row may have left, as the rows share one folder.
      QFile::remove(logDir() + "/verbose");
    }
    EXPECT_EQ(diagnosticsVerboseFor(logDir()), c.verbose) << (c.env ? *c.env : "(unset)") << " marker=" << c.marker;
  }
}

TEST_F(DiagnosticsTest, LevelsFollowVerboseMode) {
  DiagnosticLog::configure(logDir(), false);
  DiagnosticLog::event("route.change", Json{{"route", "notes"}});
  DiagnosticLog::state("diagnostics.export", Json{{"ok", true}});
  // One character over the limit of 500, so the text is cut to 500 and gets an ellipsis; the next
  // call has exactly 500 and stays whole. Of the stack, empty and blank-only lines are dropped and
  // the first six others kept: "a", " b", "c", "d", "e", "f". "g" falls away, and the indent of "
  // b" survives.
  DiagnosticLog::error("workspace.persist", QString(501, QChar('x')), "a\n\n b\nc\nd\n  \ne\nf\ng");
  DiagnosticLog::error("short", QString(500, QChar('y')));
  DiagnosticLog::flush();
  auto lines = records(logFile());
  // Four calls but three records: outside verbose mode the plain event is dropped, while state and
  // error are written.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["name"], "diagnostics.export");
  const QString clipped = QString::fromStdString(lines[1]["error"].get<std::string>());
  EXPECT_EQ(clipped, QString(500, QChar('x')) + QStringLiteral("…"));
  EXPECT_EQ(lines[1]["stack"], "a\n b\nc\nd\ne\nf");
  EXPECT_EQ(lines[2]["error"].get<std::string>().size(), 500u);
  EXPECT_FALSE(lines[2].contains("stack"));

  DiagnosticLog::configure(logDir(), true);
  DiagnosticLog::event("route.change", Json{{"route", "notes"}, {"level", "custom"}});
  DiagnosticLog::flush();
  lines = records(logFile());
  // Configuring again on the same folder appends, so the new record is the fourth.
  ASSERT_EQ(lines.size(), 4u);
  // A field named like a record key replaces that value in place.
  EXPECT_EQ(keysOf(lines[3]), (std::vector<std::string>{"ts", "session", "level", "name", "route"}));
  EXPECT_EQ(lines[3]["level"], "custom");
}

TEST_F(DiagnosticsTest, MeasureWritesSlowStepsOnly) {
  auto clockless = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
  // Fixes the time, so that the "ts" value can be compared exactly below.
  ScopedClock scoped(clockless);
  DiagnosticLog::configure(logDir(), false);
  int calls = 0;
  const auto fields = [&] {
    ++calls;
    return Json{{"count", 3}};
  };
  // Durations are in microseconds and the limit is inclusive: 99999 writes nothing, 100000 writes
  // a "slow" record with tookMs 100.
  DiagnosticLog::finishMeasure("quick", 99999, fields);
  DiagnosticLog::finishMeasure("notes.scan", 100000, fields);
  EXPECT_EQ(DiagnosticLog::measure("direct", [] { return 7; }), 7);
  // The exception reaches the caller and also leaves an "error" record with its message, whatever
  // the duration.
  EXPECT_THROW(DiagnosticLog::measure("failing", []() -> int { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  DiagnosticLog::flush();
  EXPECT_EQ(calls, 1);  // fields are built only for a written record
  const auto lines = records(logFile());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(keysOf(lines[0]), (std::vector<std::string>{"ts", "session", "level", "name", "tookMs", "count"}));
  EXPECT_EQ(lines[0]["level"], "slow");
  EXPECT_EQ(lines[0]["tookMs"], 100);
  EXPECT_EQ(lines[0]["ts"], "2026-03-01T10:00:00.000");
  EXPECT_EQ(lines[1]["name"], "failing");
  EXPECT_EQ(lines[1]["level"], "error");
  EXPECT_EQ(lines[1]["error"], "disk full");

  DiagnosticLog::configure(logDir(), true);
  DiagnosticLog::finishMeasure("quick", 99999, fields);
  DiagnosticLog::flush();
  const auto verbose = records(logFile());
  EXPECT_EQ(verbose.back()["level"], "event");
  // Verbose mode writes the quick step as well, as a plain event. 99999 microseconds become 99
  // because the division drops the remainder.
  EXPECT_EQ(verbose.back()["tookMs"], 99);
}

TEST_F(DiagnosticsTest, RotatesAtTheSizeLimit) {
  QDir().mkpath(logDir());
  // A line that makes the file exactly 2,097,152 bytes does not rotate.
  DiagnosticLog::configure(logDir(), false);
  const QString probe = DiagnosticLog::buildLine(0, DiagnosticLog::sessionId(), DiagnosticLevel::event, "x",
                                                 Json::object());
  DiagnosticLog::close();
  // Counts UTF-8 bytes, since the limit is in bytes, plus one for the newline. Filling the file to
  // the limit minus this leaves room for exactly one such line.
  const qint64 lineBytes = probe.toUtf8().size() + 1;
  writeBytes(logFile(), QByteArray(DiagnosticLog::kMaxFileBytes - lineBytes, 'a'));
  DiagnosticLog::configure(logDir(), false);
  const QString sameLength = DiagnosticLog::buildLine(0, DiagnosticLog::sessionId(), DiagnosticLevel::event, "x",
                                                      Json::object());
  // The filler was sized from the first probe, so a line built after the second configure must
  // have the same length or the exact fit is lost.
  ASSERT_EQ(sameLength.size(), probe.size());
  auto clock = std::make_shared<ManualClock>(0);
  {
    // The clock stands at 0, the same time given to buildLine, so the written line matches the
    // probe.
    ScopedClock scoped(clock);
    DiagnosticLog::state("x");
    DiagnosticLog::flush();
  }
  EXPECT_EQ(QFileInfo(logFile()).size(), DiagnosticLog::kMaxFileBytes);
  EXPECT_FALSE(QFileInfo::exists(logDir() + "/diagnostic.1.log"));

  // The next line rotates first; three rotations keep two generations.
  for (int i = 0; i < 3; ++i) {
    DiagnosticLog::state("rotate", Json{{"i", i}});
    DiagnosticLog::flush();
    // Leaves 10 bytes free, too few for a record, so the next round has to rotate. The last round
    // skips this, and the current file keeps only the record with i = 2.
    if (i < 2) writeBytes(logFile(), QByteArray(DiagnosticLog::kMaxFileBytes - 10, 'b'));
    // The file was rewritten behind the log's back; configuring again makes the log start from its
    // present size.
    DiagnosticLog::configure(logDir(), false);
  }
  EXPECT_EQ(entries(logDir()), (QStringList{"diagnostic.1.log", "diagnostic.2.log", "diagnostic.log"}));
  const auto current = records(logFile());
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0]["i"], 2);
}

TEST_F(DiagnosticsTest, ExportMessages) {
  RecordingFileLauncher launcher;
  DiagnosticLog::close();
  auto off = DiagnosticExporter::exportLogs(launcher);
  EXPECT_FALSE(off.ok);
  EXPECT_EQ(off.message, "诊断日志未启用");
  // With logging off the export stops early and the launcher is never asked.
  EXPECT_TRUE(launcher.opened.empty());

  DiagnosticLog::configure(logDir(), false);
  auto ok = DiagnosticExporter::exportLogs(launcher);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.message, "已打开诊断日志目录");
  EXPECT_EQ(ok.directory, logDir());
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_EQ(launcher.opened[0], logDir());

  // A failure says so with the folder it could not open; a long reason is
  // cut.
  launcher.failWith = QStringLiteral("no handler");
  auto failed = DiagnosticExporter::exportLogs(launcher);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.message, QStringLiteral("导出失败：") + openFailureText(logDir()) + QStringLiteral("（no handler）"));
  EXPECT_EQ(failed.directory, logDir());
  launcher.failWith = QString(600, QChar('e'));
  failed = DiagnosticExporter::exportLogs(launcher);
  // The text after the prefix is cut to 480 characters plus the ellipsis, 481 together. The cut
  // takes the closing bracket too, so the message ends with the ellipsis.
  EXPECT_EQ(failed.message.size(), QStringLiteral("导出失败：").size() + 481);
  EXPECT_TRUE(failed.message.endsWith(QStringLiteral("…")));
  DiagnosticLog::flush();
  const auto lines = records(logFile());
  ASSERT_EQ(lines.size(), 3u);  // the export, then one error per failure
  EXPECT_EQ(lines[0]["name"], "diagnostics.export");
  EXPECT_EQ(lines[0]["ok"], true);
  EXPECT_EQ(lines[1]["level"], "error");
  EXPECT_EQ(lines[2]["level"], "error");
}

TEST_F(DiagnosticsTest, UnwritableFolderSwitchesLoggingOff) {
  // A plain file in the place of a parent folder makes creating "blocker/logs" impossible.
  writeText(dir.file("blocker"), "a file where the folder should be");
  DiagnosticLog::configure(dir.file("blocker/logs"), false);
  EXPECT_FALSE(DiagnosticLog::enabled());
  // Callers need not check enabled() first: with logging off, state and flush return without an
  // exception.
  DiagnosticLog::state("ignored");
  DiagnosticLog::flush();
  EXPECT_FALSE(DiagnosticLog::currentFile().has_value());
}
