/*
 * Checks the storage layer against real files in temporary folders: the stored JSON text, name and
 * path rules, tolerant reads, writes that skip unchanged content, and atomic replacement with
 * retries. Writes to a path go through a queue chosen by a key made from that path, so several
 * tests hold futures and wait for them before looking at the disk. The last part drives the serial
 * queues directly and then compares the UTF-8 check with the readers. The keyed storage queue, the
 * worker pool and the retry sleeper are shared by the whole process, so a test that changes one
 * has to put it back.
 */
#include <gtest/gtest.h>
#include <future>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <sys/stat.h>

#include "workspace/workspace_store.h"
#include "core/storage/json.h"
#include "core/storage/keyed_serial_queue.h"
#include "core/storage/path_utils.h"
#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"
#include "support/test_support.h"

using namespace testing_support;

// Fixes the exact text, since writeJsonIfChanged compares against it. Members keep the order of
// assignment, empty containers stay on one line, Chinese text is not escaped, and no newline
// follows the last brace.
TEST(PrettyJson, EncodesTheStoredForm) {
  Json map = Json::object();
  map["count"] = 3;
  // A double with a whole value has to keep its ".0"; written as 1 it would be read back as an
  // integer.
  map["scale"] = 1.0;
  map["ratio"] = 0.1;
  map["empty"] = Json::array();
  map["nothing"] = Json::object();
  map["text"] = "第一行\n\"引号\"\t\\";
  map["nested"] = Json::array({1, Json::array({"a", true, nullptr})});
  const QString expected = QStringLiteral(
      "{\n"
      "  \"count\": 3,\n"
      "  \"scale\": 1.0,\n"
      "  \"ratio\": 0.1,\n"
      "  \"empty\": [],\n"
      "  \"nothing\": {},\n"
      "  \"text\": \"第一行\\n\\\"引号\\\"\\t\\\\\",\n"
      "  \"nested\": [\n"
      "    1,\n"
      "    [\n"
      "      \"a\",\n"
      "      true,\n"
      "      null\n"
      "    ]\n"
      "  ]\n"
      "}");
  EXPECT_EQ(prettyJson(map), expected);
}

