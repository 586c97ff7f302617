// The generator engines: UUID layout, random-number and dice rules, password
// policy, and the numeric fields shared by the four cards.
#include "features/it_tools/domain/generators/generator_tools.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "features/it_tools/domain/text/reference_programs.h"

namespace {

using generator_fields::clampNumeric;
using generator_fields::outputEntries;
using generator_fields::parseInteger;
using generator_fields::passwordOutputEntries;
using generator_fields::stepValue;

// Big-endian 32-bit words 0, 1, 2, ... : every value once, in order.
SecureRandom countingSource() {
  // The counter and the leftover bytes sit behind shared pointers, so copies of the lambda
  // continue one common sequence.
  auto next = std::make_shared<std::uint32_t>(0);
  auto buffered = std::make_shared<std::vector<std::uint8_t>>();
  return SecureRandom([next, buffered](std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // A new word is fetched only when the last is used up, so requests of any size read one
      // unbroken byte stream.
      if (buffered->empty()) {
        const std::uint32_t w = (*next)++;
        *buffered = {std::uint8_t(w & 0xFF), std::uint8_t(w >> 8 & 0xFF), std::uint8_t(w >> 16 & 0xFF), std::uint8_t(w >> 24)};
      }
      // Bytes are stored low first and taken from the back, so they come out high first: word 1 is
      // delivered as 0, 0, 0, 1.
      bytes[i] = buffered->back();
      buffered->pop_back();
    }
  });
}

