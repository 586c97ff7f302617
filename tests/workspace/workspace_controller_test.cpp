/*
 * Drives a WorkspaceController against an in-memory gateway and checks what it reads, writes,
 * announces through its changed signal and leaves selected. The gateway answers with futures that
 * have already ended, so a test decides in advance what a load finds and which writes fail, then
 * inspects the recorded writes. Load and persist return futures, and a test waits for them, or for
 * the persist chain, before it counts writes. The last test needs no controller: it checks how a
 * write scope is computed from two states, which the persist tests rely on.
 */
#include <gtest/gtest.h>

#include "support/shell_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QSignalSpy>
#include <mutex>

#include "core/diagnostics/diagnostic_log.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// The promise is finished before its future is handed out, so a caller finds the result at once
// and no thread or event loop is needed to deliver it.
template <class T>
QFuture<T> ready(T value) {
  QPromise<T> p;
  p.start();
  p.addResult(std::move(value));
  p.finish();
  return p.future();
}

QFuture<void> readyVoid() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

// The exception is stored in the future, not thrown here: isFinished() is simply true, and the
// error appears only when someone calls waitForFinished() or attaches a continuation.
QFuture<void> failed(const char* what) {
  QPromise<void> p;
  p.start();
  p.setException(std::make_exception_ptr(std::runtime_error(what)));
  p.finish();
  return p.future();
}

// Records every read and write; writes can be made to fail.
class FakeGateway final : public WorkspaceStateGateway {
 public:
  // The value is copied into the future under the lock, so a later change to the stored state does
  // not reach a load that has already read.
  QFuture<std::optional<WorkspaceState>> read() override {
    std::lock_guard lock(mutex);
    ++reads;
    return ready(stored);
  }
  // The attempt is recorded before the failure is decided, so a failed write also counts in the
  // list. With failNext at 1, the first call fails and lowers it to 0, and the second succeeds.
  QFuture<void> write(const WorkspaceState& state, const WorkspaceWriteScope& scope) override {
    std::lock_guard lock(mutex);
    writes.push_back({state, scope});
    if (failNext > 0) {
      --failNext;
      return failed("disk full");
    }
    return readyVoid();
  }

  std::mutex mutex;
  // Left empty, this stands for a folder that is not a valid root, and load() then ends with
  // NoValidRootError. Tests that need a successful load fill it first.
  std::optional<WorkspaceState> stored;
  int reads = 0;
  int failNext = 0;
  // Holds the state and the scope of each attempt in call order, so an index names the attempt: 0
  // is the first write of the test.
  std::vector<std::pair<WorkspaceState, WorkspaceWriteScope>> writes;
};

// Runs the event loop while waiting, because steps of a load may be delivered to this thread as
// events. A failed future counts as finished and does not throw here. The function returns void
// because ASSERT_TRUE can only be used in such functions.
void waitFor(const QFuture<void>& future) {
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished() && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_TRUE(future.isFinished());
}

// Gives a braced list a vector type. The call's parentheses also keep commas inside the braces
// from being split into separate arguments by the EXPECT macros.
std::vector<WorkspaceRoute> routes(std::initializer_list<WorkspaceRoute> list) { return list; }

// GoogleTest builds a new fixture for each test, so the gateway's counters start at zero. Members
// are destroyed in reverse order: env goes first, while dir still exists.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { isolateProfile(env, dir.path()); }
  std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
  TempDir dir;
  EnvGuard env;
};

}  // namespace

TEST_F(ControllerTest, LoadReadsOnceAndNotifiesOnce) {
  WorkspaceState stored = WorkspaceSeed::build();
  stored = stored.copyWith({.activeNoteId = QStringLiteral("kept")});
  gateway->stored = stored;
  WorkspaceController controller(gateway);
  QSignalSpy spy(&controller, &WorkspaceController::changed);
  auto first = controller.load();
  // Requested before the first load is waited for, so both callers must share one read and one
  // notification.
  auto second = controller.load();
  waitFor(first);
  waitFor(second);
  EXPECT_EQ(gateway->reads, 1);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(controller.loadSucceeded());
  EXPECT_EQ(controller.state().activeNoteId, "kept");
  EXPECT_TRUE(gateway->writes.empty());
  ASSERT_TRUE(controller.lastPersistedState().has_value());
  EXPECT_EQ(controller.lastPersistedState()->workspaces, controller.state().workspaces);
}

