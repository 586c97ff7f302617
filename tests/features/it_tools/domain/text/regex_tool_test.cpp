// The regular-expression tool: ECMAScript patterns (non-Unicode code units,
// Annex B escapes, loops, look-behinds), the listing, the bounds.
#include "features/it_tools/domain/text/regex_tool.h"

#include <gtest/gtest.h>

#include <thread>

#include "features/it_tools/domain/text/regex_reference_listings.h"

namespace {

// "start-end:text" of every match, groups as "(text)" or "(-)" when unset.
QString summary(const QString& pattern, const QString& subject) {
  // Declared outside the try block so that the search below can use it; only compiling is expected
  // to throw.
  EcmaRegex regex;
  try {
    regex = EcmaRegex::compile(pattern);
  } catch (const TextToolError& e) {
    // A refused pattern becomes a word that the tables can compare, which keeps it apart from a
    // search that was stopped and from one without matches.
    return QStringLiteral("error");
  }
  const EcmaRegexSearch search = regex.findAll(subject);
  if (search.status != EcmaRegexSearch::Status::Completed) return QStringLiteral("stopped");
  QStringList items;
  const EcmaRegexMatches& m = search.matches;
  for (std::size_t i = 0; i < m.size(); ++i) {
    // Offsets count UTF-16 units and the end is exclusive. The matched text is filled in last, so
    // a "%1" inside it is not taken for a placeholder.
    QString item = QStringLiteral("%1-%2:%3").arg(m.start(i)).arg(m.end(i)).arg(subject.mid(m.start(i), m.end(i) - m.start(i)));
    // Groups count from 1; the whole match is not among them.
    for (int g = 1; g <= m.groupCount; ++g) {
      // A negative start marks a group that took no part. A group that matched the empty string
      // prints "()" instead of "(-)".
      const qsizetype s = m.groupStart(i, g);
      item += s < 0 ? QStringLiteral("(-)") : QStringLiteral("(%1)").arg(subject.mid(s, m.groupEnd(i, g) - s));
    }
    items << item;
  }
  // No match at all gives an empty string, whereas one empty match at the start gives "0-0:".
  return items.join(u' ');
}

// One row of the table; the name appears only in the failure message.
struct Case {
  const char* name;
  QString pattern;
  QString subject;
  QString expected;
};

TEST(EcmaRegexSemantics, Constructs) {
  const QString ls(QChar(0x2028));
  // Some rows need a second look. In "é aé" the first é has no boundary before it, since é is not
  // a word character, but the one after "a" does. With one group, \12 is octal for 10, a line
  // feed. In a class, \c1 keeps the low five bits of "1" (0x31), giving 0x11. In "$42 and 7" the
  // \b matters: without it the "2" would match, because "4" and not "$" stands before it.
  const std::vector<Case> cases{
      {"dot stops at line terminators", ".", "a" + ls + "b\nc\rd", "0-1:a 2-3:b 4-5:c 6-7:d"},
      {"\\s takes no-break space and BOM", "\\s", QStringLiteral("a\u00a0b\ufeffc d\u0085"), "1-2:\u00a0 3-4:\ufeff 5-6: "},
      {"\\S", "\\S+", QStringLiteral("a\u00a0bc\u3000"), "0-1:a 2-4:bc"},
      {"\\S in a class", "[\\Sx]+", QStringLiteral("a\u00a0b"), "0-1:a 2-3:b"},
      {"negated \\S in a class", "[^\\S]+", QStringLiteral("a \u2029b"), "1-3: \u2029"},
      {"\\v is U+000B only", "\\v", QStringLiteral("v\u000b\n"), "1-2:\u000b"},
      {"[^] is anything", "[^]", "a\n", "0-1:a 1-2:\n"},
      {"[] is nothing", "a[]", "a", ""},
      {"[]* is empty", "[]*", "a", "0-0: 1-1:"},
      {"identity escapes", "\\A\\h\\R\\e\\z", "AhRez", "0-5:AhRez"},
      {"\\b ASCII word boundary", "\\bé", "é aé", "3-4:é"},
      {"\\w ASCII", "\\w+", "é_1", "1-3:_1"},
      {"\\d ASCII", "\\d", QStringLiteral("\u0663 3"), "2-3:3"},
      {"back-reference", "(a)\\1", "aaa", "0-2:aa(a)"},
      {"unset back-reference matches empty", "(a)|\\1b", "b", "0-1:b(-)"},
      {"forward reference matches empty", "\\1(a)", "a", "0-1:a(a)"},
      {"\\2 with one group is octal 2", "(a)\\2", QStringLiteral("a\u0002"), "0-2:a\u0002(a)"},
      {"\\12 with one group is octal 12", "(a)\\12", "a\n", "0-2:a\n(a)"},
      {"\\8 is the digit", "\\8\\9", "89", "0-2:89"},
      {"\\01 octal", "\\01\\0", QStringLiteral("\u0001") + QChar(0), "0-2:" + QStringLiteral("\u0001") + QChar(0)},
      {"\\0 then 8", "\\08", QString(QChar(0)) + "8", "0-2:" + QString(QChar(0)) + "8"},
      {"$ only at the very end", "a$", "a\n", ""},
      {"^ only at the start", "^b", "a\nb", ""},
      {"case-sensitive", "a", "A", ""},
      {"leading space matches", " a", "x a", "1-3: a"},
      {"look-behind", "(?<=\\$)\\d+", "$42 and 7", "1-3:42"},
      {"negative look-behind", "(?<!\\$)\\b\\d+", "$42 and 7", "8-9:7"},
      {"look-ahead may be repeated", "(?=a)*a", "a", "0-1:a"},
      {"named groups", "(?<year>\\d{4})-\\k<year>", "2026-2026", "0-9:2026-2026(2026)"},
      {"named group with $ and non-ASCII", "(?<$名>a)\\k<$名>", "aa", "0-2:aa(a)"},
      {"\\k without named groups", "\\k<x>", "k<x>", "0-4:k<x>"},
      {"astral characters are two units", ".", QStringLiteral("😀a"),
       "0-1:" + QString(QChar(0xD83D)) + " 1-2:" + QString(QChar(0xDE00)) + " 2-3:a"},
      {"astral in a class is two units", "[😀]", QStringLiteral("😀"),
       "0-1:" + QString(QChar(0xD83D)) + " 1-2:" + QString(QChar(0xDE00))},
      {"x* gives empty matches", "x*", "ab", "0-0: 1-1: 2-2:"},
      {"(a)|(b)", "(a)|(b)", "ab", "0-1:a(a)(-) 1-2:b(-)(b)"},
      {"\\cJ is a line feed", "\\cJ", "\n", "0-1:\n"},
      {"\\c without a letter is a backslash", "\\c1", "\\c1", "0-3:\\c1"},
      {"[\\c1] is U+0011", "[\\c1]", QStringLiteral("\u0011"), "0-1:\u0011"},
      {"[\\c*] holds backslash, c and *", "[\\c*]+", "\\c*", "0-3:\\c*"},
      {"\\x and \\u need their digits", "\\x4\\u12\\u0041\\x41", "x4u12AA", "0-7:x4u12AA"},
      {"\\u{41} is u repeated", "\\u{2}", "uu", "0-2:uu"},
      {"{ that is no quantifier", "a{,2}b{", "a{,2}b{", "0-7:a{,2}b{"},
      {"lone braces and bracket", "}]", "}]", "0-2:}]"},
      {"counted quantifier", "a{2}", "aaaaa", "0-2:aa 2-4:aa"},
      {"lazy quantifier", "a+?", "aaa", "0-1:a 1-2:a 2-3:a"},
      {"[\\b] is backspace", "[\\b]", QStringLiteral("b\u0008"), "1-2:\u0008"},
      {"class escape in a range", "[\\d-z]+", "1-z", "0-3:1-z"},
      {"dash at the end of a class", "[a-]+", "a-", "0-2:a-"},
      {"POSIX names are plain characters", "[[:alpha:]]", "a]", "0-2:a]"},
      {"\\B in a class is B", "[\\B]", "B", "0-1:B"},
      {"metacharacters in a class", "[.$^|()*+?{}]+", ".$^|()*+?{}", "0-11:.$^|()*+?{}"},
      {"slash escape", "\\/", "/", "0-1:/"},
  };
  for (const auto& c : cases) EXPECT_EQ(summary(c.pattern, c.subject), c.expected) << c.name;
}

// The list mixes syntax of other engines (inline flags, atomic groups, possessive quantifiers,
// verbs, recursion) with patterns that are malformed in ECMAScript too. A named group changes the
// meaning of \k: "(?<x>a)\k" is refused, while the table above accepts \k<x> as plain characters
// when no group has a name.
TEST(EcmaRegexSemantics, RefusedPatterns) {
  for (const char* pattern : {"(?i)a", "(?i:a)", "(?>a)", "a*+", "a++", "a?+", "a{2}+", "(*ACCEPT)", "(*UTF)a", "a**",
                              "(?<n>a)(?<n>b)", "(?<1a>x)", "(?<>x)", "[b-a]", "\\", "(", "a)", "[a", "(?<=a)*",
                              "^*", "\\b+", "x{2,1}", "{1}", "(?<x>a)\\k<y>", "(?<x>a)\\k", "(?<x>a)[\\k]", "(?P<x>a)",
                              "(?#c)", "(?|a)", "(?R)", "(?1)", "(?<a\\u0020>x)", "(?<\\u{110000}>x)", "(?<\\ud835>x)"}) {
    // The subject is irrelevant, since compiling fails before any search starts.
    EXPECT_EQ(summary(QString::fromUtf8(pattern), QStringLiteral("a")), QStringLiteral("error")) << pattern;
  }
  try {
    EcmaRegex::compile(QStringLiteral("ab("));
    // Reached only if compiling does not throw; without it, a pattern that was wrongly accepted
    // would pass unnoticed.
    ADD_FAILURE();
  } catch (const TextToolError& e) {
    // The position fits the parenthesis counted from one, like the 2 reported for "a(?i)b" further
    // down.
    EXPECT_EQ(e.text(), QStringLiteral("正则表达式无效：缺少右括号 )（位置 3）"));
  }
}

// The corners where an engine most easily lists something else, against
// the listings of an ECMAScript engine.
TEST(EcmaRegexSemantics, ListsWhatAnEcmaScriptEngineLists) {
  // The node suite checks this same table against node, so a row that fails only here points at
  // this engine and not at the expected text.
  for (const regex_reference::Listing& c : regex_reference::ecmaScriptCorners()) {
    const RegexTool::Preview p = RegexTool::preview(c.pattern, c.sample, false);
    // The kind is checked along with the error text, because a failed preview has an empty output
    // that would explain nothing.
    EXPECT_EQ(p.kind, RegexTool::Preview::Kind::Listed) << c.pattern.toStdString() << " " << p.error.toStdString();
    EXPECT_EQ(p.output, c.listing) << c.pattern.toStdString();
  }
}

TEST(RegexToolListing, EdgeCases) {
  // Returns just the text. The tests that look at the run pass true as the last argument instead.
  const auto listing = [](const QString& pattern, const QString& sample) {
    return RegexTool::preview(pattern, sample, false).output;
  };
  // The listing shows an unset group as empty text, so unlike summary() it cannot tell unset from
  // empty.
  EXPECT_EQ(listing(QStringLiteral("(a)|(b)"), QStringLiteral("ab")),
            QStringLiteral("命中数：2\n#1 [0, 1) a\n  分组 1：a\n  分组 2：\n#2 [1, 2) b\n  分组 1：\n  分组 2：b"));
  // Trailing white space is removed from the listing as a whole, not line by line: the first two
  // matches keep the blank after the bracket and the last one loses it.
  EXPECT_EQ(listing(QStringLiteral("x*"), QStringLiteral("ab")), QStringLiteral("命中数：3\n#1 [0, 0) \n#2 [1, 1) \n#3 [2, 2)"));
  EXPECT_EQ(listing(QStringLiteral("^b"), QStringLiteral("a\nb")), QStringLiteral("命中数：0"));
  // The match really covers three units, as the range says; its blank and line feed fall to the
  // same trimming.
  EXPECT_EQ(listing(QStringLiteral("a\\s*"), QStringLiteral("a \n")), QStringLiteral("命中数：1\n#1 [0, 3) a"));

  const RegexTool::Preview none = RegexTool::preview(QStringLiteral("a"), QStringLiteral("A"), true);
  // Finding nothing is a normal result: it is listed and reports a run with 0 matches.
  EXPECT_EQ(none.kind, RegexTool::Preview::Kind::Listed);
  EXPECT_EQ(none.resultLabel, QStringLiteral("0 个命中"));
  EXPECT_EQ(none.run, (TextToolRun{QStringLiteral("matched"), QStringLiteral("0 matches")}));
}

TEST(RegexToolListing, WaitingAndFailures) {
  // A pattern of blanks only counts as not yet entered, although a blank inside a pattern is
  // significant, as " a" shows above.
  const RegexTool::Preview blankBoth = RegexTool::preview(QStringLiteral("   "), QStringLiteral(" \n"), true);
  EXPECT_EQ(blankBoth.kind, RegexTool::Preview::Kind::Waiting);
  EXPECT_EQ(blankBoth.resultLabel, QStringLiteral("等待输入"));
  EXPECT_TRUE(blankBoth.output.isEmpty());
  EXPECT_FALSE(blankBoth.run);
  const RegexTool::Preview blankPattern = RegexTool::preview(QString(), QStringLiteral("text"), true);
  // With sample text present, the label asks for the pattern alone.
  EXPECT_EQ(blankPattern.resultLabel, QStringLiteral("等待正则"));

  const RegexTool::Preview broken = RegexTool::preview(QStringLiteral("("), QStringLiteral("text"), true);
  EXPECT_EQ(broken.kind, RegexTool::Preview::Kind::Failed);
  EXPECT_EQ(broken.resultLabel, QStringLiteral("匹配失败"));
  EXPECT_TRUE(broken.error.startsWith(QStringLiteral("正则表达式无效：")));
  EXPECT_TRUE(broken.output.isEmpty());
  // Neither waiting nor failing reports a run, even with true passed.
  EXPECT_FALSE(broken.run);

  // A refusal names the construct and where it is.
  const RegexTool::Preview flags = RegexTool::preview(QStringLiteral("a(?i)b"), QStringLiteral("ab"), false);
  EXPECT_EQ(flags.kind, RegexTool::Preview::Kind::Failed);
  EXPECT_EQ(flags.error, QStringLiteral("正则表达式无效：不支持的分组写法（内联标志、原子组等）（位置 2）"));
  // One level over the limit; the reported position is that of the 1001st parenthesis. The check
  // after it shows that exactly 1000 levels still compile and match.
  const QString deep = QString(1001, u'(') + QStringLiteral("a") + QString(1001, u')');
  EXPECT_EQ(RegexTool::preview(deep, QStringLiteral("a"), false).error,
            QStringLiteral("正则表达式无效：括号嵌套超过 1000 层（位置 1001）"));
  EXPECT_EQ(
      RegexTool::preview(QString(1000, u'(') + QStringLiteral("a") + QString(1000, u')'), QStringLiteral("a"), false)
          .matchCount,
      1);
}

TEST(RegexToolListing, BoundsStopCatastrophicPatterns) {
  // A run of n letters splits into pieces of one and two in Fibonacci-many ways, about 165 million
  // for 40. The closing "b" keeps $ from ever matching, so plain backtracking would try them all.
  const QString sample = QString(40, u'a') + QStringLiteral("b");
  EcmaRegexLimits small;
  // Far below the work this sample needs, yet ample for the three letters tried next.
  small.matchLimit = 100'000;
  const RegexTool::Preview stopped = RegexTool::preview(QStringLiteral("(a|aa)+$"), sample, true, small);
  EXPECT_EQ(stopped.kind, RegexTool::Preview::Kind::Failed);
  // Too many steps and too much time share one message.
  EXPECT_EQ(stopped.error, QStringLiteral("匹配超时：回溯过多或超过 2 秒，已停止。"));
  EXPECT_EQ(stopped.resultLabel, QStringLiteral("匹配失败"));
  EXPECT_FALSE(stopped.run);
  // The same pattern on a short sample finishes under the same bound.
  EXPECT_EQ(RegexTool::preview(QStringLiteral("(a|aa)+$"), QStringLiteral("aaab"), false, small).kind,
            RegexTool::Preview::Kind::Listed);

  // The deadline is checked between matches.
  EcmaRegexLimits noTime;
  // With no time allowed, even this trivial search must give up.
  noTime.timeLimit = std::chrono::milliseconds(0);
  EXPECT_EQ(RegexTool::preview(QStringLiteral("a"), QStringLiteral("aaa"), false, noTime).error,
            RegexTool::timeoutText());
  // So is the cancel flag.
  std::atomic_bool cancel{true};
  EXPECT_EQ(RegexTool::preview(QStringLiteral("a"), QStringLiteral("aaa"), false, {}, &cancel).kind,
            RegexTool::Preview::Kind::Cancelled);

  // The backtracking stack is bounded too: each iteration of this loop
  // leaves an alternative behind.
  EcmaRegexLimits shallow;
  // The 5000 letters below leave more alternatives than this and end in the timeout text as well;
  // 50 letters fit.
  shallow.depthLimit = 1000;
  EXPECT_EQ(RegexTool::preview(QStringLiteral("(?:a|b)*$"), QString(5000, u'a'), false, shallow).error,
            RegexTool::timeoutText());
  // The two matches are the whole run [0, 50) and the empty one at its end.
  EXPECT_EQ(RegexTool::preview(QStringLiteral("(?:a|b)*$"), QString(50, u'a'), false, shallow).matchCount, 2);
}

// Within one long match attempt the matcher still sees the cancel flag and
// the deadline (unbounded steps: only they can stop this one).
TEST(RegexToolListing, ALongAttemptStopsOnCancelAndDeadline) {
  EcmaRegexLimits unbounded;
  unbounded.matchLimit = UINT32_MAX;
  // An hour keeps the deadline out of the first half, so only the flag can explain the early stop.
  unbounded.timeLimit = std::chrono::hours(1);
  const QString pattern = QStringLiteral("(a|aa)+$");
  // Eighty letters split in more than 10^16 ways, so the first attempt cannot finish by itself
  // while the test runs.
  const QString sample = QString(80, u'a') + QStringLiteral("b");
  std::atomic_bool cancel{false};
  RegexTool::Preview cancelled;
  std::thread worker([&] { cancelled = RegexTool::preview(pattern, sample, false, unbounded, &cancel); });
  // Gives the worker time to get inside the attempt. If it starts late, it finds the flag set and
  // the result is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cancel = true;
  // The worker writes its result through a reference, so it may be read only after the join.
  worker.join();
  EXPECT_EQ(cancelled.kind, RegexTool::Preview::Kind::Cancelled);

  // Keeps the raised step bound and passes no flag, which leaves the deadline as the thing under
  // test.
  EcmaRegexLimits soon = unbounded;
  soon.timeLimit = std::chrono::milliseconds(50);
  EXPECT_EQ(RegexTool::preview(pattern, sample, false, soon).error, RegexTool::timeoutText());
}

TEST(RegexToolExamples, SixExamples) {
  const auto& list = RegexTool::examples();
  ASSERT_EQ(list.size(), 6u);
  // Both lists run parallel to the examples, so adding or reordering an example means changing
  // them in step.
  const QStringList labels{"手机", "邮箱", "身份证", "时间", "IP地址", "URL"};
  const QStringList counts{"3 个命中", "2 个命中", "1 个命中", "3 个命中", "2 个命中", "2 个命中"};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].label, labels[static_cast<int>(i)]);
    EXPECT_EQ(RegexTool::preview(list[i].pattern, list[i].sample, false).resultLabel, counts[static_cast<int>(i)])
        << list[i].label.toStdString();
  }
  // Eleven digits in all: a 1, one of 3 to 9, then nine more. The boundaries keep it from matching
  // inside a longer number.
  EXPECT_EQ(list[0].pattern, QStringLiteral("\\b1[3-9]\\d{9}\\b"));
  EXPECT_EQ(list[5].pattern, QStringLiteral("https?://[^\\s]+"));
  const RegexTool::Preview time = RegexTool::preview(list[3].pattern, list[3].sample, true);
  // The date alone is 10 characters and a date with time 19, so the ranges leave out one separator
  // each, at 10 and 30. A blank and a "T" are both accepted between date and time.
  EXPECT_EQ(time.output, QStringLiteral("命中数：3\n#1 [0, 10) 2026-04-11\n#2 [11, 30) 2026-04-11 09:30:45\n"
                                        "#3 [31, 50) 2026-04-11T11:20:30"));
  EXPECT_EQ(time.run, (TextToolRun{QStringLiteral("matched"), QStringLiteral("3 matches")}));
  const RegexTool::Preview id = RegexTool::preview(list[2].pattern, list[2].sample, false);
  // One line feed means the count line and a single match line; a capturing group in the pattern
  // would add another line.
  EXPECT_EQ(id.output.count(u'\n'), 1);
  EXPECT_EQ(RegexTool::exampleToast(QStringLiteral("时间")), QStringLiteral("已填入 时间 示例。"));
}

}  // namespace