TEST(GeneratorFields, IntegersClampsStepsAndEntries) {
  EXPECT_EQ(parseInteger(QStringLiteral("+443")), 443);
  // 0x1BB is 256 + 176 + 11 = 443. The sign goes before the prefix, as the next case shows.
  EXPECT_EQ(parseInteger(QStringLiteral("0x1BB")), 443);
  EXPECT_EQ(parseInteger(QStringLiteral("-0X10")), -16);
  EXPECT_EQ(parseInteger(QStringLiteral("9223372036854775807")), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parseInteger(QStringLiteral("-9223372036854775808")), std::numeric_limits<std::int64_t>::min());
  // Spaces are not trimmed here, and the long number is one above the 64-bit maximum, so it is
  // refused instead of wrapping.
  for (const char* bad : {"", "+", "0x", "1.5", " 1", "9223372036854775808", "abc", "1e3", "- 1"}) {
    EXPECT_EQ(parseInteger(QString::fromLatin1(bad)), std::nullopt) << bad;
  }
  // The arguments after the text are fallback, maximum and minimum. Unreadable text becomes the
  // fallback, while nullopt means there is nothing to rewrite: the text is blank or already right.
  // " 7 " is in range but still rewritten without its spaces.
  const std::tuple<const char*, std::optional<QString>> clamps[] = {
      {"0", QStringLiteral("1")}, {"250", QStringLiteral("100")}, {"ab", QStringLiteral("1")},
      {" 7 ", QStringLiteral("7")}, {"7", std::nullopt}, {"  ", std::nullopt}};
  for (const auto& [text, expected] : clamps) EXPECT_EQ(clampNumeric(QString::fromLatin1(text), 1, 100, 1), expected) << text;
  // The fallback is 16, but a readable 3 is raised to the minimum 6 instead.
  EXPECT_EQ(clampNumeric(QStringLiteral("3"), 16, 128, 6), QStringLiteral("6"));
  // An empty field steps from the fallback: 20 + 1 = 21.
  EXPECT_EQ(stepValue(QString(), 1, 20, 128, 6), QStringLiteral("21"));
  EXPECT_EQ(stepValue(QString(), -1, 20, 128, 6), QStringLiteral("19"));
  // "1.5" is not an integer, so the step starts from the fallback 1 and gives 2.
  EXPECT_EQ(stepValue(QStringLiteral("1.5"), 1, 1, 1000000, -1000000), QStringLiteral("2"));
  EXPECT_EQ(stepValue(QStringLiteral("100"), 1, 1, 100, 1), QStringLiteral("100"));
  // Without a maximum, the step has no upper limit to stop at.
  EXPECT_EQ(stepValue(QStringLiteral("5"), 1, 1, std::nullopt, 1), QStringLiteral("6"));
  EXPECT_EQ(outputEntries(QStringLiteral(" a \r\n\nb\n  \n")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // Only one number prefix is removed from each entry, so a password that itself begins with "3."
  // keeps it.
  EXPECT_EQ(passwordOutputEntries(QStringLiteral("1. ab\n\n2. 3.c\r\n \r\n3. d")),
            (QStringList{QStringLiteral("ab"), QStringLiteral("3.c"), QStringLiteral("d")}));
  // A lone entry beginning with "12. " is left whole, so not everything that looks like a number
  // prefix is cut.
  EXPECT_EQ(passwordOutputEntries(QStringLiteral("12. x")), QStringList{QStringLiteral("12. x")});
}

TEST(UuidTool, VersionBitsCaseCountsAndRunRecord) {
  SecureRandom random;
  // The fixed 4 is the version. The digit after the next dash is 8, 9, a or b because its top two
  // bits must be 10.
  const QRegularExpression v4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  // The first twelve digits are the 48-bit millisecond time passed in below, high digits first.
  const QRegularExpression v7(QStringLiteral("^018F2A3B-4C5D-7[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
  // A wrong random digit could match by luck, one time in four for the variant, so one round would
  // prove little.
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(v4.match(UuidTool::generateV4(random, false)).hasMatch());
    EXPECT_TRUE(v7.match(UuidTool::generateV7(random, 0x018F2A3B4C5DLL, true)).hasMatch());
  }
  std::array<std::uint8_t, 16> bytes{};
  // Multiples of 17 are bytes with two equal hex digits: index 10 gives 170, which is AA.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(UuidTool::formatBytes(bytes, true), QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"));

  int clockReads = 0;
  const GeneratorOutcome three = UuidTool::run(QStringLiteral(" 3 "), QStringLiteral("v7"), false, random, [&] {
    ++clockReads;
    return std::int64_t(1700000000000);
  });
  ASSERT_TRUE(three.succeeded);
  // The clock is read once for each UUID, not once for the run.
  EXPECT_EQ(clockReads, 3);
  EXPECT_EQ(outputEntries(three.output).size(), 3);
  EXPECT_EQ(three.resultLabel, QStringLiteral("已生成 3 个"));
  EXPECT_EQ(three.run->result, QStringLiteral("generated"));
  EXPECT_EQ(three.run->detail, QStringLiteral("v7 / count=3"));
  EXPECT_EQ(three.stored.value(QStringLiteral("count")), QStringLiteral("3"));
  // Empty and unreadable counts get the same message as counts below one.
  for (const char* bad : {"", "0", "x", "-1"}) {
    EXPECT_EQ(UuidTool::run(QString::fromLatin1(bad), QStringLiteral("v4"), false, random, [] { return 0; }).error,
              QStringLiteral("生成数量至少为 1。"));
  }
  // Too large a count is refused with its own message, not cut down to 100.
  const GeneratorOutcome tooMany = UuidTool::run(QStringLiteral("101"), QStringLiteral("v4"), false, random, [] { return 0; });
  EXPECT_EQ(tooMany.error, QStringLiteral("生成数量需在 1 到 100 之间。"));
  EXPECT_EQ(tooMany.resultLabel, QStringLiteral("未运行"));
}

TEST(GeneratorReferenceExternal, PythonReadsOurUuidsAsVersionFourAndSeven) {
  SecureRandom random;
  Json cases = Json::array();
  // The times before and after the loop bracket the clock reading inside each version 7 value.
  const auto before = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0; i < 200; ++i) {
    // The upper-case flag is set on even rounds for version 4 and on odd rounds for version 7, so
    // Python reads both spellings of each.
    cases.push_back({{"v", 4}, {"u", UuidTool::generateV4(random, i % 2 == 0).toStdString()}});
    cases.push_back({{"v", 7}, {"u", UuidTool::generateV7(random, QDateTime::currentMSecsSinceEpoch(), i % 2 == 1).toStdString()}});
  }
  const auto after = QDateTime::currentMSecsSinceEpoch();
  // Python's own uuid module does the reading. A UUID has 128 bits, so shifting right by 80 leaves
  // the top 48, where version 7 keeps its milliseconds.
  const Json answer = text_reference::python(QStringLiteral(R"PY(
import json, sys, uuid
out = []
for c in json.load(sys.stdin):
    u = uuid.UUID(c['u'])
    out.append({'version': u.version, 'rfc': u.variant == uuid.RFC_4122, 'ms': u.int >> 80})
print(json.dumps(out))
)PY"),
                                             cases);
  // Checked first, because the loop pairs answers and cases by index.
  ASSERT_EQ(answer.size(), cases.size());
  for (size_t i = 0; i < answer.size(); ++i) {
    EXPECT_EQ(answer[i]["version"].get<int>(), cases[i]["v"].get<int>()) << i;
    EXPECT_TRUE(answer[i]["rfc"].get<bool>()) << i;
    // In version 4 those top bits are random, so the time is compared for version 7 only.
    if (cases[i]["v"].get<int>() == 7) {
      const auto ms = answer[i]["ms"].get<std::int64_t>();
      EXPECT_GE(ms, before);
      EXPECT_LE(ms, after);
    }
  }
}

TEST(RandomNumberTool, ChecksInOrderAndTheirMessages) {
  std::mt19937_64 generator(7);
  auto run = [&](const char* lo, const char* hi, const char* count, const char* decimals, bool integer, bool unique = false) {
    return RandomNumberTool::run({QString::fromUtf8(lo), QString::fromUtf8(hi), QString::fromUtf8(count),
                                  QString::fromUtf8(decimals), integer, unique, false},
                                 generator);
  };
  // Several rows break more than one rule to pin the order: the first also has a bad count and bad
  // decimals, yet the bounds are reported. 1e300 is a finite number but refused as an integer
  // bound. Between 1.5 and 1.8 the first integer up is 2 and the last one down is 1, so none fits.
  const std::pair<GeneratorOutcome, const char*> failures[] = {
      {run("x", "1", "0", "9", true), "上下界需要填写有效数字。"},
      {run("inf", "1", "1", "2", false), "上下界需要填写有效数字。"},
      {run("nan", "1", "1", "2", false), "上下界需要填写有效数字。"},
      {run("1", "1e300", "1", "2", true), "上下界需要填写有效数字。"},
      {run("5", "1", "0", "2", true), "下界不能大于上界。"},
      {run("1", "5", "0", "2", true), "生成个数至少为 1。"},
      {run("1", "5", "101", "2", true), "生成个数需在 1 到 100 之间。"},
      {run("1", "5", "3", "7", false), "小数位数需在 0 到 6 之间。"},
      {run("1.5", "1.8", "1", "2", true), "该区间内没有可用整数。"},
      {run("1", "6", "7", "2", true, true), "不允许重复时，区间内整数不足 7 个。"},
  };
  for (const auto& [outcome, message] : failures) {
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.error, QString::fromUtf8(message));
    EXPECT_EQ(outcome.resultLabel, QStringLiteral("未运行"));
  }
  // Decimal places of 7 fail only in decimal mode, and are stored as given.
  EXPECT_EQ(run("1", "5", "3", "7", true).stored.value(QStringLiteral("decimals")), QStringLiteral("7"));
  // Unreadable decimals do not fail the run but fall back to 2, and that is the value stored.
  EXPECT_EQ(run("1", "5", "3", "zz", false).stored.value(QStringLiteral("decimals")), QStringLiteral("2"));
}

TEST(RandomNumberTool, DrawsFollowTheModes) {
  std::mt19937_64 generator(11);
  // The bounds are narrowed inwards to whole numbers, 1.2 to 2 and 3.9 to 3. With 100 draws, both
  // values are practically certain to appear.
  RandomNumberTool::Request r{QStringLiteral("1.2"), QStringLiteral("3.9"), QStringLiteral("100"), QStringLiteral("2"), true, false, false};
  const QStringList drawn = outputEntries(RandomNumberTool::run(r, generator).output);
  const QSet<QString> two(drawn.begin(), drawn.end());
  EXPECT_EQ(two, (QSet<QString>{QStringLiteral("2"), QStringLiteral("3")}));

  // Six draws without repeats from six integers must give each one once, in some order.
  r = {QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("6"), QStringLiteral("2"), true, true, false};
  const GeneratorOutcome dice = RandomNumberTool::run(r, generator);
  QStringList sorted = outputEntries(dice.output);
  // Sorting as text is enough here, because all values have one digit.
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(dice.run->detail, QStringLiteral("整数 / 1~6 / count=6"));
  r.sort = true;
  EXPECT_EQ(outputEntries(RandomNumberTool::run(r, generator).output), (QStringList{"1", "2", "3", "4", "5", "6"}));

  // With no decimals, only "0" and "1" can be printed, so five values without repeats cannot be
  // reached. Decimal mode then succeeds with the two it found, where integer mode reports an
  // error.
  r = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("0"), false, true, false};
  const GeneratorOutcome scarce = RandomNumberTool::run(r, generator);
  EXPECT_TRUE(scarce.succeeded);
  EXPECT_EQ(outputEntries(scarce.output).size(), 2);
  EXPECT_EQ(scarce.resultLabel, QStringLiteral("已生成 2 个"));

  // Equal bounds are allowed, and the output is padded to the three decimals asked for.
  r = {QStringLiteral("2.5"), QStringLiteral("2.5"), QStringLiteral("3"), QStringLiteral("3"), false, false, false};
  EXPECT_EQ(RandomNumberTool::run(r, generator).output, QStringLiteral("2.500\n2.500\n2.500"));
  // The bounds are minus and plus 2 to the 53rd, far too many integers to list in memory, so
  // drawing without repeats has to work without laying out the range.
  r = {QStringLiteral("-9007199254740992"), QStringLiteral("9007199254740992"), QStringLiteral("100"), QStringLiteral("2"), true, true, false};
  EXPECT_EQ(outputEntries(RandomNumberTool::run(r, generator).output).size(), 100);

  // 0.125 and 2.5 are exact in binary, so these are true ties; they round away from zero, also for
  // negative numbers.
  EXPECT_EQ(RandomNumberTool::formatDecimal(0.125, 2), QStringLiteral("0.13"));
  EXPECT_EQ(RandomNumberTool::formatDecimal(2.5, 0), QStringLiteral("3"));
  EXPECT_EQ(RandomNumberTool::formatDecimal(-2.5, 0), QStringLiteral("-3"));
  EXPECT_EQ(RandomNumberTool::formatDecimal(0.1, 3), QStringLiteral("0.100"));
  // Very large values switch to exponent form and drop the decimals.
  EXPECT_EQ(RandomNumberTool::formatDecimal(1e21, 2), QStringLiteral("1e+21"));
}

