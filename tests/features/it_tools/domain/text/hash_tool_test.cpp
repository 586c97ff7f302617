// The digest and bcrypt tool's engine, with bcrypt on libcrypt.
#include "features/it_tools/domain/text/hash_tool.h"

#include <gtest/gtest.h>

#include "features/it_tools/infrastructure/hash_tool_bcrypt.h"

namespace {

// Records whether bcrypt was reached at all.
class CountingBcrypt : public HashToolBcrypt {
 public:
  // Counts before forwarding, so a call is recorded even if the real one fails. The answers are
  // those of libcrypt.
  QString hash(const QString& password, int cost) const override {
    ++calls;
    return real.hash(password, cost);
  }
  bool check(const QString& password, const QString& hash) const override {
    ++calls;
    return real.check(password, hash);
  }
  // The interface's methods are const, so the counter has to be mutable to be raised in them.
  mutable int calls = 0;
  LibcryptHashToolBcrypt real;
};

// Defaults let the digest tests name just the mode and the input. Tests that create hashes pass
// cost 4, since each step of the cost doubles the work.
HashTool::Outcome runHash(const QString& mode, const QString& input, bool upper = false, const QString& compare = {},
                          int cost = 10) {
  static const LibcryptHashToolBcrypt bcrypt;
  // The request is filled by position. Input and compare are both strings, so swapping them would
  // compile and test the wrong thing.
  return HashTool::run(HashTool::Request{mode, upper, input, compare, cost}, bcrypt);
}

TEST(HashToolDigest, Table) {
  struct Case {
    QString mode;
    QString input;
    bool upper;
    QString output;
    QString label;
    QString runResult;
    QString detail;
  };
  // The detail counts UTF-8 bytes, so "中" gives 3, and the unit stays "bytes" even for 1. A single
  // space is real input here and gets digested; only an empty text is refused.
  const std::vector<Case> cases{
      {"md5", "abc", false, "900150983cd24fb0d6963f7d28e17f72", "MD5 已生成", "md5", "3 bytes"},
      {"md5", "abc", true, "900150983CD24FB0D6963F7D28E17F72", "MD5 已生成", "md5", "3 bytes"},
      {"sha1", "abc", false, "a9993e364706816aba3e25717850c26c9cd0d89d", "SHA1 已生成", "sha1", "3 bytes"},
      {"sha256", "abc", false, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "SHA256 已生成",
       "sha256", "3 bytes"},
      {"sha512", "abc", false,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
       "SHA512 已生成", "sha512", "3 bytes"},
      {"sha256", "中", false, "a567bdaa11367f260f0708391f4d10766b5962f565d9e432f17981a3584fe1e2", "SHA256 已生成",
       "sha256", "3 bytes"},
      {"md5", " ", false, "7215ee9c7d9dc229d2921a40e899ec5f", "MD5 已生成", "md5", "1 bytes"},
      // An unknown stored mode computes MD5 in lower case whatever the case switch says.
      {"sha384", "abc", true, "900150983cd24fb0d6963f7d28e17f72", "MD5 已生成", "md5", "3 bytes"},
      // 73 letters are digested in the digest modes.
      {"md5", QString(73, u'a'), false, "", "MD5 已生成", "md5", "73 bytes"},
  };
  for (const auto& c : cases) {
    const HashTool::Outcome o = runHash(c.mode, c.input, c.upper);
    ASSERT_TRUE(o.succeeded) << c.mode.toStdString();
    // An empty expected digest means that the value is not compared. The 73-letter row uses this,
    // as it only has to show that bcrypt's 72-byte limit does not reach the digest modes.
    if (!c.output.isEmpty()) {
      EXPECT_EQ(o.output, c.output) << c.mode.toStdString();
    }
    EXPECT_EQ(o.resultLabel, c.label);
    EXPECT_EQ(o.run, (TextToolRun{c.runResult, c.detail}));
    EXPECT_TRUE(o.toast);
  }
}

TEST(HashToolDigest, EmptyInputsAndCaseSwitch) {
  const HashTool::Outcome empty = runHash(QStringLiteral("sha256"), QString());
  EXPECT_FALSE(empty.succeeded);
  EXPECT_EQ(empty.error, QStringLiteral("请输入要处理的文本或密码。"));
  EXPECT_EQ(empty.resultLabel, QStringLiteral("未运行"));
  // A password alone is not enough for verification. A compare text of spaces counts as missing
  // and is labelled "未运行" like any absent input, not as a failed run.
  const HashTool::Outcome noCompare = runHash(QStringLiteral("bcrypt-verify"), QStringLiteral("pw"), false, QStringLiteral("  "));
  EXPECT_EQ(noCompare.error, QStringLiteral("请输入要校验的 bcrypt 哈希。"));
  EXPECT_EQ(noCompare.resultLabel, QStringLiteral("未运行"));

  const QString lower = runHash(QStringLiteral("sha256"), QStringLiteral("abc")).output;
  // Works on the digest already shown and takes neither the input nor a new hash run. It returns
  // an optional, so the value is asserted before it is read.
  const auto upper = HashTool::switchCase(lower, QStringLiteral("sha256"), true);
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->output, lower.toUpper());
  EXPECT_EQ(upper->resultLabel, QStringLiteral("已切换为大写"));
  EXPECT_EQ(HashTool::switchCase(upper->output, QStringLiteral("sha256"), false)->resultLabel, QStringLiteral("已切换为小写"));
  // Nothing is switched for a blank output, nor in a bcrypt mode: letters in a bcrypt hash are
  // case-sensitive, and changing them would make a different hash.
  EXPECT_FALSE(HashTool::switchCase(QStringLiteral("  "), QStringLiteral("sha256"), true));
  EXPECT_FALSE(HashTool::switchCase(QStringLiteral("$2b$10$abc"), QStringLiteral("bcrypt-hash"), true));
}

