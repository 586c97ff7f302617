// The disk reloads that the controller's load runs after the store read.

#include "workspace/workspace_controller.h"
#include "workspace/workspace_module_storages.h"
#include "workspace/workspace_store.h"
#include "features/canvases/domain/canvas_records.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"

namespace {

template <class F>
auto onRootQueue(F&& job) {
  return awaitFuture(WorkspaceStore::enqueueRootIo(std::forward<F>(job)));
}

// A read of the load on the root queue, with what it kept aside.
template <class T>
struct Collected {
  T value;
  std::vector<unreadable_file::KeptCopy> notices;
};

template <class F>
auto collectedOnRootQueue(F&& read) {
  using T = decltype(read());
  return onRootQueue([read = std::forward<F>(read)] {
    unreadable_file::Collector collector;
    T value = read();
    return Collected<T>{std::move(value), collector.take()};
  });
}

}  // namespace

WorkspaceState WorkspaceController::reloadNavigationFromStorage(const WorkspaceState& state) {
  const QString root = state.storage.path;
  auto [snapshot, notices] = collectedOnRootQueue([root] { return NavigationModuleStorage::read(root); });
  QString spaceId;
  for (const auto& space : snapshot.spaces) {
    if (space.id == state.activeNavSpaceId) spaceId = space.id;
  }
  if (spaceId.isEmpty() && !snapshot.spaces.empty()) spaceId = snapshot.spaces.front().id;
  WorkspaceStateChanges changes{.activeNavSpaceId = spaceId};
  changes.navSpaces = makeSharedList(snapshot.spaces);
  changes.navCategories = makeSharedList(snapshot.categories);
  return WorkspaceStore::withLoadNotices(state.copyWith(changes), std::move(notices));
}

WorkspaceState WorkspaceController::reloadPasswordsFromStorage(const WorkspaceState& state) {
  const QString root = state.storage.path;
  auto [snapshot, notices] =
      collectedOnRootQueue([root, state] { return workspace_module_storages::readPasswordsSnapshot(root, state); });
  return WorkspaceStore::withLoadNotices(workspace_module_storages::withPasswordsSnapshot(state, std::move(snapshot)),
                                         std::move(notices));
}

WorkspaceState WorkspaceController::reloadCanvasesFromStorage(const WorkspaceState& state) {
  const QString root = state.storage.path;
  WorkspaceStateChanges seedChanges;
  seedChanges.canvasWorkspaces = makeSharedList(buildCanvasSeedWorkspaces());
  const WorkspaceState withSeed = state.copyWith(seedChanges);
  auto [read, notices] =
      collectedOnRootQueue([root, withSeed] { return workspace_module_storages::readCanvases(root, withSeed); });
  const auto& workspaces = *read.canvasWorkspaces;
  const CanvasWorkspace* workspace = nullptr;
  for (const auto& w : workspaces) {
    if (w.id == state.activeCanvasWorkspaceId) workspace = &w;
  }
  if (!workspace && !workspaces.empty()) workspace = &workspaces.front();
  QString canvasId;
  if (workspace) {
    for (const auto& c : workspace->canvases) {
      if (c.id == state.activeCanvasId) canvasId = c.id;
    }
    if (canvasId.isEmpty()) {
      if (!workspace->canvasOrder.isEmpty()) {
        canvasId = workspace->canvasOrder.front();
      } else if (!workspace->canvases.empty()) {
        canvasId = workspace->canvases.front().id;
      }
    }
  }
  // What the load read is the list later persists write until a canvas
  // action publishes a newer one.
  workspace_module_storages::publishCanvases(root, read.canvasWorkspaces);
  return WorkspaceStore::withLoadNotices(
      read.copyWith({.activeCanvasWorkspaceId = workspace ? workspace->id : QString(), .activeCanvasId = canvasId}),
      std::move(notices));
}

