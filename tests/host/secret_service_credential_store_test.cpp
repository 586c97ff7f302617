// The quick-unlock credential in a real Secret Service: gnome-keyring on a
// private bus with a throw-away keyring in a temporary HOME. Skipped where
// dbus-daemon or gnome-keyring-daemon is missing.

#include "host/quick_unlock_credential_store.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <memory>
#include <utility>
#include <vector>

#include "features/passwords/infrastructure/password_quick_unlock.h"
#include "host/host_channels.h"
#include "support/platform_fakes.h"
#include "support/private_keyring.h"
#include "support/private_session_bus.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyring = std::make_unique<PrivateKeyring>(env, dir.path());
    if (!keyring->unavailable().isEmpty()) GTEST_SKIP() << keyring->unavailable().toStdString();
  }

  TempDir dir;
  EnvGuard env;
  std::unique_ptr<PrivateKeyring> keyring;
};

TEST_F(SecretServiceTest, SaveReadDeletePerRootThroughTheChannel) {
  auto store = std::make_shared<SecretServiceCredentialStore>();
  MethodChannelRegistry registry;
  registerHostChannels(registry, {nullptr, nullptr, store});
  const QString channel = QString::fromLatin1(channel_names::kPasswordSecureStore);
  auto call = [&](const QString& method, const QString& root, const QVariant& password = QVariant()) {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("storageRootPath"), root);
    if (password.isValid()) arguments.insert(QStringLiteral("password"), password);
    return registry.invokeHost(channel, method, arguments);
  };
  const QString rootA = dir.file(QStringLiteral("数据 A"));
  const QString rootB = dir.file(QStringLiteral("数据 B"));
  const QString password = QStringLiteral("主密码-😀-𠜎");

  EXPECT_FALSE(call(QStringLiteral("hasPassword"), rootA).value().toBool());
  EXPECT_TRUE(call(QStringLiteral("deletePassword"), rootA).value().toBool());
  ASSERT_TRUE(call(QStringLiteral("savePassword"), rootA, password).value().toBool());
  EXPECT_TRUE(call(QStringLiteral("hasPassword"), rootA).value().toBool());
  EXPECT_FALSE(call(QStringLiteral("hasPassword"), rootB).value().toBool());
  EXPECT_EQ(call(QStringLiteral("readPassword"), rootA).value().toString(), password);
  EXPECT_FALSE(call(QStringLiteral("readPassword"), rootB).value().isValid());

  // Replacing keeps one credential per root.
  ASSERT_TRUE(call(QStringLiteral("savePassword"), rootA, QStringLiteral("second")).value().toBool());
  EXPECT_EQ(call(QStringLiteral("readPassword"), rootA).value().toString(), QStringLiteral("second"));

  // Nothing of the secret is kept in clear in the profile.
  QDirIterator files(dir.path() + QStringLiteral("/home"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QByteArray bytes = readBytes(files.next());
    EXPECT_FALSE(bytes.contains(QByteArrayLiteral("second"))) << files.filePath().toStdString();
  }

  EXPECT_TRUE(call(QStringLiteral("deletePassword"), rootA).value().toBool());
  EXPECT_FALSE(call(QStringLiteral("hasPassword"), rootA).value().toBool());
  EXPECT_TRUE(call(QStringLiteral("deletePassword"), rootA).value().toBool());
}

// The password module's quick-unlock functions on the application side,
// through the host's channel, into the keyring.
TEST_F(SecretServiceTest, QuickUnlockFunctionsEndToEnd) {
  auto store = std::make_shared<SecretServiceCredentialStore>();
  MethodChannelRegistry registry;
  registerHostChannels(registry, {nullptr, nullptr, store});
  ChannelRegistryGuard guard(&registry);
  const QString root = dir.file(QStringLiteral("vaults root"));
  const QString password = QStringLiteral("quick-unlock-master-7c1e");
  EXPECT_FALSE(passwordQuickUnlockAvailable(root));
  EXPECT_EQ(readPasswordQuickUnlock(root), std::nullopt);
  EXPECT_FALSE(savePasswordQuickUnlock(root, QString()));
  EXPECT_TRUE(savePasswordQuickUnlock(QStringLiteral("  ") + root + QStringLiteral(" "), password));
  EXPECT_TRUE(passwordQuickUnlockAvailable(root));
  EXPECT_EQ(readPasswordQuickUnlock(root), password);
  const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
  QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QByteArray bytes = readBytes(files.next());
    EXPECT_FALSE(bytes.contains(password.toUtf8())) << files.filePath().toStdString();
    EXPECT_FALSE(bytes.contains(utf16)) << files.filePath().toStdString();
  }
  clearPasswordQuickUnlock(root);
  EXPECT_FALSE(passwordQuickUnlockAvailable(root));
  EXPECT_EQ(readPasswordQuickUnlock(root), std::nullopt);
}

