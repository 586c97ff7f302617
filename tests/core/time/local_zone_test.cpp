// Dates converted through a pass's zone cache are those of the plain
// local-time conversion, on both sides of every clock change: whole-hour
// changes (Berlin), changes at midnight (Santiago, where a day starts in the
// skipped hour), a half-hour change (Lord Howe), a skipped day (Apia, end of
// 2011), changes a minute past the hour (St. John's until 2011) and UTC.

#include <gtest/gtest.h>

#include <QDateTime>

#include "core/time/date_time_format.h"
#include "core/time/local_zone.h"
#include "support/schedule_test_support.h"

namespace {

using schedule_test::ScopedTimeZone;

struct ZoneCase {
  const char* zone;
  std::vector<QDate> changes;  // local dates of the zone's clock changes
};

const std::vector<ZoneCase>& zoneCases() {
  static const std::vector<ZoneCase> cases = {
      {"Europe/Berlin", {QDate(2026, 3, 29), QDate(2026, 10, 25)}},
      {"America/Santiago", {QDate(2025, 4, 6), QDate(2025, 9, 7)}},
      {"Australia/Lord_Howe", {QDate(2026, 4, 5), QDate(2026, 10, 4)}},
      {"Pacific/Apia", {QDate(2011, 9, 24), QDate(2011, 12, 30)}},
      {"America/St_Johns", {QDate(2010, 3, 14), QDate(2010, 11, 7)}},
      {"UTC", {QDate(2026, 3, 29)}},
  };
  return cases;
}

// Every quarter hour (and a minute past it) of the days around each change,
// as stored texts of the shapes the schedule keeps, plus dates far from any
// change and shapes the cache leaves alone.
QStringList textsAround(const std::vector<QDate>& changes) {
  QStringList texts;
  for (const QDate& change : changes) {
    for (QDate day = change.addDays(-2); day <= change.addDays(2); day = day.addDays(1)) {
      const QString date = day.toString(Qt::ISODate);
      texts << date;
      for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
        const QString clock = QStringLiteral("%1:%2").arg(twoDigits(minutes / 60), twoDigits(minutes % 60));
        texts << date + QLatin1Char('T') + clock << date + QLatin1Char('T') + clock + QStringLiteral(":00.250")
              << QStringLiteral("%1T%2:%3:59").arg(date, twoDigits(minutes / 60), twoDigits(minutes % 60 + 1));
      }
    }
  }
  texts << "2026-06-15" << "1970-06-15" << "1971-01-01" << "9999-12-31" << "2026-06-15T10:00:00Z"
        << "2026-06-15T10:00:00+05:30" << "2026-02-30" << "not a date";
  return texts;
}

}  // namespace

TEST(LocalZoneCacheTest, ReadingsAndDatesMatchThePlainConversionAroundClockChanges) {
  for (const ZoneCase& c : zoneCases()) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone zone(c.zone);
    const QStringList texts = textsAround(c.changes);
    // The plain conversion first, with no cache current.
    ASSERT_EQ(LocalZoneCache::current(), nullptr);
    std::vector<std::optional<std::int64_t>> plain;
    for (const QString& text : texts) plain.push_back(parseIsoDateTimeMicros(text));
    std::vector<QDate> plainDates;
    for (const auto& micros : plain) {
      plainDates.push_back(micros ? QDateTime::fromMSecsSinceEpoch(*micros / 1000).date() : QDate());
    }

    const LocalZoneCache::Scope scope;
    ASSERT_NE(LocalZoneCache::current(), nullptr);
    for (qsizetype i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(texts[i].toStdString());
      EXPECT_EQ(parseIsoDateTimeMicros(texts[i]), plain[i]);
      if (plain[i]) {
        EXPECT_EQ(localDateOfMSecs(*plain[i] / 1000), plainDates[i]);
      }
    }
  }
}

