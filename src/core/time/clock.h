#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The one source of "now" for the application. Production code asks
// `Clock::current()`; tests install a fake with `Clock::setCurrent`.
class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since the Unix epoch.
  virtual std::int64_t nowMicros() const = 0;
  // Local date and time of `nowMicros()`.
  QDateTime nowLocal() const;
  QDateTime nowUtc() const;

  static Clock& current();
  // Replaces the process clock; pass nullptr to return to the system clock.
  static void setCurrent(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowMicros() const override;
};

// A clock whose time only moves when told to; for tests and benchmarks.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t micros = 0) : micros_(micros) {}
  explicit ManualClock(const QDateTime& at) : micros_(at.toMSecsSinceEpoch() * 1000) {}
  std::int64_t nowMicros() const override { return micros_; }
  void setMicros(std::int64_t micros) { micros_ = micros; }
  void set(const QDateTime& at) { micros_ = at.toMSecsSinceEpoch() * 1000; }
  void advanceMicros(std::int64_t delta) { micros_ += delta; }
  void advanceMs(std::int64_t ms) { micros_ += ms * 1000; }

 private:
  std::int64_t micros_;
};

// Installs a clock for the lifetime of the guard (tests).
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<Clock> clock) { Clock::setCurrent(std::move(clock)); }
  ~ScopedClock() { Clock::setCurrent(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Identifiers made of the time in microseconds. Fast code creates several
// ids within one microsecond, so every value handed out is strictly larger
// than the previous one: max(now, last + 1). Thread-safe.
class MicrosIdSource {
 public:
  static std::int64_t next();
  // "<prefix>-<micros>", the identifier form of every record kind.
  static QString nextId(const QString& prefix);
};

// Converts microseconds since the epoch to a local QDateTime.
QDateTime localDateTimeFromMicros(std::int64_t micros);
