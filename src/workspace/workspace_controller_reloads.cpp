// The disk reloads that the controller's load runs after the store read.

#include "workspace/workspace_controller.h"

#include "core/storage/parallel_reads.h"
#include "features/canvases/domain/canvas_records.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "workspace/workspace_module_storages.h"
#include "workspace/workspace_store.h"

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
auto collected(F&& read) {
  using T = decltype(read());
  unreadable_file::Collector collector;
  T value = read();
  return Collected<T>{std::move(value), collector.take()};
}

template <class F>
auto collectedOnRootQueue(F&& read) {
  return onRootQueue([read = std::forward<F>(read)] { return collected(read); });
}

}  // namespace

namespace {

// Lays a navigation read over the state: its spaces and categories, the
// current space when still present (else the first), and what it kept aside.
WorkspaceState withNavigationRead(const WorkspaceState& state, Collected<NavigationSnapshot> read) {
  QString spaceId;
  for (const auto& space : read.value.spaces) {
    if (space.id == state.activeNavSpaceId) spaceId = space.id;
  }
  if (spaceId.isEmpty() && !read.value.spaces.empty()) spaceId = read.value.spaces.front().id;
  WorkspaceStateChanges changes{.activeNavSpaceId = spaceId};
  changes.navSpaces = makeSharedList(std::move(read.value.spaces));
  changes.navCategories = makeSharedList(std::move(read.value.categories));
  return WorkspaceStore::withLoadNotices(state.copyWith(changes), std::move(read.notices));
}

}  // namespace

WorkspaceState WorkspaceController::reloadNavigationFromStorage(const WorkspaceState& state) {
  const QString root = state.storage.path;
  return withNavigationRead(state, collectedOnRootQueue([root] { return NavigationModuleStorage::read(root); }));
}

WorkspaceController::LoadReloader WorkspaceController::readNavigationAhead(const WorkspaceState& settings) {
  // Beside the store read, which holds the root's queue meanwhile (the load
  // starts it once the jobs queued before the load have ended).
  const QString root = settings.storage.path;
  // What it keeps aside is told where the step runs, in the load's
  // notices; when no step takes it (a load that failed first), wherever the
  // read is let go.
  auto read = std::make_shared<parallel_reads::HeldPart<NavigationSnapshot>>();
  {
    unreadable_file::Holding holding;
    read->value = NavigationModuleStorage::read(root);
    read->keeps = holding.take();
  }
  return [read](const WorkspaceState& state) {
    unreadable_file::Collector collector;
    unreadable_file::handOver(std::move(read->keeps));
    return withNavigationRead(state, {read->value, collector.take()});
  };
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

