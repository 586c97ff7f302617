/*
 * Creates, finds and removes the folders that tool runs write into, and picks and claims names for
 * exported files. Each creating call goes through temporaryOutputRoot(), which checks the base
 * folder and then the tool's root before a run folder is placed below them. Deleting works from
 * the path text first, then from the resolved parent, and last from lstat on the target itself.
 * The object holds just two strings, so the file system is the shared state and may change between
 * two calls. In the export half, the nextAvailable functions propose a name, while
 * createNewDirectory and copyNewFile claim it.
 */
#include "features/it_tools/infrastructure/images/tool_run_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/storage_fs.h"

namespace {

// lstat describes the link itself, so a link to a folder fails the S_ISDIR tests of the callers.
// `errno` is copied straight away because later calls may overwrite it; on success `error` keeps
// its old value.
bool lstatPath(const QString& path, struct stat& info, int& error) {
  const QByteArray native = QFile::encodeName(path);
  if (::lstat(native.constData(), &info) == 0) return true;
  error = errno;
  return false;
}

// Makes `path` a real directory of this user with mode 0700, refusing a link,
// a file or a folder owned by someone else.
void ensurePrivateDirectory(const QString& path) {
  struct stat info {};
  int error = 0;
  const QByteArray native = QFile::encodeName(path);
  if (!lstatPath(path, info, error)) {
    if (error != ENOENT) StorageFs::throwOsError(QStringLiteral("Cannot read folder"), path, error);
    // mkpath makes the parents alone. The last folder is left to mkdir, which sets 0700 at
    // creation, so it never exists with wider rights in between.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
      throw FileSystemError(QStringLiteral("Cannot create folder"), QFileInfo(path).absolutePath());
    }
    // EEXIST is accepted because another process may have made the folder since the lstat above.
    // The second lstat then fetches what is really there for the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
      StorageFs::throwOsError(QStringLiteral("Cannot create folder"), path, errno);
    }
    if (!lstatPath(path, info, error)) StorageFs::throwOsError(QStringLiteral("Cannot read folder"), path, error);
  }
  // This test has to come before the chmod, which follows links and would otherwise change the
  // rights of whatever a link points to.
  if (!S_ISDIR(info.st_mode)) {
    throw FileSystemError(QStringLiteral("The tools' temporary folder is not a real folder"), path);
  }
  if (info.st_uid != ::getuid()) {
    throw FileSystemError(QStringLiteral("The tools' temporary folder belongs to another user"), path);
  }
  // The mask 07777 takes in the setuid, setgid and sticky bits too, so both 0755 and 01700 are
  // brought back to 0700. A folder already at 0700 is not touched.
  if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
    StorageFs::throwOsError(QStringLiteral("Cannot protect folder"), path, errno);
  }
}

// A real directory (not a link) below the private base.
void ensureRealDirectory(const QString& path) {
  // Owner and mode are not checked here. That relies on the base above having passed
  // ensurePrivateDirectory() first, as temporaryOutputRoot() arranges.
  struct stat info {};
  int error = 0;
  if (!lstatPath(path, info, error)) {
    if (error != ENOENT) StorageFs::throwOsError(QStringLiteral("Cannot read folder"), path, error);
    if (!QDir().mkpath(path)) throw FileSystemError(QStringLiteral("Cannot create folder"), path);
    if (!lstatPath(path, info, error)) StorageFs::throwOsError(QStringLiteral("Cannot read folder"), path, error);
  }
  if (!S_ISDIR(info.st_mode)) throw FileSystemError(QStringLiteral("Not a real folder"), path);
}

// Works on the text alone: "/t/a/../b" becomes "/t/b" without links being resolved. The
// containment tests need this form, since a ".." left in a path would pass a prefix test.
QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The added slash keeps siblings out: with the root "/t/run", the path "/t/run-old/x" does not
// match. The size test rejects the bare root followed by a slash.
bool isStrictlyInside(const QString& path, const QString& root) {
  return !root.isEmpty() && path.startsWith(root + QLatin1Char('/')) && path.size() > root.size() + 1;
}

}  // namespace

ToolRunFolders::ToolRunFolders(QString rootName, QString baseFolder)
    : rootName_(std::move(rootName)), baseFolder_(std::move(baseFolder)) {}

QString ToolRunFolders::defaultBaseFolder() {
  return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/ombrix-tools-") + QString::number(::getuid());
}

