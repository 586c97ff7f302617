#pragma once

#include <QFuture>
#include <QPromise>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <QUnhandledException>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

class QThreadPool;

// A job wrapped for a queue: the runnable part, and the future that gets
// its result or its failure.
template <class F>
auto promisedJob(F&& job) {
  using R = std::invoke_result_t<std::decay_t<F>>;
  auto promise = std::make_shared<QPromise<R>>();
  QFuture<R> future = promise->future();
  promise->start();
  std::function<void()> run = [promise, fn = std::forward<F>(job)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        promise->addResult(fn());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  };
  return std::make_pair(std::move(future), std::move(run));
}

// Runs queued jobs one after another, in the order they were queued, on a
// worker thread. A job's failure (exception) goes to its own future only; the
// next job still runs. This is the building block of the store's root queue,
// the per-path write queues and the diagnostics write chain.
class SerialQueue {
 public:
  SerialQueue();
  // Jobs still queued keep running after the queue object is gone.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  template <class F>
  auto enqueue(F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>>> {
    auto [future, run] = promisedJob(std::forward<F>(job));
    push(std::move(run));
    return future;
  }

  // Blocks until every job queued so far has finished (failures ignored).
  void waitForIdle();
  // As waitForIdle, for at most `timeout`; false when jobs were left.
  bool waitForIdle(std::chrono::milliseconds timeout);
  bool isIdle() const;

  // The pool all queues run on. It allows many threads, so that a job which
  // waits for another queue's job can never starve the pool.
  static QThreadPool& pool();

 private:
  struct Impl;
  void push(std::function<void()> job);
  static void drain(const std::shared_ptr<Impl>& impl);

  std::shared_ptr<Impl> d_;
};

// Waits for a future and rethrows the failure of its job, if any.
// A QtConcurrent job's exception arrives wrapped in QUnhandledException; the
// original is rethrown.
template <class T>
T awaitFuture(QFuture<T> future) {
  try {
    future.waitForFinished();
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return future.result();
    }
  } catch (const QUnhandledException& e) {
    if (e.exception()) std::rethrow_exception(e.exception());
    throw;
  }
}
