// The JWT tool's engine: parsing (padding repaired, exp in local time) and
// generation (typ appended, alg rules, HS256 on OpenSSL).
#include "features/it_tools/domain/text/jwt_tool.h"

#include <gtest/gtest.h>

#include "features/it_tools/domain/text/base64_tool.h"

namespace {

// Compares the fields of JwtTool outcomes, exact message texts included, with literals: generation
// first, then parsing, then the dispatch by mode. Two tests feed a generated token back into the
// parser, which works because an outcome carries the token in its input field in both directions.
// Every parse gets this fixed zone, so the expected local times, eight hours ahead of UTC, do not
// depend on the zone of the machine.
const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));

// Decodes a segment to its raw text rather than to a JSON value, so the callers also check key
// order and spacing.
QString segmentText(const QString& segment) {
  // Tokens carry no padding, so it is restored up to a multiple of four: 15 characters get one
  // "=", 14 get two.
  QString padded = segment;
  while (padded.size() % 4 != 0) padded += u'=';
  return QString::fromUtf8(Base64Tool::decodeBytes(padded));
}

TEST(JwtToolGenerate, NoneAlgorithmAppendsTypAndLeavesTheSignatureEmpty) {
  // The blank after the colon is deliberate: the encoded header must come out compact. An empty
  // secret is accepted because "none" signs nothing.
  const JwtTool::Outcome o =
      JwtTool::generate(QStringLiteral("{\"alg\": \"none\"}"), JwtTool::defaultPayload(), QString());
  ASSERT_TRUE(o.succeeded) << o.error.toStdString();
  const QStringList parts = o.input.split(u'.');
  // An unsigned token still ends in a dot, so the split yields three parts and the last one is
  // empty.
  ASSERT_EQ(parts.size(), 3);
  EXPECT_TRUE(parts[2].isEmpty());
  EXPECT_EQ(segmentText(parts[0]), QStringLiteral("{\"alg\":\"none\",\"typ\":\"JWT\"}"));
  EXPECT_EQ(segmentText(parts[1]), QStringLiteral("{\"sub\":\"demo-user\",\"iat\":1776000000}"));
  // The run detail shows the algorithm in upper case, while the encoded header above keeps the
  // "none" that was typed.
  EXPECT_EQ(o.run, (TextToolRun{QStringLiteral("generated"), QStringLiteral("alg=NONE")}));
  EXPECT_EQ(o.resultLabel, QStringLiteral("生成完成"));
  EXPECT_EQ(o.header, QStringLiteral("{\n  \"alg\": \"none\",\n  \"typ\": \"JWT\"\n}"));
  EXPECT_EQ(o.output, QStringLiteral("Token\n") + o.input + QStringLiteral("\n\nHeader\n") + o.header +
                          QStringLiteral("\n\nPayload\n") + o.payload);
  // Set after generating; the round trip below expects it unset after parsing.
  EXPECT_TRUE(o.recreateTokenField);
  EXPECT_FALSE(o.input.contains(u'='));
}

