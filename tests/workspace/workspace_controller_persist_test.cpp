// The persist chain under bursts: no thread waits for another, requests
// made while a write runs are joined into one write of the newest state, and
// every request ends.

#include <cerrno>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <atomic>

#include "core/diagnostics/diagnostic_log.h"
#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Writes the real files of one root on the root I/O queue, each write
// taking 20 ms more than it needs.
class SlowRootGateway final : public WorkspaceStateGateway {
 public:
  explicit SlowRootGateway(QString root) : root_(std::move(root)) {}
  QFuture<std::optional<WorkspaceState>> read() override {
    return WorkspaceStore::enqueueRootIo([root = root_] { return std::optional<WorkspaceState>(WorkspaceStore::readRoot(root)); });
  }
  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope& scope) override {
    ++writes;
    return WorkspaceStore::enqueueRootIo([root = root_, state, scope] {
      QThread::msleep(20);
      WorkspaceStore::writeRoot(root, state, scope);
    });
  }
  std::atomic<int> writes{0};

 private:
  QString root_;
};

bool waitFor(const QFuture<void>& future, int ms = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return future.isFinished();
}

}  // namespace

class PersistBurst : public ::testing::TestWithParam<int> {};

TEST_P(PersistBurst, EveryRequestEndsTheFilesHoldTheLastStateAndOtherWritesStillLand) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.file("root");
  WorkspaceStore::configureRoot(root);
  auto gateway = std::make_shared<SlowRootGateway>(root);
  WorkspaceController controller(gateway);
  setControllerState(controller, WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)}));

  const int burst = GetParam();
  const std::vector<WorkspaceRoute> routes = {WorkspaceRoute::notes, WorkspaceRoute::boards, WorkspaceRoute::stickies};
  std::vector<QFuture<void>> requests;
  int mostActive = 0;
  for (int i = 0; i < burst; ++i) {
    controller.apply(controller.state().copyWith({.route = routes[static_cast<std::size_t>(i) % routes.size()]}),
                     ApplyMode::silent);
    requests.push_back(controller.persist());
    mostActive = std::max(mostActive, SerialQueue::pool().activeThreadCount());
  }
  const WorkspaceRoute last = controller.state().route;
  // Queued behind the burst on other queues: they must not wait for it.
  const QString other = dir.file("other.txt");
  QFuture<void> otherWrite = StorageFs::atomicWriteText(other, QStringLiteral("after the burst"));
  DiagnosticLog::event(QStringLiteral("test.after_burst"));

  ASSERT_TRUE(waitFor(otherWrite));
  for (const QFuture<void>& request : requests) ASSERT_TRUE(waitFor(request));
  ASSERT_TRUE(waitFor(controller.persistChain()));
  EXPECT_EQ(readText(other), "after the burst");
  // Joined: never more writes than requests, and a burst takes few.
  EXPECT_LE(gateway->writes.load(), std::min(burst, 3));
  // Waiting continuations hold no pool thread.
  EXPECT_LE(mostActive, 4);
  const WorkspaceState stored = WorkspaceStore::readRoot(root);
  EXPECT_EQ(stored.route, last);
  ASSERT_TRUE(controller.lastPersistedState().has_value());
  EXPECT_EQ(controller.lastPersistedState()->route, last);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PersistBurst, ::testing::Values(1, 64, 500));

namespace {

// Fails every write while `failing` is set.
class SwitchableGateway final : public WorkspaceStateGateway {
 public:
  QFuture<std::optional<WorkspaceState>> read() override {
    QPromise<std::optional<WorkspaceState>> p;
    p.start();
    p.addResult(std::nullopt);
    p.finish();
    return p.future();
  }
  QFuture<void> write(const WorkspaceState&, const WorkspaceWriteScope&) override {
    QPromise<void> p;
    p.start();
    if (failing) {
      p.setException(std::make_exception_ptr(std::runtime_error(
          "boards: Cannot open file (OS Error: Read-only file system, errno = 30), path = '/root/boards/meta.json'")));
    }
    p.finish();
    return p.future();
  }
  std::atomic<bool> failing{false};
};

}  // namespace

