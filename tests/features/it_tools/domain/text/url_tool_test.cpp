// The URL tool's engine: the three kept sets, "+" in query mode only, the
// strict decoder and the run outcome.
#include "features/it_tools/domain/text/url_tool.h"

#include <gtest/gtest.h>

namespace {

// Checks percent-encoding in both directions with tables of mode, input and expected output. The
// mode picks which characters stay as they are and whether a space becomes a plus sign, and the
// same mode is needed again to decode the text. run wraps both directions and turns blank input or
// a decoding error into an outcome with a label instead of an exception.
struct Case {
  QString mode;
  QString in;
  QString out;
};

TEST(UrlToolEncode, KeptSetsPerMode) {
  // Characters are encoded as their UTF-8 bytes, so 中 gives three escapes and the emoji, two code
  // units in a QString, gives four. In query mode a space becomes a plus sign, which is why a real
  // plus sign has to become %2B. An unknown mode does not follow the query rule for spaces.
  const std::vector<Case> cases{
      {QStringLiteral("component"), QStringLiteral("a b&c=ü"), QStringLiteral("a%20b%26c%3D%C3%BC")},
      {QStringLiteral("component"), QStringLiteral("-_.!~*'()"), QStringLiteral("-_.!~*'()")},
      {QStringLiteral("component"), QStringLiteral("#$&+,/:;=?@%"), QStringLiteral("%23%24%26%2B%2C%2F%3A%3B%3D%3F%40%25")},
      {QStringLiteral("query"), QStringLiteral("a b"), QStringLiteral("a+b")},
      {QStringLiteral("query"), QStringLiteral("-._~!*'()+"), QStringLiteral("-._~%21%2A%27%28%29%2B")},
      {QStringLiteral("full"), QStringLiteral("https://h.test/p?a=1&b=2#x y"), QStringLiteral("https://h.test/p?a=1&b=2#x%20y")},
      {QStringLiteral("full"), QStringLiteral("!#$&'()*+,-./:;=?@_~"), QStringLiteral("!#$&'()*+,-./:;=?@_~")},
      // The percent sign is encoded again.
      {QStringLiteral("full"), QStringLiteral("a%20b"), QStringLiteral("a%2520b")},
      {QStringLiteral("sideways"), QStringLiteral("a b"), QStringLiteral("a%20b")},
      {QStringLiteral("component"), QStringLiteral("中😀"), QStringLiteral("%E4%B8%AD%F0%9F%98%80")},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlTool::encode(c.in, c.mode), c.out) << c.mode.toStdString() << " " << c.in.toStdString();
}

TEST(UrlToolDecode, StrictReading) {
  // In query mode plus signs must turn into spaces before the escapes are read; the other way
  // round, the plus sign from %2B would be lost as well. Hex digits count in either case.
  const std::vector<Case> decodes{
      {QStringLiteral("component"), QStringLiteral("%E4%B8%AD"), QStringLiteral("中")},
      {QStringLiteral("component"), QStringLiteral("abc"), QStringLiteral("abc")},
      {QStringLiteral("component"), QStringLiteral("a+b"), QStringLiteral("a+b")},
      {QStringLiteral("query"), QStringLiteral("a+b%2B"), QStringLiteral("a b+")},
      {QStringLiteral("full"), QStringLiteral("%2F%3f%41"), QStringLiteral("/?A")},
      // Nothing to decode: characters above U+007F come back as they are.
      {QStringLiteral("component"), QStringLiteral("abc def"), QStringLiteral("abc def")},
  };
  for (const auto& c : decodes) EXPECT_EQ(UrlTool::decode(c.in, c.mode), c.out) << c.in.toStdString();
  // %4 and % end too early, and %G1 is not hexadecimal. The others are well-formed escapes with
  // bad bytes: FF never occurs in UTF-8, C3 needs a second byte, and ED A0 80 would be a
  // surrogate, which UTF-8 does not allow.
  for (const QString& bad : {QStringLiteral("中"), QStringLiteral("%4"), QStringLiteral("%"), QStringLiteral("%G1"),
                             QStringLiteral("%FF"), QStringLiteral("%C3"), QStringLiteral("%ED%A0%80"),
                             QStringLiteral("ok%20中")}) {
    EXPECT_THROW(UrlTool::decode(bad, QStringLiteral("component")), TextToolError) << bad.toStdString();
  }
  try {
    UrlTool::decode(QStringLiteral("ab%G1"), QStringLiteral("full"));
  } catch (const TextToolError& e) {
    // Positions in the message count from 1: the percent sign is at index 2, so it is reported as
    // character 3.
    EXPECT_EQ(e.text(), QStringLiteral("解码失败：第 3 个字符处的 % 后不是十六进制数字。"));
  }
}

TEST(UrlToolRun, OutcomesAndModeNames) {
  EXPECT_EQ(UrlTool::modeName(QStringLiteral("full")), QStringLiteral("完整 URL"));
  EXPECT_EQ(UrlTool::modeName(QStringLiteral("query")), QStringLiteral("Query 参数"));
  // Mode names are case-sensitive, and an unknown one is shown as the component mode.
  EXPECT_EQ(UrlTool::modeName(QStringLiteral("QUERY")), QStringLiteral("URL 组件"));

  const QString input = QStringLiteral("https://local.test/callback?source=desktop&tab=it-tools");
  const TextToolOutcome encoded = UrlTool::run(input, QStringLiteral("component"), false);
  // Stops the test here on failure, because the run record is dereferenced below.
  ASSERT_TRUE(encoded.succeeded);
  EXPECT_EQ(encoded.resultLabel, QStringLiteral("编码完成"));
  EXPECT_EQ(encoded.run->result, QStringLiteral("encoded"));
  // The length is that of the output, not of the input. Eight reserved characters grow from one to
  // three each, so 55 characters become 71.
  EXPECT_EQ(encoded.run->detail, QStringLiteral("URL 组件 · %1 chars").arg(encoded.output.size()));
  // "交换" puts the encoded text into the input; decoding restores it.
  const TextToolOutcome decoded = UrlTool::run(encoded.output, QStringLiteral("component"), true);
  EXPECT_EQ(decoded.output, input);
  EXPECT_EQ(decoded.resultLabel, QStringLiteral("解码完成"));
  EXPECT_EQ(decoded.run->detail, QStringLiteral("URL 组件 · %1 chars").arg(input.size()));

  // Spaces alone count as empty, even though spaces around other text are kept and encoded.
  const TextToolOutcome blank = UrlTool::run(QStringLiteral("   "), QStringLiteral("query"), false);
  EXPECT_FALSE(blank.succeeded);
  EXPECT_EQ(blank.error, QStringLiteral("请输入需要处理的文本。"));
  EXPECT_EQ(blank.resultLabel, QStringLiteral("输入为空"));

  const TextToolOutcome bad = UrlTool::run(QStringLiteral("%FF"), QStringLiteral("full"), true);
  EXPECT_FALSE(bad.succeeded);
  EXPECT_EQ(bad.resultLabel, QStringLiteral("解码失败"));
  // A failure leaves neither a run record nor a toast, only the error and its label.
  EXPECT_FALSE(bad.run);
  EXPECT_FALSE(bad.toast);

  // A stored "query" mode encodes spaces as plus signs; the input is not trimmed.
  EXPECT_EQ(UrlTool::run(QStringLiteral(" a b "), QStringLiteral("query"), false).output, QStringLiteral("+a+b+"));
}

}  // namespace
