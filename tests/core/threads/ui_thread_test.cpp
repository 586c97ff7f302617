// A continuation after a worker runs on the UI thread for a receiver that
// still exists, never for one that went away (before the worker ended or
// while the call waited in the queue), and passes failures and cancels on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/threads/ui_thread.h"
#include "support/test_support.h"

using testing_support::waitUntil;

namespace {

QThread* uiThread() { return QCoreApplication::instance()->thread(); }

// A worker's future that ends when the test says so, on a thread of its own:
// the continuation's worker half runs inside `end`, so once `end` returned
// the call to the UI thread is queued.
class HeldWorker {
 public:
  HeldWorker() { promise_.start(); }
  QFuture<int> future() { return promise_.future(); }
  void end(int value) {
    std::thread worker([this, value] {
      promise_.addResult(value);
      promise_.finish();
    });
    worker.join();
  }
  void fail(const std::string& what) {
    std::thread worker([this, what] {
      promise_.setException(std::make_exception_ptr(std::runtime_error(what)));
      promise_.finish();
    });
    worker.join();
  }
  void cancel() {
    std::thread worker([this] {
      promise_.future().cancel();
      promise_.finish();
    });
    worker.join();
  }

 private:
  QPromise<int> promise_;
};

void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

TEST(UiThreadAfter, EachFormGetsTheWorkersOutcomeOnTheUiThread) {
  QObject receiver;
  std::atomic<int> calls{0};
  QThread* ranOn = nullptr;

  // The value form, the future form and a void worker with no argument.
  QFuture<int> byValue = ui_thread::after(QtConcurrent::run([] { return 20; }), &receiver, [&](int value) {
    ++calls;
    ranOn = QThread::currentThread();
    return value + 1;
  });
  QFuture<QString> byFuture =
      ui_thread::after(QtConcurrent::run([] { return 7; }), &receiver, [&](QFuture<int> done) {
        ++calls;
        EXPECT_EQ(QThread::currentThread(), uiThread());
        return QString::number(done.result());
      });
  bool voidRan = false;
  QFuture<void> byNothing = ui_thread::after(QtConcurrent::run([] {}), &receiver, [&] {
    ++calls;
    EXPECT_EQ(QThread::currentThread(), uiThread());
    voidRan = true;
  });

  ASSERT_TRUE(waitUntil([&] { return byValue.isFinished() && byFuture.isFinished() && byNothing.isFinished(); }));
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(ranOn, uiThread());
  EXPECT_EQ(byValue.result(), 21);
  EXPECT_EQ(byFuture.result(), QStringLiteral("7"));
  EXPECT_TRUE(voidRan);
  EXPECT_FALSE(byValue.isCanceled());

  // Chained on without a context, the next step runs on the UI thread too.
  QThread* chainedOn = nullptr;
  QFuture<void> chained =
      ui_thread::after(QtConcurrent::run([] { return 1; }), &receiver, [](int v) { return v; }).then([&](int) {
        chainedOn = QThread::currentThread();
      });
  ASSERT_TRUE(waitUntil([&] { return chained.isFinished(); }));
  EXPECT_EQ(chainedOn, uiThread());
}

TEST(UiThreadAfter, AFutureThatHasEndedContinuesAtOnce) {
  QObject receiver;
  int got = 0;
  QFuture<void> done = ui_thread::after(QtFuture::makeReadyFuture(5), &receiver, [&](int v) { got = v; });
  EXPECT_EQ(got, 5) << "an ended future waited for the event loop";
  EXPECT_TRUE(done.isFinished());
}

TEST(UiThreadAfter, AReceiverGoneBeforeTheWorkerEndsIsNeverCalled) {
  HeldWorker worker;
  auto receiver = std::make_unique<QObject>();
  bool called = false;
  QFuture<void> next = ui_thread::after(worker.future(), receiver.get(), [&](int) { called = true; });
  receiver.reset();
  worker.end(3);
  ASSERT_TRUE(waitUntil([&] { return next.isFinished(); }));
  drainEvents();
  EXPECT_FALSE(called);
  EXPECT_TRUE(next.isCanceled());
}

TEST(UiThreadAfter, AReceiverGoneWhileTheCallIsQueuedIsNeverCalled) {
  HeldWorker worker;
  auto receiver = std::make_unique<QObject>();
  bool called = false;
  bool failed = false;
  QFuture<void> next = ui_thread::after(worker.future(), receiver.get(), [&](QFuture<int>) { called = true; });
  QFuture<void> failure = next.onFailed([&] { failed = true; });
  worker.end(3);  // the call to the UI thread is queued now
  EXPECT_FALSE(next.isFinished());
  receiver.reset();
  ASSERT_TRUE(waitUntil([&] { return next.isFinished() && failure.isFinished(); }));
  drainEvents();
  EXPECT_FALSE(called);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(next.isCanceled());
}

TEST(UiThreadAfter, ReceiversDeletedAsTheirWorkersEndAreNeverReached) {
  // Many receivers, each deleted on the UI thread at the moment its worker
  // ends; a call that reached a deleted one would be caught by the
  // sanitizer build (the receiver is touched in the call).
  struct Counter : QObject {
    int hits = 0;
  };
  std::atomic<int> delivered{0};
  std::vector<QFuture<void>> ends;
  for (int round = 0; round < 2000; ++round) {
    auto* receiver = new Counter;
    std::atomic<bool> go{false};
    QFuture<int> work = QtConcurrent::run([&go] {
      while (!go.load()) QThread::yieldCurrentThread();
      return 1;
    });
    ends.push_back(ui_thread::after(work, receiver, [receiver, &delivered](int v) {
      receiver->hits += v;
      ++delivered;
    }));
    go = true;
    if (round % 2 == 0) QCoreApplication::processEvents();
    delete receiver;
    work.waitForFinished();
  }
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& f : ends) {
      if (!f.isFinished()) return false;
    }
    return true;
  }));
  drainEvents();
  int cancelled = 0;
  for (const auto& f : ends) cancelled += f.isCanceled() ? 1 : 0;
  EXPECT_EQ(cancelled + delivered.load(), 2000);
}

