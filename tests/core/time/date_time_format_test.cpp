// Stored dates ("yyyy-MM-dd") and times ("yyyy-MM-ddTHH:mm", with seconds,
// UTC) are read without the general pattern; they must read exactly as the
// pattern reads them (a leading space sends the same text through it),
// valid or not, with a pass's zone cache or without.

#include <gtest/gtest.h>

#include "core/time/date_time_format.h"
#include "core/time/local_zone.h"
#include "support/schedule_test_support.h"

namespace {

bool sameInstant(const std::optional<IsoInstant>& a, const std::optional<IsoInstant>& b) {
  // Two rejected texts count as equal, but one rejected and one read do not.
  if (!a || !b) return !a && !b;
  return a->micros == b->micros && a->hasZone == b->hasZone;
}

// Each text reads as the pattern reads it, with a pass's zone cache and without.
template <std::size_t N>
void expectReadAsThePatternReadsThem(const char* const (&texts)[N]) {
  // Taking the texts as an array reference keeps their number, so the range loop below can walk
  // them.
  for (const bool cached : {false, true}) {
    // Held outside the if so that the cache stays current for the whole inner loop and ends with
    // the round.
    std::optional<LocalZoneCache::Scope> scope;
    if (cached) scope.emplace();
    for (const char* text : texts) {
      const QString t = QString::fromUtf8(text);
      EXPECT_TRUE(sameInstant(parseIsoInstant(t), parseIsoInstant(QLatin1Char(' ') + t))) << text << " " << cached;
    }
  }
}

}  // namespace

TEST(IsoDateReading, PlainDatesReadAsThePatternReadsThem) {
  const char* texts[] = {"2026-03-29", "2026-10-25", "2024-02-29", "2026-02-29", "2026-13-01", "2026-00-10",
                         "2026-01-00", "2026-01-32", "0000-01-01", "0001-01-01", "1969-12-31", "1970-01-01",
                         "9999-12-31", "2026-3-01x", "2026/03/01", "2026-03-0a", "\u0662026-03-01", "20260-3-01"};
  // Must be set before any reading, because both the parsed instants and the QDateTime values they
  // are compared with use the local zone.
  schedule_test::ScopedTimeZone zone("Europe/Berlin");
  expectReadAsThePatternReadsThem(texts);
  // Agreement alone would also hold if both readings were wrong in the same way, so a few results
  // are checked against Qt or for rejection.
  const auto spring = parseIsoInstant(QStringLiteral("2026-03-29"));
  ASSERT_TRUE(spring.has_value());
  // Qt counts milliseconds and the instant microseconds, hence the factor of 1000.
  EXPECT_EQ(spring->micros, QDateTime(QDate(2026, 3, 29), QTime(0, 0)).toMSecsSinceEpoch() * 1000);
  EXPECT_FALSE(spring->hasZone);
  EXPECT_FALSE(parseIsoInstant(QStringLiteral("2026-02-29")).has_value());
}

TEST(IsoDateReading, StoredTimesReadAsThePatternReadsThem) {
  // In Berlin, 02:30 falls in the skipped hour on 29 March and comes twice on 25 October. The
  // later rows vary one detail at a time: a value out of range, a missing digit, a wrong separator
  // or something extra at the end.
  const char* texts[] = {"2026-03-01T09:05",    "2026-03-01 09:05",     "2026-03-29T02:30",    "2026-10-25 02:30",
                         "2026-03-01T09:05:07", "2026-03-01 23:59:59",  "2026-03-01T09:05Z",   "2026-03-01T09:05:07z",
                         "2026-03-01T24:00",    "2026-03-01T09:60",     "2026-03-01T09:05:60", "2026-02-30T10:00",
                         "2026-03-01T9:05",     "2026-03-01T09:5",      "2026-03-01T0905",     "2026-03-01x09:05",
                         "2026-03-01T09-05",    "2026-03-01T09:05:0a",  "2026-03-01T09:05Zz",  "2026-03-01Z",
                         "2026-03-01T09:05:07.5", "2026-03-01T09:05+01:00", "2026-03-01T09:05 ", "2026-03-01T09:05:07Y"};
  schedule_test::ScopedTimeZone zone("Europe/Berlin");
  expectReadAsThePatternReadsThem(texts);
  const auto local = parseIsoInstant(QStringLiteral("2026-03-01 09:05"));
  ASSERT_TRUE(local.has_value());
  // A text without a zone is local time: 09:05 in Berlin's winter is 08:05 UTC.
  EXPECT_EQ(local->micros, QDateTime(QDate(2026, 3, 1), QTime(9, 5)).toMSecsSinceEpoch() * 1000);
  EXPECT_FALSE(local->hasZone);
  const auto utc = parseIsoInstant(QStringLiteral("2026-03-01T09:05:07Z"));
  ASSERT_TRUE(utc.has_value());
  // The trailing Z fixes the instant at 09:05:07 UTC whatever the local zone, and hasZone records
  // that.
  EXPECT_EQ(utc->micros, QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7), Qt::UTC).toMSecsSinceEpoch() * 1000);
  EXPECT_TRUE(utc->hasZone);
  EXPECT_FALSE(parseIsoInstant(QStringLiteral("2026-03-01T24:00")).has_value());
}
