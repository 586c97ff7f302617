// The passwords route against the desktop keyring: gnome-keyring on a private
// bus whose login keyring is locked, as after a fresh login, reached through
// the host's credential channel; its unlock prompts are answered by a
// stand-in for the desktop's prompter.

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "features/passwords/infrastructure/password_quick_unlock.h"
#include "features/passwords/passwords_test_support.h"
#include "features/passwords/presentation/passwords_page.h"
#include "features/passwords/presentation/passwords_route_session.h"
#include "support/private_keyring.h"

using namespace passwords_test;
using testing_support::EnvGuard;
using testing_support::PrivateKeyring;
using testing_support::ShellHarness;
using testing_support::TempDir;

namespace {

class PasswordsKeyringExternal : public ::testing::Test {
 protected:
  void SetUp() override {
    keyring = std::make_unique<PrivateKeyring>(env, dir.path());
    if (!keyring->unavailable().isEmpty()) GTEST_SKIP() << keyring->unavailable().toStdString();
    PasswordsModuleStorage::lock();
    root = dir.file("data");
    makeFixtureRoot(root);
    store = std::make_shared<SecretServiceCredentialStore>(keyring->bus().connect(QStringLiteral("store")));
  }
  void TearDown() override {
    harness.reset();
    passwords_test::waitForRootQueue();
    PasswordsModuleStorage::lock();
  }

  // The program's start: the overview route, the module read as the load
  // reads it, the host's credential channel; the first frame's checks run.
  void start() {
    harness = shellOnRoot(root, WorkspaceRoute::overview, store);
    harness->shell().show();
    ASSERT_TRUE(spinUntil([&] { return session()->status().has_value(); }));
  }
  PasswordsRouteSession* session() { return PasswordsRouteSession::of(harness->shell()); }
  PasswordsPage* page() { return qobject_cast<PasswordsPage*>(harness->shell().currentRouteContent()); }

  TempDir dir;
  EnvGuard env;
  std::unique_ptr<PrivateKeyring> keyring;
  QString root;
  std::shared_ptr<SecretServiceCredentialStore> store;
  std::unique_ptr<ShellHarness> harness;
};

}  // namespace

// A start with the keyring locked shows no keyring prompt and still offers
// "快速解锁"; the keyring asks to be unlocked only when that is pressed, and
// the gate says it waits meanwhile. A cancelled prompt keeps the offer.
TEST_F(PasswordsKeyringExternal, StartUpNeverPromptsQuickUnlockDoes) {
  ASSERT_TRUE(store->write(root, kMaster));
  keyring->lock();
  start();
  EXPECT_EQ(keyring->prompts, QStringList{});
  EXPECT_TRUE(keyring->locked());
  EXPECT_TRUE(session()->quickUnlockOffered());
  // Another root without a credential is not offered, without a prompt either.
  EXPECT_FALSE(passwordQuickUnlockAvailable(dir.file("other root")));
  EXPECT_EQ(keyring->prompts, QStringList{});

  harness->controller().setRoute(WorkspaceRoute::passwords);
  ASSERT_NE(page(), nullptr);
  ASSERT_EQ(page()->currentView(), page()->unlockGate().page);
  QPushButton* quick = page()->unlockGate().secondary;
  ASSERT_TRUE(quick->isVisible());

  QStringList shownDuringPrompt;
  keyring->onPrompt = [&] { shownDuringPrompt << page()->unlockGate().primary->text(); };
  keyring->answer = PrivateKeyring::Answer::cancel;
  QTest::mouseClick(quick, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !session()->gateBusy(); }));
  EXPECT_EQ(keyring->prompts, QStringList{"password"});
  EXPECT_EQ(shownDuringPrompt, QStringList{"等待系统密钥环…"});
  EXPECT_EQ(session()->gateView(), PasswordGateView::locked);
  EXPECT_EQ(session()->gateMessage().value_or(QString()),
            "未能从系统密钥环读取快速解锁凭据，请重试或手动输入主密码。");
  EXPECT_TRUE(quick->isVisible());
  EXPECT_TRUE(keyring->locked());

  keyring->answer = PrivateKeyring::Answer::unlock;
  QTest::mouseClick(quick, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !session()->gateBusy(); }));
  EXPECT_EQ(keyring->prompts, (QStringList{"password", "password"}));
  EXPECT_EQ(session()->gateView(), PasswordGateView::entries);
  EXPECT_EQ(harness->shell().visiblePlanMessage(), "已通过系统安全存储快速解锁。");
  EXPECT_EQ(harness->state().passwordEntries->size(), 3u);
}