// Outer white space is trimmed and inner runs of it shrink to one space. Each forbidden character
// becomes its own underscore: in "a<b>:c" the "<" gives one and ">:" gives two, hence "a_b__c".
TEST(StorageFsNames, SanitizesNames) {
  struct Case {
    QString in;
    QString out;
  };
  const std::vector<Case> cases = {
      {"  a<b>:c  ", "a_b__c"},
      {"x/y\\z|w?v*u\"t", "x_y_z_w_v_u_t"},
      {"a \t\n  b", "a b"},
      {"   ", "untitled"},
      {"", "untitled"},
      {"name.", "name."},
      {"周报 2026", "周报 2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(StorageFs::sanitizeFileSystemName(c.in), c.out) << c.in.toStdString();
  // The second argument replaces "untitled" as the name used when nothing is left after trimming.
  EXPECT_EQ(StorageFs::sanitizeFileSystemName(" ", "新建"), "新建");
}

// The extension starts at the last dot, but a dot that is the first or last character starts none,
// so ".env" and "name." have no extension.
TEST(StorageFsNames, ExtensionsAndEntityNames) {
  EXPECT_EQ(StorageFs::extensionOf("a.b.md"), ".md");
  EXPECT_EQ(StorageFs::extensionOf(".env"), "");
  EXPECT_EQ(StorageFs::extensionOf("name."), "");
  EXPECT_EQ(StorageFs::extensionOf("name"), "");
  EXPECT_EQ(StorageFs::entityName("/a/b/"), "b");
  EXPECT_EQ(StorageFs::entityName("C:\\a\\b\\"), "b");
  EXPECT_EQ(StorageFs::entityName("file.txt"), "file.txt");
}

TEST(StorageFsNames, NextAvailableNameSkipsTakenNames) {
  TempDir dir;
  writeText(dir.file("Report.md"), "1");
  writeText(dir.file("Report 2.md"), "2");
  QDir().mkpath(dir.file("archive.old"));
  // Numbering starts at 2. "Report.md" and "Report 2.md" are both taken, so the result is "Report
  // 3.md", with the number placed before the extension.
  EXPECT_EQ(StorageFs::nextAvailableName(dir.path(), "Report.md", false), "Report 3.md");
  // With true for a folder, a dot does not start an extension, so the number goes at the very end.
  EXPECT_EQ(StorageFs::nextAvailableName(dir.path(), "archive.old", true), "archive.old 2");
  // The fourth argument is a name that does not count as taken, so an entry can keep the name it
  // already has.
  EXPECT_EQ(StorageFs::nextAvailableName(dir.path(), "Report.md", false, QString("Report.md")), "Report.md");
  EXPECT_EQ(StorageFs::nextAvailableName(dir.path(), "Fresh.md", false), "Fresh.md");
  // A folder of the same name as a file stem blocks the file name too.
  QDir().mkpath(dir.file("notes.txt"));
  EXPECT_EQ(StorageFs::nextAvailableName(dir.path(), "notes.txt", false), "notes 2.txt");
}

// The second argument is the folder in use so far, if there is one. It decides between creating a
// folder, keeping the one that fits and moving it to the new name.
TEST(StorageFsNames, EnsureNamedDirectoryCreatesRenamesAndConfirms) {
  TempDir dir;
  const QString created = StorageFs::ensureNamedDirectory("项目 A", std::nullopt, dir.path());
  EXPECT_EQ(created, dir.file("项目 A"));
  EXPECT_TRUE(QFileInfo(created).isDir());
  writeText(created + "/keep.txt", "user file");

  // Same name: confirmed, not renamed to "项目 A 2".
  EXPECT_EQ(StorageFs::ensureNamedDirectory("项目 A", created, dir.path()), created);

  // New title: the existing folder moves, with what the user put in it.
  const QString renamed = StorageFs::ensureNamedDirectory("项目:B", created, dir.path());
  EXPECT_EQ(renamed, dir.file("项目_B"));
  EXPECT_EQ(readText(renamed + "/keep.txt"), "user file");
  EXPECT_FALSE(QFileInfo::exists(created));

  // Taken name: the next free one.
  const QString other = StorageFs::ensureNamedDirectory("项目:B", std::nullopt, dir.path());
  EXPECT_EQ(other, dir.file("项目_B 2"));
}

TEST(StorageFsPaths, JoinTrimAndRelative) {
  // Only the leading backslash of the child is dropped. The one inside stays, because join does
  // not convert separators.
  EXPECT_EQ(WorkspaceStore::join("/root/", "\\notes\\a.note"), "/root/notes\\a.note");
  EXPECT_EQ(WorkspaceStore::join("/root/", "/notes/a.note/"), "/root/notes/a.note");
  EXPECT_EQ(WorkspaceStore::join("", "x"), "x");
  EXPECT_EQ(WorkspaceStore::join("/root", "   "), "/root");
  EXPECT_EQ(WorkspaceStore::join("/", "x"), "/x");
  // A drive root keeps its own backslash and gets no second separator.
  EXPECT_EQ(WorkspaceStore::join("C:\\", "x"), "C:\\x");
  EXPECT_EQ(WorkspaceStore::trimTrailingSeparators(" /data// "), "/data");
  EXPECT_EQ(WorkspaceStore::trimTrailingSeparators("/"), "/");
  EXPECT_EQ(WorkspaceStore::trimTrailingSeparators("C:\\"), "C:\\");
  // The result uses forward slashes whatever the input used. A path outside the root, one that
  // differs from it in letter case, and the root itself come back unchanged.
  EXPECT_EQ(StorageFs::relativePathFromRoot("/root", "/root/notes/a.note"), "notes/a.note");
  EXPECT_EQ(StorageFs::relativePathFromRoot("C:\\root", "C:\\root\\notes\\a.note"), "notes/a.note");
  EXPECT_EQ(StorageFs::relativePathFromRoot("/root", "/other/y"), "/other/y");
  EXPECT_EQ(StorageFs::relativePathFromRoot("/root", "/Root/x"), "/Root/x");
  EXPECT_EQ(StorageFs::relativePathFromRoot("/root", "/root"), "/root");

  EXPECT_TRUE(PathUtils::isAbsolute("/home/me"));
  EXPECT_TRUE(PathUtils::isAbsolute("C:\\x"));
  EXPECT_TRUE(PathUtils::isAbsolute("d:/x"));
  EXPECT_TRUE(PathUtils::isAbsolute("\\\\server\\share"));
  // A drive letter without a separator after it is relative to the current folder of that drive,
  // so it is not absolute.
  EXPECT_FALSE(PathUtils::isAbsolute("C:x"));
  EXPECT_FALSE(PathUtils::isAbsolute("notes/a"));
  // Dot segments are resolved before comparing: "/data/notes/a/../b.note" becomes
  // "/data/notes/b.note", which is inside, while "/data/notes/../x" becomes "/data/x", which is
  // not.
  EXPECT_TRUE(PathUtils::isInside("/data/notes", "/data/notes/a/../b.note"));
  EXPECT_FALSE(PathUtils::isInside("/data/notes", "/data/notes/../x"));
  // A shared text prefix is not enough; the match has to end at a separator.
  EXPECT_FALSE(PathUtils::isInside("/data/notes", "/data/notes2/x"));
}

// Text is trimmed, and blank, missing and null values all give the fallback. A value of another
// type throws and is not converted.
TEST(StorageFsFields, ReadStringRules) {
  const Json map = Json::parse(R"({"a":"  x  ","b":"   ","c":5,"id":" t-1 ","n":null})");
  EXPECT_EQ(StorageFs::readString(map, "a"), "x");
  EXPECT_EQ(StorageFs::readString(map, "b", "fb"), "fb");
  EXPECT_EQ(StorageFs::readString(map, "missing", "fb"), "fb");
  EXPECT_EQ(StorageFs::readString(map, "n", "fb"), "fb");
  EXPECT_THROW(StorageFs::readString(map, "c"), JsonTypeError);
  EXPECT_EQ(StorageFs::readId(map, "fallback"), "t-1");
  EXPECT_EQ(StorageFs::readId(Json::object(), "fallback"), "fallback");
  QMap<QString, QString> header{{"title", "  标题 "}, {"blank", "  "}};
  EXPECT_EQ(StorageFs::readHeaderValue(header, "title"), "标题");
  EXPECT_EQ(StorageFs::readHeaderValue(header, "blank", "d"), "d");
}

// A missing file, broken JSON, bytes that are not UTF-8 and valid JSON that is not an object all
// give an empty object. The caller cannot tell these cases apart from the result.
TEST(StorageFsJson, ReadJsonIfExistsIsTolerant) {
  TempDir dir;
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"array.json", "[1,2]"}, {"number.json", "42"},         {"blank.json", "  \n "},
      {"broken.json", "{\"a\":"}, {"latin1.json", "{\"a\":\"\xe9\"}"},
  };
  for (const auto& c : cases) {
    writeBytes(dir.file(c.name), c.bytes);
    EXPECT_TRUE(StorageFs::readJsonIfExists(dir.file(c.name)).empty()) << c.name;
  }
  EXPECT_TRUE(StorageFs::readJsonIfExists(dir.file("missing.json")).empty());
  writeBytes(dir.file("ok.json"), "{\"b\":1,\"a\":2}");
  const Json ok = StorageFs::readJsonIfExists(dir.file("ok.json"));
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok.begin().key(), "b");  // insertion order kept
}

