/*
 * Supplies the current time and process-wide unique ids from one replaceable clock. A mutex guards
 * the slot holding the installed clock; while the slot is empty, the system clock answers. Ids
 * start from that clock's time and step past the last one through a shared atomic.
 */
#include "core/time/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Clock>& clockSlot() {
  static std::shared_ptr<Clock> slot;
  return slot;
}

SystemClock& systemClock() {
  static SystemClock clock;
  return clock;
}

std::atomic<std::int64_t> lastId{0};

}  // namespace

std::int64_t SystemClock::nowMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QDateTime Clock::nowLocal() const { return localDateTimeFromMicros(nowMicros()); }

QDateTime Clock::nowUtc() const {
  return QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000, Qt::UTC);
}

Clock& Clock::current() {
  std::lock_guard lock(clockMutex());
  auto& slot = clockSlot();
  if (slot) return *slot;
  return systemClock();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(clockMutex());
  clockSlot() = std::move(clock);
}

std::int64_t MicrosIdSource::next() {
  const std::int64_t now = Clock::current().nowMicros();
  std::int64_t prev = lastId.load();
  std::int64_t value;
  do {
    // With the last id at 1000 and the clock still at 1000 or set back, the value is 1001. A
    // failed exchange reloads prev, so the maximum is taken again from the newer id.
    value = std::max(now, prev + 1);
  } while (!lastId.compare_exchange_weak(prev, value));
  return value;
}

QString MicrosIdSource::nextId(const QString& prefix) {
  return prefix + QLatin1Char('-') + QString::number(next());
}

QDateTime localDateTimeFromMicros(std::int64_t micros) {
  return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}
