// One instance per user: the second start hands over to the first.

#include "host/single_instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::EnvGuard;
using testing_support::TempDir;

namespace {

// Runs a second instance's start on a worker thread while this thread keeps
// serving the first instance's socket.
SingleInstance::Role startElsewhere(const QString& name, int timeoutMs) {
  // Both arguments are captured by value, and the second instance is built, started and destroyed
  // inside the worker, so none of it is tied to this thread.
  QFuture<SingleInstance::Role> future = QtConcurrent::run([name, timeoutMs] {
    SingleInstance second(name);
    return second.start(timeoutMs);
  });
  QElapsedTimer clock;
  clock.start();
  // The first instance lives on this thread and can only answer while events are processed here.
  // Blocking on the result at once would leave the second start waiting for an answer until its
  // own timeout. The 20 s limit lies well above the 3000 ms the tests pass.
  while (!future.isFinished() && clock.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
  // here, result() still blocks until the worker ends.
  EXPECT_TRUE(future.isFinished());
  return future.result();
}

TEST(SingleInstanceTest, SecondStartHandsOverAndTheFirstIsAskedToShowItsWindow) {
  TempDir dir;
  const QString name = dir.file(QStringLiteral("instance"));
  SingleInstance first(name);
  ASSERT_EQ(first.start(1000), SingleInstance::Role::Primary);
  QSignalSpy activations(&first, &SingleInstance::activationRequested);

  EXPECT_EQ(startElsewhere(name, 3000), SingleInstance::Role::HandedOver);
  // The worker can be done before this thread has handled everything the hand-over queued; one
  // more pass lets the signal arrive before it is counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(activations.count(), 1);

  // Every later start hands over as well.
  EXPECT_EQ(startElsewhere(name, 3000), SingleInstance::Role::HandedOver);
  QCoreApplication::processEvents();
  EXPECT_EQ(activations.count(), 2);
}

TEST(SingleInstanceTest, DifferentNamesAreIndependent) {
  TempDir dir;
  SingleInstance a(dir.file(QStringLiteral("user-a")));
  SingleInstance b(dir.file(QStringLiteral("user-b")));
  EXPECT_EQ(a.start(1000), SingleInstance::Role::Primary);
  EXPECT_EQ(b.start(1000), SingleInstance::Role::Primary);
}

TEST(SingleInstanceTest, ALeftOverSocketFileDoesNotBlockTheNextStart) {
  TempDir dir;
  const QString name = dir.file(QStringLiteral("instance"));
  {
    SingleInstance crashed(name);
    ASSERT_EQ(crashed.start(1000), SingleInstance::Role::Primary);
  }
  // A socket file without a listener, as a killed process leaves it.
  testing_support::writeText(name, QString());
  SingleInstance next(name);
  EXPECT_EQ(next.start(1000), SingleInstance::Role::Primary);
  QSignalSpy activations(&next, &SingleInstance::activationRequested);
  // Primary alone would not show that the stale file was replaced by a working socket; a later
  // start that reaches this instance does.
  EXPECT_EQ(startElsewhere(name, 3000), SingleInstance::Role::HandedOver);
  QCoreApplication::processEvents();
  EXPECT_EQ(activations.count(), 1);
}

TEST(SingleInstanceTest, TheLockOfAProcessThatDiedIsTakenOver) {
  TempDir dir;
  const QString name = dir.file(QStringLiteral("instance"));
  // A process that has ended; its id is what a crashed instance leaves in
  // the lock file, next to its socket file.
  QProcess ended;
  ended.start(QStringLiteral("sleep"), {QStringLiteral("0.2")});
  ASSERT_TRUE(ended.waitForStarted(5000));
  // The id has to be read while the process runs, as QProcess reports 0 once it has finished.
  const qint64 deadPid = ended.processId();
  ASSERT_TRUE(ended.waitForFinished(5000));
  // The layout is QLockFile's: process id, application name and host name, one per line, such as
  // 4711, vantry and box. The host name must be this machine's, because a process id says nothing
  // about a process on another one.
  testing_support::writeText(name + QStringLiteral(".lock"),
                             QStringLiteral("%1\nvantry\n%2\n").arg(deadPid).arg(QSysInfo::machineHostName()));
  testing_support::writeText(name, QString());
  SingleInstance next(name);
  EXPECT_EQ(next.start(2000), SingleInstance::Role::Primary);
}

TEST(SingleInstanceTest, AHolderThatDoesNotAnswerFailsTheStart) {
  TempDir dir;
  const QString name = dir.file(QStringLiteral("instance"));
  // The lock is held by a live process (this one) that never listens.
  QLockFile held(name + QStringLiteral(".lock"));
  ASSERT_TRUE(held.tryLock(0));
  SingleInstance second(name);
  // Neither other role fits: the lock is taken, so this start is not Primary, and nobody answers
  // within 300 ms, so nothing was handed over. With no one to serve, the call can run on this
  // thread.
  EXPECT_EQ(second.start(300), SingleInstance::Role::Failed);
}

TEST(SingleInstanceTest, GarbageOnTheSocketIsIgnored) {
  TempDir dir;
  const QString name = dir.file(QStringLiteral("instance"));
  SingleInstance first(name);
  ASSERT_EQ(first.start(1000), SingleInstance::Role::Primary);
  QSignalSpy activations(&first, &SingleInstance::activationRequested);
  QFuture<void> future = QtConcurrent::run([name] {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(2000)) return;
    socket.write("shutdown\n");
    socket.waitForBytesWritten(2000);
    // Keeps the client's end open until the first instance closes the connection or 2 s pass,
    // which gives it time to read the line.
    socket.waitForDisconnected(2000);
  });
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
  EXPECT_EQ(activations.count(), 0);
}

// The program itself: with the same runtime folder, a second vantry ends at
// once with success and leaves the first one running.
TEST(SingleInstanceTest, SecondProgramStartEndsAndTheFirstKeepsRunning) {
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vantry");
  if (!QFile::exists(program)) GTEST_SKIP() << "vantry not built";
  TempDir dir;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir.file(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("home/.config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("home/.local/share")));
  // Both starts share this folder, where the instance socket is created, so they can find each
  // other and nothing outside the test.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // When set, APPDATA decides the profile folder ahead of XDG_CONFIG_HOME, so an inherited value
  // would lead out of the temporary folder.
  env.remove(QStringLiteral("APPDATA"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  QDir().mkpath(dir.file(QStringLiteral("home")));

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  // Wait until the first one listens.
  QElapsedTimer clock;
  clock.start();
  auto listening = [&] {
    // A socket counts as a system file for QDir and is left out of the list without this filter.
    return !QDir(dir.path()).entryList({QStringLiteral("ombrix-instance-*")}, QDir::System).isEmpty();
  };
  while (!listening() && clock.elapsed() < 15000) {
    first.waitForFinished(50);
  }
  ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(program, {QStringLiteral("--ignored-argument")});
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);

  // Another profile is another instance.
  QProcessEnvironment otherEnv = env;
  // Only the config folder changes while the runtime folder stays the same, so the two sockets lie
  // side by side and must differ in name.
  otherEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("other/.config")));
  QProcess other;
  other.setProcessEnvironment(otherEnv);
  other.start(program, {});
  ASSERT_TRUE(other.waitForStarted(5000));
  EXPECT_FALSE(other.waitForFinished(1500))
      << "exit " << other.exitCode() << ": " << other.readAllStandardError().toStdString();
  EXPECT_EQ(other.state(), QProcess::Running);

  // Both programs must end before `dir` goes out of scope, as they still use the folders in it.
  // One that does not end within 5 s of the request is killed.
  for (QProcess* process : {&first, &other}) {
    process->terminate();
    if (!process->waitForFinished(5000)) {
      process->kill();
      process->waitForFinished(5000);
    }
  }
}

TEST(SingleInstanceTest, DefaultNameFollowsTheProfile) {
  TempDir dir;
  EnvGuard env;
  testing_support::isolateProfile(env, dir.path());
  env.set("XDG_RUNTIME_DIR", dir.path());
  const QString base = SingleInstance::defaultServerName();
  EXPECT_TRUE(base.startsWith(dir.path() + QStringLiteral("/ombrix-instance-")));
  EXPECT_EQ(SingleInstance::profileFolder(), dir.path() + QStringLiteral("/home/.config/Ombrix"));
  env.set("XDG_CONFIG_HOME", dir.file(QStringLiteral("elsewhere")));
  EXPECT_NE(SingleInstance::defaultServerName(), base);
  // APPDATA wins although XDG_CONFIG_HOME is still set: the folder becomes roaming/Ombrix, not
  // elsewhere/Ombrix.
  env.set("APPDATA", dir.file(QStringLiteral("roaming")));
  EXPECT_EQ(SingleInstance::profileFolder(), dir.file(QStringLiteral("roaming/Ombrix")));
}

}  // namespace