TEST(HashToolModes, NamesAndNormalising) {
  EXPECT_EQ(HashTool::modeLabel(QStringLiteral("bcrypt-hash")), QStringLiteral("bcrypt 哈希"));
  EXPECT_EQ(HashTool::modeLabel(QStringLiteral("bcrypt-verify")), QStringLiteral("bcrypt 校验"));
  // A mode that is not known falls back to MD5 in both the label and the normalised name, so the
  // two agree with what run computes.
  EXPECT_EQ(HashTool::modeLabel(QStringLiteral("sha384")), QStringLiteral("MD5"));
  EXPECT_EQ(HashTool::normaliseMode(QStringLiteral("sha384")), QStringLiteral("md5"));
  EXPECT_EQ(HashTool::normaliseMode(QStringLiteral("sha1")), QStringLiteral("sha1"));
  EXPECT_TRUE(HashTool::usesBcrypt(QStringLiteral("bcrypt-verify")));
  EXPECT_FALSE(HashTool::requiresCompare(QStringLiteral("bcrypt-hash")));
  // Costs for new hashes are pulled into 4 to 15 instead of being refused. Verification has its
  // own, higher ceiling of 16.
  EXPECT_EQ(HashTool::clampCost(3), 4);
  EXPECT_EQ(HashTool::clampCost(20), 15);
  // The prefix is the three characters after trimming. "$2$" has no variant letter, so it is
  // reported as unknown.
  EXPECT_EQ(HashTool::extractBcryptPrefix(QStringLiteral("  $2y$10$x")), QStringLiteral("$2y"));
  EXPECT_EQ(HashTool::extractBcryptPrefix(QStringLiteral("$2$10$x")), QStringLiteral("未知"));
  // The cost is read from exactly two digits: "07" gives 7, while a lone "7" gives no value.
  EXPECT_EQ(HashTool::extractBcryptCost(QStringLiteral("$2a$07$x")), 7);
  EXPECT_FALSE(HashTool::extractBcryptCost(QStringLiteral("$2a$7$x")));
}

TEST(HashToolBcrypt, HashThenVerify) {
  const HashTool::Outcome first = runHash(QStringLiteral("bcrypt-hash"), QStringLiteral("密码 pw"), true, {}, 4);
  ASSERT_TRUE(first.succeeded) << first.error.toStdString();
  // Seven characters of prefix and cost, 22 of salt and 31 of digest make 60.
  EXPECT_EQ(first.output.size(), 60);
  EXPECT_TRUE(first.output.startsWith(QStringLiteral("$2b$04$")));  // the case switch does not apply
  EXPECT_EQ(first.resultLabel, QStringLiteral("bcrypt 已生成"));
  EXPECT_EQ(first.run, (TextToolRun{QStringLiteral("bcrypt-hash"), QStringLiteral("cost=4")}));
  // Each hash draws a new salt, so the same password and cost must give another text. Verification
  // still works because the salt is stored inside the hash.
  const HashTool::Outcome second = runHash(QStringLiteral("bcrypt-hash"), QStringLiteral("密码 pw"), false, {}, 4);
  EXPECT_NE(first.output, second.output);

  // The hash is wrapped in a space and a line break, as a pasted one may be. The outcome hands
  // back the trimmed text in compare.
  const HashTool::Outcome match =
      runHash(QStringLiteral("bcrypt-verify"), QStringLiteral("密码 pw"), false, QStringLiteral(" ") + first.output + QStringLiteral("\n"));
  ASSERT_TRUE(match.succeeded) << match.error.toStdString();
  EXPECT_EQ(match.compare, first.output);
  EXPECT_EQ(match.output, QStringLiteral("校验结果：匹配\n哈希前缀：$2b\n成本因子：4"));
  EXPECT_EQ(match.resultLabel, QStringLiteral("校验匹配"));
  EXPECT_EQ(match.run, (TextToolRun{QStringLiteral("bcrypt-match"), QStringLiteral("cost=4")}));

  // A wrong password is a finished run with its own label and record, not an error.
  const HashTool::Outcome mismatch = runHash(QStringLiteral("bcrypt-verify"), QStringLiteral("other"), false, first.output);
  EXPECT_EQ(mismatch.output, QStringLiteral("校验结果：不匹配\n哈希前缀：$2b\n成本因子：4"));
  EXPECT_EQ(mismatch.resultLabel, QStringLiteral("校验不匹配"));
  EXPECT_EQ(mismatch.run->result, QStringLiteral("bcrypt-mismatch"));

  // A $2y$ hash of the same salt and password checks too and names its prefix.
  QString y = first.output;
  // Index 2 is the variant letter, as "$2b" occupies 0 to 2. The change is made on a copy, so
  // first.output stays as it was.
  y[2] = u'y';
  const HashTool::Outcome yMatch = runHash(QStringLiteral("bcrypt-verify"), QStringLiteral("密码 pw"), false, y);
  EXPECT_EQ(yMatch.output, QStringLiteral("校验结果：匹配\n哈希前缀：$2y\n成本因子：4"));
}

