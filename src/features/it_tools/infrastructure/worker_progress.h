#pragma once

// What the long runs of the file tools share with their cards: progress
// reported back on the card's thread, and a stop request the card makes and
// the worker looks at between steps.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

// (steps done, steps in all)
using WorkerProgress = std::function<void(int done, int total)>;

// `progress` run on `context`'s thread (queued), skipped once `context` is
// gone. An empty `progress` gives an empty function.
inline WorkerProgress queuedProgress(QObject* context, WorkerProgress progress) {
  if (!progress) return {};
  QPointer<QObject> guard(context);
  return [guard, progress](int done, int total) {
    if (guard.isNull()) return;
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, progress, done, total] {
          if (!guard.isNull()) progress(done, total);
        },
        Qt::QueuedConnection);
  };
}

// A stop request; copies share it.
class WorkerCancel {
 public:
  void cancel() const { flag_->store(true); }
  bool cancelled() const { return flag_->load(); }

 private:
  std::shared_ptr<std::atomic_bool> flag_ = std::make_shared<std::atomic_bool>(false);
};
