/*
 * Runs jobs in one lane per key, each lane served by a single pool thread at a time. A push
 * appends to the key's lane, creating it if needed, and starts a drain only when none is running;
 * the drain takes jobs until the lane is empty, then removes it. One mutex guards the lanes, so a
 * key is in the map exactly while it has queued or running work, and the idle queries rest on
 * that.
 */
#include "core/storage/keyed_serial_queue.h"

#include <QHash>
#include <QThreadPool>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/storage/serial_queue.h"

struct KeyedSerialQueue::Impl {
  struct Lane {
    std::deque<std::function<void()>> jobs;
    // Jobs that give way: taken only while `jobs` is empty.
    std::deque<std::function<void()>> upkeep;
    bool running = false;
    // Called once the lane has drained (one callback per waiter: a QFuture
    // keeps only its last continuation, so waiters never share one).
    std::vector<std::function<void()>> onDrained;
  };
  mutable std::mutex mutex;
  std::condition_variable idle;
  QHash<QString, std::shared_ptr<Lane>> lanes;

  static void drain(const std::shared_ptr<Impl>& impl, const QString& key, const std::shared_ptr<Lane>& lane) {
    for (;;) {
      std::function<void()> job;
      std::vector<std::function<void()>> drained;
      {
        // The emptiness check and the removal of the lane share one lock: a concurrent push either
        // lands in this lane before the check or makes a new lane with its own drain, so no job is
        // stranded.
        std::lock_guard lock(impl->mutex);
        if (lane->jobs.empty() && lane->upkeep.empty()) {
          lane->running = false;
          drained = std::move(lane->onDrained);
          auto it = impl->lanes.find(key);
          if (it != impl->lanes.end() && it.value() == lane) impl->lanes.erase(it);
          impl->idle.notify_all();
        } else {
          auto& from = lane->jobs.empty() ? lane->upkeep : lane->jobs;
          job = std::move(from.front());
          from.pop_front();
        }
      }
      // An empty job means the lane has drained, so push must not be given an empty function. The
      // callbacks run without the mutex, because what they trigger may call this queue again.
      if (!job) {
        for (auto& notify : drained) notify();
        return;
      }
      job();
      job = nullptr;
    }
  }
};

KeyedSerialQueue::KeyedSerialQueue() : d_(std::make_shared<Impl>()) {}

KeyedSerialQueue::~KeyedSerialQueue() = default;

void KeyedSerialQueue::push(const QString& key, std::function<void()> job, bool givesWay) {
  std::shared_ptr<Impl::Lane> lane;
  bool start = false;
  {
    std::lock_guard lock(d_->mutex);
    auto& slot = d_->lanes[key];
    if (!slot) slot = std::make_shared<Impl::Lane>();
    lane = slot;
    (givesWay ? lane->upkeep : lane->jobs).push_back(std::move(job));
    if (!lane->running) {
      lane->running = true;
      start = true;
    }
  }
  if (start) SerialQueue::pool().start([impl = d_, key, lane] { Impl::drain(impl, key, lane); });
}

// `matches` runs with the mutex held, so it must not call this queue. Jobs pushed to a matched
// lane before it drains are waited for too.
QFuture<void> KeyedSerialQueue::whenIdle(const std::function<bool(const QString& key)>& matches) const {
  auto all = std::make_shared<QPromise<void>>();
  all->start();
  QFuture<void> done = all->future();
  std::size_t count = 0;
  {
    std::lock_guard lock(d_->mutex);
    std::vector<std::shared_ptr<Impl::Lane>> lanes;
    for (auto it = d_->lanes.begin(); it != d_->lanes.end(); ++it) {
      if (matches(it.key())) lanes.push_back(it.value());
    }
    count = lanes.size();
    if (count > 0) {
      // With three matching lanes the counter goes 3, 2, 1, and the lane that takes it from 1
      // finishes the future.
      auto left = std::make_shared<std::atomic<std::size_t>>(count);
      for (const auto& lane : lanes) {
        lane->onDrained.push_back([all, left] {
          if (left->fetch_sub(1) == 1) all->finish();
        });
      }
    }
  }
  if (count == 0) all->finish();
  return done;
}

QStringList KeyedSerialQueue::waitForAll(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(d_->mutex);
  d_->idle.wait_for(lock, timeout, [this] { return d_->lanes.isEmpty(); });
  return d_->lanes.keys();
}

QStringList KeyedSerialQueue::busyKeys() const {
  std::lock_guard lock(d_->mutex);
  return d_->lanes.keys();
}

int KeyedSerialQueue::busyKeyCount() const {
  std::lock_guard lock(d_->mutex);
  return static_cast<int>(d_->lanes.size());
}

KeyedSerialQueue& KeyedSerialQueue::storage() {
  static KeyedSerialQueue* queue = new KeyedSerialQueue();
  return *queue;
}
