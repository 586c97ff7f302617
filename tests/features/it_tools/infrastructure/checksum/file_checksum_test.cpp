// File checksums: one streaming pass gives the same digests as the system's
// tools, the expected-value rule, and the failures a card turns into toasts.
#include "features/it_tools/infrastructure/checksum/file_checksum.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/storage/storage_fs.h"
#include "features/it_tools/domain/text/reference_programs.h"

namespace {

// Writes files of chosen sizes with generated bytes, lets FileChecksum digest them and compares
// the results with QCryptographicHash and with the system's checksum programs. The generator is
// seeded with the size, so a given size has the same content in every run and a failure can be
// repeated. calculate returns a future that waitFor completes while events keep running;
// calculateOnWorker does the work in the calling thread and throws directly. Matching a pasted
// digest is tested on a result filled in by hand, without a file.
QString writeRandom(const QString& path, qint64 size) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  QRandomGenerator random(static_cast<quint32>(size));
  // One mebibyte left unset, because the loop fills the whole buffer before each write.
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  // A size of 0 skips the loop, but opening the file has already created it, so an empty file
  // remains.
  for (qint64 left = size; left > 0;) {
    const qint64 n = std::min<qint64>(left, chunk.size());
    // The count is in 32-bit words, 262144 for the full buffer. Filling all of it even for a short
    // last piece keeps the count whole; only n bytes are written.
    random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
    file.write(chunk.constData(), n);
    left -= n;
  }
  return path;
}

FileChecksumResult waitFor(QFuture<FileChecksumResult> future) {
  // Two minutes leaves room for the largest file. After a timeout the check is recorded as failed,
  // and result() then still blocks until the work ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 120000));
  return future.result();
}

