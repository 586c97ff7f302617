// Second processes on one data root: the program holds its root, so a
// second program (here the real bootstrap in this process, with another
// profile whose launcher names the same root) reads and writes nothing
// there, says who holds it, and takes the root over once the first has
// died. And the program closed while its notes scan of 10,000 notes runs
// ends cleanly.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

#include <atomic>
#include <memory>

#include "shell/api/module_registry.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/bootstrap/root_selection_screen.h"
#include "shell/frame/desktop_shell_factory.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"
#include "workspace/data_root_lock.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

// The environment of a program with its own profile folder under `home`.
QProcessEnvironment profileEnvironment(const QString& home, const QString& runtime) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.remove(QStringLiteral("APPDATA"));
  env.remove(QStringLiteral("USERPROFILE"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  QDir().mkpath(home);
  QDir().mkpath(runtime);
  return env;
}

void writeLauncher(const QString& home, const QString& root) {
  Json launcher = Json::object();
  launcher["rootPath"] = root.toStdString();
  writeText(home + QStringLiteral("/.config/Ombrix/launcher.json"), prettyJson(launcher));
}

void stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(5000);
}

}  // namespace

TEST(RootLockExternal, ASecondProgramOnTheRootWritesNothingThereAndTakesItOverOnceTheFirstDied) {
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vantry");
  ASSERT_TRUE(QFile::exists(program)) << "vantry not built";
  TempDir dir;
  const QString root = dir.file("shared root");
  WorkspaceStore::ensureRootStructure(root);

  // The first program, on a profile whose launcher names the root.
  const QString firstHome = dir.file("first");
  writeLauncher(firstHome, root);
  QProcess first;
  first.setProcessEnvironment(profileEnvironment(firstHome, dir.file("first-run")));
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  QElapsedTimer clock;
  clock.start();
  std::optional<DataRootLockHolder> holder;
  while (clock.elapsed() < 20000) {
    holder = DataRootLock::readHolder(root);
    if (holder && holder->pid == first.processId()) break;
    first.waitForFinished(50);
  }
  ASSERT_TRUE(holder && holder->pid == first.processId()) << first.readAllStandardError().toStdString();
  EXPECT_EQ(holder->host, QSysInfo::machineHostName());
  EXPECT_FALSE(holder->user.isEmpty());

  // The second program: another profile naming the same root.
  EnvGuard env;
  isolateProfile(env, dir.file("second"));
  WorkspaceStore::resetLastRootPath();
  writeLauncher(dir.file("second/home"), root);
  MethodChannelRegistry channels;
  ChannelRegistryGuard guard(&channels);
  auto gateways = std::make_shared<std::atomic<int>>(0);
  OmbrixBootstrap::Options options;
  options.gatewayFactory = [gateways, real = defaultStateGatewayFactory()](const QString& r) {
    ++*gateways;
    return real(r);
  };
  auto bootstrapHolder = std::make_shared<QPointer<OmbrixBootstrap>>();
  options.shellFactory = desktopShellFactory(bootstrapHolder);
  auto second = std::make_unique<OmbrixBootstrap>(std::move(options));
  *bootstrapHolder = second.get();
  second->resize(1280, 720);
  second->show();
  ASSERT_EQ(second->stage(), BootstrapStage::selectRoot) << second->message().value_or("").toStdString();
  EXPECT_EQ(second->message(), DataRootLockedError::messageFor(holder));
  EXPECT_TRUE(second->message()->contains(QString::number(first.processId())));
  EXPECT_TRUE(second->rootSelectionScreen()->quitButton()->isVisible());
  EXPECT_EQ(second->rootSelectionScreen()->pathText(), root);
  // No workspace was made for the root: nothing of it was read or written.
  EXPECT_EQ(gateways->load(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  // The first program dies without letting the root go; its lock names a
  // process that no longer runs, and the second takes the root over.
  first.kill();
  ASSERT_TRUE(first.waitForFinished(5000));
  ASSERT_TRUE(QFileInfo::exists(DataRootLock::filePath(root)));
  QTest::mouseClick(second->rootSelectionScreen()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return second->stage() == BootstrapStage::ready; }))
      << second->message().value_or("").toStdString();
  EXPECT_EQ(DataRootLock::readHolder(root).value_or(DataRootLockHolder{}).pid, QCoreApplication::applicationPid());
  ASSERT_TRUE(waitUntil([&] { return !second->controller()->deferredLoadPending(); }));
  second.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(QFileInfo::exists(DataRootLock::filePath(root)));
  stop(first);
}

// The user closes the window while the load's notes scan of 10,000 notes
// still runs: the program stops the scan, writes what it holds and ends
// with success, its root let go.
TEST(QuitDuringScanExternal, ClosingTheWindowWhileTenThousandNotesAreScannedEndsTheProgramCleanly) {
  const QString driver = QCoreApplication::applicationDirPath() + QStringLiteral("/quit_during_scan_driver");
  ASSERT_TRUE(QFile::exists(driver)) << "quit_during_scan_driver not built";
  TempDir dir;
  const QString root = dir.file("root");
  WorkspaceStore::ensureRootStructure(root);
  for (int folder = 0; folder < 100; ++folder) {
    const QString path = root + QStringLiteral("/notes/folder %1").arg(folder, 3, 10, QLatin1Char('0'));
    QDir().mkpath(path);
    for (int note = 0; note < 100; ++note) {
      QFile file(path + QStringLiteral("/note %1.md").arg(note, 3, 10, QLatin1Char('0')));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArrayLiteral("# A note of the scan\n\nSome words to read, some more words to read.\n"));
    }
  }
  const QString home = dir.file("home");
  writeLauncher(home, root);
  QProcess process;
  process.setProcessEnvironment(profileEnvironment(home, dir.file("run")));
  process.start(driver, {});
  ASSERT_TRUE(process.waitForStarted(5000));
  ASSERT_TRUE(process.waitForFinished(120000)) << "the program did not end";
  const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
  const QString err = QString::fromLocal8Bit(process.readAllStandardError());
  EXPECT_TRUE(out.contains(QStringLiteral("closed during the notes scan"))) << out.toStdString();
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("Sanitizer"))) << err.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("runtime error"))) << err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(DataRootLock::filePath(root)));
}
