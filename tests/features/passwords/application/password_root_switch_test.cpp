// The master-password session across data-root switches of the bootstrap:
// coming back to a root finds it locked, and an edit made just before the
// switch still reaches the old root's vault file.

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "features/passwords/application/workspace_controller_passwords.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/infrastructure/password_secure_session.h"
#include "features/passwords/passwords_test_support.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/bootstrap/ombrix_bootstrap.h"

using namespace passwords_test;
using Actions = WorkspaceControllerPasswordsActions;

namespace {

// Runs the real bootstrap from root A to B and back. The root remembered by the store and the
// password session are both process-wide, so they are reset before the bootstrap is made, and the
// session is locked again at the end.
TEST(PasswordRootSwitchTest, SwitchingAwayAndBackFindsTheRootLocked) {
  testing_support::TempDir dir;
  testing_support::EnvGuard env;
  testing_support::isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  PasswordsModuleStorage::lock();
  const QString rootA = dir.file("a");
  const QString rootB = dir.file("b");
  for (const QString& root : {rootA, rootB}) WorkspaceStore::ensureRootStructure(root);
  makeFixtureRoot(rootA);
  // Set before the bootstrap exists, so that it starts on A. B has the folder structure but no
  // password fixture.
  WorkspaceStore::configureRoot(rootA);

  OmbrixBootstrap::Options options;
  options.gatewayFactory = defaultStateGatewayFactory();
  OmbrixBootstrap bootstrap(std::move(options));
  // The stage changes through events on this thread, so the test spins until it is ready, here and
  // after each switch.
  ASSERT_TRUE(spinUntil([&] { return bootstrap.stage() == BootstrapStage::ready; }));
  // Used up to the first switch. After that the controller is asked from the bootstrap again,
  // since each root has its own.
  WorkspaceController* a = bootstrap.controller();
  ASSERT_TRUE(waitFor(Actions::unlockPasswordModule(*a, kMaster)));
  EXPECT_TRUE(PasswordSecureSession::instance().isUnlockedFor(rootA));
  // An edit right before the switch reaches the vault file of A.
  const PasswordEntry bank = *std::find_if(a->state().passwordEntries->begin(), a->state().passwordEntries->end(),
                                           [](const PasswordEntry& e) { return e.title == "Bank"; });
  Actions::apply(*a, Actions::updatePasswordEntry(a->state(), bank.account, bank.id, false, "", bank.password, {},
                                                  "Bank (before switch)", bank.vaultId, bank.website));

  // Nothing waits between the edit and this call; the switch itself has to see the edit written
  // while A is still unlocked.
  waitFor(bootstrap.switchDataRoot(rootB));
  ASSERT_TRUE(spinUntil([&] { return bootstrap.stage() == BootstrapStage::ready; }));
  EXPECT_FALSE(PasswordSecureSession::instance().unlocked());
  EXPECT_FALSE(waitFor(Actions::inspectPasswordModule(*bootstrap.controller())).unlocked);

  waitFor(bootstrap.switchDataRoot(rootA));
  ASSERT_TRUE(spinUntil([&] { return bootstrap.stage() == BootstrapStage::ready; }));
  const PasswordModuleStatus back = waitFor(Actions::inspectPasswordModule(*bootstrap.controller()));
  // The module is recognised as set up although it is locked; coming back must not bring the old
  // session or its entries with it.
  EXPECT_EQ(back.storageMode, PasswordStorageMode::kdbxVaults);
  EXPECT_FALSE(back.unlocked);
  EXPECT_TRUE(bootstrap.controller()->state().passwordEntries->empty());
  // The vault file is read directly below, so pending writes have to be finished first.
  bootstrap.controller()->persistChain().waitForFinished();
  passwords_test::waitForRootQueue();

  const KdbxDatabase db =
      KdbxReader::open(testing_support::readBytes(rootA + "/passwords/secure/Work-password-vault-1.kdbx"), kMaster);
  QStringList stored;
  for (const KdbxEntry* e : db.rootGroup()->allEntries()) stored << e->string(KdbxEntry::kTitle);
  EXPECT_TRUE(stored.contains("Bank (before switch)")) << stored.join(",").toStdString();
  PasswordsModuleStorage::lock();
}

}  // namespace