TEST_F(ControllerTest, LoadWithoutValidRootFailsAndWritesNothing) {
  // The store reads nothing when the configured folder is not a valid root;
  // that folder may hold the user's files, so the seed must not land there.
  WorkspaceController controller(gateway);
  int reloads = 0;
  controller.addLoadReloader([&](const WorkspaceState& s) {
    ++reloads;
    return s;
  });
  QSignalSpy spy(&controller, &WorkspaceController::changed);
  auto future = controller.load();
  waitFor(future);
  // waitFor() only saw that the future ended; this call rethrows the stored error, so its type can
  // be checked.
  EXPECT_THROW(future.waitForFinished(), NoValidRootError);
  EXPECT_TRUE(gateway->writes.empty());
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(controller.loadSucceeded());
  EXPECT_FALSE(controller.lastPersistedState().has_value());
}

// Each reloader gets the state returned by the one before it: the second already sees the folder
// id "reloaded" that the first one set.
TEST_F(ControllerTest, LoadRunsTheReloadersInOrderOnTheReadState) {
  gateway->stored = WorkspaceSeed::build();
  WorkspaceController controller(gateway);
  std::vector<QString> order;
  controller.addLoadReloader([&](const WorkspaceState& s) {
    order.push_back("notes");
    return s.copyWith({.activeFolderId = QStringLiteral("reloaded")});
  });
  controller.addLoadReloader([&](const WorkspaceState& s) {
    order.push_back("navigation");
    EXPECT_EQ(s.activeFolderId, "reloaded");
    return s;
  });
  waitFor(controller.load());
  EXPECT_TRUE(gateway->writes.empty());
  EXPECT_EQ(order, (std::vector<QString>{"notes", "navigation"}));
  EXPECT_EQ(controller.state().activeFolderId, "reloaded");
  ASSERT_TRUE(controller.lastPersistedState().has_value());
  // The reloaded state also becomes the baseline for later diffs, although the load itself wrote
  // nothing.
  EXPECT_EQ(controller.lastPersistedState()->activeFolderId, "reloaded");
}

TEST_F(ControllerTest, FailedLoadIsNotRetriedAndDoesNotNotify) {
  gateway->stored = WorkspaceSeed::build();
  WorkspaceController controller(gateway);
  // The return type is spelled out because a body that only throws would be deduced as void and
  // would not fit the reloader signature.
  controller.addLoadReloader([](const WorkspaceState&) -> WorkspaceState { throw std::runtime_error("scan failed"); });
  QSignalSpy spy(&controller, &WorkspaceController::changed);
  auto future = controller.load();
  waitFor(future);
  EXPECT_THROW(future.waitForFinished(), std::exception);
  EXPECT_FALSE(controller.loadSucceeded());
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(controller.lastPersistedState().has_value());
  // The failed load stays the answer for this controller: asking again leaves the read count at 1.
  controller.load();
  EXPECT_EQ(gateway->reads, 1);
}

