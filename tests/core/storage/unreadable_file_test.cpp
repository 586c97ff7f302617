// Copies kept aside by `unreadable_file::preserve` are no easier to read
// than the files they keep: a runtime file that only its owner may read
// (it can hold secrets) stays owner-only in its copy.
#include <gtest/gtest.h>

#include <QFile>
#include <sys/stat.h>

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

}  // namespace
