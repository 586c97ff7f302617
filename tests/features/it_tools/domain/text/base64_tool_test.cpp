// The Base64 tool's engine: both alphabets, padding required, no white
// space, strict UTF-8.
#include "features/it_tools/domain/text/base64_tool.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64Tool, EncodeAndDecodeTable) {
  struct Case {
    QString text;
    QString base64;
  };
  const std::vector<Case> cases{
      {QStringLiteral("中"), QStringLiteral("5Lit")},
      {QStringLiteral("a"), QStringLiteral("YQ==")},
      {QStringLiteral(" "), QStringLiteral("IA==")},
      {QStringLiteral("Ombrix IT Tools"), QStringLiteral("T21icml4IElUIFRvb2xz")},
      {QStringLiteral("???"), QStringLiteral("Pz8/")},
      {QString(QChar(0xFEFF)) + QStringLiteral("x"), QStringLiteral("77u/eA==")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Tool::encode(c.text), c.base64) << c.text.toStdString();
    EXPECT_EQ(Base64Tool::decode(c.base64), c.text) << c.base64.toStdString();
  }
  // The URL-safe alphabet decodes the same way.
  EXPECT_EQ(Base64Tool::decode(QStringLiteral("Pz8_")), QStringLiteral("???"));
  EXPECT_EQ(Base64Tool::decodeBytes(QStringLiteral("-_-_")), Base64Tool::decodeBytes(QStringLiteral("+/+/")));
  EXPECT_EQ(Base64Tool::decodeBytes(QStringLiteral("+/+/")), QByteArray("\xfb\xff\xbf"));
}

TEST(Base64Tool, DecoderRefusals) {
  for (const QString& bad : {QStringLiteral("YQ"), QStringLiteral("YQ==\n"), QStringLiteral(" YQ=="),
                             QStringLiteral("YQ =="), QStringLiteral("Y==="), QStringLiteral("===="),
                             QStringLiteral("YQ=a"), QStringLiteral("YQ==YQ=="), QStringLiteral("YQ*="),
                             QStringLiteral("/w=="), QStringLiteral("7aCA")}) {
    EXPECT_THROW(Base64Tool::decode(bad), TextToolError) << bad.toStdString();
  }
  try {
    Base64Tool::decode(QStringLiteral("YW*j"));
    ADD_FAILURE();
  } catch (const TextToolError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Base64 格式无效：第 3 个字符不合法。"));
  }
  try {
    Base64Tool::decode(QStringLiteral("/w=="));
    ADD_FAILURE();
  } catch (const TextToolError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("解码结果不是有效的 UTF-8 文本。"));
  }
}

TEST(Base64Tool, RunOutcomes) {
  const TextToolOutcome encoded = Base64Tool::run(QStringLiteral("中"), true);
  EXPECT_TRUE(encoded.succeeded);
  EXPECT_EQ(encoded.output, QStringLiteral("5Lit"));
  EXPECT_EQ(encoded.resultLabel, QStringLiteral("编码完成"));
  EXPECT_EQ(encoded.run, (TextToolRun{QStringLiteral("encoded"), QStringLiteral("4 chars")}));

  const TextToolOutcome decoded = Base64Tool::run(QStringLiteral("5Lit"), false);
  EXPECT_EQ(decoded.resultLabel, QStringLiteral("解码完成"));
  EXPECT_EQ(decoded.run, (TextToolRun{QStringLiteral("decoded"), QStringLiteral("1 chars")}));

  const TextToolOutcome empty = Base64Tool::run(QString(), true);
  EXPECT_FALSE(empty.succeeded);
  EXPECT_EQ(empty.error, QStringLiteral("请输入文本。"));
  EXPECT_EQ(empty.resultLabel, QStringLiteral("未运行"));

  EXPECT_EQ(Base64Tool::run(QStringLiteral("  "), true).output, QStringLiteral("ICA="));

  const TextToolOutcome failed = Base64Tool::run(QStringLiteral("YQ"), false);
  EXPECT_FALSE(failed.succeeded);
  EXPECT_EQ(failed.resultLabel, QStringLiteral("解码失败"));
  EXPECT_FALSE(failed.run);
  EXPECT_FALSE(failed.toast);
}

}  // namespace