TEST_F(ControllerTest, PersistsRunInOrderAndAFailureWidensTheNextScope) {
  gateway->stored = WorkspaceSeed::build();
  WorkspaceController controller(gateway);
  waitFor(controller.load());

  // First change replaces the task workspaces; its write fails.
  gateway->failNext = 1;
  // Copies the list into a new object with equal content. The scope is diffed by identity, so this
  // alone marks the boards as changed.
  controller.applyBoards(makeSharedList(*controller.state().workspaces));
  auto first = controller.persist();
  // Second change only moves the route.
  testing_support::setControllerState(controller, controller.state().copyWith({.route = WorkspaceRoute::notes}));
  auto second = controller.persist();
  // The failure belongs to the first request only. The second persist still runs, and its future
  // ends without an error.
  EXPECT_THROW(first.waitForFinished(), std::exception);
  second.waitForFinished();
  ASSERT_EQ(gateway->writes.size(), 2u);
  EXPECT_TRUE(gateway->writes[0].second.boards);
  // Computed against the last successful persist, so the boards are included.
  EXPECT_TRUE(gateway->writes[1].second.boards);
  EXPECT_FALSE(gateway->writes[1].second.resources);
  EXPECT_EQ(gateway->writes[1].first.route, WorkspaceRoute::notes);

  // After a success, an unrelated change leaves boards and resources out.
  testing_support::setControllerState(controller, controller.state().copyWith({.activeNoteId = QStringLiteral("n")}));
  controller.persist().waitForFinished();
  EXPECT_FALSE(gateway->writes[2].second.boards);
  EXPECT_FALSE(gateway->writes[2].second.resources);
}

TEST_F(ControllerTest, PersistInBackgroundSwallowsAndLogsFailures) {
  DiagnosticLog::configure(dir.file("logs"), false);
  WorkspaceController controller(gateway);
  gateway->failNext = 1;
  auto future = controller.persistInBackground();
  EXPECT_NO_THROW(future.waitForFinished());
  // Log lines must reach the file before it is read back.
  DiagnosticLog::flush();
  const QString log = readText(dir.file("logs/diagnostic.log"));
  EXPECT_EQ(log.count("\"name\":\"workspace.persist\""), 2) << log.toStdString();
  DiagnosticLog::close();
}

// Requests on a frozen controller still end, so the waits below return instead of hanging.
TEST_F(ControllerTest, FrozenControllerWritesNothing) {
  WorkspaceController controller(gateway);
  controller.freeze();
  controller.notifyAndPersist();
  controller.persist().waitForFinished();
  controller.persistChain().waitForFinished();
  EXPECT_TRUE(gateway->writes.empty());
}

TEST_F(ControllerTest, SetRouteSelections) {
  WorkspaceController controller(gateway);
  const WorkspaceState seed = controller.state();
  ASSERT_FALSE(seed.workspaces->empty());
  // Selects ids that do not exist in the seed, so the checks below can tell a repaired selection
  // from an untouched one.
  testing_support::setControllerState(controller, seed.copyWith({.activeWorkspaceId = QStringLiteral("other"),
                                     .activeBoardId = QStringLiteral("other-board"),
                                     .activePasswordEntryId = QStringLiteral("entry")}));
  QSignalSpy spy(&controller, &WorkspaceController::changed);
  controller.setRoute(WorkspaceRoute::boards);
  EXPECT_EQ(controller.state().route, WorkspaceRoute::boards);
  EXPECT_EQ(controller.state().activeWorkspaceId, seed.workspaces->front().id);
  EXPECT_EQ(controller.state().activeBoardId, seed.workspaces->front().boards.front().id);

  controller.setRoute(WorkspaceRoute::passwords);
  EXPECT_EQ(controller.state().activePasswordEntryId, "");
  EXPECT_EQ(controller.state().activePasswordVaultId,
            seed.passwordVaults->empty() ? QString() : seed.passwordVaults->front().id);

  // boards without workspaces: only the route changes.
  WorkspaceStateChanges noBoards{.activeWorkspaceId = QStringLiteral("x")};
  noBoards.workspaces = makeSharedList<TaskWorkspace>();
  testing_support::setControllerState(controller, controller.state().copyWith(noBoards));
  controller.setRoute(WorkspaceRoute::boards);
  EXPECT_EQ(controller.state().activeWorkspaceId, "x");
  // One notification for each of the three setRoute calls; replacing the state through the test
  // helper in between adds none.
  EXPECT_EQ(spy.count(), 3);
  controller.persistChain().waitForFinished();
  // Each write has ended by the time the next is requested, so the three are not joined into one.
  EXPECT_EQ(gateway->writes.size(), 3u);
}

