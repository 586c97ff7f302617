// Copies kept aside by `unreadable_file::preserve` are no easier to read
// than the files they keep: a runtime file that only its owner may read
// (it can hold secrets) stays owner-only in its copy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QFile>
#include <future>

#include "core/storage/unreadable_file.h"
#include "support/test_support.h"

namespace {

mode_t modeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

// The process's file-creation mask, set for the test and restored.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t saved_;
};

TEST(UnreadableFileCopies, KeepTheOriginalsPermissionBits) {
  testing_support::TempDir dir;
  // A permissive mask: a copy made with default permissions would be 0666.
  const Umask mask(0);
  for (const mode_t mode : {mode_t(0600), mode_t(0400), mode_t(0640), mode_t(0644)}) {
    const QString path = dir.file(QStringLiteral("runtime-%1.json").arg(mode, 0, 8));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"secret\": ");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    const QString copy = unreadable_file::preserve(path, QStringLiteral("test"));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(modeOf(copy), mode) << std::oct << mode;
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"secret\": "));
  }
  unreadable_file::takeNewCopies();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A reader that spreads its work over helper threads tells what they kept
// aside as one reader on one thread would have: in the order it hands the
// helpers' keeps over, one entry per file, a keep of a file whose copy
// another helper made merging with that file's entry instead of being lost.
TEST(UnreadableFileHolding, KeepsOfHelperThreadsAreToldWhereTheyAreHandedOver) {
  testing_support::TempDir dir;
  const QString a = dir.file(QStringLiteral("a.json"));
  const QString b = dir.file(QStringLiteral("b.json"));
  const QString c = dir.file(QStringLiteral("c.json"));
  writeFile(a, "{\"id\": 1, \"name\": 2}");
  writeFile(b, "not json");
  writeFile(c, "{\"order\": 3}");
  unreadable_file::takeNewCopies();

  unreadable_file::Collector collector;
  auto helper = [](std::function<void()> work) {
    return std::async(std::launch::async, [work] {
      unreadable_file::Holding holding;
      work();
      return holding.take();
    });
  };
  // The first helper makes a's copy; the second finds it already made (a
  // keep told only to merge) and keeps b; the third keeps c.
  unreadable_file::HeldKeeps first =
      helper([&] { unreadable_file::preserveResetValue(a, QStringLiteral("\"id\" is not text")); }).get();
  unreadable_file::HeldKeeps second = helper([&] {
                                        unreadable_file::preserveResetValue(a, QStringLiteral("\"name\" is not text"));
                                        unreadable_file::preserve(b, QStringLiteral("not JSON"));
                                      }).get();
  unreadable_file::HeldKeeps third =
      helper([&] { unreadable_file::preserveSkippedRecords(c, 2, QStringLiteral("2 left out")); }).get();
  // Nothing reached the window while the keeps were held.
  EXPECT_TRUE(unreadable_file::takeNewCopies().empty());

  // Handed over out of the order they were made: c's keep first.
  unreadable_file::handOver(std::move(third));
  unreadable_file::handOver(std::move(first));
  unreadable_file::handOver(std::move(second));
  const std::vector<unreadable_file::KeptCopy> told = collector.take();
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].path, c);
  EXPECT_EQ(told[0].skippedRecords, 2);
  EXPECT_EQ(told[1].path, a);
  EXPECT_EQ(told[1].resetValues, 2);
  EXPECT_FALSE(told[1].wholeFile);
  EXPECT_EQ(told[2].path, b);
  EXPECT_TRUE(told[2].wholeFile);
  EXPECT_TRUE(unreadable_file::takeNewCopies().empty());
}

// Keeps never handed over are not lost: they reach the window when the
// holding ends.
TEST(UnreadableFileHolding, KeepsNotHandedOverReachTheWindow) {
  testing_support::TempDir dir;
  const QString path = dir.file(QStringLiteral("x.json"));
  writeFile(path, "not json");
  unreadable_file::takeNewCopies();
  std::async(std::launch::async, [&] {
    unreadable_file::Holding holding;
    unreadable_file::preserve(path, QStringLiteral("not JSON"));
  }).get();
  const std::vector<unreadable_file::KeptCopy> queued = unreadable_file::takeNewCopies();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].path, path);

  // Nor are keeps taken from a holding and then let go without being
  // handed over (the part of a read that failed beside them).
  const QString other = dir.file(QStringLiteral("y.json"));
  writeFile(other, "not json either");
  std::async(std::launch::async, [&] {
    unreadable_file::HeldKeeps taken;
    {
      unreadable_file::Holding holding;
      unreadable_file::preserve(other, QStringLiteral("not JSON"));
      taken = holding.take();
    }
    EXPECT_TRUE(unreadable_file::takeNewCopies().empty());
  }).get();
  const std::vector<unreadable_file::KeptCopy> dropped = unreadable_file::takeNewCopies();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].path, other);
}

}  // namespace
