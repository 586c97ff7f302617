// The cron tool's engine: fields, shortcuts, the OR rule, the minute search
// and the run outcome, in fixed zones and at fixed times.
#include "features/it_tools/domain/text/cron_tool.h"

#include <gtest/gtest.h>

#include "features/it_tools/domain/text/time_tool.h"

namespace {

// Named zones keep the expected times independent of the machine's own zone. Shanghai has no clock
// change on the tested dates, while Berlin supplies the skipped and the doubled hour.
const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));
const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

// Reads a wall-clock text in the given zone through the time tool's parser, so a change in
// TimeTool::parseInput can shift the expectations here too.
std::int64_t at(const char* local, const QTimeZone& zone = kShanghai) {
  return TimeTool::parseInput(QString::fromLatin1(local), zone);
}

// Parses, searches and formats in one go. The same zone must go to the search and to the
// formatting, or the texts would show another clock than the one that was matched. The list is
// shorter than count, or empty, when the search window runs out first.
QStringList next(const QString& expression, std::int64_t now, const QTimeZone& zone = kShanghai, int count = 5) {
  QStringList out;
  for (std::int64_t t : CronTool::nextOccurrences(CronTool::parse(expression), now, zone, count)) {
    out << CronTool::formatOccurrence(LocalTime::toZone(t, zone));
  }
  return out;
}

// The parser reports a bad expression by throwing, so the text is taken from the exception. The
// marker returned at the end equals none of the expected errors, which makes a wrongly accepted
// expression show up as a mismatch.
QString errorOf(const QString& expression) {
  try {
    CronTool::parse(expression);
  } catch (const TextToolError& e) {
    return e.text();
  }
  return QStringLiteral("(parsed)");
}

TEST(CronToolRun, OutputOfEveryQuarterHour) {
  // The spaces before and the line break after the expression must be gone even from the "原始输入"
  // line. From 10:07:30 the next multiple of 15 minutes is 10:15.
  const TextToolOutcome o = CronTool::run(QStringLiteral("  */15 * * * *\n"), at("2026-04-13 10:07:30"), kShanghai);
  ASSERT_TRUE(o.succeeded) << o.error.toStdString();
  EXPECT_EQ(o.output, QStringLiteral("Cron 表达式有效\n"
                                     "原始输入：*/15 * * * *\n"
                                     "标准化后：*/15 * * * *\n"
                                     "\n"
                                     "字段说明\n"
                                     "分钟：*/15\n"
                                     "小时：*\n"
                                     "日期：*\n"
                                     "月份：*\n"
                                     "星期：*\n"
                                     "\n"
                                     "接下来 5 次执行时间（本地）\n"
                                     "1. 2026-04-13 10:15\n"
                                     "2. 2026-04-13 10:30\n"
                                     "3. 2026-04-13 10:45\n"
                                     "4. 2026-04-13 11:00\n"
                                     "5. 2026-04-13 11:15"));
  EXPECT_EQ(o.resultLabel, QStringLiteral("解析完成"));
  EXPECT_EQ(o.run, (TextToolRun{QStringLiteral("parsed"), QStringLiteral("*/15 * * * *")}));
  EXPECT_TRUE(o.toast);
}

TEST(CronToolRun, NothingWithinAYearAndShortcuts) {
  // 31 February is inside both field ranges, so it parses. Finding no date is still a success, and
  // one line of text takes the place of the numbered list.
  const TextToolOutcome none = CronTool::run(QStringLiteral("0 0 31 2 *"), at("2026-04-13 10:07:30"), kShanghai);
  ASSERT_TRUE(none.succeeded);
  EXPECT_TRUE(none.output.endsWith(QStringLiteral("接下来 5 次执行时间（本地）\n- 接下来 366 天内没有匹配到执行时间")));
  // The output shows a shortcut twice: as typed, then expanded. The run record keeps only the
  // expanded form.
  const TextToolOutcome weekly = CronTool::run(QStringLiteral("@weekly"), at("2026-04-13 10:07:30"), kShanghai);
  EXPECT_TRUE(weekly.output.contains(QStringLiteral("原始输入：@weekly\n标准化后：0 0 * * 0\n")));
  EXPECT_EQ(weekly.run->detail, QStringLiteral("0 0 * * 0"));
  // Lookup ignores case and surrounding spaces. An unknown name such as @reboot comes back
  // unchanged and is then refused by the parser for not having five fields.
  EXPECT_EQ(CronTool::expandShortcut(QStringLiteral(" @Daily ")), QStringLiteral("0 0 * * *"));
  EXPECT_EQ(CronTool::expandShortcut(QStringLiteral("@ANNUALLY")), QStringLiteral("0 0 1 1 *"));
  EXPECT_EQ(CronTool::expandShortcut(QStringLiteral("@reboot")), QStringLiteral("@reboot"));
  // Fields split on any run of white space, line breaks included.
  EXPECT_EQ(CronTool::parse(QStringLiteral("0\n9  *\t* 1-5")).normalized, QStringLiteral("0 9 * * 1-5"));
}