TEST(DiceTool, NotationModifierNotesAndFailures) {
  std::mt19937_64 generator(3);
  // The empty modifier counts as 0, is stored as "0" and adds nothing to the first line.
  const GeneratorOutcome plain = DiceTool::run(QStringLiteral("6"), QStringLiteral("2"), QString(), generator);
  const QStringList lines = plain.output.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  const QStringList dice = lines[0].split(QStringLiteral(" + "));
  ASSERT_EQ(dice.size(), 2);
  // The total is recomputed from the printed dice, so the check holds for whatever the seed gives.
  const int sum = dice[0].toInt() + dice[1].toInt();
  EXPECT_EQ(lines[1], QStringLiteral("总计 %1").arg(sum));
  EXPECT_EQ(plain.resultLabel, QStringLiteral("2d6 = %1").arg(sum));
  EXPECT_EQ(plain.run->result, QStringLiteral("2d6"));
  EXPECT_EQ(plain.run->detail, QStringLiteral("明细 %1 → %2").arg(lines[0]).arg(sum));
  EXPECT_EQ(plain.stored.value(QStringLiteral("modifier")), QStringLiteral("0"));

  const GeneratorOutcome up = DiceTool::run(QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("3"), generator);
  EXPECT_TRUE(up.output.split(QLatin1Char('\n'))[0].endsWith(QStringLiteral(" 修正 +3")));
  // A single die leaves nothing to join, and the modifier's sign has no space after it, so " + "
  // cannot occur.
  EXPECT_FALSE(up.output.contains(QStringLiteral(" + ")));
  const GeneratorOutcome down = DiceTool::run(QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("-3"), generator);
  EXPECT_TRUE(down.output.split(QLatin1Char('\n'))[0].endsWith(QStringLiteral(" 修正 -3")));
  EXPECT_TRUE(DiceTool::run(QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("500"), generator).succeeded);

  // Each limit is tested one step outside. The last modifier does fit in 64 bits and parseInteger
  // accepts it, but the dice tool refuses it as too large.
  const std::tuple<const char*, const char*, const char*, const char*> failures[] = {
      {"1", "2", "0", "骰子面数至少为 2。"},      {"1001", "2", "0", "骰子面数不要超过 1000。"},
      {"6", "0", "0", "骰子个数至少为 1。"},      {"6", "21", "0", "骰子个数需在 1 到 20 之间。"},
      {"6", "2", "2.5", "修正值需要是整数。"},    {"6", "2", "99999999999999999999", "修正值需要是整数。"},
      {"6", "2", "9223372036854775807", "修正值需要是整数。"}};
  for (const auto& [sides, count, modifier, message] : failures) {
    EXPECT_EQ(DiceTool::run(QString::fromLatin1(sides), QString::fromLatin1(count), QString::fromLatin1(modifier), generator).error,
              QString::fromUtf8(message));
  }
}

