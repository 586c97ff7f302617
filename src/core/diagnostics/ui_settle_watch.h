#pragma once

// Tells when the UI thread has settled: the caller's condition holds and
// the thread has handled no event for `quiet`. What it reports is the
// moment the thread finished the last event before that quiet stretch, not
// the later moment the stretch was seen to have passed, so a measurement
// that ends there carries no waiting of its own.
//
// How: an event filter on the application marks the thread busy at every
// event it delivers (events to the watch itself excepted); the dispatcher's
// aboutToBlock, emitted whenever the event loop is about to wait for more,
// turns a busy thread idle and records that moment. A check every quarter
// of `quiet` reports once. Off until constructed; costs one flag per event
// and one clock read per idle moment while it runs. Header-only, so that a
// program without the application library (the start-up benchmark's
// reference window) settles by the same rule.
//
// Reports at most once, on the thread it was made on (the UI thread), then
// stops watching.

#include <QAbstractEventDispatcher>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

class UiSettleWatch : public QObject {
 public:
  using Clock = std::chrono::steady_clock;
  using Condition = std::function<bool()>;
  using Settled = std::function<void(Clock::time_point settledAt)>;
  static constexpr std::chrono::milliseconds kDefaultQuiet{200};

  UiSettleWatch(Condition condition, Settled settled, std::chrono::milliseconds quiet = kDefaultQuiet,
                QObject* parent = nullptr)
      : QObject(parent), condition_(std::move(condition)), settled_(std::move(settled)), quiet_(quiet) {
    lastBusyEnd_ = Clock::now();
    QCoreApplication::instance()->installEventFilter(this);
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
      connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (!busy_) return;
        busy_ = false;
        lastBusyEnd_ = Clock::now();
      });
    }
    const auto tick = std::max<std::int64_t>(1, quiet_.count() / 4);
    check_.start(static_cast<int>(tick), Qt::PreciseTimer, this);
  }

  ~UiSettleWatch() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  }

  bool hasSettled() const { return done_; }

  // Microseconds since the epoch of a moment on the steady clock.
  static std::int64_t epochMicros(Clock::time_point moment) {
    const auto sinceMoment = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - moment);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return (now - sinceMoment).count();
  }

 protected:
  // Every event the application delivers while the watch runs, before it
  // is handled (the watch's own check excepted).
  virtual void observe(QObject* /*watched*/, QEvent* /*event*/) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != this && !done_) {
      busy_ = true;
      observe(watched, event);
    }
    return false;
  }

  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != check_.timerId()) {
      QObject::timerEvent(event);
      return;
    }
    if (done_ || busy_ || Clock::now() - lastBusyEnd_ < quiet_ || !condition_()) return;
    done_ = true;
    check_.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    settled_(lastBusyEnd_);
  }

 private:
  Condition condition_;
  Settled settled_;
  std::chrono::milliseconds quiet_;
  QBasicTimer check_;
  Clock::time_point lastBusyEnd_;
  bool busy_ = false;
  bool done_ = false;
};