TEST(CronToolRun, Failures) {
  // Blank input has its own label, "未运行", apart from the "解析失败" of a bad expression. The time 0
  // has no effect, since no search takes place.
  const TextToolOutcome empty = CronTool::run(QStringLiteral("   "), 0, kShanghai);
  EXPECT_FALSE(empty.succeeded);
  EXPECT_EQ(empty.error, QStringLiteral("请输入 Cron 表达式。"));
  EXPECT_EQ(empty.resultLabel, QStringLiteral("未运行"));

  struct Case {
    QString expression;
    QString error;
  };
  // Messages quote the field as written. A reversed range, a name that is not known and "?" in the
  // minute field all end as out of range; only the three-letter weekday names are taken, so
  // "monday" fails.
  const std::vector<Case> cases{
      {"0 0 * * * *", "FormatException: 目前仅支持标准 5 段 Cron：分 时 日 月 周。"},
      {"@reboot", "FormatException: 目前仅支持标准 5 段 Cron：分 时 日 月 周。"},
      {"60 * * * *", "FormatException: 字段 \"60\" 超出范围。"},
      {"*/0 * * * *", "FormatException: 字段 \"*/0\" 步长必须大于 0。"},
      {"*/x * * * *", "FormatException: 字段 \"*/x\" 步长必须大于 0。"},
      {"1-2-3 * * * *", "FormatException: 字段 \"1-2-3\" 范围语法无效。"},
      {"1/2/3 * * * *", "FormatException: 字段 \"1/2/3\" 步长语法无效。"},
      {", * * * *", "FormatException: 字段 \",\" 没有可用取值。"},
      {"5-1 * * * *", "FormatException: 字段 \"5-1\" 超出范围。"},
      {"* 24 * * *", "FormatException: 字段 \"24\" 超出范围。"},
      {"* * 0 * *", "FormatException: 字段 \"0\" 超出范围。"},
      {"? * * * *", "FormatException: 字段 \"?\" 超出范围。"},
      {"* * * 13 *", "FormatException: 字段 \"13\" 超出范围。"},
      {"* * * * 8", "FormatException: 字段 \"8\" 超出范围。"},
      {"* * * * monday", "FormatException: 字段 \"monday\" 超出范围。"},
      {"* * * jan-x *", "FormatException: 字段 \"jan-x\" 超出范围。"},
  };
  // Each expression goes through both entries: parse must throw the text, and run must turn the
  // same failure into an outcome without run record or toast.
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf(c.expression), c.error) << c.expression.toStdString();
    const TextToolOutcome o = CronTool::run(c.expression, 0, kShanghai);
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(o.resultLabel, QStringLiteral("解析失败"));
    EXPECT_FALSE(o.run);
    EXPECT_FALSE(o.toast);
  }
}