TEST(HashToolBcrypt, Refusals) {
  // A real hash to cut up. mid(7) drops "$2b$04$" and leaves salt and digest, so each altered
  // header below is the only thing wrong with its row.
  const QString good = runHash(QStringLiteral("bcrypt-hash"), QStringLiteral("pw"), false, {}, 4).output;
  struct Case {
    QString mode;
    QString input;
    QString compare;
    QString error;  // empty: any text
  };
  const QString tooLong = QStringLiteral("bcrypt 最多只能处理 72 字节（UTF-8）的输入，请缩短后再试。");
  const QString malformed = QStringLiteral("bcrypt 哈希格式无效。");
  // Costs 03 and 32 lie outside bcrypt's 4 to 31 and are malformed. 17 and 31 are well formed but
  // above the tool's ceiling, so they get a different message.
  const std::vector<Case> cases{
      {"bcrypt-hash", QString(73, u'a'), {}, tooLong},
      {"bcrypt-verify", QString(73, u'a'), good, tooLong},
      // 25 Chinese characters are 75 UTF-8 bytes.
      {"bcrypt-hash", QString(25, u'中'), {}, tooLong},
      {"bcrypt-verify", "pw", "abc", malformed},
      {"bcrypt-verify", "pw", "$2b$03$" + good.mid(7), malformed},
      {"bcrypt-verify", "pw", "$2b$32$" + good.mid(7), malformed},
      {"bcrypt-verify", "pw", "$2c$10$" + good.mid(7), malformed},
      {"bcrypt-verify", "pw", good.left(20), malformed},
      {"bcrypt-verify", "pw", good.left(7) + QString(22, u'!'), malformed},
      {"bcrypt-verify", "pw", "$2b$17$" + good.mid(7), QStringLiteral("bcrypt 成本因子超过 16，未校验。")},
      {"bcrypt-verify", "pw", "$2b$31$" + good.mid(7), QStringLiteral("bcrypt 成本因子超过 16，未校验。")},
      // Well-formed but without a variant letter: libcrypt cannot check it.
      {"bcrypt-verify", "pw", "$2$04$" + good.mid(7), {}},
  };
  for (const auto& c : cases) {
    // A new counter for each row, so its calls start at 0. The hash made above went through
    // another instance and is not counted.
    CountingBcrypt bcrypt;
    const HashTool::Outcome o = HashTool::run(HashTool::Request{c.mode, false, c.input, c.compare, 10}, bcrypt);
    EXPECT_FALSE(o.succeeded) << c.compare.toStdString();
    // The row without an expected text does get as far as libcrypt, so neither the message nor the
    // call count is fixed for it. The checks below still apply.
    if (!c.error.isEmpty()) {
      EXPECT_EQ(o.error, c.error) << c.compare.toStdString();
      EXPECT_EQ(bcrypt.calls, 0) << "refused before bcrypt ran";
    }
    EXPECT_EQ(o.resultLabel, QStringLiteral("处理失败"));
    EXPECT_FALSE(o.error.contains(c.input)) << "the input never shows in the error";
    EXPECT_FALSE(o.run);
    EXPECT_FALSE(o.toast);
  }
  // 72 bytes are still taken; a compare holding only the prefix and salt is well formed.
  EXPECT_TRUE(runHash(QStringLiteral("bcrypt-hash"), QString(72, u'a'), false, {}, 4).succeeded);
  // 29 characters are the 7 of the header plus the 22 of the salt. With no digest to equal, the
  // check ends as a mismatch and not as a refusal.
  const HashTool::Outcome shortHash = runHash(QStringLiteral("bcrypt-verify"), QStringLiteral("pw"), false, good.left(29));
  EXPECT_TRUE(shortHash.succeeded);
  EXPECT_EQ(shortHash.resultLabel, QStringLiteral("校验不匹配"));
}

}  // namespace
