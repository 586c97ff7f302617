// The workbench's tab rules and the runtime file's encoding and decoding.

#include "features/it_tools/domain/it_tool_workbench.h"

#include <gtest/gtest.h>

namespace {

ITToolItem tool(const QString& id, const QString& title = QStringLiteral("T")) {
  ITToolItem t;
  t.id = id;
  t.title = title;
  return t;
}

QSet<QString> knownTools() {
  return itToolIdsOf(*buildDefaultITToolCategories());
}

TEST(ItToolTabs, LabelsCountTheHighestNumberOfTheToolsTitles) {
  struct Case {
    QStringList titles;
    std::int64_t next;
  };
  const std::vector<Case> cases{{{}, 1},
                                {{"标签1"}, 2},
                                {{"标签1", "标签3"}, 4},
                                {{" 标签2 "}, 3},
                                {{"标签", "标签x", "Tab 9", "标签-1"}, 1},
                                {{"标签007"}, 8}};
  for (const Case& c : cases) {
    ItToolWorkbenchState w;
    int n = 0;
    for (const QString& title : c.titles) w.tabs.push_back({QStringLiteral("t%1").arg(++n), "tool-json", title});
    // Tabs of another tool never count.
    w.tabs.push_back({"other", "tool-url-encode", "标签50"});
    EXPECT_EQ(nextItToolTabLabelIndex(w, "tool-json"), c.next) << c.titles.join(',').toStdString();
  }
}

TEST(ItToolTabs, OpeningFindsTheFirstTabUnlessASessionToolAsksForADuplicate) {
  ItToolWorkbenchState w;
  const ItToolTabEntry first = openItToolTabInternal(w, tool("tool-json"), false);
  EXPECT_EQ(first, (ItToolTabEntry{"it-tool-tab-1", "tool-json", "标签1"}));
  EXPECT_TRUE(w.sessions.of<JsonToolTabState>().contains("it-tool-tab-1"));
  EXPECT_EQ(openItToolTabInternal(w, tool("tool-json"), false).id, "it-tool-tab-1");
  EXPECT_EQ(openItToolTabInternal(w, tool("tool-json"), true).title, "标签2");
  // An image tool: one tab titled with the tool, no record, duplicate ignored.
  const ItToolTabEntry image = openItToolTabInternal(w, tool("tool-image-collage", "图片拼接"), false);
  EXPECT_EQ(image, (ItToolTabEntry{"it-tool-tab-3", "tool-image-collage", "图片拼接"}));
  EXPECT_EQ(openItToolTabInternal(w, tool("tool-image-collage", "图片拼接"), true).id, image.id);
  EXPECT_EQ(w.sessions.recordCount(), 2u);
  // Closing 标签2 and adding again reuses the label, never the id.
  closeItToolTab(w, "it-tool-tab-2", "tool-json");
  const ItToolTabEntry again = openItToolTabInternal(w, tool("tool-json"), true);
  EXPECT_EQ(again.id, "it-tool-tab-4");
  EXPECT_EQ(again.title, "标签2");
}

TEST(ItToolTabs, ClosingPicksByPositionAmongTheActiveToolsTabsAndNeverClosesTheLast) {
  ItToolWorkbenchState w;
  w.tabs = {{"u1", "tool-url-encode", "标签1"},
            {"j1", "tool-json", "标签1"},
            {"j2", "tool-json", "标签2"},
            {"j3", "tool-json", "标签3"}};
  for (const auto& t : w.tabs) w.sessions.ensureRecord(t.toolId, t.id);
  w.loadedTabId = "j2";
  // Position 2, Q = 1 into the remaining JSON tabs [j1, j3].
  const std::optional<ItToolTabEntry> next = closeItToolTab(w, "j2", "tool-json");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, "j3");
  EXPECT_EQ(w.currentTabId, "j3");
  EXPECT_EQ(*w.activeTabIds.find("tool-json"), "j3");
  EXPECT_FALSE(w.loadedTabId);
  EXPECT_FALSE(w.sessions.of<JsonToolTabState>().contains("j2"));
  EXPECT_FALSE(closeItToolTab(w, "missing", "tool-json"));

  ItToolWorkbenchState single;
  single.tabs = {{"only", "tool-json", "标签1"}};
  EXPECT_FALSE(closeItToolTab(single, "only", "tool-json"));
  EXPECT_EQ(single.tabs.size(), 1u);
}

