// The time tool's engine: the rule order of the input reader, the editor
// checks, the nine-line output and the refresh outcomes, in fixed zones.
#include "features/it_tools/domain/text/time_tool.h"

#include <gtest/gtest.h>

#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace {

// Checks the time engine from text to text. parseInput turns an input and a zone into microseconds
// since 1970 UTC, buildOutput turns that count into labelled lines, and buildFromEditor does the
// reading step for separate fields. refresh and completeSession are then checked for what they
// hand back to a caller that holds an input, an editor and an output. The zone is passed into
// every call, so the machine's own zone does not affect the results, though the zone data for both
// cities has to be installed.
const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));
// Berlin is here for its two clock changes a year; Shanghai stands at UTC+8 on the dates tested.
const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

// Indexes count from 0. value() gives an empty string for a line that does not exist, so output
// that is too short fails the comparison instead of crashing the test.
QString line(const QString& output, int index) { return output.split(u'\n').value(index); }

// Reads and prints in the same zone, so a wall time without an offset should come back unchanged
// unless a clock change moves it.
QString localOf(const QString& input, const QTimeZone& zone = kShanghai) {
  return line(TimeTool::buildOutput(TimeTool::parseInput(input, zone), zone), 0);
}

// Input that parses returns a marker no error text equals, so a case that is wrongly accepted
// shows up as a readable mismatch. Any other exception type passes through and fails the test.
QString errorOf(const QString& input, const QTimeZone& zone = kShanghai) {
  try {
    TimeTool::parseInput(input, zone);
  } catch (const TextToolError& e) {
    return e.text();
  }
  return QStringLiteral("(parsed)");
}

TEST(TimeToolOutput, NineLines) {
  const std::int64_t micros = TimeTool::parseInput(QStringLiteral("1776065445"), kShanghai);
  // A ten-digit number is read as seconds, but the engine's unit is the microsecond, hence the
  // factor of a million.
  EXPECT_EQ(micros, 1776065445LL * 1'000'000);
  // Compares the whole text at once, which also fixes the labels, the order of the lines and the
  // absence of a final line break.
  EXPECT_EQ(TimeTool::buildOutput(micros, kShanghai), QStringLiteral("本地时间：2026-04-13 15:30:45\n"
                                                                    "UTC 时间：2026-04-13 07:30:45\n"
                                                                    "本地 ISO：2026-04-13T15:30:45.000\n"
                                                                    "UTC ISO：2026-04-13T07:30:45.000Z\n"
                                                                    "日志格式：2026/04/13 15:30:45\n"
                                                                    "日期：2026-04-13\n"
                                                                    "时间：15:30:45\n"
                                                                    "Unix 秒（10位）：1776065445\n"
                                                                    "Unix 毫秒（13位）：1776065445000"));
}