TEST(StorageFsJson, WriteJsonIfChangedLeavesUnchangedFilesAlone) {
  TempDir dir;
  // Neither "sub" nor "dir" exists yet, so the first write also has to create the folders.
  const QString path = dir.file("sub/dir/data.json");
  Json map = Json::object();
  map["name"] = "看板";
  map["scale"] = 2.0;
  EXPECT_TRUE(StorageFs::writeJsonIfChanged(path, map));
  EXPECT_EQ(readText(path), "{\n  \"name\": \"看板\",\n  \"scale\": 2.0\n}");
  const qint64 before = mtimeNs(path);
  // Gives the clock time to move on, so that a rewrite would show up as a different modification
  // time.
  QThread::msleep(20);
  EXPECT_FALSE(StorageFs::writeJsonIfChanged(path, map));
  EXPECT_EQ(mtimeNs(path), before);

  // Text differing only in white space is rewritten.
  writeText(path, readText(path) + "\n");
  EXPECT_TRUE(StorageFs::writeJsonIfChanged(path, map));
  EXPECT_EQ(readText(path), prettyJson(map));
  EXPECT_EQ(entries(dir.file("sub/dir")), QStringList{"data.json"});
}

TEST(StorageFsJson, WriteOverAnOldFileThatIsNotUtf8KeepsItAsideAndSaves) {
  TempDir dir;
  const QString path = dir.file("bad.json");
  // The length is passed because the last byte is zero, where a length taken from the C string
  // would stop.
  const QByteArray bad("\xff\xfe\x00", 3);
  writeBytes(path, bad);
  // The old bytes cannot be decoded for the comparison, so the write goes ahead after a copy of
  // them is stored beside the file under a name starting "bad.json.unreadable-".
  EXPECT_TRUE(StorageFs::writeJsonIfChanged(path, Json::object()));
  EXPECT_EQ(readText(path), "{}");
  const QStringList copies = QDir(dir.path()).entryList({"bad.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readBytes(dir.file(copies.front())), bad);
  // Unchanged text afterwards: nothing more is written or kept.
  EXPECT_FALSE(StorageFs::writeJsonIfChanged(path, Json::object()));
  EXPECT_EQ(QDir(dir.path()).entryList({"bad.json.unreadable-*"}, QDir::Files).size(), 1);
}

TEST(StorageFsAtomic, QueuedWritesLandInOrderWithoutTemporaryFiles) {
  TempDir dir;
  const QString path = dir.file("a/events.json");
  // All three writes are queued before any is awaited, so "three" is the final content only if
  // they run in the order they were queued.
  auto first = StorageFs::atomicWriteText(path, "one");
  auto second = StorageFs::atomicWriteText(path, "two");
  // Same queue: separators and letter case do not matter.
  auto third = StorageFs::atomicWriteText(path, "three");
  awaitFuture(first);
  awaitFuture(second);
  awaitFuture(third);
  EXPECT_EQ(readText(path), "three");
  EXPECT_EQ(entries(dir.file("a")), QStringList{"events.json"});
  // The path's queue goes away once its writes are done.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !KeyedSerialQueue::storage().busyKeys().contains(StorageFs::writeQueueKey(path)); }, 10000));
}

TEST(StorageFsAtomic, ManySequentialWritesLeaveNoWorkerBehind) {
  TempDir dir;
  const QString path = dir.file("many.json");
  // Each write is awaited before the next is queued, so the queue of this path can run empty again
  // and again. The last of the values 0 to 99 remains.
  for (int i = 0; i < 100; ++i) awaitFuture(StorageFs::atomicWriteText(path, QString::number(i)));
  EXPECT_EQ(readText(path), "99");
  // Every queue worker finishes once its writes are done: none is left
  // waiting on itself when its queue goes away.
  EXPECT_TRUE(SerialQueue::pool().waitForDone(10000));
}

TEST(StorageFsAtomic, QueueKeysFoldCaseAndSeparators) {
  // The key folds case on every platform, so two files whose paths differ only in letter case
  // share a queue and their writes run one after the other.
  EXPECT_EQ(StorageFs::writeQueueKey("C:\\Data\\a.json"), StorageFs::writeQueueKey("c:/data/A.JSON"));
}

TEST(StorageFsAtomic, AFailedWriteDoesNotStopTheNextOne) {
  TempDir dir;
  // A folder where the file should be makes the rename fail at once (EISDIR
  // is not a transient error).
  const QString path = dir.file("target.json");
  QDir().mkpath(path + "/inner");
  auto failing = StorageFs::atomicWriteText(path, "x");
  const QString other = dir.file("other.json");
  // Queued behind the failing write to the same path. That it ends with its own error shows the
  // queue went on after the first failure.
  auto next = StorageFs::atomicWriteText(path, "y");
  EXPECT_THROW(awaitFuture(failing), FileSystemError);
  EXPECT_THROW(awaitFuture(next), FileSystemError);
  // No temporary file is left behind by the failed writes.
  EXPECT_EQ(entries(dir.path()), QStringList{"target.json"});
  awaitFuture(StorageFs::atomicWriteText(other, "ok"));
  EXPECT_EQ(readText(other), "ok");
}

TEST(StorageFsAtomic, RetriesTransientFailuresOnTheScheduleThenGivesUp) {
  TempDir dir;
  std::vector<int> waits;
  // Replaces the real sleep, so the test records the waits and spends no time on them. The lambda
  // refers to the local vector, so the sleeper has to be reset before this test returns.
  StorageFs::setRetrySleeper([&](int ms) { waits.push_back(ms); });
  // A missing temporary file fails the rename with ENOENT, a transient code.
  try {
    StorageFs::replaceFileWithRetries(dir.file("t.json"), dir.file("missing.tmp"));
    // Records the failure without leaving the function, so the reset of the sleeper at the end
    // still runs.
    ADD_FAILURE() << "expected a failure";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.osCode(), ENOENT);
  }
  // Each wait is 25 ms longer than the one before. The five add up to 375 ms, after which the last
  // error is thrown.
  EXPECT_EQ(waits, (std::vector<int>{25, 50, 75, 100, 125}));

  // A folder in the way (EISDIR) is not transient: no wait at all.
  waits.clear();
  QDir().mkpath(dir.file("busy/inner"));
  writeText(dir.file("src.tmp"), "x");
  EXPECT_THROW(StorageFs::replaceFileWithRetries(dir.file("busy"), dir.file("src.tmp")), FileSystemError);
  EXPECT_TRUE(waits.empty());
  StorageFs::setRetrySleeper(nullptr);
}

TEST(StorageFsAtomic, WriteTextFileReplacesWholeAndKeepsTargetOnFailure) {
  TempDir dir;
  const QString path = dir.file("x/launcher.json");
  WorkspaceStore::writeTextFile(path, "first");
  WorkspaceStore::writeTextFile(path, "second");
  EXPECT_EQ(readText(path), "second");
  EXPECT_EQ(entries(dir.file("x")), QStringList{"launcher.json"});
  // The temporary name is the target path with a suffix, so both lie in the same folder and the
  // rename does not cross file systems. Each call gives a new name, which keeps two writes from
  // sharing one temporary file.
  const QString tmp = StorageFs::temporaryPathFor(path);
  EXPECT_TRUE(tmp.startsWith(path + "."));
  EXPECT_TRUE(tmp.endsWith(".tmp"));
  EXPECT_NE(StorageFs::temporaryPathFor(path), tmp);
}

TEST(SerialQueueTest, RunsJobsInOrderAndReportsEachFailure) {
  SerialQueue queue;
  std::vector<int> seen;
  std::mutex m;
  std::vector<QFuture<int>> futures;
  for (int i = 0; i < 50; ++i) {
    // The loop variable is captured by value because the job may run after the loop has moved on;
    // the rest is shared by reference.
    futures.push_back(queue.enqueue([&, i] {
      if (i == 10) throw std::runtime_error("boom");
      std::lock_guard lock(m);
      seen.push_back(i);
      return i * 2;
    }));
  }
  // The checks below read seen without the mutex, which needs all jobs to have ended.
  queue.waitForIdle();
  EXPECT_THROW(awaitFuture(futures[10]), std::runtime_error);
  EXPECT_EQ(awaitFuture(futures[49]), 98);
  // Job 10 throws before it records itself, which leaves 50 - 1 = 49 entries. The jobs after it
  // still run, and the last one returns 49 * 2 = 98.
  ASSERT_EQ(seen.size(), 49u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// Upkeep gives way: jobs queued under the key after it run first, upkeep
// jobs keep their own order, and the key is idle only once they ran too.
TEST(KeyedSerialQueueTest, UpkeepRunsOnceNoOtherJobOfItsKeyWaits) {
  KeyedSerialQueue queue;
  const QString key = QStringLiteral("upkeep-test");
  std::mutex m;
  std::vector<QString> order;
  auto note = [&](const char* name) {
    std::lock_guard lock(m);
    order.push_back(QString::fromLatin1(name));
  };
  // Holds the first job until everything else is queued. Without this gate the queue could run
  // empty between two calls and start upkeep early, and the order would depend on timing.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  queue.enqueue(key, [&, released] {
    released.wait();
    note("first");
  });
  queue.enqueueWhenFree(key, [&] { note("upkeep 1"); });
  queue.enqueueWhenFree(key, [&] { note("upkeep 2"); });
  queue.enqueue(key, [&] { note("second"); });
  queue.enqueue(key, [&] { note("third"); });
  // Asked for while the first job is still blocked, so the future has to wait for all five jobs,
  // upkeep included. Only then may order be read without the lock.
  QFuture<void> idle = queue.whenIdle([&key](const QString& k) { return k == key; });
  release.set_value();
  idle.waitForFinished();
  EXPECT_EQ(order, (std::vector<QString>{"first", "second", "third", "upkeep 1", "upkeep 2"}));
}

// The scan checks notes with isUtf8File and reads them later with
// readTextFile: the two must agree on every file.
TEST(StorageFsText, IsUtf8FileAgreesWithTheDecoder) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    QByteArray bytes;
    bool utf8;
  };
  // The labels also serve as file names, and the "ascii" file is used again further down.
  const Case cases[] = {
      {"empty", QByteArray(), true},
      {"ascii", QByteArray("plain text\n"), true},
      {"chinese", QByteArray("\xE4\xB8\xAD\xE6\x96\x87"), true},
      {"byte order mark", QByteArray("\xEF\xBB\xBFok"), true},
      {"four-byte character", QByteArray("\xF0\x9F\x98\x80"), true},
      {"gbk", QByteArray("\xD6\xD0\xCE\xC4"), false},
      {"overlong slash", QByteArray("\xC0\xAF"), false},
      {"encoded surrogate", QByteArray("\xED\xA0\x80"), false},
      {"beyond U+10FFFF", QByteArray("\xF4\x90\x80\x80"), false},
      {"cut at the end", QByteArray("ok\xE4\xB8"), false},
      {"stray continuation", QByteArray("a\x80z"), false},
  };
  for (const Case& c : cases) {
    const QString path = dir.file(QString::fromUtf8(c.name));
    testing_support::writeBytes(path, c.bytes);
    // readTextFile reports bad bytes by throwing, so the outcome is turned into a flag. Both
    // functions are then held to the same expected value, which is what makes them agree.
    bool decodes = true;
    try {
      (void)StorageFs::readTextFile(path);
    } catch (const FileSystemError&) {
      decodes = false;
    }
    EXPECT_EQ(decodes, c.utf8) << c.name;
    EXPECT_EQ(StorageFs::isUtf8File(path), std::optional<bool>(c.utf8)) << c.name;
    // readUtf8File gives the very bytes, or fails as readTextFile does.
    if (c.utf8) {
      // The bytes come back undecoded, so a leading byte order mark is still there.
      EXPECT_EQ(StorageFs::readUtf8File(path), std::optional<QByteArray>(c.bytes)) << c.name;
    } else {
      EXPECT_THROW(StorageFs::readUtf8File(path), FileSystemError) << c.name;
    }
  }
  // Absence is an empty optional and not an error, also when the parent folder is missing.
  EXPECT_EQ(StorageFs::isUtf8File(dir.file("missing")), std::nullopt);
  EXPECT_EQ(StorageFs::readUtf8File(dir.file("missing")), std::nullopt);
  EXPECT_EQ(StorageFs::readUtf8File(dir.file("missing/below")), std::nullopt);
  // A folder is no file to read; neither is a path below a file.
  EXPECT_THROW(StorageFs::isUtf8File(dir.path()), FileSystemError);
  EXPECT_THROW(StorageFs::readUtf8File(dir.path()), FileSystemError);
  EXPECT_THROW(StorageFs::readTextFile(dir.path()), FileSystemError);
  EXPECT_EQ(StorageFs::readUtf8File(dir.file("ascii/below")), std::nullopt);
  // Files larger than one read and files whose size says nothing (those of
  // /proc report 0) are read whole.
  const QByteArray large = QByteArray("\xE4\xB8\xAD").repeated(100'000);
  testing_support::writeBytes(dir.file("large"), large);
  EXPECT_EQ(StorageFs::readUtf8File(dir.file("large")), std::optional<QByteArray>(large));
  const std::optional<QByteArray> read = StorageFs::readUtf8File(QStringLiteral("/proc/self/status"));
  ASSERT_TRUE(read);
  EXPECT_GT(read->size(), 256);
  EXPECT_TRUE(read->startsWith("Name:")) << read->left(40).toStdString();
}