TEST(DiceTool, SeededRollsAreUniform) {
  std::mt19937_64 generator(2024);
  std::array<int, 6> counts{};
  const int rolls = 12000;
  // 20 is the most dice one run allows, so 12000 rolls take 600 runs.
  for (int i = 0; i < rolls / 20; ++i) {
    const GeneratorOutcome o = DiceTool::run(QStringLiteral("6"), QStringLiteral("20"), QStringLiteral("0"), generator);
    // With modifier 0 the first line holds only dice, so every piece converts to a face from 1 to
    // 6 and the index stays within 0 to 5.
    for (const QString& v : o.output.split(QLatin1Char('\n'))[0].split(QStringLiteral(" + "))) ++counts[v.toInt() - 1];
  }
  double chi = 0;
  // Each face is expected 2000 times; a count of 2050 would add 50 * 50 / 2000 = 1.25 to the sum.
  for (const int c : counts) chi += (c - rolls / 6.0) * (c - rolls / 6.0) / (rolls / 6.0);
  // 5 degrees of freedom: 20.5 is the 0.999 quantile; the seed is fixed.
  EXPECT_LT(chi, 20.5);
}

TEST(PasswordTool, PoolsPolicyOutputAndFailures) {
  PasswordTool::Policy policy;
  policy.excludeAmbiguous = true;
  const QStringList pools = PasswordTool::pools(policy);
  ASSERT_EQ(pools.size(), 4);
  // The pools come in the order lower case, upper case, digits, symbols. Both letter pools have 24
  // of 26 left, and the digits lose 0 and 1.
  EXPECT_EQ(pools[0].size(), 24);
  EXPECT_EQ(pools[1].size(), 24);
  EXPECT_EQ(pools[2], QStringLiteral("23456789"));
  EXPECT_EQ(pools[3].size(), 24);

  SecureRandom random;
  const GeneratorOutcome defaults = PasswordTool::run(QStringLiteral("16"), QStringLiteral("10"), PasswordTool::Policy{}, random);
  ASSERT_TRUE(defaults.succeeded);
  const QStringList passwords = passwordOutputEntries(defaults.output);
  ASSERT_EQ(passwords.size(), 10);
  EXPECT_TRUE(defaults.output.startsWith(QStringLiteral("1. ")));
  EXPECT_TRUE(defaults.output.contains(QStringLiteral("\n\n10. ")));
  // Each lookahead demands one character class somewhere in the password, and the end of the
  // pattern fixes the length at 16.
  const QRegularExpression each(QStringLiteral("^(?=.*[a-z])(?=.*[A-Z])(?=.*[0-9])(?=.*[^a-zA-Z0-9]).{16}$"));
  for (const QString& p : passwords) EXPECT_TRUE(each.match(p).hasMatch()) << p.toStdString();
  EXPECT_EQ(defaults.resultLabel, QStringLiteral("已生成 10 条"));
  EXPECT_EQ(defaults.run->detail, QStringLiteral("len=16 / count=10 / lower / upper / digit / symbol / each>=1"));
  // The run record describes the policy only; a generated password must not end up in it.
  EXPECT_FALSE(defaults.run->detail.contains(passwords[0]));

  // 12800 characters are enough for a look-alike still in a pool to show up almost surely.
  const GeneratorOutcome ambiguous = PasswordTool::run(QStringLiteral("128"), QStringLiteral("100"), policy, random);
  const QString all = passwordOutputEntries(ambiguous.output).join(QString());
  EXPECT_EQ(all.size(), 128 * 100);
  for (const QChar c : QStringLiteral("0O1lI|o")) EXPECT_FALSE(all.contains(c)) << QString(c).toStdString();
  PasswordTool::Policy digits{false, false, true, false, true, true};
  const GeneratorOutcome one = PasswordTool::run(QStringLiteral("6"), QStringLiteral("1"), digits, random);
  // Matching the whole output also shows that a single password is printed without a "1. " in
  // front.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[2-9]{6}$")).match(one.output).hasMatch());
  EXPECT_EQ(one.resultLabel, QStringLiteral("已生成 1 条"));

  PasswordTool::Policy none{false, false, false, false, true, false};
  const GeneratorOutcome failed = PasswordTool::run(QStringLiteral("16"), QStringLiteral("2"), none, random);
  // Having no character class is a failed generation with its own label, and the inputs are still
  // stored.
  EXPECT_EQ(failed.error, QStringLiteral("FormatException: 至少需要选择一种字符类别。"));
  EXPECT_EQ(failed.resultLabel, QStringLiteral("生成失败"));
  EXPECT_EQ(failed.stored.value(QStringLiteral("length")), QStringLiteral("16"));
  // An empty length gets a message of its own, while 5 and 129 lie just outside the limits.
  const std::pair<const char*, const char*> inputs[] = {{"", "请输入有效长度。"}, {"5", "密码长度需在 6 到 128 之间。"}, {"129", "密码长度需在 6 到 128 之间。"}};
  for (const auto& [length, message] : inputs) {
    EXPECT_EQ(PasswordTool::run(QString::fromLatin1(length), QStringLiteral("1"), {}, random).error, QString::fromUtf8(message));
  }
  EXPECT_EQ(PasswordTool::run(QStringLiteral("16"), QStringLiteral("0"), {}, random).error, QStringLiteral("生成数量至少为 1。"));
  EXPECT_EQ(PasswordTool::run(QStringLiteral("16"), QStringLiteral("101"), {}, random).error, QStringLiteral("生成数量需在 1 到 100 之间。"));
}