TEST(LocalZoneCacheTest, InstantsOnEitherSideOfAChangeHaveTheirOwnLocalDate) {
  for (const ZoneCase& c : zoneCases()) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone zone(c.zone);
    for (const QDate& change : c.changes) {
      // Every 7.5 minutes of UTC over the three days around the change.
      const std::int64_t start = QDateTime(change.addDays(-1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
      std::vector<std::pair<std::int64_t, QDate>> plain;
      for (std::int64_t ms = start; ms < start + 3 * 86400000LL; ms += 450000 + 1) {
        plain.emplace_back(ms, QDateTime::fromMSecsSinceEpoch(ms).date());
      }
      const LocalZoneCache::Scope scope;
      for (const auto& [ms, date] : plain) EXPECT_EQ(localDateOfMSecs(ms), date) << ms;
    }
  }
}

// The cache answers only where one offset holds for the days around: never
// on a change's days, always on quiet ones.
TEST(LocalZoneCacheTest, LeavesReadingsNearAChangeToThePlainConversion) {
  ScopedTimeZone zone("Europe/Berlin");
  LocalZoneCache cache;
  auto wall = [](const QDate& day, int hour) {
    return civil::daysFromCivil(day.year(), day.month(), day.day()) * 86400 + hour * 3600;
  };
  const QDateTime june(QDate(2026, 6, 15), QTime(12, 0));
  EXPECT_EQ(cache.instantOfWall(wall(QDate(2026, 6, 15), 12)), june.toSecsSinceEpoch());
  EXPECT_EQ(cache.offsetAt(june.toSecsSinceEpoch()), 7200);
  for (const QDate day : {QDate(2026, 3, 28), QDate(2026, 3, 29), QDate(2026, 3, 30), QDate(2026, 10, 25)}) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(cache.instantOfWall(wall(day, 2)), std::nullopt);
  }
  EXPECT_EQ(cache.offsetAt(QDateTime(QDate(2026, 3, 29), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()), std::nullopt);
  // Days asked in turn, and again, each keep their own answer.
  const std::int64_t changeDay = QDateTime(QDate(2026, 3, 29), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(cache.offsetAt(changeDay - 86400), 3600);
    EXPECT_EQ(cache.offsetAt(changeDay), std::nullopt);
    EXPECT_EQ(cache.offsetAt(changeDay + 2 * 86400), 7200);
    EXPECT_EQ(cache.offsetAt(changeDay + 2 * 86400 + 3600), 7200);
    EXPECT_EQ(cache.offsetAt(changeDay - 86400 + 60), 3600);
  }
}

// The offsets the cache answers with are Qt's for the same instant, over
// every day of years with and without changes, in each zone.
TEST(LocalZoneCacheTest, DayOffsetsAreThoseOfThePlainConversion) {
  for (const ZoneCase& c : zoneCases()) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone zone(c.zone);
    LocalZoneCache cache;
    int answered = 0;
    for (const int year : {2010, 2011, 2026}) {
      const std::int64_t first = QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
      for (int day = 0; day < 365; ++day) {
        const std::int64_t noon = first + day * 86400 + 43200;
        const auto offset = cache.offsetAt(noon);
        if (!offset) continue;
        ++answered;
        ASSERT_EQ(*offset, QDateTime::fromSecsSinceEpoch(noon).offsetFromUtc()) << year << " day " << day;
      }
    }
    EXPECT_GT(answered, 3 * 365 - 12);
  }
}

// A cache reads the zone when it is made: TZ changed with no one reading
// it since (no tzset) still counts for the next pass.
TEST(LocalZoneCacheTest, ACacheMadeAfterTheZoneChangedUsesTheNewZone) {
  ScopedTimeZone zone("Europe/Berlin");
  const std::int64_t june = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
  EXPECT_EQ(LocalZoneCache().offsetAt(june), 7200);
  ::setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(LocalZoneCache().offsetAt(june), 9 * 3600);
  EXPECT_EQ(LocalZoneCache(std::make_shared<SharedDayStarts>()).offsetAt(june), 9 * 3600);
}
