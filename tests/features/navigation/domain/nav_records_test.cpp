/*
 * Checks how the navigation records turn into JSON and back, what they accept when fields are
 * missing or of the wrong type, and the order in which links are sorted.
 */
#include "features/navigation/domain/nav_records.h"

#include <gtest/gtest.h>

namespace {

NavItem item(const char* id, const char* title, bool favorite) {
  NavItem i;
  i.id = QString::fromUtf8(id);
  i.title = QString::fromUtf8(title);
  i.favorite = favorite;
  return i;
}

TEST(NavRecordsJson, RoundTrip) {
  NavItem figma = item("navigation/设计/资源/Figma.txt", "Figma", true);
  figma.url = QStringLiteral("https://example.com");
  figma.tags = {QStringLiteral("设计")};
  figma.emoji = QStringLiteral("🎨");
  figma.lastVisit = QStringLiteral("2026-03-01 10:00");
  // Has the icon path that the first link lacks and lacks its emoji, so both optional fields make
  // the round trip set and unset.
  NavItem plain = item("navigation/设计/资源/b.txt", "b", false);
  plain.iconPath = QStringLiteral("/data/navigation/b.png");
  const NavCategory c{QStringLiteral("navigation/设计/资源"), QStringLiteral("资源"), QStringLiteral("d"), {figma, plain}};
  EXPECT_EQ(NavCategory::fromJson(c.toJson()), c);
  EXPECT_TRUE(c.toJson()["items"][0]["iconPath"].is_null());
  const NavSpace s{QStringLiteral("navigation/设计"), QStringLiteral("设计"), QString(), {c.id}};
  EXPECT_EQ(NavSpace::fromJson(s.toJson()), s);
}

TEST(NavRecordsJson, DefaultsAndTypeErrors) {
  // A blank emoji counts as none, and the icon path is trimmed. Missing fields take defaults, but
  // a present field of the wrong type throws, even inside a list.
  const NavItem i = NavItem::fromJson(Json{{"emoji", "  "}, {"iconPath", " /p.png "}});
  EXPECT_FALSE(i.emoji.has_value());
  EXPECT_TRUE(i.toJson()["emoji"].is_null());
  EXPECT_EQ(i.iconPath, std::optional<QString>(QStringLiteral("/p.png")));
  EXPECT_FALSE(i.favorite);
  EXPECT_TRUE(i.tags.isEmpty());
  EXPECT_THROW(NavItem::fromJson(Json{{"url", 1}}), JsonTypeError);
  EXPECT_THROW(NavItem::fromJson(Json{{"tags", Json::array({1})}}), JsonTypeError);
  EXPECT_THROW(NavCategory::fromJson(Json{{"items", Json::array({"x"})}}), JsonTypeError);
  EXPECT_THROW(NavSpace::fromJson(Json{{"categoryIds", "a"}}), JsonTypeError);
}

TEST(NavRecordsSort, FavouritesThenTitleThenId) {
  // The favourite leads despite its title. "alpha" and "ALPHA" tie because case is ignored, so id
  // 2 comes before 5.
  const auto sorted = sortNavItems({item("3", "Gamma", false), item("1", "beta", true), item("2", "alpha", false),
                                    item("5", "ALPHA", false)});
  QStringList ids;
  for (const auto& i : sorted) ids << i.id;
  EXPECT_EQ(ids, (QStringList{"1", "2", "5", "3"}));
}

}  // namespace