// Deleting uses this instead of temporaryOutputRoot(), so a delete never creates the root it is
// looking in.
QString ToolRunFolders::rootPath() const {
  const QString base = baseFolder_.isEmpty() ? defaultBaseFolder() : baseFolder_;
  return cleanAbsolute(base + QLatin1Char('/') + rootName_);
}

QString ToolRunFolders::temporaryOutputRoot() const {
  const QString base = cleanAbsolute(baseFolder_.isEmpty() ? defaultBaseFolder() : baseFolder_);
  // The base comes first: the root must not be created or looked at below a folder whose owner and
  // mode are still unchecked.
  ensurePrivateDirectory(base);
  const QString root = rootPath();
  ensureRealDirectory(root);
  return root;
}

QString ToolRunFolders::createRunFolder(const QString& name) const {
  const QString root = temporaryOutputRoot();
  const QString folder = root + QLatin1Char('/') + name;
  // mkpath also succeeds for a folder that exists, so a repeated name gives the same folder with
  // its old content, unlike the microsecond variant below.
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("Cannot create folder"), folder);
  return folder;
}

QString ToolRunFolders::createMicrosecondRunFolder() const {
  const QString root = temporaryOutputRoot();
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // Two runs in the same microsecond must not share a folder: the next free
  // microsecond is taken.
  for (;;) {
    const QString folder = root + QLatin1Char('/') + QString::number(micros);
    // mkdir tests and claims the name in one step, which a separate existence check could not do.
    // If folders 1000 and 1001 exist and the clock says 1000, the loop ends with 1002.
    if (::mkdir(QFile::encodeName(folder).constData(), 0755) == 0) return folder;
    if (errno != EEXIST) StorageFs::throwOsError(QStringLiteral("Cannot create folder"), folder, errno);
    ++micros;
  }
}

void ToolRunFolders::deleteTemporaryOutput(const QString& path) const noexcept {
  try {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) return;
    // Cleaning before the test turns "<root>/../x" into a path outside the root, which is then
    // refused.
    const QString target = cleanAbsolute(trimmed);
    const QString root = rootPath();
    if (!isStrictlyInside(target, root)) return;
    // The folders between the root and the target must not lead elsewhere
    // through a link either.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // The parent is resolved, not the target: resolving the target would hide that it is a link,
    // which the lstat below has to see. A missing parent resolves to an empty string and ends the
    // call.
    const QString canonicalParent = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalParent.isEmpty()) return;
    // Equality covers a target directly below the root, whose parent is the root itself and thus
    // not strictly inside it.
    if (canonicalParent != canonicalRoot && !isStrictlyInside(canonicalParent, canonicalRoot)) return;
    struct stat info {};
    int error = 0;
    if (!lstatPath(target, info, error) || !S_ISDIR(info.st_mode)) return;
    // removeRecursively deletes links inside the folder without following them.
    QDir(target).removeRecursively();
  } catch (...) {
  }
}

void ToolRunFolders::clearBeforeRun(const QString& previous) const noexcept {
  if (!previous.isEmpty()) deleteTemporaryOutput(previous);
  cleanupExpiredTemporaryOutputs();
}

void ToolRunFolders::cleanupExpiredTemporaryOutputs(const std::optional<QString>& preserveDirectory,
                                                    const QDateTime& now) const noexcept {
  try {
    // Creates the root when it is missing. If the base fails its checks, the exception ends in the
    // catch below and nothing is swept.
    const QString root = temporaryOutputRoot();
    const QDateTime cutoff = now.addSecs(-86400);
    const QString preserved = preserveDirectory ? preserveDirectory->trimmed() : QString();
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
      const QString entryPath = root + QLatin1Char('/') + entry.fileName();
      // This is a plain text comparison, so the preserved path must be spelled as
      // temporaryOutputRoot() spells it, without a trailing slash.
      if (preserveDirectory && entryPath == preserved) continue;
      struct stat info {};
      int error = 0;
      // The listing was taken before the loop, so each entry is looked at again just before it may
      // be deleted.
      if (!lstatPath(entryPath, info, error) || !S_ISDIR(info.st_mode)) continue;
      const QDateTime modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC)
                                     .addMSecs(info.st_mtim.tv_nsec / 1000000);
      // The comparison is strict: a folder exactly 86,400 s old stays. The time is that of the
      // folder itself, which changes when entries directly in it are added or removed.
      if (modified < cutoff) QDir(entryPath).removeRecursively();
    }
  } catch (...) {
  }
}

