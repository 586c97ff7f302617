/*
 * Builds a real JSON parse error and checks that messageWithDetail puts the Chinese message first,
 * then a full-width colon, then the detail without its library tag.
 */
#include "core/text/user_messages.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/storage/json.h"

TEST(UserMessages, TheChineseMessageComesFirstAndLibraryTagsGo) {
  std::string detail;
  try {
    const Json parsed = Json::parse("{\"a\": ");
    detail = parsed.dump();
  } catch (const std::exception& error) {
    detail = error.what();
  }
  // Proves the input carries the tag, since otherwise its absence below would show nothing.
  ASSERT_NE(detail.find("[json.exception."), std::string::npos);
  const QString shown = messageWithDetail(QStringLiteral("启动配置读取失败"), QStringLiteral("FormatException: ") +
                                                                         QString::fromStdString(detail));
  EXPECT_TRUE(shown.startsWith(QStringLiteral("启动配置读取失败：FormatException: parse error"))) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("[json.exception")));
  // A detail of spaces counts as none, so no colon is left dangling.
  EXPECT_EQ(messageWithDetail(QStringLiteral("保存失败"), QStringLiteral("  ")), QStringLiteral("保存失败"));
  EXPECT_EQ(messageWithDetail(QStringLiteral("保存失败"), std::runtime_error("disk full")), QStringLiteral("保存失败：disk full"));
}