// The target is an insertion slot counted before the item is taken out. From overview, boards,
// notes, stickies, moving 0 to 3 puts overview before stickies: boards, notes, overview, stickies.
// It ends at index 2, since its own removal shifts the rest down by one.
TEST_F(ControllerTest, ReorderPrimaryRoutesTable) {
  using R = WorkspaceRoute;
  struct Case {
    int from;
    int to;
    std::vector<R> head;
  };
  const std::vector<Case> cases = {
      {0, 3, routes({R::boards, R::notes, R::overview, R::stickies})},
      {2, 0, routes({R::notes, R::overview, R::boards, R::stickies})},
      {1, 1, routes({R::overview, R::boards, R::notes, R::stickies})},
  };
  for (const auto& c : cases) {
    // A new controller per case, so each move starts from the default order and not from the
    // previous result.
    WorkspaceController controller(gateway);
    controller.reorderPrimaryRoutes(c.from, c.to);
    const auto& order = *controller.state().routeOrder;
    EXPECT_EQ(std::vector<R>(order.begin(), order.begin() + 4), c.head) << c.from << "->" << c.to;
  }
  WorkspaceController controller(gateway);
  QSignalSpy spy(&controller, &WorkspaceController::changed);
  const int length = static_cast<int>(controller.state().routeOrder->size());
  // A source must lie in 0 to length - 1 and a target in 0 to length. These three calls each break
  // one bound and must change nothing, not even notify.
  controller.reorderPrimaryRoutes(length, 0);
  controller.reorderPrimaryRoutes(-1, 0);
  controller.reorderPrimaryRoutes(0, length + 1);
  EXPECT_EQ(spy.count(), 0);
  // A target equal to the length is valid and means the end of the list.
  controller.reorderPrimaryRoutes(0, length);
  EXPECT_EQ(controller.state().routeOrder->back(), R::overview);
}

TEST_F(ControllerTest, RouteVisibility) {
  WorkspaceController controller(gateway);
  testing_support::setControllerState(controller, controller.state().copyWith({.route = WorkspaceRoute::notes}));
  QSignalSpy spy(&controller, &WorkspaceController::changed);
  controller.setPrimaryRouteVisibility(WorkspaceRoute::notes, false);
  EXPECT_EQ(*controller.state().hiddenPrimaryRoutes, routes({WorkspaceRoute::notes}));
  EXPECT_EQ(controller.state().route, WorkspaceRoute::overview);  // first visible route
  EXPECT_EQ(spy.count(), 1);
  // Hiding it again, or touching settings, does nothing at all.
  controller.setPrimaryRouteVisibility(WorkspaceRoute::notes, false);
  controller.setPrimaryRouteVisibility(WorkspaceRoute::settings, false);
  EXPECT_EQ(spy.count(), 1);
  controller.persistChain().waitForFinished();
  EXPECT_EQ(gateway->writes.size(), 1u);
  // Notes is already hidden, so its turn changes nothing. Once no primary route is visible, the
  // current route falls back to settings, which cannot be hidden.
  for (auto r : primaryWorkspaceRoutes()) controller.setPrimaryRouteVisibility(r, false);
  EXPECT_EQ(controller.state().route, WorkspaceRoute::settings);
  controller.setPrimaryRouteVisibility(WorkspaceRoute::notes, true);
  EXPECT_EQ(controller.state().hiddenPrimaryRoutes->size(), primaryWorkspaceRoutes().size() - 1);
}