TEST(CronToolFields, ValueSets) {
  // Builds the set the parser returns: bit v stands for value v, so {1, 3} is 2 + 8 = 10. The 1
  // has to be 64 bits wide because minutes go up to 59.
  const auto bits = [](std::initializer_list<int> values) {
    std::uint64_t b = 0;
    for (int v : values) b |= std::uint64_t{1} << v;
    return b;
  };
  const CronTool::FieldOptions none;
  // The upper bound is passed before the lower one. A single start with a step runs on to the
  // upper bound: 5, 20, 35, 50, and 65 is past 59.
  EXPECT_EQ(CronTool::parseField(QStringLiteral("5/15"), 59, 0, none), bits({5, 20, 35, 50}));
  EXPECT_EQ(CronTool::parseField(QStringLiteral("1-10/3"), 59, 0, none), bits({1, 4, 7, 10}));
  // Empty items between commas are skipped and spaces trimmed, but a field with nothing else, such
  // as ",", is an error.
  EXPECT_EQ(CronTool::parseField(QStringLiteral("1,,3, 5"), 59, 0, none), bits({1, 3, 5}));
  EXPECT_EQ(CronTool::parseField(QStringLiteral("*/20"), 59, 0, none), bits({0, 20, 40}));
  const CronTool::Parsed weekdays = CronTool::parse(QStringLiteral("0 0 * JAN-MAR/2 MON-FRI,sun"));
  EXPECT_EQ(weekdays.months, bits({1, 3}));
  EXPECT_EQ(weekdays.weekdays, bits({0, 1, 2, 3, 4, 5}));
  // 7 counts as Sunday; "*" of the weekday is 0 to 6; "*/2" of it reaches 7.
  EXPECT_EQ(CronTool::parse(QStringLiteral("0 0 * * 7")).weekdays, bits({0}));
  // The range is walked as 5, 6, 7 and the 7 then lands on bit 0, so bit 7 is never set.
  EXPECT_EQ(CronTool::parse(QStringLiteral("0 0 * * 5-7")).weekdays, bits({0, 5, 6}));
  EXPECT_EQ(CronTool::parse(QStringLiteral("0 0 * * *")).weekdays, bits({0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(CronTool::parse(QStringLiteral("0 0 * * */2")).weekdays, bits({0, 2, 4, 6}));
  EXPECT_TRUE(CronTool::parse(QStringLiteral("0 0 ? * *")).dayOfMonthWildcard);
  EXPECT_FALSE(CronTool::parse(QStringLiteral("0 0 */1 * *")).dayOfMonthWildcard);
}

TEST(CronToolMatching, DayRules) {
  // One minute before Monday the 13th, so midnight of the 13th is the first candidate. Sunday's
  // own midnight has passed, hence the Sunday cases start on the 19th.
  const std::int64_t now = at("2026-04-12 23:59:00");  // a Sunday
  struct Case {
    QString expression;
    QStringList dates;  // the next five, dates only
  };
  const std::vector<Case> cases{
      // Neither field is a wildcard: the 13th of every month or any Friday.
      {"0 0 13 * 5", {"2026-04-13", "2026-04-17", "2026-04-24", "2026-05-01", "2026-05-08"}},
      {"0 0 ? * MON", {"2026-04-13", "2026-04-20", "2026-04-27", "2026-05-04", "2026-05-11"}},
      {"0 0 * * 1", {"2026-04-13", "2026-04-20", "2026-04-27", "2026-05-04", "2026-05-11"}},
      {"0 0 13 * *", {"2026-04-13", "2026-05-13", "2026-06-13", "2026-07-13", "2026-08-13"}},
      {"0 0 * * 7", {"2026-04-19", "2026-04-26", "2026-05-03", "2026-05-10", "2026-05-17"}},
      {"0 0 * * 0", {"2026-04-19", "2026-04-26", "2026-05-03", "2026-05-10", "2026-05-17"}},
      {"0 0 * * sun", {"2026-04-19", "2026-04-26", "2026-05-03", "2026-05-10", "2026-05-17"}},
      {"0 0 1 jan *", {"2027-01-01"}},
      {"0 0 29 2 *", {}},
      // Both fields stepped: still the OR rule.
      {"0 0 */10 * */3", {"2026-04-15", "2026-04-18", "2026-04-19", "2026-04-21", "2026-04-22"}},
  };
  for (const auto& c : cases) {
    QStringList dates;
    for (const QString& t : next(c.expression, now)) dates << t.left(10);
    EXPECT_EQ(dates, c.dates) << c.expression.toStdString();
  }
  // 2028-02-29 is 687 days away: out of reach.
  EXPECT_TRUE(next(QStringLiteral("0 0 29 2 *"), now).isEmpty());
  // From 1 March 2027 the leap day is 365 days away, just inside the window.
  EXPECT_EQ(next(QStringLiteral("0 0 29 2 *"), at("2027-03-01 00:00:00")), QStringList{"2028-02-29 00:00"});
}

TEST(CronToolMatching, SearchWindowAndClockChanges) {
  // The search starts at the next whole minute and ends 366 days later, the
  // end included.
  EXPECT_EQ(next(QStringLiteral("* * * * *"), at("2026-04-13 10:07:00"), kShanghai, 2),
            (QStringList{"2026-04-13 10:08", "2026-04-13 10:09"}));
  // 2026-04-13 10:08 + 366 days is 2027-04-14 10:08: the last candidate.
  EXPECT_EQ(next(QStringLiteral("8 10 14 4 *"), at("2026-04-13 10:07:59")),
            (QStringList{"2026-04-14 10:08", "2027-04-14 10:08"}));
  // One minute later in the day, the 2027 match falls past the end of the window and only this
  // year's is left.
  EXPECT_EQ(next(QStringLiteral("9 10 14 4 *"), at("2026-04-13 10:07:59")), (QStringList{"2026-04-14 10:09"}));
  // Minutes of elapsed time: the skipped hour is skipped, the doubled hour
  // is tested twice.
  EXPECT_EQ(next(QStringLiteral("30 2 * 3 *"), at("2026-03-28 12:00:00", kBerlin), kBerlin, 2),
            (QStringList{"2026-03-30 02:30", "2026-03-31 02:30"}));
  // The two results are different instants, an hour apart. They read alike because the format
  // carries no offset.
  EXPECT_EQ(next(QStringLiteral("30 2 25 10 *"), at("2026-10-24 12:00:00", kBerlin), kBerlin, 2),
            (QStringList{"2026-10-25 02:30", "2026-10-25 02:30"}));
}

TEST(CronToolExamples, FourChips) {
  const auto& list = CronTool::examples();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].label, QStringLiteral("工作日9点"));
  EXPECT_EQ(list[1].expression, QStringLiteral("0 9 * * 1-5"));
  // Runs every example, so a new chip with a bad expression fails here.
  for (const auto& e : list) EXPECT_TRUE(CronTool::run(e.expression, at("2026-04-13 10:07:30"), kShanghai).succeeded);
}

}  // namespace