TEST(SecureRandom, EveryValueOnceGivesEveryCharacterEquallyOften) {
  SecureRandom random = countingSource();
  // 86 characters of the joined default pools: 86 * 50 words, each residue 50 times.
  const QString joined = PasswordTool::pools({}).join(QString());
  ASSERT_EQ(joined.size(), 86);
  QMap<QChar, int> counts;
  // The source delivers the words 0 to 4299. Taken modulo 86, they run through all indexes exactly
  // 50 times, so any unevenness comes from `below` itself.
  for (int i = 0; i < 86 * 50; ++i) ++counts[joined.at(random.below(86))];
  // 86 different keys mean that no character sits in two pools.
  ASSERT_EQ(counts.size(), 86);
  for (const int c : counts) EXPECT_EQ(c, 50);
  // The top remainder of the 32-bit range is drawn again.
  std::vector<std::uint32_t> words{0xFFFFFFFFu, 5};
  size_t index = 0;
  // Writes each word high byte first and four bytes at a time, so requests must be for whole
  // words, and only two words are available.
  SecureRandom rejecting([&](std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 4) {
      const std::uint32_t w = words[index++];
      bytes[i] = std::uint8_t(w >> 24);
      bytes[i + 1] = std::uint8_t(w >> 16);
      bytes[i + 2] = std::uint8_t(w >> 8);
      bytes[i + 3] = std::uint8_t(w);
    }
  });
  EXPECT_EQ(rejecting.below(10), 5u);
}

}  // namespace
