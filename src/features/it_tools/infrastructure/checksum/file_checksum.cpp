#include "features/it_tools/infrastructure/checksum/file_checksum.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <cerrno>
#include <fcntl.h>
#include <memory>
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
  constexpr size_t bufferSize = 65536;
  auto buffer = std::make_unique<unsigned char[]>(bufferSize);
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer.get(), bufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      StorageFs::throwOsError(QStringLiteral("Cannot read file"), trimmed, errno);
    }
    if (n == 0) break;
    for (auto& c : contexts) EVP_DigestUpdate(c.context.get(), buffer.get(), static_cast<size_t>(n));
  }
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
