// Damaged module files: whatever a file holds, every module still saves,
// the damaged bytes are kept aside once, the user is told about each file,
// and nothing is written outside the root.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtConcurrent>

#include "core/storage/keyed_serial_queue.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"
#include "shell/frame/problem_bar.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"

using namespace testing_support;

namespace {

// The JSON files a seeded root holds after its first save, relative to it.
QStringList moduleJsonFiles(const QString& root) {
  QStringList out;
  QDirIterator it(root, {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

QString seededRoot(const QString& root) {
  WorkspaceStore::ensureRootStructure(root);
  const WorkspaceState state =
      WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)});
  WorkspaceStore::writeRoot(root, state, WorkspaceWriteScope::all());
  return root;
}

void copyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  QDir().mkpath(to);
  QDirIterator dirs(from, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (dirs.hasNext()) QDir().mkpath(to + "/" + QDir(from).relativeFilePath(dirs.next()));
  while (it.hasNext()) {
    const QString file = it.next();
    QFile::copy(file, to + "/" + QDir(from).relativeFilePath(file));
  }
}

void waitForRootQueue() { WorkspaceStore::enqueueRootIo([] {}).waitForFinished(); }

// Runs the event loop until a step of the controller's load has finished.
void waitForLoadStep(const QFuture<void>& future) {
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(future.isFinished());
}

}  // namespace

TEST(CorruptFiles, EveryModuleStillSavesAndEveryDamagedFileIsKeptAsideOnce) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString seed = seededRoot(dir.file("seed"));
  const QStringList files = moduleJsonFiles(seed);
  ASSERT_GE(files.size(), 5) << files.join(' ').toStdString();

  struct Damage {
    const char* name;
    QByteArray bytes;
    bool keptAside;  // an empty file holds nothing to lose
  };
  const std::vector<Damage> damages = {
      {"invalid JSON", QByteArray("{\"name\": \"a\" \"id\": 1"), true},
      {"wrong top-level type", QByteArray("\"just text\""), true},
      {"empty", QByteArray(), false},
      {"binary", QByteArray("\x00\x01\xff\xfe\x89PNG\r\n", 10), true},
      {"invalid UTF-8", QByteArray("{\"name\": \"caf\xe9\"}"), true},
  };

  int round = 0;
  for (const Damage& damage : damages) {
    for (const QString& relative : files) {
      SCOPED_TRACE(std::string(damage.name) + " in " + relative.toStdString());
      const QString outer = dir.file(QStringLiteral("case-%1").arg(round++));
      const QString root = outer + "/root";
      copyTree(seed, root);
      const QString path = root + "/" + relative;
      writeBytes(path, damage.bytes);
      unreadable_file::takeNewCopies();

      WorkspaceState loaded;
      ASSERT_NO_THROW(loaded = WorkspaceStore::readRoot(root));
      waitForRootQueue();
      // An edit in every module's part of the state, then a save.
      const WorkspaceState edited = loaded.copyWith(
          {.route = loaded.route == WorkspaceRoute::notes ? WorkspaceRoute::boards : WorkspaceRoute::notes});
      EXPECT_NO_THROW(WorkspaceStore::writeRoot(root, edited, WorkspaceWriteScope::all()));
      // Every module file is there again and readable.
      for (const QString& other : files) {
        if (other == relative && !QFileInfo::exists(root + "/" + other)) continue;  // a reader may drop it
        EXPECT_TRUE(QFileInfo::exists(root + "/" + other)) << other.toStdString();
      }
      // The damaged bytes are never lost: the file still holds them (a file
      // no reader rewrites, like the root marker), or they lie aside, byte
      // for byte, exactly once; the user is told of each copy.
      const QFileInfo info(path);
      const QStringList copies =
          info.absoluteDir().entryList({info.fileName() + ".unreadable-*"}, QDir::Files | QDir::Hidden);
      // Copies of the load go with the loaded state; those of the save are
      // queued for the window.
      std::vector<unreadable_file::KeptCopy> told = *loaded.loadNotices;
      for (auto& copy : unreadable_file::takeNewCopies()) told.push_back(copy);
      const bool untouched = readBytes(path) == damage.bytes;
      if (damage.keptAside && !untouched) {
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readBytes(info.absoluteDir().filePath(copies.front())), damage.bytes);
      }
      if (!damage.keptAside) {
        EXPECT_TRUE(copies.isEmpty());
      }
      ASSERT_EQ(told.size(), static_cast<std::size_t>(copies.size()));
      if (!told.empty()) {
        EXPECT_EQ(QFileInfo(told.front().path).canonicalFilePath(), info.canonicalFilePath());
      }
      // A second load and save of the same damage makes no second copy.
      WorkspaceStore::readRoot(root);
      waitForRootQueue();
      EXPECT_EQ(info.absoluteDir().entryList({info.fileName() + ".unreadable-*"}, QDir::Files | QDir::Hidden).size(),
                copies.size());
      // Nothing written beside the root.
      EXPECT_EQ(QDir(outer).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList{"root"});
    }
  }
}

