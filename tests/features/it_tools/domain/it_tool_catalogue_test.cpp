#include "features/it_tools/domain/it_tool_catalogue.h"

#include <gtest/gtest.h>

namespace {

QStringList toolIds(const ITToolCategory& c) {
  QStringList ids;
  for (const auto& t : c.tools) ids << t.id;
  return ids;
}

TEST(ItToolCatalogue, DefaultCatalogueShape) {
  const auto catalogue = buildDefaultITToolCategories();
  EXPECT_EQ(catalogue, buildDefaultITToolCategories());  // one shared constant
  ASSERT_EQ(catalogue->size(), 4u);
  std::size_t tools = 0;
  for (const auto& c : *catalogue) tools += c.tools.size();
  EXPECT_EQ(tools, 24u);
  EXPECT_EQ((*catalogue)[0].id, QStringLiteral("tool-category-general"));
  EXPECT_EQ((*catalogue)[0].tools.size(), 14u);
  const ITToolItem& json = (*catalogue)[0].tools[0];
  EXPECT_EQ(json.id, QStringLiteral("tool-json"));
  EXPECT_TRUE(json.favorite);
  EXPECT_EQ(json.lastRunAt, QStringLiteral("2026-03-31 14:08"));
  EXPECT_EQ(json.owner, QStringLiteral("IT 工具 / 通用"));
  EXPECT_EQ(json.templateText.count(QLatin1Char('\n')), 4);
  const ITToolItem* http = findItTool(*catalogue, QStringLiteral("tool-http"));
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->templateText.count(QLatin1Char('\n')), 5);
  EXPECT_TRUE(http->templateText.contains(QString(8, QChar(0x2022))));
  EXPECT_EQ(findItTool(*catalogue, QStringLiteral("tool-cron"))->lastRunAt, QString());
  EXPECT_EQ(findItTool(*catalogue, QStringLiteral("tool-jwt"))->templateText,
            QStringLiteral("eyJhbGciOi...local-preview...signature"));
}

TEST(ItToolCatalogueJson, RoundTripOfEveryCategory) {
  for (const auto& c : *buildDefaultITToolCategories()) {
    EXPECT_EQ(ITToolCategory::fromJson(c.toJson()), c) << c.id.toStdString();
  }
  std::vector<std::string> keys;
  const Json tool = (*buildDefaultITToolCategories())[0].tools[0].toJson();
  for (const auto& item : tool.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "summary", "status", "favorite", "platform", "runMode", "tags",
                                            "templateLabel", "template", "outputPreview", "safeInputHint", "lastRunAt",
                                            "lastEditedAt", "owner", "notes", "recentRuns"}));
}

TEST(ItToolCatalogueJson, DefaultsAndTypeErrors) {
  const ITToolItem t = ITToolItem::fromJson(Json{{"id", "x"}, {"tags", Json::array({"  a ", "", 3})}});
  EXPECT_EQ(t.status, QStringLiteral("draft"));
  EXPECT_FALSE(t.favorite);
  EXPECT_EQ(t.tags, (QStringList{"a", "3"}));
  EXPECT_THROW(ITToolItem::fromJson(Json{{"recentRuns", Json::array({"x"})}}), JsonTypeError);
  EXPECT_THROW(ITToolItem::fromJson(Json{{"title", 1}}), JsonTypeError);
  EXPECT_THROW(ITToolCategory::fromJson(Json{{"tools", Json::array({1})}}), JsonTypeError);
  EXPECT_THROW(ITToolRunRecord::fromJson(Json{{"time", 5}}), JsonTypeError);
}

TEST(ItToolCatalogueMerge, AddsMissingToolsAndCategories) {
  const auto defaults = *buildDefaultITToolCategories();
  ITToolCategory general = defaults[0];
  general.name = QStringLiteral("我的通用");
  general.tools.erase(general.tools.begin() + 4);  // tool-cron
  general.tools.erase(general.tools.begin() + 1);  // tool-url-encode
  general.tools[0].favorite = false;
  ITToolCategory custom;
  custom.id = QStringLiteral("tool-category-custom");
  custom.name = QStringLiteral("自定义");
  const ITToolCategoryList merged = mergeMissingDefaultItTools({custom, general, defaults[2]});
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[0], custom);
  EXPECT_EQ(merged[1].name, QStringLiteral("我的通用"));
  EXPECT_FALSE(merged[1].tools[0].favorite);
  const QStringList ids = toolIds(merged[1]);
  EXPECT_EQ(ids.mid(ids.size() - 2), (QStringList{"tool-url-encode", "tool-cron"}));
  EXPECT_EQ(ids.size(), 14);
  EXPECT_EQ(merged[2], defaults[2]);
  EXPECT_EQ(merged[3].id, QStringLiteral("tool-category-network"));
  EXPECT_EQ(merged[4].id, QStringLiteral("tool-category-random"));
}

}  // namespace
