#include "core/time/local_zone.h"

#include <QDateTime>
#include <ctime>
#include <mutex>

namespace civil {

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

Date civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<std::int64_t>(days - era * 146097);
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace civil

namespace {

constexpr std::int64_t kDay = 86400;

thread_local LocalZoneCache* currentCache = nullptr;

// Days the cache answers for: 1971-01-01 .. 9999-12-31, with a day of room
// on either side for the neighbours a reading looks at.
bool inRange(std::int64_t day) {
  static const std::int64_t first = civil::daysFromCivil(1971, 1, 1) + 1;
  static const std::int64_t last = civil::daysFromCivil(9999, 12, 31) - 2;
  return day >= first && day <= last;
}

// The zone's offset at an instant, as the plain conversion gives it. Qt's
// local conversion reads the zone again and takes a process-wide lock on
// every call (7.5-9.5 us here, and the threads of a pass queued on it);
// localtime_r uses the zone as last read and takes the C library's lock for
// the conversion alone (under 0.1 us). The zone is read when a cache is made.
int systemOffsetAt(std::int64_t utcSecs) {
  const auto time = static_cast<std::time_t>(utcSecs);
  std::tm local{};
  if (::localtime_r(&time, &local)) return static_cast<int>(local.tm_gmtoff);
  return QDateTime::fromSecsSinceEpoch(utcSecs).offsetFromUtc();
}

}  // namespace

SharedDayStarts::SharedDayStarts() { ::tzset(); }

int SharedDayStarts::offsetAtDayStart(std::int64_t day) {
  {
    std::shared_lock lock(mutex_);
    if (const auto it = offsets_.find(day); it != offsets_.end()) return it->second;
  }
  // Asked outside the lock: two threads may ask the same day, with the same
  // answer.
  const int offset = systemOffsetAt(day * kDay);
  std::unique_lock lock(mutex_);
  offsets_.emplace(day, offset);
  return offset;
}

LocalZoneCache::LocalZoneCache(std::shared_ptr<SharedDayStarts> shared) : shared_(std::move(shared)) {
  if (!shared_) ::tzset();
}

int LocalZoneCache::offsetAtDayStart(std::int64_t day) {
  if (const auto it = dayStarts_.find(day); it != dayStarts_.end()) return it->second;
  const int offset = shared_ ? shared_->offsetAtDayStart(day) : systemOffsetAt(day * kDay);
  dayStarts_.emplace(day, offset);
  return offset;
}

std::optional<int> LocalZoneCache::steadyOffset(std::int64_t firstDay, std::int64_t lastDay) {
  if (!inRange(firstDay) || !inRange(lastDay)) return std::nullopt;
  const int offset = offsetAtDayStart(firstDay);
  for (std::int64_t day = firstDay + 1; day <= lastDay + 1; ++day) {
    if (offsetAtDayStart(day) != offset) return std::nullopt;
  }
  return offset;
}

std::optional<int> LocalZoneCache::offsetAt(std::int64_t utcSecs) {
  const std::int64_t day = civil::floorDivide(utcSecs, kDay);
  if (lastDay_ != day) {
    lastDayOffset_ = steadyOffset(day, day);
    lastDay_ = day;
  }
  return lastDayOffset_;
}

std::optional<std::int64_t> LocalZoneCache::instantOfWall(std::int64_t wallSecs) {
  // Every instant that could read `wallSecs` lies within a day of it.
  const std::int64_t day = civil::floorDivide(wallSecs, kDay);
  const auto offset = steadyOffset(day - 1, day + 1);
  if (!offset || *offset <= -kDay || *offset >= kDay) return std::nullopt;
  return wallSecs - *offset;
}

LocalZoneCache* LocalZoneCache::current() { return currentCache; }

LocalZoneCache::Scope::Scope() {
  if (currentCache) return;
  own_ = std::make_unique<LocalZoneCache>();
  currentCache = own_.get();
}

LocalZoneCache::Scope::~Scope() {
  if (own_) currentCache = nullptr;
}