TEST_F(ControllerTest, PreferencesAndScale) {
  WorkspaceController controller(gateway);
  QSignalSpy spy(&controller, &WorkspaceController::changed);
  // A call without arguments still notifies once.
  controller.updatePreferences();
  EXPECT_EQ(spy.count(), 1);
  // An empty optional leaves its preference alone: only the first one turns false, the second
  // keeps its default of true.
  controller.updatePreferences(false, std::nullopt);
  EXPECT_FALSE(controller.state().preferences.scheduleShowCompletedEvents);
  EXPECT_TRUE(controller.state().preferences.scheduleShowTaskDueItems);
  const Json scale = controller.stateScale();
  std::vector<std::string> keys;
  for (auto it = scale.begin(); it != scale.end(); ++it) keys.push_back(it.key());
  // The comparison includes the order, which is not alphabetical, so the Json object has to keep
  // its keys in insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"notes", "folders", "trashNotes", "workspaces", "boards", "tasks",
                                            "events", "stickies", "canvases", "passwords"}));
  EXPECT_EQ(scale["workspaces"], controller.state().workspaces->size());
}

TEST_F(ControllerTest, ApplyBoardsRepairsTheSelection) {
  WorkspaceController controller(gateway);
  const auto workspaces = controller.state().workspaces;
  testing_support::setControllerState(controller, controller.state().copyWith({.activeWorkspaceId = QStringLiteral("gone"),
                                                   .activeBoardId = QStringLiteral("gone")}));
  // The list is the one already in the state; the selection is checked against it all the same,
  // and the unknown ids move to the first workspace and its first board.
  controller.applyBoards(workspaces);
  EXPECT_EQ(controller.state().activeWorkspaceId, workspaces->front().id);
  EXPECT_EQ(controller.state().activeBoardId,
            workspaces->front().boards.empty() ? QString() : workspaces->front().boards.front().id);
  // With nothing left to select, both ids are cleared instead of keeping the old ones.
  controller.applyBoards(makeSharedList<TaskWorkspace>());
  EXPECT_EQ(controller.state().activeWorkspaceId, "");
  EXPECT_EQ(controller.state().activeBoardId, "");
}

TEST(WorkspaceWriteScopeTest, DiffByIdentityAndDescribe) {
  const WorkspaceState a = WorkspaceSeed::build();
  EXPECT_EQ(WorkspaceWriteScope::diff(std::nullopt, a), WorkspaceWriteScope::all());
  // Only the route differs, yet six parts are named: these are written on each persist, while
  // boards and resources join only when their lists are replaced.
  const auto same = WorkspaceWriteScope::diff(a, a.copyWith({.route = WorkspaceRoute::notes}));
  EXPECT_EQ(WorkspaceWriteScope::describe(same),
            (QStringList{"schedule", "passwords-index", "canvases", "stickies", "preferences", "uiState"}));
  WorkspaceStateChanges boards;
  boards.workspaces = makeSharedList(*a.workspaces);  // equal content, new object
  EXPECT_EQ(WorkspaceWriteScope::describe(WorkspaceWriteScope::diff(a, a.copyWith(boards))).first(), "boards");
  WorkspaceStateChanges ports;
  ports.resourcePorts = makeSharedList(*a.resourcePorts);
  EXPECT_EQ(WorkspaceWriteScope::describe(WorkspaceWriteScope::diff(a, a.copyWith(ports))),
            (QStringList{"schedule", "passwords-index", "canvases", "stickies", "resources", "preferences", "uiState"}));
  // Another vault or entry list rebuilds the vault files.
  WorkspaceStateChanges entries;
  entries.passwordEntries = makeSharedList(*a.passwordEntries);
  const auto rebuild = WorkspaceWriteScope::diff(a, a.copyWith(entries));
  EXPECT_TRUE(rebuild.passwordVaultFiles);
  EXPECT_TRUE(WorkspaceWriteScope::describe(rebuild).contains("passwords"));
  WorkspaceWriteScope held = rebuild;
  // Clearing this one flag drops both password parts from the description, although
  // passwordVaultFiles is still set.
  held.passwords = false;
  EXPECT_FALSE(WorkspaceWriteScope::describe(held).contains("passwords"));
  EXPECT_FALSE(WorkspaceWriteScope::describe(held).contains("passwords-index"));
}