// Whether a credential is stored is answered by an item search, which sees
// the items of a locked keyring without unlocking it: no prompt. Reading the
// secret asks the keyring to unlock (its prompt), and a cancelled prompt
// hands nothing out and leaves the credential in place.
TEST_F(SecretServiceTest, AvailabilityNeverPromptsReadingDoes) {
  SecretServiceCredentialStore store(keyring->bus().connect(QStringLiteral("store")));
  const QString root = dir.file(QStringLiteral("数据 root"));
  ASSERT_TRUE(store.write(root, QStringLiteral("master-7c1e")));
  keyring->lock();
  ASSERT_TRUE(keyring->locked());

  EXPECT_TRUE(store.has(root));
  EXPECT_FALSE(store.has(dir.file(QStringLiteral("another root"))));
  EXPECT_EQ(keyring->prompts, QStringList{});
  EXPECT_TRUE(keyring->locked());

  keyring->answer = PrivateKeyring::Answer::cancel;
  EXPECT_EQ(store.read(root), QString());
  EXPECT_EQ(keyring->prompts, QStringList{"password"});
  EXPECT_TRUE(keyring->locked());
  EXPECT_TRUE(store.has(root));

  keyring->answer = PrivateKeyring::Answer::unlock;
  EXPECT_EQ(store.read(root), QStringLiteral("master-7c1e"));
  EXPECT_EQ(keyring->prompts, (QStringList{"password", "password"}));
  EXPECT_FALSE(keyring->locked());
}

// Whether libsecret (qtkeychain's way into the Secret Service) is loaded in
// this process.
bool libsecretLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsecret-1.so");
}

// When the Secret Service answers that it holds no item for the root, that
// answer stands: qtkeychain stores there too, so reading through it (which
// loads libsecret and opens an encrypted session, at every start) would find
// nothing. On a KDE desktop qtkeychain may keep the item in KWallet, so there
// the password is still read.
TEST_F(SecretServiceTest, AnAbsentItemIsReadOnlyWhereKWalletMayHoldIt) {
  SecretServiceCredentialStore store;
  const QString absent = dir.file(QStringLiteral("absent root"));
  struct Desktop {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    bool reads;
  };
  // Rows without a read come first: libsecret stays loaded once it was.
  const std::vector<Desktop> desktops = {
      {"none", {}, false},
      {"GNOME", {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"DESKTOP_SESSION", "gnome"}}, false},
      {"XFCE", {{"XDG_CURRENT_DESKTOP", "XFCE"}}, false},
      {"Plasma", {{"XDG_CURRENT_DESKTOP", "KDE"}, {"KDE_SESSION_VERSION", "5"}, {"KDE_FULL_SESSION", "true"}}, true},
  };
  ASSERT_FALSE(libsecretLoaded()) << "libsecret was loaded before the test";
  for (const Desktop& desktop : desktops) {
    SCOPED_TRACE(desktop.name);
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"}) {
      env.unset(name);
    }
    for (const auto& [name, value] : desktop.variables) env.set(name, QString::fromLatin1(value));
    EXPECT_FALSE(store.has(absent));
    EXPECT_EQ(libsecretLoaded(), desktop.reads);
  }
}

}  // namespace

namespace {

// Without a Secret Service every operation fails, and nothing is written in
// clear instead.
TEST(SecretServiceMissingTest, FailsWithoutAPlainTextFallback) {
  PrivateSessionBus bus;
  if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon not available";
  if (!claimSecretServiceClient()) GTEST_SKIP() << "the Secret Service client is bound to another bus; run alone";
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  env.set("XDG_RUNTIME_DIR", dir.path());
  env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
  keepProcessWhenPrivateBusEnds();
  SecretServiceCredentialStore store;
  const QString root = dir.file(QStringLiteral("root"));
  EXPECT_FALSE(store.write(root, QStringLiteral("plain-secret-value")));
  EXPECT_EQ(store.read(root), QString());
  EXPECT_FALSE(store.has(root));
  QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    EXPECT_FALSE(readBytes(files.next()).contains(QByteArrayLiteral("plain-secret-value")))
        << files.filePath().toStdString();
  }
}

}  // namespace
