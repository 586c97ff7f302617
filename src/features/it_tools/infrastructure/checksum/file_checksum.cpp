#include "features/it_tools/infrastructure/checksum/file_checksum.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <cerrno>
#include <fcntl.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/storage_fs.h"

namespace {

struct DigestContext {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

QString hexOf(const unsigned char* bytes, unsigned int length) {
  static const char digits[] = "0123456789abcdef";
  QString text(static_cast<qsizetype>(length) * 2, Qt::Uninitialized);
  for (unsigned int i = 0; i < length; ++i) {
    text[2 * i] = QLatin1Char(digits[bytes[i] >> 4]);
    text[2 * i + 1] = QLatin1Char(digits[bytes[i] & 0xF]);
  }
  return text;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file's pieces of 65,536 bytes in a small ring of buffers, read once
// and handed to two threads: the reading thread (`lead`) and one follower.
// A buffer is read again only after both have digested it, so memory stays
// at the ring's size whatever the file's.
class PieceRing {
 public:
  static constexpr size_t pieceSize = 65536;
  static constexpr std::int64_t slotCount = 32;

  PieceRing() : buffer_(std::make_unique<unsigned char[]>(pieceSize * slotCount)) {}

  // Reads the file to its end (or a read error) and digests each piece
  // after handing it on.
  template <typename Digest>
  void lead(int fd, Digest&& digest) {
    for (std::int64_t piece = 0;; ++piece) {
      // A full ring: wait until the follower has freed half of it, so the
      // two threads do not wake each other for every piece.
      std::int64_t done = followed_.load(std::memory_order_acquire);
      if (piece - done >= slotCount) {
        while (piece - done > slotCount / 2) {
          followed_.wait(done, std::memory_order_acquire);
          done = followed_.load(std::memory_order_acquire);
        }
      }
      unsigned char* slot = slotOf(piece);
      ssize_t n;
      do {
        n = ::read(fd, slot, pieceSize);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        if (n < 0) readError_ = errno;
        finish(piece);
        return;
      }
      sizes_[piece % slotCount] = static_cast<size_t>(n);
      published_.store(piece + 1, std::memory_order_release);
      published_.notify_one();
      digest(slot, static_cast<size_t>(n));
    }
  }

  // Digests every piece the leader publishes, in order, until it ends.
  template <typename Digest>
  void follow(Digest&& digest) {
    for (std::int64_t piece = 0;; ++piece) {
      std::int64_t state = published_.load(std::memory_order_acquire);
      while ((state & ~endBit) <= piece) {
        if (state & endBit) return;
        published_.wait(state, std::memory_order_acquire);
        state = published_.load(std::memory_order_acquire);
      }
      digest(slotOf(piece), sizes_[piece % slotCount]);
      followed_.store(piece + 1, std::memory_order_release);
      followed_.notify_one();
    }
  }

  // The leader stops early (an exception): the follower stops too.
  void abandon() { finish(published_.load(std::memory_order_relaxed) & ~endBit); }

  int readError() const { return readError_; }

 private:
  // Set in `published_` once no further piece comes.
  static constexpr std::int64_t endBit = std::int64_t(1) << 62;

  unsigned char* slotOf(std::int64_t piece) { return buffer_.get() + (piece % slotCount) * pieceSize; }

  void finish(std::int64_t pieces) {
    published_.store(pieces | endBit, std::memory_order_release);
    published_.notify_one();
  }

  std::unique_ptr<unsigned char[]> buffer_;
  size_t sizes_[slotCount] = {};
  std::atomic<std::int64_t> published_{0};
  std::atomic<std::int64_t> followed_{0};
  int readError_ = 0;
};

}  // namespace

QFuture<FileChecksumResult> FileChecksum::calculate(const QString& path) {
  return QtConcurrent::run([path] { return calculateOnWorker(path); });
}

FileChecksumResult FileChecksum::calculateOnWorker(const QString& path) {
  const QString trimmed = path.trimmed();
  const QFileInfo info(trimmed);
  if (trimmed.isEmpty() || !info.exists() || !info.isFile()) {
    throw FileSystemError(QStringLiteral("找不到所选文件。"), trimmed);
  }
  const EVP_MD* algorithms[3] = {EVP_sha256(), EVP_sha1(), EVP_md5()};
  const QString names[3] = {QStringLiteral("SHA-256"), QStringLiteral("SHA-1"), QStringLiteral("MD5")};
  DigestContext contexts[3];
  for (int i = 0; i < 3; ++i) {
    if (!contexts[i].context || EVP_DigestInit_ex(contexts[i].context.get(), algorithms[i], nullptr) != 1) {
      throw std::runtime_error("digest initialisation failed");
    }
  }
  const QByteArray native = QFile::encodeName(trimmed);
  FileDescriptor file(::open(native.constData(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) StorageFs::throwOsError(QStringLiteral("Cannot open file"), trimmed, errno);
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  PieceRing ring;
  {
    // MD5, the slowest of the three, follows the pieces on a helper thread
    // while this thread reads and feeds SHA-256 and SHA-1: the helper is
    // seldom idle, and the two rarely wait for each other.
    std::jthread follower([&ring, &contexts] {
      ring.follow([&contexts](const unsigned char* bytes, size_t n) {
        EVP_DigestUpdate(contexts[2].context.get(), bytes, n);
      });
    });
    try {
      ring.lead(file.get(), [&contexts](const unsigned char* bytes, size_t n) {
        EVP_DigestUpdate(contexts[0].context.get(), bytes, n);
        EVP_DigestUpdate(contexts[1].context.get(), bytes, n);
      });
    } catch (...) {
      ring.abandon();
      throw;
    }
  }
  if (ring.readError() != 0) StorageFs::throwOsError(QStringLiteral("Cannot read file"), trimmed, ring.readError());
  FileChecksumResult result;
  result.path = trimmed;
  for (int i = 0; i < 3; ++i) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(contexts[i].context.get(), digest, &length);
    result.digests.emplace_back(names[i], hexOf(digest, length));
  }
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) StorageFs::throwOsError(QStringLiteral("Cannot stat file"), trimmed, errno);
  result.size = st.st_size;
  return result;
}
