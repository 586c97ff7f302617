/*
 * Connects the stored password, canvas and resource modules with the workspace state, whose lists
 * are shared and read-only. Reads pass the state's lists to a module storage and return a copy of
 * the state with the result; writes hand the lists back. Canvases take a second path: a list
 * published for a root is kept in a process-wide table behind a mutex, and the write prefers it to
 * the list in the state it was given. So a publish has to come before the write that should carry
 * it.
 */
#include "workspace/workspace_module_storages.h"

#include "features/canvases/infrastructure/canvases_module_storage.h"
#include "features/passwords/domain/password_selection.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"

#include <QHash>
#include <mutex>

#include "core/storage/path_utils.h"

namespace workspace_module_storages {

// Replaces the lists and their origin but leaves the active vault and entry ids alone;
// withPasswordsSnapshot is the variant that also resolves the selection.
WorkspaceState readPasswords(const QString& root, const WorkspaceState& state) {
  PasswordsSnapshot snapshot = PasswordsModuleStorage::read(root, *state.passwordEntries, *state.passwordVaults);
  return state.copyWith({.passwordVaults = makeSharedList(std::move(snapshot.vaults)),
                         .passwordEntries = makeSharedList(std::move(snapshot.entries)),
                         .passwordEntriesOrigin = snapshot.entriesOrigin});
}

PasswordsSnapshot readPasswordsSnapshot(const QString& root, const WorkspaceState& state) {
  return PasswordsModuleStorage::read(root, *state.passwordEntries, *state.passwordVaults);
}

WorkspaceState readCanvases(const QString& root, const WorkspaceState& state) {
  return state.copyWith(
      {.canvasWorkspaces = makeSharedList(CanvasesModuleStorage::read(root, *state.canvasWorkspaces))});
}

WorkspaceState readResources(const QString& root, const WorkspaceState& state) {
  return withResources(state, ResourcesModuleStorage::read(root, resourceCollectionsOf(state)));
}

WorkspaceState withResources(const WorkspaceState& state, ResourceCollections read) {
  return state.copyWith({.resourceNamespaces = makeSharedList(std::move(read.namespaces)),
                         .resourceHosts = makeSharedList(std::move(read.hosts)),
                         .resources = makeSharedList(std::move(read.resources)),
                         .resourcePorts = makeSharedList(std::move(read.ports)),
                         .resourcePortPlans = makeSharedList(std::move(read.portPlans)),
                         .resourceRedisDatabasePlans = makeSharedList(std::move(read.redisDatabasePlans)),
                         .resourceRedisDatabaseUsages = makeSharedList(std::move(read.redisDatabaseUsages)),
                         .resourceTopologyPositions = makeSharedList(std::move(read.topologyPositions))});
}

void writePasswords(const QString& root, const WorkspaceState& state, bool rebuildVaultFiles) {
  // An origin that matches no unlock writes the index alone.
  PasswordsModuleStorage::write(root, *state.passwordVaults, *state.passwordEntries,
                                rebuildVaultFiles ? state.passwordEntriesOrigin : PasswordEntriesOrigin{});
}

WorkspaceState withPasswordsSnapshot(const WorkspaceState& state, PasswordsSnapshot snapshot) {
  return withPasswordsLists(state, makeSharedList(std::move(snapshot.vaults)),
                            makeSharedList(std::move(snapshot.entries)), snapshot.entriesOrigin);
}

WorkspaceState withPasswordsLists(const WorkspaceState& state, SharedList<PasswordVault> vaults,
                                  SharedList<PasswordEntry> entries, const PasswordEntriesOrigin& origin) {
  const QString vaultId = password_selection::resolveNextActivePasswordVaultId(*vaults, state.activePasswordVaultId);
  // Uses the vault id just resolved, not the state's old one, so that a changed vault also decides
  // which entry may stay active.
  const QString entryId =
      password_selection::resolveNextActivePasswordEntryId(*entries, vaultId, state.activePasswordEntryId);
  // The lists are moved away only here, after both ids have been resolved from them.
  return state.copyWith({.activePasswordVaultId = vaultId,
                         .activePasswordEntryId = entryId,
                         .passwordVaults = std::move(vaults),
                         .passwordEntries = std::move(entries),
                         .passwordEntriesOrigin = origin});
}

namespace {

std::mutex& publishedMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold publishedMutex for as long as they use the returned reference.
QHash<QString, SharedList<CanvasWorkspace>>& publishedByRoot() {
  static QHash<QString, SharedList<CanvasWorkspace>> lists;
  return lists;
}

}  // namespace

void writeCanvases(const QString& root, const WorkspaceState& state) {
  // Holds its own share of the list, so the file write runs outside the lock and a publish in the
  // meantime can't free it. A published empty list is not null and is written as empty.
  const SharedList<CanvasWorkspace> published = publishedCanvases(root);
  CanvasesModuleStorage::write(root, published ? *published : *state.canvasWorkspaces);
}

void publishCanvases(const QString& root, SharedList<CanvasWorkspace> workspaces) {
  std::lock_guard lock(publishedMutex());
  publishedByRoot().insert(PathUtils::trimTrailingSeparators(root), std::move(workspaces));
}

SharedList<CanvasWorkspace> publishedCanvases(const QString& root) {
  std::lock_guard lock(publishedMutex());
  // A root without an entry gives a null list and adds nothing to the table.
  return publishedByRoot().value(PathUtils::trimTrailingSeparators(root));
}

void writeResources(const QString& root, const WorkspaceState& state) {
  ResourcesModuleStorage::write(root, resourceCollectionsOf(state));
}

ResourceCollections resourceCollectionsOf(const WorkspaceState& state) {
  // Filled by position, so the order has to follow the fields of ResourceCollections. Copies every
  // list; none of the eight pointers may be null.
  return {*state.resourceNamespaces, *state.resourceHosts,      *state.resources,
          *state.resourcePorts,      *state.resourcePortPlans,  *state.resourceRedisDatabasePlans,
          *state.resourceRedisDatabaseUsages, *state.resourceTopologyPositions};
}

}  // namespace workspace_module_storages