namespace tool_export_names {

namespace {

// Whether anything but a folder sits at `path`.
bool nonFolderExists(const QString& path) {
  // A dangling link counts as present, since lstat does not look at its target.
  struct stat info {};
  int error = 0;
  if (lstatPath(path, info, error)) return !S_ISDIR(info.st_mode);
  // ENOTDIR means that a part of the path above is a file, so nothing can exist there. Other
  // errors, such as a refused permission, throw instead of passing the name off as free.
  if (error == ENOENT || error == ENOTDIR) return false;
  throw FileSystemError(QStringLiteral("Exists failed"), path, error);
}

bool folderExists(const QString& path) {
  struct stat info {};
  int error = 0;
  if (lstatPath(path, info, error)) return S_ISDIR(info.st_mode);
  if (error == ENOENT || error == ENOTDIR) return false;
  throw FileSystemError(QStringLiteral("Exists failed"), path, error);
}

}  // namespace

QString nextAvailableFile(const QString& folder, const QString& fileName) {
  // Splits at the last dot: "photo.tar.gz" becomes "photo.tar-2.gz", and "README" without a dot
  // becomes "README-2".
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? fileName.left(dot) : fileName;
  const QString extension = dot > 0 ? fileName.mid(dot) : QString();
  QString candidate = folder + QLatin1Char('/') + fileName;
  // The result is a proposal. Another process may take the name before it is used, and
  // copyNewFile() then fails instead of overwriting.
  for (int n = 2; nonFolderExists(candidate); ++n) {
    candidate = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(n) + extension;
  }
  return candidate;
}

QString nextAvailableDirectory(const QString& folder, const QString& name) {
  const QString first = folder + QLatin1Char('/') + name;
  QString candidate = first;
  // The number is added to the first name each time, giving "a-2" and then "a-3", not "a-2-3".
  for (int n = 2; folderExists(candidate); ++n) candidate = first + QLatin1Char('-') + QString::number(n);
  return candidate;
}

void createNewDirectory(const QString& path) {
  const QString parent = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(parent)) throw FileSystemError(QStringLiteral("Cannot create folder"), parent);
  const QByteArray native = QFile::encodeName(path);
  // mkdir is used for the last folder because mkpath would report success for one that already
  // exists.
  if (::mkdir(native.constData(), 0755) != 0) StorageFs::throwOsError(QStringLiteral("Cannot create folder"), path, errno);
}

void copyNewFile(const QString& source, const QString& target, Flush flush) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("Cannot open file"), source);
  const QByteArray native = QFile::encodeName(target);
  // O_EXCL: never overwrite, never write through a link planted at the name.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) StorageFs::throwOsError(QStringLiteral("Cannot create file"), target, errno);
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    if (n < 0) {
      ::close(fd);
      throw FileSystemError(QStringLiteral("Cannot read file"), source);
    }
    if (n == 0) break;
    qint64 done = 0;
    // write may take fewer bytes than offered. If 1,048,576 were read and 1,000,000 accepted, the
    // next pass offers the remaining 48,576 from that offset. EINTR means nothing was written, so
    // the same bytes are offered again.
    while (done < n) {
      const ssize_t w = ::write(fd, buffer.constData() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        // Saved before close(), which may set `errno` itself and hide the real cause.
        const int code = errno;
        ::close(fd);
        StorageFs::throwOsError(QStringLiteral("Cannot write file"), target, code);
      }
      done += w;
    }
  }
  if (flush == Flush::now && ::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    StorageFs::throwOsError(QStringLiteral("Cannot flush file"), target, code);
  }
  // close is checked as well, because some file systems report a delayed write error only at this
  // point.
  if (::close(fd) != 0) StorageFs::throwOsError(QStringLiteral("Cannot close file"), target, errno);
}

void flushFolder(const QString& folder) {
  const QByteArray native = QFile::encodeName(folder);
  // syncfs needs just some open descriptor on the file system, so the folder is opened for
  // reading. This one call stands in for the fsync that copies made with Flush::later left out.
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) StorageFs::throwOsError(QStringLiteral("Cannot open folder"), folder, errno);
  if (::syncfs(fd) != 0) {
    const int code = errno;
    ::close(fd);
    StorageFs::throwOsError(QStringLiteral("Cannot flush folder"), folder, code);
  }
  ::close(fd);
}

}  // namespace tool_export_names