TEST(ItToolTabs, NumericClampOfTheGeneratorFields) {
  struct Case {
    QString text;
    std::int64_t min, max, fallback;
    std::optional<QString> next;
  };
  const std::vector<Case> cases{
      {"0", 1, 100, 1, "1"},     {"500", 1, 100, 1, "100"}, {"abc", 1, 100, 1, "1"}, {" 7 ", 1, 100, 1, "7"},
      {"", 1, 100, 1, {}},       {"   ", 1, 100, 1, {}},    {"-3", 1, 100, 1, "1"},  {"3", 6, 128, 16, "6"},
      {"200", 6, 128, 16, "128"}, {"x", 6, 128, 16, "16"},  {"0x10", 1, 100, 1, "16"}, {"62", 6, 128, 16, {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(clampItToolNumericText(c.text, c.fallback, c.max, c.min), c.next) << c.text.toStdString();
  }
}

TEST(ItToolRuntime, RestoreKeepsKnownToolsAndCountsFromTheHighestId) {
  const Json doc = Json::parse(R"({
    "tabs": [
      {"id": "it-tool-tab-3", "toolId": "tool-json", "title": "标签1"},
      {"id": "it-tool-tab-9", "toolId": "tool-url-encode", "title": "标签1"},
      {"id": "ghost", "toolId": "tool-gone", "title": "x"},
      {"id": "custom", "toolId": "tool-json", "title": "标签2"},
      "not a tab"
    ],
    "activeTabIds": {"tool-json": " it-tool-tab-3 ", "tool-url-encode": "it-tool-tab-3", "tool-gone": "ghost"},
    "jsonTabs": {"it-tool-tab-3": {"input": "{}", "error": "   ", "runs": [1, {"time": "t", "result": "r", "detail": "d"}]},
                 "custom": "skipped", "ghost": {"input": "dropped"}},
    "urlTabs": {"it-tool-tab-9": {"mode": "query"}},
    "portTabs": null
  })");
  const ItToolRuntimeContent content = decodeItToolRuntime(doc, knownTools());
  ASSERT_EQ(content.tabs.size(), 3u);
  EXPECT_EQ(content.counter, 10);
  EXPECT_EQ(content.activeTabIds.size(), 1u);
  EXPECT_EQ(*content.activeTabIds.find("tool-json"), "it-tool-tab-3");
  const auto& json = content.sessions.of<JsonToolTabState>();
  ASSERT_EQ(json.size(), 1u);
  EXPECT_FALSE(json.find("it-tool-tab-3")->error);
  EXPECT_EQ(json.find("it-tool-tab-3")->runs.size(), 1u);
  EXPECT_EQ(json.find("it-tool-tab-3")->resultLabel, "等待操作");
  EXPECT_EQ(content.sessions.of<UrlToolTabState>().find("it-tool-tab-9")->mode, "query");
}

TEST(ItToolRuntime, ARecordThatDoesNotReadIsLeftOutAndOnlyATopLevelOfTheWrongTypeFails) {
  const QSet<QString> known = knownTools();
  // Two dice tabs: the session of one holds text, the other reads.
  const ItToolRuntimeContent content = decodeItToolRuntimeText(QStringLiteral(R"({
    "tabs": [{"id": "a", "toolId": "tool-dice", "title": "标签1"}, {"id": "b", "toolId": "tool-dice", "title": 2},
             {"id": "c", "toolId": "tool-dice", "title": "标签3"}],
    "activeTabIds": ["a"],
    "diceTabs": {"a": "x", "c": {"error": "  "}}})"), known);
  ASSERT_EQ(content.tabs.size(), 2u);
  EXPECT_EQ(content.tabs[0].id, "a");
  EXPECT_EQ(content.tabs[1].id, "c");
  EXPECT_EQ(content.sessions.of<DiceToolTabState>().size(), 1u);
  EXPECT_NE(content.sessions.of<DiceToolTabState>().find("c"), nullptr);
  EXPECT_EQ(content.skippedRecords, 2);  // tab b, the session of a
  EXPECT_EQ(content.resetValues.size(), 1);  // activeTabIds
  const ItToolRuntimeContent noTabs = decodeItToolRuntimeText(QStringLiteral("{\"tabs\": 3}"), known);
  EXPECT_TRUE(noTabs.tabs.empty());
  EXPECT_EQ(noTabs.resetValues.size(), 1);
  EXPECT_THROW(decodeItToolRuntimeText(QStringLiteral("[1]"), known), std::exception);
  EXPECT_THROW(decodeItToolRuntimeText(QStringLiteral("{not json"), known), std::exception);
  EXPECT_NO_THROW(decodeItToolRuntimeText(QStringLiteral("{}"), known));
}

TEST(ItToolRuntime, EveryRecordComesBackExceptTheFourSecrets) {
  ItToolWorkbenchState w;
  for (const QString& id : sessionItToolIds()) {
    const ItToolTabEntry tab = openItToolTabInternal(w, tool(id), false);
    w.activeTabIds.set(id, tab.id);
  }
  openItToolTabInternal(w, tool("tool-qr-code", "二维码生成"), false);
  const ITToolRunRecord run{"2026-04-01 10:00", "ok", "d"};
  w.sessions.forEach([&run](auto& map) {
    QStringList keys;
    for (const auto& entry : map) keys << entry.first;
    for (const QString& key : keys) {
      auto* record = map.find(key);
      record->error = QStringLiteral("boom");
      record->resultLabel = QStringLiteral("done");
      record->runs = std::vector<ITToolRunRecord>(12, run);
    }
  });
  auto& jwt = *w.sessions.of<JwtToolTabState>().find(*w.activeTabIds.find("tool-jwt"));
  jwt.secret = "s3cret";
  auto& http = *w.sessions.of<HttpToolTabState>().find(*w.activeTabIds.find("tool-http"));
  http.headers = "Authorization: Bearer abc\nAccept: */*\nX-Auth-Token:  t ";
  auto& hash = *w.sessions.of<HashToolTabState>().find(*w.activeTabIds.find("tool-hash"));
  hash.mode = "bcrypt-hash";
  hash.input = "password";
  auto& password = *w.sessions.of<PasswordGeneratorToolTabState>().find(*w.activeTabIds.find("tool-password-generator"));
  password.output = "Xy9!secret";

  const QString text = encodeItToolRuntimeText(w);
  for (const char* secret : {"s3cret", "Bearer abc", "\"password\"", "Xy9!secret"}) {
    EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
  }
  const Json doc = Json::parse(text.toStdString());
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  ASSERT_EQ(keys.size(), 18u);
  EXPECT_EQ(keys.front(), "tabs");
  EXPECT_EQ(keys[2], "jsonTabs");
  EXPECT_EQ(keys.back(), "diceTabs");

  const ItToolRuntimeContent back = decodeItToolRuntimeText(text, knownTools());
  ItToolWorkbenchState expected = w;
  expected.sessions.of<JwtToolTabState>().find(*w.activeTabIds.find("tool-jwt"))->secret.clear();
  expected.sessions.of<HttpToolTabState>().find(*w.activeTabIds.find("tool-http"))->headers =
      "Authorization:\nAccept: */*\nX-Auth-Token:";
  expected.sessions.of<HashToolTabState>().find(*w.activeTabIds.find("tool-hash"))->input.clear();
  expected.sessions.of<PasswordGeneratorToolTabState>()
      .find(*w.activeTabIds.find("tool-password-generator"))
      ->output.clear();
  EXPECT_EQ(back.tabs, w.tabs);
  EXPECT_EQ(back.activeTabIds, w.activeTabIds);
  EXPECT_EQ(back.counter, w.counter);
  EXPECT_EQ(back.sessions, expected.sessions);
  // Twelve runs stay as the file has them.
  EXPECT_EQ(back.sessions.of<DiceToolTabState>().entries().front().second.runs.size(), 12u);
}

TEST(ItToolRuntime, ReadDefaultsThatDifferFromNewSessions) {
  const Json empty = Json::object();
  EXPECT_EQ(JsonToolTabState::fromJson(empty).structureLabel, "使用示例后可直接格式化或校验");
  EXPECT_EQ(UuidToolTabState::fromJson(Json::parse(R"({"version": " v7 "})")).version, "v7");
  EXPECT_EQ(UuidToolTabState::fromJson(Json::parse(R"({"version": "V7"})")).version, "v4");
  EXPECT_EQ(PortToolTabState::fromJson(Json::parse(R"({"protocol": "UDP"})")).protocol, "udp");
  EXPECT_EQ(PortToolTabState::fromJson(Json::parse(R"({"protocol": " udp"})")).protocol, "tcp");
  EXPECT_EQ(HashToolTabState::fromJson(Json::parse(R"({"bcryptCost": 31.9})")).bcryptCost, 15);
  EXPECT_EQ(HashToolTabState::fromJson(Json::parse(R"({"bcryptCost": 2})")).bcryptCost, 4);
  EXPECT_EQ(LocalPortToolTabState::fromJson(Json::parse(R"({"port": "3000"})")).query, "3000");
  EXPECT_EQ(JwtToolTabState::fromJson(Json::parse(R"({"secret": "kept"})")).secret, "kept");
  EXPECT_THROW(Base64ToolTabState::fromJson(Json::parse(R"({"input": 3})")), std::exception);
}

}  // namespace
