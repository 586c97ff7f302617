/*
 * Keeps jobs in a shared, mutex-guarded deque that at most one pool worker empties at a time. push
 * appends a job and starts a worker when none is running; drain then takes jobs from the front
 * until the deque is empty.
 */
#include "core/storage/serial_queue.h"

#include <QThreadPool>

struct SerialQueue::Impl {
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::function<void()>> jobs;
  // Set by the push that starts a worker and cleared by drain in the same locked step that finds
  // no jobs, so a job pushed at that moment is never left without a worker.
  bool running = false;
};

QThreadPool& SerialQueue::pool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(64);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

SerialQueue::SerialQueue() : d_(std::make_shared<Impl>()) {}

SerialQueue::~SerialQueue() = default;

void SerialQueue::push(std::function<void()> job) {
  bool start = false;
  {
    std::lock_guard lock(d_->mutex);
    d_->jobs.push_back(std::move(job));
    if (!d_->running) {
      d_->running = true;
      start = true;
    }
  }
  if (start) {
    // The worker keeps the queue's state alive until it has drained it.
    pool().start([impl = d_] { drain(impl); });
  }
}

void SerialQueue::drain(const std::shared_ptr<Impl>& impl) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(impl->mutex);
      if (impl->jobs.empty()) {
        impl->running = false;
        impl->idle.notify_all();
        return;
      }
      job = std::move(impl->jobs.front());
      impl->jobs.pop_front();
    }
    // Runs unlocked, so a job may push to its own queue.
    job();
    // Destroy the job's captures before taking the next one, outside the lock.
    job = nullptr;
  }
}

bool SerialQueue::isIdle() const {
  std::lock_guard lock(d_->mutex);
  return !d_->running && d_->jobs.empty();
}

// Must not be called from a job of this queue: `running` stays true during that job, so the wait
// would not end.
void SerialQueue::waitForIdle() {
  std::unique_lock lock(d_->mutex);
  d_->idle.wait(lock, [this] { return !d_->running && d_->jobs.empty(); });
}

bool SerialQueue::waitForIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(d_->mutex);
  return d_->idle.wait_for(lock, timeout, [this] { return !d_->running && d_->jobs.empty(); });
}
