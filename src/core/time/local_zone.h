#pragma once

// Local time of many dates in one pass (a state read, a write of the events
// file) without a C library call per date. QDateTime's local conversions go
// through mktime/localtime, which re-read the zone (a stat of /etc/localtime)
// under a process-wide lock on every call; a pass over thousands of dates
// asks the zone's offset once per UTC day instead and does the calendar
// arithmetic itself.
//
// Exactness: a day counts as having one offset when the offsets at its two
// UTC midnights agree (no zone of the time-zone database changes its offset
// and back within four days since 1971). A reading is converted from the
// cache only when the zone keeps one offset for a whole day on either side
// of it, so it is neither skipped nor repeated by a clock change; anything
// near a change, before 1971 or after 9999 is left to the plain conversion,
// which gives the same result as before.
//
// The cache holds the zone as it was when it was made: one is made per pass
// (the threads of one pass may share what they asked: SharedDayStarts), and
// `Scope` makes it the one parseIsoInstant and localDateOfMSecs use on this
// thread while the pass runs. Making one reads the zone again (tzset); the
// offsets it asks come from localtime_r, which uses the zone as read and
// holds the C library's zone lock only for the conversion.

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace civil {

struct Date {
  std::int64_t year;
  int month;
  int day;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
Date civilFromDays(std::int64_t days);
std::int64_t floorDivide(std::int64_t a, std::int64_t b);

}  // namespace civil

// The offsets at UTC midnights one pass has asked, shared by the caches of
// its threads, so each day is asked of the C library once per pass rather
// than once per thread. Safe from any thread.
class SharedDayStarts {
 public:
  SharedDayStarts();
  int offsetAtDayStart(std::int64_t day);

 private:
  std::shared_mutex mutex_;
  std::unordered_map<std::int64_t, int> offsets_;
};

class LocalZoneCache {
 public:
  // `shared`, when given, must outlive the cache: the days this cache has
  // not seen are taken from it.
  explicit LocalZoneCache(std::shared_ptr<SharedDayStarts> shared = nullptr);
  // The local zone's offset (seconds east of UTC) at `utcSecs`, when its UTC
  // day has one offset; nothing otherwise.
  std::optional<int> offsetAt(std::int64_t utcSecs);
  // The instant (seconds since the epoch) whose local reading is `wallSecs`
  // (the reading as seconds since 1970-01-01 00:00), when the zone keeps one
  // offset for a day on either side; nothing otherwise.
  std::optional<std::int64_t> instantOfWall(std::int64_t wallSecs);

  // The cache of the current pass on this thread, if any.
  static LocalZoneCache* current();

  // Makes a new cache current on this thread for its lifetime; inside
  // another scope the outer cache stays current.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::unique_ptr<LocalZoneCache> own_;
  };

 private:
  // The offset at the UTC midnight that starts `day`.
  int offsetAtDayStart(std::int64_t day);
  // The offset shared by days first..last, when they have one.
  std::optional<int> steadyOffset(std::int64_t firstDay, std::int64_t lastDay);

  std::unordered_map<std::int64_t, int> dayStarts_;
  std::shared_ptr<SharedDayStarts> shared_;
  // The last day offsetAt answered: a pass converts many times of one day
  // in a row (a stamp's guesses, a note's three times).
  std::optional<std::int64_t> lastDay_;
  std::optional<int> lastDayOffset_;
};