TEST(FileChecksum, BoundarySizesMatchAOneShotDigest) {
  QTemporaryDir temp;
  // The sizes sit around 65536, one byte below, exactly on and one above, where a reader working
  // in pieces can lose or repeat its last piece. The last size is 4587525 bytes, 70 full pieces
  // and 5 bytes.
  for (const qint64 size : {qint64(0), qint64(1), qint64(65535), qint64(65536), qint64(65537), qint64(200000),
                            // More pieces than the ring holds: buffers are reused.
                            qint64(65536) * 70 + 5}) {
    const QString path = writeRandom(temp.filePath(QStringLiteral("f%1").arg(size)), size);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The space and tab around the path must be removed, as the result is expected to hold the
    // plain path.
    const FileChecksumResult result = waitFor(FileChecksum::calculate(QStringLiteral(" ") + path + QStringLiteral("\t")));
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(result.size, size);
    // Has to stop the test on a mismatch, since the entries are indexed below. Their order is part
    // of what is checked.
    ASSERT_EQ(result.digests.size(), 3u);
    EXPECT_EQ(result.digests[0].first, QStringLiteral("SHA-256"));
    EXPECT_EQ(result.digests[1].first, QStringLiteral("SHA-1"));
    EXPECT_EQ(result.digests[2].first, QStringLiteral("MD5"));
    EXPECT_EQ(result.digests[0].second, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(result.digests[1].second, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(result.digests[2].second, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
  }
  const FileChecksumResult empty = FileChecksum::calculateOnWorker(temp.filePath(QStringLiteral("f0")));
  // The known digests of zero bytes, written out so that this check does not rest on
  // QCryptographicHash.
  EXPECT_EQ(empty.digest(QStringLiteral("SHA-256")),
            QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  EXPECT_EQ(empty.digest(QStringLiteral("MD5")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(FileChecksum, FoldersMissingAndVanishedFilesFail) {
  QTemporaryDir temp;
  // An empty path, a blank one, a folder and a missing file must all give the same error.
  for (const QString& path : {QString(), QStringLiteral("   "), temp.path(), temp.filePath(QStringLiteral("none"))}) {
    try {
      FileChecksum::calculateOnWorker(path);
      ADD_FAILURE() << path.toStdString();
    } catch (const FileSystemError& error) {
      // Compares only the text before the first comma, so any detail that follows it may vary.
      EXPECT_EQ(error.message().section(QLatin1Char(','), 0, 0), QStringLiteral("找不到所选文件。"));
    }
  }
  // Selected, then deleted before the calculation: the future fails.
  const QString path = writeRandom(temp.filePath(QStringLiteral("gone.bin")), 100);
  ASSERT_TRUE(QFile::remove(path));
  QFuture<FileChecksumResult> future = FileChecksum::calculate(path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
  // QtConcurrent hands the worker's error on wrapped; the card only needs
  // to know that the calculation failed.
  EXPECT_ANY_THROW(future.waitForFinished());
}

TEST(FileChecksumResult, ExpectedValuesMatchOnlyAWholeDigest) {
  FileChecksumResult r;
  r.digests = {{QStringLiteral("SHA-256"), QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")},
               {QStringLiteral("SHA-1"), QStringLiteral("a94a8fe5ccb19ba61c4c0873d391e987982fbbd3")},
               {QStringLiteral("MD5"), QStringLiteral("098f6bcd4621d373cade4e832627b4f6")}};
  // Letter case, colons, dashes and white space are ignored, and what is left must equal a whole
  // digest. One digit missing from the MD5 value, or an extra x after it, gives no match. Text
  // made only of separators shrinks to nothing and must not match either.
  const std::pair<QString, std::optional<QString>> cases[] = {
      {QStringLiteral("  9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08 "), QStringLiteral("SHA-256")},
      {QStringLiteral("9f:86:d0:81:88:4c:7d:65:9a:2f:ea:a0:c5:5a:d0:15:a3:bf:4f:1b:2b:0b:82:2c:d1:5d:6c:15:b0:f0:0a:08"),
       QStringLiteral("SHA-256")},
      {QStringLiteral("9f86-d081 884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"), QStringLiteral("SHA-256")},
      {QStringLiteral("a94a8fe5ccb19ba61c4c0873d391e987982fbbd3"), QStringLiteral("SHA-1")},
      {QStringLiteral("098f6bcd4621d373cade4e832627b4f6"), QStringLiteral("MD5")},
      {QStringLiteral("098f6bcd4621d373cade4e832627b4f"), std::nullopt},
      {QStringLiteral(" : - \t"), std::nullopt},
      {QString(), std::nullopt},
      {QStringLiteral("098f6bcd4621d373cade4e832627b4f6x"), std::nullopt},
  };
  for (const auto& [expected, algorithm] : cases) {
    EXPECT_EQ(r.matchingAlgorithm(expected), algorithm) << expected.toStdString();
  }
}

QString referenceDigest(const QString& program, const QString& path) {
  const auto r = text_reference::run(QStringLiteral("/usr/bin/") + program, {path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The tools print the digest, then spaces and the file name, so the first field is the digest.
  return QString::fromLatin1(r.out).section(QLatin1Char(' '), 0, 0);
}

TEST(FileChecksumReferenceExternal, DigestsEqualTheCoreutilsTools) {
  QTemporaryDir temp;
  // The last size is 200 MiB, which makes the single pass run over many more pieces than the sizes
  // above.
  for (const qint64 size : {qint64(0), qint64(65536), qint64(65537), qint64(200) * 1024 * 1024}) {
    const QString path = writeRandom(temp.filePath(QStringLiteral("r%1").arg(size)), size);
    const FileChecksumResult result = waitFor(FileChecksum::calculate(path));
    EXPECT_EQ(result.digest(QStringLiteral("SHA-256")), referenceDigest(QStringLiteral("sha256sum"), path)) << size;
    EXPECT_EQ(result.digest(QStringLiteral("SHA-1")), referenceDigest(QStringLiteral("sha1sum"), path)) << size;
    EXPECT_EQ(result.digest(QStringLiteral("MD5")), referenceDigest(QStringLiteral("md5sum"), path)) << size;
    // Removed at once, so the large file does not stay on disk until the folder is cleaned up.
    QFile::remove(path);
  }
}

}  // namespace
