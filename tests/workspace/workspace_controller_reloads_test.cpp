#include <gtest/gtest.h>

#include "support/shell_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

void waitFor(const QFuture<void>& future) {
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished() && timer.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_TRUE(future.isFinished());
}

}  // namespace

TEST(WorkspaceControllerReloads, LoadOfAFreshRootReadsEveryModuleAndSelectsFirsts) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.file("data");
  WorkspaceStore::configureRoot(root);

  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  testing_support::appModuleRegistry().installLoadReloaders(controller);
  // A stale selection from another root is repaired by the reloads.
  testing_support::setControllerState(controller, controller.state().copyWith({.activeCanvasWorkspaceId = QStringLiteral("gone"),
                                                   .activeNavSpaceId = QStringLiteral("gone"),
                                                   .activePasswordEntryId = QStringLiteral("gone")}));
  waitFor(controller.load());
  ASSERT_TRUE(controller.loadSucceeded());
  // The notes scan is merged after the load (the workspace shows first).
  waitFor(controller.deferredLoadDone());
  EXPECT_FALSE(controller.deferredLoadPending());
  const WorkspaceState& state = controller.state();

  // Notes: the first-run sample tree.
  EXPECT_FALSE(state.folders->empty());
  EXPECT_FALSE(state.notes->empty());
  // Navigation: the default space read from disk and selected.
  ASSERT_FALSE(state.navSpaces->empty());
  EXPECT_EQ(state.activeNavSpaceId, state.navSpaces->front().id);
  // Canvases: the seed workspaces written to and read from the tree.
  ASSERT_FALSE(state.canvasWorkspaces->empty());
  EXPECT_EQ(state.activeCanvasWorkspaceId, state.canvasWorkspaces->front().id);
  EXPECT_FALSE(state.activeCanvasId.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(root + "/canvases/meta.json"));
  // Passwords: no entry of another vault stays selected.
  EXPECT_EQ(state.activePasswordEntryId, "");

  // A change persists into the same root.
  controller.setRoute(WorkspaceRoute::notes);
  controller.persistChain().waitForFinished();
  EXPECT_TRUE(readText(root + "/settings/ui_state.json").contains("\"route\": \"notes\""));
}
