#pragma once

// The one write-queue mechanism of the storage code: jobs queued under the
// same key run one after another, in queue order; jobs of different keys run
// side by side on SerialQueue::pool(). No job ever waits on a pool thread for
// another job. Keys in use:
//   - "root-io": every read and write of a data root's state (WorkspaceStore)
//   - a file path with "/" separators, lower-cased (StorageFs::writeQueueKey):
//     atomic writes of that file (StorageFs::atomicWriteText, note saves)
// A job's failure goes to its own future only; the key's next job still runs.
// Upkeep that nothing waits for (enqueueWhenFree) runs under its key only
// when no other job of the key is waiting: jobs queued after it go first.

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/storage/serial_queue.h"

class KeyedSerialQueue {
 public:
  // The key of the data root's state reads and writes.
  static inline const QString kRootIoKey = QStringLiteral("root-io");

  KeyedSerialQueue();
  ~KeyedSerialQueue();
  KeyedSerialQueue(const KeyedSerialQueue&) = delete;
  KeyedSerialQueue& operator=(const KeyedSerialQueue&) = delete;

  template <class F>
  auto enqueue(const QString& key, F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>>> {
    return enqueueAs(key, std::forward<F>(job), false);
  }
  // As enqueue, but the job gives way: it runs once the key has no other
  // job waiting (upkeep jobs among themselves keep their order).
  template <class F>
  auto enqueueWhenFree(const QString& key, F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>>> {
    return enqueueAs(key, std::forward<F>(job), true);
  }

 private:
  template <class F>
  auto enqueueAs(const QString& key, F&& job, bool givesWay) -> QFuture<std::invoke_result_t<std::decay_t<F>>> {
    auto [future, run] = promisedJob(std::forward<F>(job));
    push(key, std::move(run), givesWay);
    return future;
  }

 public:
  // Ends (never fails) when every job queued so far under a key that
  // `matches` accepts has ended.
  QFuture<void> whenIdle(const std::function<bool(const QString& key)>& matches) const;
  // Waits, without spinning, until every job queued so far has ended or
  // `timeout` passed; answers the keys that were still busy.
  QStringList waitForAll(std::chrono::milliseconds timeout) const;
  int busyKeyCount() const;
  // The keys with queued or running jobs.
  QStringList busyKeys() const;

  // The process's queue of every storage write.
  static KeyedSerialQueue& storage();

 private:
  struct Impl;
  void push(const QString& key, std::function<void()> job, bool givesWay);
  std::shared_ptr<Impl> d_;
};