TEST(UiThreadAfter, FailuresAndCancelsPassOn) {
  QObject receiver;
  {
    // The value form does not run; the failure reaches the returned future.
    HeldWorker worker;
    bool called = false;
    QString caught;
    QFuture<void> next = ui_thread::after(worker.future(), &receiver, [&](int) { called = true; })
                             .onFailed([&](const std::runtime_error& e) { caught = QString::fromUtf8(e.what()); });
    worker.fail("disk gone");
    ASSERT_TRUE(waitUntil([&] { return next.isFinished(); }));
    EXPECT_FALSE(called);
    EXPECT_EQ(caught, QStringLiteral("disk gone"));
  }
  {
    // The future form runs and finds the failure in what it is given.
    HeldWorker worker;
    QString seen;
    QFuture<void> next = ui_thread::after(worker.future(), &receiver, [&](QFuture<int> done) {
      try {
        done.waitForFinished();
      } catch (const std::runtime_error& e) {
        seen = QString::fromUtf8(e.what());
      }
    });
    worker.fail("read-only");
    ASSERT_TRUE(waitUntil([&] { return next.isFinished(); }));
    EXPECT_EQ(seen, QStringLiteral("read-only"));
    EXPECT_FALSE(next.isCanceled());
  }
  {
    // What the continuation throws ends the returned future.
    bool caught = false;
    QFuture<void> next = ui_thread::after(QtConcurrent::run([] { return 1; }), &receiver,
                                          [](int) -> int { throw std::logic_error("bad value"); })
                             .then([](int) {})
                             .onFailed([&](const std::logic_error&) { caught = true; });
    ASSERT_TRUE(waitUntil([&] { return next.isFinished(); }));
    EXPECT_TRUE(caught);
  }
  {
    // A cancelled worker: neither form runs, the returned future is cancelled.
    HeldWorker a;
    HeldWorker b;
    bool called = false;
    QFuture<void> byValue = ui_thread::after(a.future(), &receiver, [&](int) { called = true; });
    QFuture<void> byFuture = ui_thread::after(b.future(), &receiver, [&](QFuture<int>) { called = true; });
    a.cancel();
    b.cancel();
    ASSERT_TRUE(waitUntil([&] { return byValue.isFinished() && byFuture.isFinished(); }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(byValue.isCanceled());
    EXPECT_TRUE(byFuture.isCanceled());
  }
}
