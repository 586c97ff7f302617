#pragma once

// The module storages of passwords, canvases and resources as the workspace
// store's read and write call them: each read lays its module over the given
// state (the state's own lists serve as fallbacks), each write takes the
// module's lists from the state. Synchronous; called inside the root's serial
// queue like every other step of the store's read and write.

#include <QString>

#include "workspace/workspace_state.h"
#include "features/passwords/domain/password_records.h"
#include "features/resources/infrastructure/resources_module_storage.h"

namespace workspace_module_storages {

// Vaults and entries (with the origin of the entries).
WorkspaceState readPasswords(const QString& root, const WorkspaceState& state);
// The same read, the state's lists serving as the legacy fallbacks.
PasswordsSnapshot readPasswordsSnapshot(const QString& root, const WorkspaceState& state);
// Canvas workspaces; a tree without workspaces receives the state's list.
WorkspaceState readCanvases(const QString& root, const WorkspaceState& state);
// The eight resource collections.
WorkspaceState readResources(const QString& root, const WorkspaceState& state);

// Every persist whose scope has the passwords flag: passwords before
// canvases. Without `rebuildVaultFiles` only the index (or the legacy
// folders) is written, whatever the session holds.
void writePasswords(const QString& root, const WorkspaceState& state, bool rebuildVaultFiles = true);
// The read of a password reload laid over `state`: the read lists and their
// origin, the active vault and entry resolved with the state's current ones
// as preferences (an empty active entry stays an explicit "none").
WorkspaceState withPasswordsSnapshot(const WorkspaceState& state, PasswordsSnapshot snapshot);
// The same with the read's lists already shared (made on the worker).
WorkspaceState withPasswordsLists(const WorkspaceState& state, SharedList<PasswordVault> vaults,
                                  SharedList<PasswordEntry> entries, const PasswordEntriesOrigin& origin);
// Writes the canvas list the UI thread published last for the root (see
// publishCanvases), else the state's own list.
void writeCanvases(const QString& root, const WorkspaceState& state);

// The canvases tree has three writers (the persist, the structural canvas
// actions and the scene saves), all on the root's queue; a persist reaches
// the queue only at its turn in the persist chain, so the list its state
// captured may be older than what an action wrote meanwhile. The canvas
// actions publish every list they put into the state here (on the UI
// thread, before their own writes are queued), and the persist writes the
// list published last. The load publishes what it read.
void publishCanvases(const QString& root, SharedList<CanvasWorkspace> workspaces);
// Null when nothing was published for the root.
SharedList<CanvasWorkspace> publishedCanvases(const QString& root);
// Only when the scope's resources flag is set.
void writeResources(const QString& root, const WorkspaceState& state);

ResourceCollections resourceCollectionsOf(const WorkspaceState& state);
// The state with the collections read in place of its resource lists.
WorkspaceState withResources(const WorkspaceState& state, ResourceCollections read);

}  // namespace workspace_module_storages