TEST(PersistFailures, EachFailureIsReportedWithItsCodeAndASuccessResolvesThem) {
  auto gateway = std::make_shared<SwitchableGateway>();
  WorkspaceController controller(gateway);
  std::vector<std::pair<QString, WriteFailure>> failed;
  QStringList succeeded;
  QObject::connect(&controller, &WorkspaceController::writeFailed, &controller,
                   [&](const QString& key, const WriteFailure& failure) { failed.emplace_back(key, failure); });
  QObject::connect(&controller, &WorkspaceController::writeSucceeded, &controller,
                   [&](const QString& key) { succeeded << key; });
  auto persistAndSettle = [&] {
    waitFor(controller.persistInBackground());
    QCoreApplication::processEvents();
  };
  gateway->failing = true;
  persistAndSettle();
  persistAndSettle();
  // Every failure is reported (the shell keeps one bar for the key).
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed.front().first, WorkspaceController::kPersistWriteKey);
  EXPECT_EQ(failed.front().second.osCode, EROFS);
  EXPECT_EQ(failed.front().second.paths, QStringList{QStringLiteral("/root/boards/meta.json")});
  EXPECT_TRUE(succeeded.isEmpty());
  gateway->failing = false;
  persistAndSettle();
  EXPECT_EQ(succeeded, QStringList{WorkspaceController::kPersistWriteKey});
}

namespace {

// Each write ends when the test releases it.
class HeldGateway final : public WorkspaceStateGateway {
 public:
  QFuture<std::optional<WorkspaceState>> read() override { return QtFuture::makeReadyFuture(std::optional<WorkspaceState>()); }
  QFuture<void> write(const WorkspaceState&, const WorkspaceWriteScope&) override {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    pending.push_back(promise);
    return promise->future();
  }
  void releaseFirst() {
    auto first = pending.front();
    pending.erase(pending.begin());
    first->finish();
  }
  std::vector<std::shared_ptr<QPromise<void>>> pending;
};

}  // namespace

// Waiting for the persists requested so far: each waiter has a future of its
// own, so any number of continuations run, each when its persists ended.
TEST(PersistWaiters, EachWaiterEndsWithThePersistsRequestedBeforeIt) {
  auto gateway = std::make_shared<HeldGateway>();
  WorkspaceController controller(gateway);
  setControllerState(controller, WorkspaceSeed::build());
  EXPECT_TRUE(controller.whenEarlierPersistsEnd().isFinished());

  std::vector<int> ended;
  auto watch = [&](int id) {
    controller.whenEarlierPersistsEnd().then(&controller, [&ended, id] { ended.push_back(id); });
  };
  controller.persistInBackground();  // written at once, held
  watch(1);
  watch(2);
  controller.persistInBackground();  // waits behind it
  watch(3);
  watch(4);
  ASSERT_EQ(gateway->pending.size(), 1u);
  gateway->releaseFirst();
  for (int i = 0; i < 200 && ended.size() < 2; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(ended, (std::vector<int>{1, 2}));
  ASSERT_EQ(gateway->pending.size(), 1u);
  gateway->releaseFirst();
  for (int i = 0; i < 200 && ended.size() < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(ended, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(controller.whenEarlierPersistsEnd().isFinished());
}

// Frozen (the workspace left this root) while a write runs: the persist
// waiting behind it is dropped, and whoever waits for it is told it ended;
// nothing more reaches the gateway.
TEST(PersistWaiters, APersistWaitingWhenTheControllerIsFrozenEndsWithoutWriting) {
  auto gateway = std::make_shared<HeldGateway>();
  WorkspaceController controller(gateway);
  setControllerState(controller, WorkspaceSeed::build());
  controller.persistInBackground();  // written at once, held
  QFuture<void> waiting = controller.persist();
  QFuture<void> tail = controller.whenEarlierPersistsEnd();
  controller.freeze();
  ASSERT_EQ(gateway->pending.size(), 1u);
  gateway->releaseFirst();
  for (int i = 0; i < 200 && !(waiting.isFinished() && tail.isFinished()); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_TRUE(waiting.isFinished());
  EXPECT_TRUE(tail.isFinished());
  EXPECT_TRUE(gateway->pending.empty());
  EXPECT_TRUE(controller.whenEarlierPersistsEnd().isFinished());
}
