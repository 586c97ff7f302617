/*
 * Checks that WorkspaceStore carries passwords, canvases and resources through a full read and
 * write. One root is seeded by the first read, then changed step by step: a resource host is
 * added, then a password vault, and a last read must return both. Password and canvas storage keep
 * state outside the fixture, so it is cleared around the test.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"
#include "features/canvases/infrastructure/canvases_module_storage.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

class StoreModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateProfile(env, dir.path());
    env.set("APPDATA", dir.file("roaming"));
    WorkspaceStore::resetLastRootPath();
    WorkspaceStore::configureRoot(root());
    PasswordsModuleStorage::lock();
  }
  // Runs while dir still exists, so root() names the same folder whose ids are forgotten.
  void TearDown() override {
    PasswordsModuleStorage::lock();
    CanvasesModuleStorage::forgetKnownIds(root());
  }
  QString root() const { return dir.file("root"); }

  TempDir dir;
  EnvGuard env;
};

}  // namespace

TEST_F(StoreModulesTest, ReadAndWriteCarryPasswordsCanvasesAndResources) {
  const auto loaded = WorkspaceStore::read();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/canvases/默认/Weekly Plan.excalidraw")).isFile());
  ASSERT_EQ(loaded->canvasWorkspaces->size(), 1u);
  EXPECT_EQ(loaded->canvasWorkspaces->front().canvasOrder,
            (QStringList{"canvas-ia", "canvas-editor", "canvas-weekly"}));
  EXPECT_EQ(*loaded->resourceNamespaces, *WorkspaceSeed::build().resourceNamespaces);
  // The seed brings no vaults; the folder checked next comes from configureRoot.
  EXPECT_TRUE(loaded->passwordVaults->empty());
  EXPECT_TRUE(QFileInfo(root() + "/passwords").isDir());

  // resources.json only with the scope's resources flag.
  ResourceHost host;
  host.id = "resource-host-1";
  host.namespace_ = QStringLiteral("默认");
  host.name = "db1";
  const WorkspaceState changed = loaded->copyWith({.resourceHosts = makeSharedList<ResourceHost>({host})});
  WorkspaceWriteScope scope;
  scope.resources = false;
  WorkspaceStore::write(changed, scope);
  // The host is in the state, but the flag holds its file back.
  EXPECT_FALSE(QFileInfo::exists(root() + "/resources/resources.json"));
  WorkspaceStore::write(changed, WorkspaceWriteScope::all());
  EXPECT_TRUE(QFileInfo::exists(root() + "/resources/resources.json"));

  // A vault created while the module is not set up reaches the legacy folders.
  PasswordVault vault;
  vault.id = "password-vault-1";
  vault.name = "Work";
  // Built on changed, so the host is written again and the last read finds host and vault
  // together.
  WorkspaceStore::write(changed.copyWith({.passwordVaults = makeSharedList<PasswordVault>({vault})}),
                        WorkspaceWriteScope::all());
  EXPECT_TRUE(QFileInfo(root() + "/passwords/Work/meta.json").isFile());

  const auto again = WorkspaceStore::read();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again->resourceHosts, std::vector<ResourceHost>{host});
  ASSERT_EQ(again->passwordVaults->size(), 1u);
  // The vault above was given no format; reading the legacy folder yields plaintext.
  EXPECT_EQ(again->passwordVaults->front().format, "plaintext");
}
