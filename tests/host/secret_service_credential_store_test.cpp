// The quick-unlock credential in a real Secret Service: gnome-keyring on a
// private bus with a throw-away keyring in a temporary HOME. Skipped where
// dbus-daemon or gnome-keyring-daemon is missing.

#include "host/quick_unlock_credential_store.h"

#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <utility>

#include "features/passwords/infrastructure/password_quick_unlock.h"
#include "host/host_channels.h"
#include "support/platform_fakes.h"
#include "support/private_session_bus.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// The Secret Service client binds to the first session bus its process uses,
// so only the first test of a process that reaches it sees its own private
// bus. ctest runs every test in a process of its own.
bool claimSecretServiceClient() {
  static bool used = false;
  return !std::exchange(used, true);
}

// GLib's shared session-bus connection, which the Secret Service client
// uses, ends the whole process when its bus goes away. The private bus goes
// away at the end of the test, so the connection is made here first, to the
// private bus (DBUS_SESSION_BUS_ADDRESS must be set), and told to stay quiet.
void keepProcessWhenPrivateBusEnds() {
  void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW);
  if (!gio) return;
  using BusGetSync = void* (*)(int busType, void* cancellable, void** error);
  using SetExitOnClose = void (*)(void* connection, int exitOnClose);
  auto busGetSync = reinterpret_cast<BusGetSync>(dlsym(gio, "g_bus_get_sync"));
  auto setExitOnClose = reinterpret_cast<SetExitOnClose>(dlsym(gio, "g_dbus_connection_set_exit_on_close"));
  if (!busGetSync || !setExitOnClose) return;
  constexpr int kSessionBus = 2;  // G_BUS_TYPE_SESSION
  // The reference is kept: the connection lives for the rest of the process.
  if (void* connection = busGetSync(kSessionBus, nullptr, nullptr)) setExitOnClose(connection, 0);
}

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "gnome-keyring-daemon not installed";
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon not available";
    if (!claimSecretServiceClient()) GTEST_SKIP() << "the Secret Service client is bound to another bus; run alone";
    isolateProfile(env, dir.path());
    env.set("XDG_RUNTIME_DIR", dir.path());
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    keepProcessWhenPrivateBusEnds();
    keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    keyring.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                           QStringLiteral("--components=secrets")});
    if (!keyring.waitForStarted(5000)) GTEST_SKIP() << "gnome-keyring-daemon did not start";
    // The keyring's password arrives on standard input.
    keyring.write("keyring-test-password");
    keyring.waitForBytesWritten(5000);
    keyring.closeWriteChannel();
    QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    QElapsedTimer clock;
    clock.start();
    while (!watcher.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")) &&
           clock.elapsed() < 10000) {
      if (keyring.state() == QProcess::NotRunning) break;
      QThread::msleep(50);
    }
    if (!watcher.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
      GTEST_SKIP() << "the Secret Service did not come up: " << keyring.readAllStandardError().toStdString();
    }
  }
  void TearDown() override {
    if (keyring.state() != QProcess::NotRunning) {
      keyring.terminate();
      if (!keyring.waitForFinished(3000)) {
        keyring.kill();
        keyring.waitForFinished(3000);
      }
    }
  }

  TempDir dir;
  EnvGuard env;
  PrivateSessionBus bus;
  QProcess keyring;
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
  QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    EXPECT_FALSE(readBytes(files.next()).contains(QByteArrayLiteral("plain-secret-value")))
        << files.filePath().toStdString();
  }
}

}  // namespace