TEST(JwtToolGenerate, AlgorithmRules) {
  // Lower-case alg signs with HS256; a header without alg is signed as HS256
  // and encoded without alg.
  const JwtTool::Outcome lower =
      JwtTool::generate(QStringLiteral("{\"alg\":\" hs256 \"}"), QStringLiteral("{}"), QStringLiteral("k"));
  ASSERT_TRUE(lower.succeeded);
  // The algorithm is trimmed and upper-cased before it is compared, so " hs256 " selects HS256.
  EXPECT_EQ(lower.run->detail, QStringLiteral("alg=HS256"));
  const JwtTool::Outcome noAlg = JwtTool::generate(QStringLiteral("{}"), QStringLiteral("{}"), QStringLiteral("k"));
  ASSERT_TRUE(noAlg.succeeded);
  // HS256 is only assumed here, not written back: the header gains typ and nothing else.
  EXPECT_EQ(segmentText(noAlg.input.split(u'.')[0]), QStringLiteral("{\"typ\":\"JWT\"}"));
  EXPECT_EQ(noAlg.run->detail, QStringLiteral("alg=HS256"));
  // The first 30 bytes give 40 characters and the last 2 give 3.
  EXPECT_EQ(noAlg.input.split(u'.')[2].size(), 43);  // 32 bytes, base64url without padding
  // A kept typ stays where it is.
  const JwtTool::Outcome typFirst =
      JwtTool::generate(QStringLiteral("{\"typ\":\"at+jwt\",\"alg\":\"none\"}"), QStringLiteral("{}"), QString());
  // An existing typ keeps its value as well as its place; "JWT" is filled in only when the key is
  // absent.
  EXPECT_EQ(segmentText(typFirst.input.split(u'.')[0]), QStringLiteral("{\"typ\":\"at+jwt\",\"alg\":\"none\"}"));
  // A secret of one space signs (not trimmed).
  EXPECT_TRUE(JwtTool::generate(JwtTool::defaultHeader(), JwtTool::defaultPayload(), QStringLiteral(" ")).succeeded);

  struct Failure {
    QString header;
    QString payload;
    QString secret;
    QString error;
  };
  // Each row breaks one rule and keeps the other inputs acceptable, so the message can be tied to
  // that rule. "[]" and "\"x\"" are valid JSON but not objects, and a header of blanks counts as
  // missing input, not as broken JSON.
  const std::vector<Failure> failures{
      {JwtTool::defaultHeader(), JwtTool::defaultPayload(), QString(), QStringLiteral("HS256 需要 Secret。")},
      {QStringLiteral("[]"), JwtTool::defaultPayload(), QStringLiteral("k"), QStringLiteral("Header 必须是 JSON 对象。")},
      {JwtTool::defaultHeader(), QStringLiteral("\"x\""), QStringLiteral("k"), QStringLiteral("Payload 必须是 JSON 对象。")},
      {QStringLiteral("{\"alg\":\"RS256\"}"), QStringLiteral("{}"), QStringLiteral("k"),
       QStringLiteral("当前仅支持 alg=HS256 或 alg=none。")},
      {QStringLiteral("  "), QStringLiteral("{}"), QStringLiteral("k"), QStringLiteral("请输入 Header 和 Payload JSON。")},
      {QStringLiteral("{}"), QString(), QStringLiteral("k"), QStringLiteral("请输入 Header 和 Payload JSON。")},
      {QStringLiteral("{\"alg\":5}"), QStringLiteral("{}"), QStringLiteral("k"), QStringLiteral("Header 的 alg 必须是字符串。")},
  };
  for (const auto& f : failures) {
    const JwtTool::Outcome o = JwtTool::generate(f.header, f.payload, f.secret);
    EXPECT_FALSE(o.succeeded) << f.error.toStdString();
    EXPECT_EQ(o.error, f.error);
    EXPECT_EQ(o.resultLabel, QStringLiteral("生成失败"));
    EXPECT_EQ(o.mode, QStringLiteral("generate"));
    // A failed generation reports neither a run nor a toast.
    EXPECT_FALSE(o.run);
    EXPECT_FALSE(o.toast);
  }
  // Text that is not JSON fails with the reader's description.
  const JwtTool::Outcome notJson = JwtTool::generate(QStringLiteral("{alg}"), QStringLiteral("{}"), QStringLiteral("k"));
  EXPECT_FALSE(notJson.succeeded);
  // Only a fragment is compared, because the rest of the text is worded by the JSON library.
  EXPECT_TRUE(notJson.error.contains(QStringLiteral("parse error"))) << notJson.error.toStdString();
}

TEST(JwtToolParse, RoundTripAndExpiry) {
  // The payload holds a non-ASCII character and the smallest non-negative exp, so the round trip
  // covers UTF-8 and a zero that must not be read as "no expiry".
  const JwtTool::Outcome made = JwtTool::generate(
      QStringLiteral("{\"alg\":\"HS256\"}"), QStringLiteral("{\"sub\":\"中\",\"exp\":0}"), QStringLiteral("secret"));
  ASSERT_TRUE(made.succeeded);
  const JwtTool::Outcome parsed = JwtTool::parse(QStringLiteral("  ") + made.input + QStringLiteral("\n"), kShanghai);
  ASSERT_TRUE(parsed.succeeded) << parsed.error.toStdString();
  // The blanks and the line feed put around the token are gone from the stored input.
  EXPECT_EQ(parsed.input, made.input);
  EXPECT_EQ(parsed.header, made.header);
  EXPECT_EQ(parsed.payload, made.payload);
  EXPECT_EQ(parsed.resultLabel, QStringLiteral("解析完成"));
  EXPECT_EQ(parsed.run, (TextToolRun{QStringLiteral("parsed"), QStringLiteral("segments=3")}));
  EXPECT_FALSE(parsed.recreateTokenField);
  // exp 0 is midnight UTC on 1970-01-01, hence 08:00 in Shanghai.
  EXPECT_EQ(parsed.output, QStringLiteral("Header\n") + made.header + QStringLiteral("\n\nPayload\n") + made.payload +
                               QStringLiteral("\n\nexp(local): 1970-01-01 08:00:00.000"));
  // The signature is not checked.
  const QStringList parts = made.input.split(u'.');
  EXPECT_TRUE(JwtTool::parse(parts[0] + u'.' + parts[1] + QStringLiteral(".wrong"), kShanghai).succeeded);
  EXPECT_EQ(JwtTool::parse(parts[0] + u'.' + parts[1], kShanghai).run->detail, QStringLiteral("segments=2"));
}