TEST(TimeToolOutput, MicrosecondsSignsAndSixDigitYears) {
  struct Case {
    QString input;
    QTimeZone zone;
    // Zero-based position in the nine lines: 2 and 3 are the ISO lines, 7 is Unix seconds and 8 is
    // Unix milliseconds.
    int line;
    QString text;
  };
  const QTimeZone utc = QTimeZone::utc();
  // One microsecond before 1970 is -1, which gives -1 ms when rounded down but 0 s when cut toward
  // zero. Digits past the sixth decimal are dropped, so .123456789 prints as .123456, while .5 is
  // padded to .500. Years above 9999 get a plus sign and six digits in the ISO lines only; the
  // plain local line prints 12026. The last two rows are the outermost instants, 8640000000000000
  // ms either side of 1970.
  const std::vector<Case> cases{
      {"2026-04-13T07:30:45.123456Z", kShanghai, 2, "本地 ISO：2026-04-13T15:30:45.123456"},
      {"2026-04-13T07:30:45.123456789Z", kShanghai, 3, "UTC ISO：2026-04-13T07:30:45.123456Z"},
      {"2026-04-13T07:30:45,5Z", kShanghai, 3, "UTC ISO：2026-04-13T07:30:45.500Z"},
      {"2026-04-13T07:30:45.123456Z", kShanghai, 8, "Unix 毫秒（13位）：1776065445123"},
      // Milliseconds round down, seconds are cut toward zero.
      {"1969-12-31T23:59:59.999999Z", utc, 8, "Unix 毫秒（13位）：-1"},
      {"1969-12-31T23:59:59.999999Z", utc, 7, "Unix 秒（10位）：0"},
      {"-1000000000500", utc, 7, "Unix 秒（10位）：-1000000000"},
      {"-1000000000500", utc, 8, "Unix 毫秒（13位）：-1000000000500"},
      {"+012026-01-01T00:00:00Z", utc, 3, "UTC ISO：+012026-01-01T00:00:00.000Z"},
      {"+012026-01-01T00:00:00Z", utc, 0, "本地时间：12026-01-01 00:00:00"},
      {"-000001-06-01T00:00:00Z", utc, 3, "UTC ISO：-0001-06-01T00:00:00.000Z"},
      {"-000001-06-01T00:00:00Z", utc, 0, "本地时间：-0001-06-01 00:00:00"},
      {"0099-01-01T00:00:00Z", utc, 4, "日志格式：0099/01/01 00:00:00"},
      {"8640000000000000", utc, 3, "UTC ISO：+275760-09-13T00:00:00.000Z"},
      {"-8640000000000000", utc, 3, "UTC ISO：-271821-04-20T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    const QString out = TimeTool::buildOutput(TimeTool::parseInput(c.input, c.zone), c.zone);
    EXPECT_EQ(line(out, c.line), c.text) << c.input.toStdString();
  }
}

TEST(TimeToolParse, RuleOrder) {
  struct Case {
    QString input;
    QString local;
  };
  // Pure digits are sorted by length first. Fourteen digits are a date with time and eight are a
  // date, so 20260413 is not taken as seconds. Among the others, 999999999999 (12 digits) is still
  // seconds and lands in the year 33658, while 1000000000000 (13 digits) is milliseconds and lands
  // in 2001. Carrying over turns month 13 into January of the next year, and 30 February 2026 into
  // 2 March, as that month has 28 days. An explicit offset wins over the zone: 07:30:45+0100 is
  // 06:30:45 UTC, so 14:30:45 in Shanghai.
  const std::vector<Case> cases{
      {"1776065445", "本地时间：2026-04-13 15:30:45"},
      {"1776065445000", "本地时间：2026-04-13 15:30:45"},
      {" 1776065445 ", "本地时间：2026-04-13 15:30:45"},
      {"999999999999", "本地时间：33658-09-27 09:46:39"},
      {"1000000000000", "本地时间：2001-09-09 09:46:40"},
      {"-1", "本地时间：1970-01-01 07:59:59"},
      {"20260413153045", "本地时间：2026-04-13 15:30:45"},
      {"20260413", "本地时间：2026-04-13 00:00:00"},
      // The digit forms carry over.
      {"20261301000000", "本地时间：2027-01-01 00:00:00"},
      {"20260230", "本地时间：2026-03-02 00:00:00"},
      {"2026-04-13T07:30:45Z", "本地时间：2026-04-13 15:30:45"},
      {"2026-04-13T07:30:45+0100", "本地时间：2026-04-13 14:30:45"},
      {"2026-04-13 07:30:45 -01:30", "本地时间：2026-04-13 17:00:45"},
      {"2026-04-13 15:30:45", "本地时间：2026-04-13 15:30:45"},
      {"20260413T1530", "本地时间：2026-04-13 15:30:00"},
      {"2026-04-13", "本地时间：2026-04-13 00:00:00"},
      {"2026年4月13日 15时30分45秒", "本地时间：2026-04-13 15:30:45"},
      {"2026年04月13号", "本地时间：2026-04-13 00:00:00"},
      {"2026.4.13", "本地时间：2026-04-13 00:00:00"},
      {"2026/04/13 9:05", "本地时间：2026-04-13 09:05:00"},
      // Normalised, then the ISO-like form.
      {"2026/04/13T07:30:45Z", "本地时间：2026-04-13 15:30:45"},
  };
  for (const auto& c : cases) EXPECT_EQ(localOf(c.input), c.local) << c.input.toStdString();
}

TEST(TimeToolParse, Failures) {
  struct Case {
    QString input;
    QString error;
  };
  // Given when the text fits none of the accepted forms.
  const QString unknown = QStringLiteral("FormatException: 无法识别这个时间输入。");
  // Given when the text has the shape of a date but its fields do not make a real time.
  const QString invalid = QStringLiteral("FormatException: 请输入有效的时间。");
  // The time part written with 时 and 分 is refused without its seconds, although the slash form
  // accepts 9:05. The same month 13 that carries over as 20261301000000 is refused with dashes.
  // Twenty nines do not fit in 64 bits and get their own message, and 8640000000000001 is one
  // millisecond past the last instant accepted in the output test.
  const std::vector<Case> cases{
      {"2026年4月13日 15时30分", unknown},
      {"abc", unknown},
      {"+123", unknown},
      {"2026/4/31", invalid},
      {"2026-4-13 24:00", invalid},
      // The ISO-like form refuses fields out of range instead of carrying over.
      {"2026-13-01", invalid},
      {"2026-02-30T10:00:00", invalid},
      {"2026-04-13T24:00:00", invalid},
      {"2026-04-13T10:60", invalid},
      {"2026-04-13T10:00:00+24:00", invalid},
      {"99999999999999999999", "FormatException: 数字超出 64 位整数范围。"},
      {"8640000000000001", "FormatException: 时间超出可表示的范围。"},
      {"+999999-01-01", "FormatException: 时间超出可表示的范围。"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.input), c.error) << c.input.toStdString();
}

TEST(TimeToolParse, ClockChanges) {
  // A wall time skipped by the spring change lands after the gap; one that
  // occurs twice takes its first occurrence. The forms that keep every field
  // refuse the skipped time.
  EXPECT_EQ(localOf(QStringLiteral("2026-03-29 02:30:00"), kBerlin), QStringLiteral("本地时间：2026-03-29 03:30:00"));
  // This is 01:30 UTC: the skipped 02:30 is counted with the winter offset of one hour, which
  // reads 03:30 once summer time applies.
  EXPECT_EQ(TimeTool::parseInput(QStringLiteral("2026-03-29 02:30:00"), kBerlin), 1774747800LL * 1'000'000);
  // This is 00:30 UTC, so the summer offset of two hours was used. The second 02:30 that night
  // would be an hour later.
  EXPECT_EQ(TimeTool::parseInput(QStringLiteral("2026-10-25 02:30:00"), kBerlin), 1792888200LL * 1'000'000);
  EXPECT_EQ(errorOf(QStringLiteral("2026/3/29 2:30"), kBerlin), QStringLiteral("FormatException: 请输入有效的时间。"));
  // The empty second counts as 0 and every field is within its range, so the skipped hour is the
  // only reason left for the throw.
  const TimeTool::EditorFields gap{"2026", "3", "29", "2", "30", ""};
  EXPECT_THROW(TimeTool::buildFromEditor(gap, kBerlin), TextToolError);
}

TEST(TimeToolEditor, ChecksInOrder) {
  struct Case {
    TimeTool::EditorFields fields;
    QString error;  // empty: builds
  };
  // Each field is checked alone before the date as a whole. 30 February passes the single checks
  // and gets the general message, while month 13 is named as the month. A year of 999999999 is a
  // valid number and fails only on the range of instants. Spaces around a value are ignored, and
  // an hour of one space counts as empty.
  const std::vector<Case> cases{
      {{"2026", "2", "30", "", "", ""}, "FormatException: 请输入有效的年月日时分秒。"},
      {{"2026", "13", "1", "", "", ""}, "FormatException: 月份不能大于12。"},
      {{"2026", "0", "1", "", "", ""}, "FormatException: 月份不能小于1。"},
      {{"2026", "4", "", "", "", ""}, "FormatException: 请输入日期。"},
      {{"", "4", "1", "", "", ""}, "FormatException: 请输入年份。"},
      {{"20x6", "4", "1", "", "", ""}, "FormatException: 年份必须是数字。"},
      {{"2026", "4", "1", "x", "", ""}, "FormatException: 小时必须是数字。"},
      {{"2026", "4", "1", "24", "", ""}, "FormatException: 小时不能大于23。"},
      {{"2026", "4", "1", "0", "-1", ""}, "FormatException: 分钟不能小于0。"},
      {{"2026", "4", "1", "0", "0", "60"}, "FormatException: 秒不能大于59。"},
      {{"999999999", "4", "1", "", "", ""}, "FormatException: 时间超出可表示的范围。"},
      {{" 2026 ", " 04", "13 ", " ", "", ""}, ""},
      {{"2024", "2", "29", "23", "59", "59"}, ""},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so it starts empty for each case and a successful build compares
    // equal to the empty expected text.
    QString error;
    try {
      TimeTool::buildFromEditor(c.fields, kShanghai);
    } catch (const TextToolError& e) {
      error = e.text();
    }
    EXPECT_EQ(error, c.error) << c.fields.year.toStdString() << "-" << c.fields.month.toStdString();
  }
  // Empty hour, minute and second count as 0.
  EXPECT_EQ(TimeTool::buildFromEditor({"2026", "04", "13", "", "", ""}, kShanghai),
            TimeTool::parseInput(QStringLiteral("2026-04-13 00:00:00"), kShanghai));
}

TEST(TimeToolRefresh, Outcomes) {
  // The editor holds 2020 on purpose: a 2026 result can then only come from the input text.
  const TimeTool::EditorFields editor{"2020", "01", "01", "00", "00", "00"};
  const TimeTool::Refresh parsed = TimeTool::refresh(TimeTool::Source::Input, QStringLiteral(" 1776065445 "), editor, kShanghai);
  EXPECT_EQ(parsed.kind, TimeTool::Refresh::Kind::Updated);
  EXPECT_EQ(parsed.input, QStringLiteral("1776065445"));
  EXPECT_EQ(parsed.resultLabel, QStringLiteral("已自动解析"));
  // A successful parse refills the editor, with month and day padded to two digits.
  EXPECT_EQ(parsed.editorFields, (TimeTool::EditorFields{"2026", "04", "13", "15", "30", "45"}));
  EXPECT_TRUE(parsed.error.isEmpty());

  // The input still says 15:30 while the editor says 16:00, which shows that the source argument
  // decides which side is read.
  const TimeTool::Refresh adjusted = TimeTool::refresh(TimeTool::Source::Editor, QStringLiteral("1776065445"),
                                                       {"2026", "4", "13", "16", "0", ""}, kShanghai);
  EXPECT_EQ(adjusted.kind, TimeTool::Refresh::Kind::Updated);
  EXPECT_EQ(adjusted.resultLabel, QStringLiteral("已按调整更新"));
  EXPECT_EQ(line(adjusted.output, 0), QStringLiteral("本地时间：2026-04-13 16:00:00"));
  // No fields come back when the editor was the source, so the caller has nothing to write over
  // what is being edited there.
  EXPECT_FALSE(adjusted.editorFields);

  // Blank input is a state of its own, not a failure: the output is emptied and the label goes
  // back to not run.
  const TimeTool::Refresh cleared = TimeTool::refresh(TimeTool::Source::Input, QStringLiteral("  "), editor, kShanghai);
  EXPECT_EQ(cleared.kind, TimeTool::Refresh::Kind::Cleared);
  EXPECT_EQ(cleared.resultLabel, QStringLiteral("未运行"));
  EXPECT_TRUE(cleared.output.isEmpty());
  EXPECT_FALSE(cleared.editorFields);

  const TimeTool::Refresh failed = TimeTool::refresh(TimeTool::Source::Input, QStringLiteral("2026/4/31"), editor, kShanghai);
  EXPECT_EQ(failed.kind, TimeTool::Refresh::Kind::Failed);
  EXPECT_EQ(failed.error, QStringLiteral("FormatException: 请输入有效的时间。"));
  EXPECT_EQ(failed.resultLabel, QStringLiteral("解析失败"));
  // A failed input comes back too, so the text can stay in place to be corrected.
  EXPECT_EQ(failed.input, QStringLiteral("2026/4/31"));

  // The empty input does not lead to Cleared here, because with the editor as source only the
  // fields count.
  const TimeTool::Refresh badEditor = TimeTool::refresh(TimeTool::Source::Editor, QString(),
                                                        {"2026", "2", "30", "", "", ""}, kShanghai);
  EXPECT_EQ(badEditor.kind, TimeTool::Refresh::Kind::Failed);
  EXPECT_EQ(badEditor.error, QStringLiteral("FormatException: 请输入有效的年月日时分秒。"));
}

TEST(TimeToolSession, CompletionAndCurrentTime) {
  // The editor and the output are both empty, so both are filled from the input and the label
  // changes with them.
  const auto filled = TimeTool::completeSession(QStringLiteral("20260413153045"), {}, QString(), QStringLiteral("未运行"), kShanghai);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->editorFields, (TimeTool::EditorFields{"2026", "04", "13", "15", "30", "45"}));
  EXPECT_EQ(line(filled->output, 0), QStringLiteral("本地时间：2026-04-13 15:30:45"));
  EXPECT_EQ(filled->resultLabel, QStringLiteral("已自动解析"));
  // An output that already exists is kept together with its label, even a failed one; a result is
  // still returned.
  const auto kept = TimeTool::completeSession(QStringLiteral("20260413"), {}, QStringLiteral("old"), QStringLiteral("解析失败"), kShanghai);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->output, QStringLiteral("old"));
  EXPECT_EQ(kept->resultLabel, QStringLiteral("解析失败"));
  EXPECT_FALSE(TimeTool::completeSession(QStringLiteral("abc"), {}, QString(), QStringLiteral("未运行"), kShanghai));
  // One filled field is enough to stop the completion, so values a user has entered are not
  // replaced. Input that cannot be read, or is blank, gives no result either.
  EXPECT_FALSE(TimeTool::completeSession(QStringLiteral("20260413"), {"2026", "", "", "", "", ""}, QString(), QString(), kShanghai));
  EXPECT_FALSE(TimeTool::completeSession(QStringLiteral("  "), {}, QString(), QString(), kShanghai));

  // Microseconds: the last three digits, 456, are dropped in the millisecond tile, and the last
  // six in the seconds tile.
  const std::int64_t now = 1776065445123456;
  const TimeTool::CurrentTime tiles = TimeTool::currentTime(now, kShanghai);
  EXPECT_EQ(tiles.local, QStringLiteral("2026-04-13 15:30:45"));
  EXPECT_EQ(tiles.utc, QStringLiteral("2026-04-13 07:30:45"));
  EXPECT_EQ(tiles.unixSeconds, QStringLiteral("1776065445"));
  EXPECT_EQ(tiles.unixMillis, QStringLiteral("1776065445123"));
  // Has the same shape as an input parsed above, so in the same zone it reads back to the same
  // whole second.
  EXPECT_EQ(TimeTool::currentInputText(now, kShanghai), QStringLiteral("2026-04-13 15:30:45"));
}

}  // namespace