TEST(CorruptFiles, OldTemporaryFilesOfOurNamingGoAtLoadOthersStay) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = seededRoot(dir.file("root"));
  const QStringList planted = {root + "/resources/resources.json.1765700000000001.tmp",
                               root + "/notes/deep/a.md.1765700000000002.tmp"};
  const QStringList kept = {root + "/notes/notes.tmp", root + "/notes/report.2024.tmp"};
  QDir().mkpath(root + "/notes/deep");
  const QDateTime old = QDateTime::fromMSecsSinceEpoch(StorageFs::processStartMsecs() - 60'000);
  for (const QString& path : planted + kept) {
    writeBytes(path, "x");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  // One of this run (newer than the start): a write in progress keeps it.
  const QString current = root + "/boards/meta.json.1765700000000003.tmp";
  writeBytes(current, "x");
  // A folder linked into the root is not walked: its files are not ours.
  const QString outside = dir.file("outside");
  QDir().mkpath(outside);
  const QString linked = outside + "/x.json.1765700000000004.tmp";
  writeBytes(linked, "x");
  {
    QFile file(linked);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(QFile::link(outside, root + "/notes/linked"));

  // Through the program's load: the walk follows a moment after the load
  // and its deferred reads are done.
  WorkspaceStore::configureRoot(root);
  WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
  waitForLoadStep(controller.load());
  ASSERT_TRUE(controller.loadSucceeded());
  waitForLoadStep(controller.deferredLoadDone());
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(planted.back()); }));
  waitForRootQueue();
  for (const QString& path : planted) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(QFileInfo::exists(current));
  EXPECT_TRUE(QFileInfo::exists(linked));
}

TEST(CorruptFiles, TheShellNamesEachKeptFileOnce) {
  TempDir dir;
  const QString a = dir.file("resources.json");
  const QString b = dir.file("meta.json");
  writeBytes(a, "{oops");
  writeBytes(b, "[]");
  ShellHarness h;
  h.shell().show();
  // Kept on a worker, as a save does.
  QtConcurrent::run([&] {
    StorageFs::readJsonIfExists(a);
    StorageFs::readJsonIfExists(b);
    StorageFs::readJsonIfExists(a);  // the same bytes again: no second copy
  }).waitForFinished();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.shell().problemBar()->shownText().isEmpty(); }, 5000));
  const QString text = h.shell().problemBar()->shownText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("以下文件未能完整读取"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("无法读取，已改用默认内容"))) << text.toStdString();
  EXPECT_EQ(text.count(QDir::toNativeSeparators(a)), 1) << text.toStdString();
  EXPECT_EQ(text.count(QDir::toNativeSeparators(b)), 1) << text.toStdString();
}