TEST(JwtToolParse, SegmentsAndExpiryTable) {
  // Encodes the payload text as given instead of going through a Json value, so numbers such as
  // 1776000000.9 or 1e13 reach the parser exactly as written. The closing dot adds an empty
  // signature.
  const auto token = [](const QString& payload) {
    return JwtTool::encodeSegment(Json{{"alg", "none"}}) + u'.' +
           Base64Tool::encodeBytes(payload.toUtf8(), true, false) + u'.';
  };
  struct Case {
    QString payload;
    QString expiry;
  };
  // 1776000000 is 13:20 UTC. Fractions are cut toward zero: -1.5 becomes -1, one second before
  // 08:00, where rounding down would give 07:59:58. A string or a boolean is not taken as a time
  // and shows n/a without failing the parse.
  const std::vector<Case> cases{
      {QStringLiteral("{\"exp\":1776000000}"), QStringLiteral("2026-04-12 21:20:00.000")},
      {QStringLiteral("{\"exp\":1776000000.9}"), QStringLiteral("2026-04-12 21:20:00.000")},
      {QStringLiteral("{\"exp\":-1.5}"), QStringLiteral("1970-01-01 07:59:59.000")},
      {QStringLiteral("{\"sub\":\"x\"}"), QStringLiteral("n/a")},
      {QStringLiteral("{\"exp\":\"1776000000\"}"), QStringLiteral("n/a")},
      {QStringLiteral("{\"exp\":true}"), QStringLiteral("n/a")},
  };
  for (const auto& c : cases) {
    const JwtTool::Outcome o = JwtTool::parse(token(c.payload), kShanghai);
    ASSERT_TRUE(o.succeeded) << c.payload.toStdString() << o.error.toStdString();
    EXPECT_TRUE(o.output.endsWith(QStringLiteral("exp(local): ") + c.expiry)) << o.output.toStdString();
  }
  // Standard-alphabet characters and missing padding are accepted.
  const JwtTool::Outcome standard = JwtTool::parse(QStringLiteral("eyJrIjoiPz8/In0.eyJrIjoiPj4+In0="), kShanghai);
  ASSERT_TRUE(standard.succeeded) << standard.error.toStdString();
  EXPECT_EQ(standard.header, QStringLiteral("{\n  \"k\": \"???\"\n}"));
  EXPECT_EQ(standard.payload, QStringLiteral("{\n  \"k\": \">>>\"\n}"));

  struct Failure {
    QString token;
    QString error;
  };
  // A lone character carries 6 bits, too few for a byte, so "a" cannot be decoded; "a.b" also
  // shows that the header is judged first. "e30" is {}, "W10" is [] and "_w" is the single byte
  // 0xFF, which is never valid UTF-8. 1e13 seconds lies over 300,000 years ahead, and the last
  // number is the largest unsigned 64-bit value.
  const std::vector<Failure> failures{
      {QStringLiteral("abc"), QStringLiteral("JWT 至少需要 header.payload 两段。")},
      {QStringLiteral("a.b"), QStringLiteral("Header 段不是有效的 base64url 文本。")},
      {QStringLiteral("e30.a"), QStringLiteral("Payload 段不是有效的 base64url 文本。")},
      {QStringLiteral("W10.e30"), QStringLiteral("Header 必须是 JSON 对象。")},
      {QStringLiteral("e30._w"), QStringLiteral("Payload 段不是有效的 UTF-8 文本。")},
      {token(QStringLiteral("{\"exp\":1e13}")), QStringLiteral("exp 超出可表示的日期范围。")},
      {token(QStringLiteral("{\"exp\":18446744073709551615}")), QStringLiteral("exp 超出可表示的日期范围。")},
  };
  for (const auto& f : failures) {
    const JwtTool::Outcome o = JwtTool::parse(f.token, kShanghai);
    EXPECT_FALSE(o.succeeded) << f.token.toStdString();
    EXPECT_EQ(o.error, f.error) << f.token.toStdString();
    EXPECT_EQ(o.resultLabel, QStringLiteral("解析失败"));
    EXPECT_FALSE(o.run);
  }
  const JwtTool::Outcome empty = JwtTool::parse(QStringLiteral("  "), kShanghai);
  EXPECT_EQ(empty.error, QStringLiteral("请输入 JWT。"));
  // Blank input has its own label and is not reported as a failed parse.
  EXPECT_EQ(empty.resultLabel, QStringLiteral("未运行"));
}

TEST(JwtToolModes, RunDispatchesByShownMode) {
  EXPECT_EQ(JwtTool::normaliseMode(QStringLiteral("generate")), QStringLiteral("generate"));
  // Mode names are case-sensitive, and any other spelling tried here falls back to parsing.
  EXPECT_EQ(JwtTool::normaliseMode(QStringLiteral("Generate")), QStringLiteral("parse"));
  const JwtTool::Outcome generated = JwtTool::run(QStringLiteral("generate"), QString(), JwtTool::defaultHeader(),
                                                  JwtTool::defaultPayload(), QStringLiteral("s"), kShanghai);
  EXPECT_EQ(generated.mode, QStringLiteral("generate"));
  // The unknown mode parses the token just generated; the empty header, payload and secret play no
  // part.
  const JwtTool::Outcome parsed =
      JwtTool::run(QStringLiteral("other"), generated.input, QString(), QString(), QString(), kShanghai);
  EXPECT_EQ(parsed.mode, QStringLiteral("parse"));
  EXPECT_TRUE(parsed.succeeded);
  // The default payload has only sub and iat, so there is no expiry to show.
  EXPECT_TRUE(parsed.output.endsWith(QStringLiteral("exp(local): n/a")));
}

}  // namespace
