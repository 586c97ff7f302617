/*
 * Runs jobs one at a time, in push order, on a thread pool shared by all queues. A push starts
 * drain only when none is active, and drain runs until the list is empty.
 */
#include "app/storage/serial_queue.h"

#include <QThreadPool>

QThreadPool& SerialQueue::pool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(64);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

// The pool task holds this, so the queue must outlive it.
SerialQueue::~SerialQueue() { waitForIdle(); }

void SerialQueue::push(std::function<void()> job) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!running_) {
      running_ = true;
      start = true;
    }
  }
  if (start) {
    pool().start([this] { drain(); });
  }
}

void SerialQueue::drain() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      // Checked and cleared under one lock, so no pushed job is left without a drain.
      if (jobs_.empty()) {
        running_ = false;
        idle_.notify_all();
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

bool SerialQueue::isIdle() const {
  std::lock_guard lock(mutex_);
  return !running_ && jobs_.empty();
}

void SerialQueue::waitForIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !running_ && jobs_.empty(); });
}
