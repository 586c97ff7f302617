/*
 * Pins down how sticky notes and their viewport turn into JSON and back, and how a note without a
 * title gets one to show. Reading is lenient about absent fields, which take defaults, but throws
 * JsonTypeError for a field of the wrong type.
 */
#include "features/stickies/domain/sticky_records.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/time/clock.h"

namespace {

TEST(StickyRecordsJson, RoundTripAndRealNumbers) {
  StickyNote n{QStringLiteral("sticky-1"), QStringLiteral("标题"), QStringLiteral("a\nb"), 10.5, -20, 240, 180, 7, true,
               QStringLiteral("2026-03-01 10:00"), QStringLiteral("2026-03-01 11:00")};
  const Json json = n.toJson();
  EXPECT_EQ(StickyNote::fromJson(json), n);
  // A size is a real number even when whole, hence the decimal part, while zIndex remains an
  // integer.
  EXPECT_EQ(prettyJson(json["width"]), QStringLiteral("240.0"));
  EXPECT_TRUE(json["zIndex"].is_number_integer());
  const StickyViewport v{0.5, -12, 30.25};
  EXPECT_EQ(StickyViewport::fromJson(v.toJson()), v);
  EXPECT_EQ(prettyJson(StickyViewport{}.toJson()), QStringLiteral("{\n  \"scale\": 1.0,\n  \"offsetX\": 0.0,\n  \"offsetY\": 0.0\n}"));
}

TEST(StickyRecordsJson, DefaultsAndTypeErrors) {
  // The creation time falls back to the current time, so the clock is fixed to make it
  // predictable.
  ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
  const StickyNote n = StickyNote::fromJson(Json{{"id", "  s-1 "}, {"zIndex", 2.7}});
  EXPECT_EQ(n.id, QStringLiteral("s-1"));
  // A fractional zIndex loses its fraction: 2.7 becomes 2.
  EXPECT_EQ(n.zIndex, 2);
  EXPECT_EQ(n.width, 240);
  EXPECT_EQ(n.height, 180);
  EXPECT_EQ(n.createdAt, QStringLiteral("2026-03-01 10:00"));
  EXPECT_EQ(StickyNote::fromJson(Json{{"zIndex", -3}}).zIndex, -3);
  EXPECT_EQ(StickyNote::fromJson(Json::object()).id, QString());

  // No value is converted between types: the text "1" is no coordinate and the number 0 is no
  // flag.
  const std::pair<const char*, Json> bad[] = {{"id", 1}, {"x", "1"}, {"checked", 0}, {"zIndex", "2"}, {"text", false}};
  for (const auto& [key, value] : bad) {
    EXPECT_THROW(StickyNote::fromJson(Json{{key, value}}), JsonTypeError) << key;
  }

  // A scale must be positive; zero, a negative number and null give 1.
  const std::pair<Json, double> scales[] = {{0, 1}, {-2, 1}, {0.5, 0.5}, {Json(), 1}};
  for (const auto& [scale, expected] : scales) {
    EXPECT_EQ(StickyViewport::fromJson(Json{{"scale", scale}}).scale, expected) << scale.dump();
  }
  EXPECT_THROW(StickyViewport::fromJson(Json{{"scale", "2"}}), JsonTypeError);
  EXPECT_THROW(StickyViewport::fromJson(Json{{"offsetX", true}}), JsonTypeError);
}

TEST(StickyResolvedTitle, Cases) {
  auto titled = [](const QString& title, const QString& text) {
    StickyNote n;
    n.title = title;
    n.text = text;
    return stickyResolvedTitle(n);
  };
  EXPECT_EQ(titled(QStringLiteral("  word  "), QStringLiteral("x")), QStringLiteral("word"));
  // Without a title the first line that is not blank is used, with runs of spaces collapsed.
  EXPECT_EQ(titled(QString(), QStringLiteral("\n\n  two   words  \r\nnext")), QStringLiteral("two words"));
  EXPECT_EQ(titled(QString(), QStringLiteral("一二三四五六七八九十一二三四五六七八九十")),
            QStringLiteral("一二三四五六七八九十一二"));
  // The limit is 12 characters, not UTF-16 units: each emoji takes two units, so counting units
  // would keep only six.
  EXPECT_EQ(titled(QString(), QStringLiteral("😀😀😀😀😀😀😀😀😀😀😀😀😀")), QStringLiteral("😀😀😀😀😀😀😀😀😀😀😀😀"));
  EXPECT_EQ(titled(QString(), QStringLiteral("  \n ")), QString());
}

}  // namespace
