/*
 * Takes a workspace state through the module readers and writers against a temporary directory.
 * Each reader receives a state and returns one for the next, so nested calls run from the inside
 * out: passwords, canvases, resources. The test first reads an empty directory on top of the seed,
 * then writes an added host and reads it back.
 */
#include "workspace/workspace_module_storages.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include "workspace/workspace_seed.h"
#include "features/canvases/infrastructure/canvases_module_storage.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "support/test_support.h"

using namespace workspace_module_storages;
using testing_support::TempDir;

TEST(WorkspaceModuleStorages, SeedFallbacksReadWriteAndReadBack) {
  TempDir dir;
  PasswordsModuleStorage::lock();
  const WorkspaceState seed = WorkspaceSeed::build();
  WorkspaceState state = readResources(dir.path(), readCanvases(dir.path(), readPasswords(dir.path(), seed)));

  EXPECT_TRUE(state.passwordVaults->empty());
  EXPECT_EQ(state.passwordEntriesOrigin.generation, 0u);
  ASSERT_EQ(state.canvasWorkspaces->size(), 1u);
  EXPECT_EQ(state.canvasWorkspaces->front().id, "canvas-workspace-default");
  EXPECT_EQ(state.canvasWorkspaces->front().relativePath, QStringLiteral("canvases/默认"));
  EXPECT_EQ(*state.resourceNamespaces, *seed.resourceNamespaces);
  // Reading alone leaves no file behind; the namespaces above came from the fallback state.
  EXPECT_FALSE(QFileInfo::exists(dir.file("resources/resources.json")));

  // A persist with a new host writes resources.json; the next read gives it back.
  ResourceHost host;
  host.id = "resource-host-1";
  host.namespace_ = QStringLiteral("默认");
  host.name = "db1";
  state = state.copyWith({.resourceHosts = makeSharedList<ResourceHost>({host})});
  writePasswords(dir.path(), state);
  writeCanvases(dir.path(), state);
  writeResources(dir.path(), state);
  // Starts from the seed, not from state, so the host below can come only from disk.
  const WorkspaceState again = readResources(dir.path(), readCanvases(dir.path(), seed));
  EXPECT_EQ(*again.resourceHosts, std::vector<ResourceHost>{host});
  EXPECT_EQ(*again.canvasWorkspaces, *state.canvasWorkspaces);
  CanvasesModuleStorage::forgetKnownIds(dir.path());
}
