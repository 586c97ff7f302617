#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/known_files.h"
#include "core/storage/storage_fs.h"

namespace {

QByteArray bytesOfSize(qsizetype size) {
  QByteArray out(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) out[i] = static_cast<char>('a' + i % 26);
  return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// An open folder for the reads relative to it.
struct OpenFolder {
  explicit OpenFolder(const QString& path) : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY)) {}
  ~OpenFolder() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

}  // namespace

// Every size a read meets (nothing, less than, exactly and more than one
// buffer step, megabytes), read by path and from an open folder: the whole
// file, the stamp of the file as it is, and an empty file as no bytes.
TEST(KnownFilesRead, ReadsWholeFilesOfEverySizeByPathAndFromAnOpenFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("任务 1")));
  const OpenFolder open(dir.path());
  ASSERT_GE(open.fd, 0);
  for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(618), qsizetype(65535), qsizetype(65536),
                               qsizetype(65537), qsizetype(200000), qsizetype(3 << 20)}) {
    SCOPED_TRACE(size);
    const QString path = dir.filePath(QStringLiteral("任务 1/content.txt"));
    const QByteArray bytes = bytesOfSize(size);
    writeFile(path, bytes);
    const auto byPath = known_files::readWithStamp(path);
    const auto fromFolder = known_files::readWithStampAt(open.fd, QFile::encodeName(QStringLiteral("任务 1/content.txt")), path);
    ASSERT_TRUE(byPath && fromFolder);
    EXPECT_EQ(byPath->bytes, bytes);
    EXPECT_EQ(fromFolder->bytes, bytes);
    EXPECT_EQ(byPath->bytes.isNull(), size == 0);
    EXPECT_EQ(fromFolder->bytes.isNull(), size == 0);
    EXPECT_EQ(byPath->stamp, *known_files::stampOf(path));
    EXPECT_EQ(fromFolder->stamp, byPath->stamp);
  }
}

// A file whose stated size is not its length (the kernel's own files state
// none) is read on to its end, not cut at the size its stamp gave.
TEST(KnownFilesRead, AFileLongerThanItsStatedSizeIsReadToItsEnd) {
  const QString path = QStringLiteral("/proc/self/status");
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  ASSERT_EQ(st.st_size, 0);
  const auto read = known_files::readWithStamp(path);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->bytes.startsWith("Name:"));
  EXPECT_TRUE(read->bytes.contains("\nPid:"));
  EXPECT_TRUE(read->bytes.endsWith('\n'));
}

TEST(KnownFilesRead, AMissingFileIsNothingAndAFolderIsAnErrorNamingThePath) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const OpenFolder open(dir.path());
  EXPECT_FALSE(known_files::readWithStamp(dir.filePath(QStringLiteral("gone.json"))));
  EXPECT_FALSE(known_files::readWithStampAt(open.fd, "gone.json", dir.filePath(QStringLiteral("gone.json"))));
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
  const QString folder = dir.filePath(QStringLiteral("sub"));
  try {
    known_files::readWithStampAt(open.fd, "sub", folder);
    FAIL() << "a folder read as a file";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.path(), folder);
    EXPECT_EQ(e.osCode(), EISDIR);
  }
}
