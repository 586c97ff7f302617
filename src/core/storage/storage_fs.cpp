/*
 * Reads and writes stored files and picks the names they get. The text readers share
 * readWholeFile, which separates an absent file from one that cannot be read. An atomic write runs
 * the hook, creates the parent folder, writes and flushes a temporary file beside the target, then
 * renames it over the target, so the old content stays until the new is complete. The IfChanged
 * writers compare bytes first and end in that same path. The naming functions clean, shorten and
 * number a name before a folder is created or renamed. The hook and the retry sleeper are shared
 * by the whole process.
 */
#include "core/storage/storage_fs.h"

#include "core/storage/file_mode.h"

#include "core/storage/unreadable_file.h"

#include "core/storage/keyed_serial_queue.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <vector>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/path_utils.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/time/clock.h"
#include "core/storage/path_utils.h"
#include "core/storage/serial_queue.h"

namespace {

QString osText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

[[noreturn]] void throwOs(const QString& what, const QString& path, int code) {
  StorageFs::throwOsError(what, path, code);
}

// Codes after which replaceFileWithRetries tries the rename again. Some of them, such as EACCES or
// ENOENT, can also be lasting, so the limit on attempts is what ends the loop.
bool isTransient(int code) {
  return code == EBUSY || code == ETXTBSY || code == EACCES || code == ENOENT || code == EEXIST ||
         code == EAGAIN;
}

void makeParent(const QString& target) {
  // For a relative target this resolves against the current directory. mkpath succeeds when the
  // folder is already there, so no check is needed first.
  const QString parent = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(parent)) {
    throwOs(QStringLiteral("Creation failed"), parent, errno ? errno : EIO);
  }
}

// Guards beforeWriteHook, which is read on the threads that write. Both are function-local
// statics, so they are built at first use and do not depend on the order in which static objects
// are initialised.
std::mutex& beforeWriteHookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const QString&)>& beforeWriteHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

std::function<void(int)>& retrySleeper() {
  static std::function<void(int)> sleeper;
  return sleeper;
}

}  // namespace

void StorageFs::throwOsError(const QString& what, const QString& path, int code) {
  // One arg call with three texts fills all places at once, so a "%1" inside `what` or the
  // system's text is not replaced in turn.
  throw FileSystemError(QStringLiteral("%1 (OS Error: %2, errno = %3)").arg(what, osText(code), QString::number(code)),
                        path, code);
}

namespace {

// Truncates and fills the file in place, so a failure midway leaves it incomplete;
// writeFileAtomically therefore points it at a temporary path. Each failure after the open closes
// the descriptor before throwing.
void writeAllBytes(const QString& path, const QByteArray& bytes, bool sync, StorageFs::FileAccess access) {
  const QByteArray native = QFile::encodeName(path);
  const bool ownerOnly = access == StorageFs::FileAccess::ownerOnly;
  // The mode applies only to a file created here and is reduced by the umask. O_CLOEXEC keeps the
  // descriptor from programs started meanwhile.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0666);
  if (fd < 0) throwOs(QStringLiteral("Cannot open file"), path, errno);
  // A file that existed keeps its mode through O_TRUNC: it is set exactly.
  if (ownerOnly && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    // Saved first, as close may overwrite errno.
    const int code = errno;
    ::close(fd);
    throwOs(QStringLiteral("Cannot restrict file"), path, code);
  }
  qsizetype done = 0;
  // write may take only part of the data: with 10000 bytes and a first result of 4096, the next
  // call starts at offset 4096 and asks for 5904. An interrupted call (EINTR) is repeated from the
  // same offset.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      throwOs(QStringLiteral("Cannot write file"), path, code);
    }
    done += n;
  }
  if (sync && ::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    throwOs(QStringLiteral("Cannot flush file"), path, code);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) throwOs(QStringLiteral("Cannot close file"), path, errno);
}

}  // namespace

void StorageFs::writeBytesSynced(const QString& path, const QByteArray& bytes, FileAccess access) {
  writeAllBytes(path, bytes, true, access);
}

void StorageFs::writeBytesUnsynced(const QString& path, const QByteArray& bytes, FileAccess access) {
  writeAllBytes(path, bytes, false, access);
}

FileSystemError::FileSystemError(const QString& message, const QString& path, int osCode)
    : std::runtime_error((path.isEmpty() ? message : message + QStringLiteral(", path = '") + path +
                                                         QLatin1Char('\''))
                             .toStdString()),
      path_(path),
      osCode_(osCode) {}

// Gives an empty object for a file that is absent, blank, unreadable or not a JSON object, so
// callers need no error path. The last case, and text that does not decode or parse, first goes to
// unreadable_file::preserve with the reason.
Json StorageFs::readJsonIfExists(const QString& path) {
  QString reason;
  try {
    const auto text = readTextFile(path);
    if (!text || text->trimmed().isEmpty()) return Json::object();
    std::optional<Json> parsed = parseJsonText(text->toStdString());
    if (parsed && parsed->is_object()) return std::move(*parsed);
    reason = !parsed ? QStringLiteral("not JSON") : QStringLiteral("not a JSON object");
  } catch (const FileSystemError& error) {
    // A file that cannot be opened is not copied (its bytes are out of
    // reach); one that does not decode is.
    if (error.osCode() == EACCES || error.osCode() == EIO) return Json::object();
    reason = error.message();
  } catch (const std::exception& error) {
    reason = QString::fromUtf8(error.what());
  }
  // The reader falls back to defaults, which the next save writes over the
  // file: keep its bytes aside first (once per distinct content).
  try {
    // A failed copy is logged and not passed on: the read still returns the empty object.
    unreadable_file::preserve(path, reason);
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("storage.unreadable"),
                         QStringLiteral("%1: %2 (no copy: %3)").arg(path, reason, QString::fromUtf8(error.what())));
  }
  return Json::object();
}

namespace {

// The whole file, read with the plain calls: reads are done by the
// thousand (the notes scan), and a QFile costs an existence check, an open
// with its own checks, a size query and objects of its own per file.
// Nothing when the file does not exist (no stat of the path succeeds);
// throws FileSystemError (EACCES, EIO) when it cannot be opened or read.
std::optional<QByteArray> readWholeFile(const QString& path) {
  // The error codes thrown below are fixed by stage, EACCES up to the size query and EIO while
  // reading, whatever errno was. readJsonIfExists relies on these two to tell a file out of reach
  // from one with bad content.
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    struct stat st;
    // `code` was taken before this stat, which changes errno when it fails. A file that stat can
    // see but open refuses is an error; one that neither can reach counts as absent.
    if (code == ENOENT || code == ENOTDIR || ::stat(name.constData(), &st) != 0) return std::nullopt;
    throw FileSystemError(QStringLiteral("Cannot open file: ") + qt_error_string(code), path, EACCES);
  }
  // Closes the descriptor on every way out, the throws included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    throw FileSystemError(QStringLiteral("Cannot open file: ") + qt_error_string(errno), path, EACCES);
  }
  // open with O_RDONLY succeeds on a directory, so it has to be turned away here.
  if (S_ISDIR(st.st_mode)) {
    throw FileSystemError(QStringLiteral("Cannot open file: file to open is a directory"), path, EACCES);
  }
  // One byte more than the size, so that a file read whole is seen to end
  // without a second read call; a file that grew meanwhile is read on.
  qsizetype capacity = std::max<qsizetype>(qsizetype(st.st_size) + 1, 256);
  QByteArray bytes(capacity, Qt::Uninitialized);
  qsizetype used = 0;
  for (;;) {
    const ssize_t n = ::read(fd, bytes.data() + used, size_t(capacity - used));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileSystemError(QStringLiteral("Cannot read file: ") + qt_error_string(errno), path, EIO);
    }
    if (n == 0) break;
    used += n;
    // A full buffer must grow before the next read: asking for 0 bytes would return 0 and pass for
    // the end of the file. A full 1001 becomes 2002.
    if (used == capacity) {
      capacity *= 2;
      bytes.resize(capacity);
    }
  }
  // Drops the unused tail, whose bytes were never initialised.
  bytes.truncate(used);
  return bytes;
}

}  // namespace

std::optional<QString> StorageFs::readTextFile(const QString& path) {
  const std::optional<QByteArray> bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  // Stateless makes a sequence cut off at the end of the data an error instead of holding it back
  // for a further call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(*bytes);
  if (decoder.hasError()) {
    throw FileSystemError(QStringLiteral("Failed to decode data using encoding 'utf-8'"), path);
  }
  return text;
}

// Three answers: nothing for an absent file, otherwise whether its bytes are valid UTF-8. Throws
// only when the file cannot be read.
std::optional<bool> StorageFs::isUtf8File(const QString& path) {
  const std::optional<QByteArray> bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return bytes->isValidUtf8();
}

// The same check as readTextFile, but the bytes are handed on as they are, without building a
// QString.
std::optional<QByteArray> StorageFs::readUtf8File(const QString& path) {
  std::optional<QByteArray> bytes = readWholeFile(path);
  if (bytes && !bytes->isValidUtf8()) {
    throw FileSystemError(QStringLiteral("Failed to decode data using encoding 'utf-8'"), path);
  }
  return bytes;
}

// Returns whether the file was written. Equal bytes leave the file untouched, its modification
// time included; an absent file counts as changed, even for empty text.
bool StorageFs::writeUtf8IfChanged(const QString& path, const QByteArray& utf8) {
  QFile file(path);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      throw FileSystemError(QStringLiteral("Cannot open file: ") + file.errorString(), path, EACCES);
    }
    const QByteArray current = file.readAll();
    file.close();
    if (current == utf8) return false;
    // A file that is not UTF-8 (edited by hand in another encoding, or
    // damaged) counts as changed: its bytes are kept aside before the
    // new text replaces it, and the save goes on. (Checked without
    // building its text: a file can be megabytes.)
    if (!current.isValidUtf8()) unreadable_file::preserve(path, QStringLiteral("not UTF-8 text"));
  }
  writeFileAtomically(path, utf8, false);
  return true;
}

bool StorageFs::writeTextIfChanged(const QString& path, const QString& text) {
  return writeUtf8IfChanged(path, text.toUtf8());
}

bool StorageFs::writeJsonIfChanged(const QString& path, const Json& map, const Encoder& encoder) {
  if (encoder) return writeTextIfChanged(path, encoder(map));
  // Indents by two spaces and leaves non-ASCII characters unescaped. Invalid UTF-8 in a string
  // becomes U+FFFD, where the default handler would throw.
  const std::string encoded = map.dump(2, ' ', false, Json::error_handler_t::replace);
  // fromRawData does not copy, so `encoded` has to outlive the call.
  return writeUtf8IfChanged(path, QByteArray::fromRawData(encoded.data(), static_cast<qsizetype>(encoded.size())));
}

namespace {
// Taken once while static objects are initialised, so processStartMsecs gives the same value
// throughout the run.
const qint64 kProcessStartMsecs = QDateTime::currentMSecsSinceEpoch();
}  // namespace

qint64 StorageFs::processStartMsecs() { return kProcessStartMsecs; }

namespace {

// Calls `visit` with the path of every regular file under `dir` whose name
// ends in ".tmp" (all depths; links are neither followed nor visited). The
// walk asks the kernel only for the folder listings (their entry types), so
// a root of many thousand notes costs little on the root's queue.
template <class Visit>
void visitTemporaryFiles(const QByteArray& dir, Visit&& visit) {
  DIR* handle = ::opendir(dir.constData());
  if (!handle) return;
  // Subfolders are collected and entered only after closedir, so one directory handle is open at a
  // time however deep the tree goes.
  std::vector<QByteArray> folders;
  while (const dirent* entry = ::readdir(handle)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    QByteArray path = dir + '/' + name;
    unsigned char type = entry->d_type;
    // Some file systems do not give the type in the listing. Only then is lstat asked, which
    // reports a link as a link, so it falls through both branches below.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat(path.constData(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      folders.push_back(std::move(path));
    } else if (type == DT_REG) {
      const std::size_t length = std::strlen(name);
      // The length test leaves out a file named just ".tmp".
      if (length > 4 && std::strcmp(name + length - 4, ".tmp") == 0) visit(path);
    }
  }
  ::closedir(handle);
  for (const QByteArray& folder : folders) visitTemporaryFiles(folder, visit);
}

}  // namespace

// Deletes leftovers of writeFileAtomically last modified before `beforeMsecs` and returns how many
// went. A file that cannot be deleted is logged and not counted.
int StorageFs::removeStaleTemporaryFiles(const QString& root, qint64 beforeMsecs) {
  // temporaryPathFor's names: a dot, the microsecond stamp, ".tmp".
  static const QRegularExpression ours(QStringLiteral("^.+\\.[0-9]{13,}\\.tmp$"));
  int removed = 0;
  visitTemporaryFiles(QFile::encodeName(root), [&](const QByteArray& path) {
    const QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    if (!ours.match(name).hasMatch()) return;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const qint64 modifiedMsecs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    // A file as old as the limit or newer stays, since it may belong to a write still under way.
    // Whole milliseconds are compared: 5 s and 250,000,000 ns give 5250.
    if (modifiedMsecs >= beforeMsecs) return;
    if (::unlink(path.constData()) == 0) {
      ++removed;
    } else {
      DiagnosticLog::error(QStringLiteral("storage.temp_cleanup_failed"), QFile::decodeName(path));
    }
  });
  return removed;
}

QString StorageFs::temporaryPathFor(const QString& target) {
  // "<name>.<micros>.tmp" beside the target; a name too long to carry the
  // suffix is cut so the temporary name still fits one name.
  const QString suffix = QLatin1Char('.') + QString::number(MicrosIdSource::next()) + QStringLiteral(".tmp");
  // Without a slash the index is -1, so the folder is empty and mid(0) takes the whole target as
  // the name.
  const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash >= 0 ? target.left(slash + 1) : QString();
  const QString name = target.mid(slash + 1);
  // Counted in bytes, not characters. A 16-digit stamp makes a suffix of 21 bytes, which leaves
  // kNameLimitBytes - 21 for the name.
  const int room = kNameLimitBytes - static_cast<int>(suffix.toUtf8().size());
  return folder + cutToUtf8Bytes(name, room) + suffix;
}

void StorageFs::replaceFileWithRetries(const QString& target, const QString& tempPath) {
  const QByteArray from = QFile::encodeName(tempPath);
  const QByteArray to = QFile::encodeName(target);
  // Up to six attempts, with waits of 25, 50, 75, 100 and 125 ms between them, 375 ms in all. The
  // sixth failure, or the first code that is not transient, throws. The temporary file is left for
  // the caller to remove.
  for (int attempt = 0;; ++attempt) {
    if (::rename(from.constData(), to.constData()) == 0) return;
    const int code = errno;
    if (!isTransient(code) || attempt == 5) {
      throwOs(QStringLiteral("Cannot rename file to '%1'").arg(target), tempPath, code);
    }
    const int waitMs = (attempt + 1) * 25;
    if (retrySleeper()) {
      retrySleeper()(waitMs);
    } else {
      QThread::msleep(static_cast<unsigned long>(waitMs));
    }
  }
}

void StorageFs::writeFileAtomically(const QString& target, const QString& text, bool retries, FileAccess access) {
  writeFileAtomically(target, text.toUtf8(), retries, access);
}

void StorageFs::runBeforeWriteHook(const QString& target) {
  std::function<void(const QString&)> hook;
  {
    std::lock_guard lock(beforeWriteHookMutex());
    // Copied under the lock and called outside it, so a hook may itself call setBeforeWriteHook
    // without a deadlock.
    hook = beforeWriteHook();
  }
  if (hook) hook(target);
}

// The temporary file lies in the target's folder, so the rename stays within one directory. The
// hook runs before anything on disk changes; an exception from it stops the write.
void StorageFs::writeFileAtomically(const QString& target, const QByteArray& utf8, bool retries, FileAccess access) {
  runBeforeWriteHook(target);
  makeParent(target);
  const QString temp = temporaryPathFor(target);
  // Only the rename touches the target, so after a failure at any step it still has its old
  // content, and the temporary file is removed.
  try {
    writeBytesSynced(temp, utf8, access);
    if (retries) {
      replaceFileWithRetries(target, temp);
    } else if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
      throwOs(QStringLiteral("Cannot rename file to '%1'").arg(target), temp, errno);
    }
  } catch (...) {
    ::unlink(QFile::encodeName(temp).constData());
    throw;
  }
}

void StorageFs::setBeforeWriteHook(std::function<void(const QString&)> hook) {
  std::lock_guard lock(beforeWriteHookMutex());
  beforeWriteHook() = std::move(hook);
}

// Does nothing, hook included, when the mode already fits. The mask drops the file type: 0100600 &
// 07777 is 0600. If stat fails, chmod is still tried and its error is the one reported.
void ensureFileMode(const QString& path, unsigned mode, const QString& what) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) == 0 && (info.st_mode & 07777) == mode) return;
  std::function<void(const QString&)> hook;
  {
    std::lock_guard lock(beforeWriteHookMutex());
    hook = beforeWriteHook();
  }
  if (hook) hook(path);
  if (::chmod(native.constData(), static_cast<mode_t>(mode)) != 0) throwOs(what, path, errno);
}

void StorageFs::setRetrySleeper(std::function<void(int ms)> sleeper) { retrySleeper() = std::move(sleeper); }

// Gives spellings of one path the same queue: "C:\Notes\A.md" and "c:/notes/a.md" both become
// "c:/notes/a.md". Files whose names differ only in case share a key too, so their writes wait for
// each other. The key is not meant for opening a file.
QString StorageFs::writeQueueKey(const QString& path) {
  QString key = path;
  key.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return key.toLower();
}

int StorageFs::pendingWriteQueueCount() {
  int count = 0;
  // The comparison adds 1 or 0, which leaves the root queue out of the count.
  for (const QString& key : KeyedSerialQueue::storage().busyKeys()) count += key != KeyedSerialQueue::kRootIoKey;
  return count;
}

QFuture<void> StorageFs::atomicWriteText(const QString& path, const QString& text) {
  // The job holds its own copies of path and text, as it may run after this call has returned. A
  // failed write shows up in the returned future.
  return KeyedSerialQueue::storage().enqueue(writeQueueKey(path),
                                             [path, text]() { writeFileAtomically(path, text, true); });
}

// An absent key, null, blank text or a `map` that is no object gives the fallback. Text is
// trimmed, so "  a " gives "a". A value of another type throws JsonTypeError; readStringKeeping is
// the variant that does not.
QString StorageFs::readString(const Json& map, const char* key, const QString& fallback) {
  if (!map.is_object()) return fallback;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  if (!it->is_string()) {
    throw JsonTypeError(std::string("type '") + it->type_name() + "' is not a subtype of type 'String?' for '" +
                        key + "'");
  }
  const QString value = QString::fromStdString(it->get<std::string>()).trimmed();
  return value.isEmpty() ? fallback : value;
}

QString StorageFs::readId(const Json& map, const QString& fallbackId) {
  return readString(map, "id", fallbackId);
}

QString StorageFs::readStringKeeping(const Json& map, const char* key, const QString& path, const QString& fallback) {
  if (!map.is_object()) return fallback;
  const auto it = map.find(key);
  // Wrong types are caught here, before readString would throw for them. The value is about to be
  // replaced by the fallback, so the file is first passed to preserveResetValue.
  if (it != map.end() && !it->is_null() && !it->is_string()) {
    unreadable_file::preserveResetValue(path, QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return fallback;
  }
  return readString(map, key, fallback);
}

// The result points into `map` and is valid only while that object lives unchanged. An empty list
// gives a pointer, unlike an absent one, which gives nullptr.
const Json* StorageFs::readListKeeping(const Json& map, const char* key, const QString& path) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  if (it->is_array()) return &*it;
  unreadable_file::preserveResetValue(path, QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
  return nullptr;
}

QString StorageFs::readHeaderValue(const QMap<QString, QString>& header, const QString& key,
                                   const QString& fallback) {
  // An absent key yields an empty string and so ends in the fallback, like a blank value.
  const QString value = header.value(key).trimmed();
  return value.isEmpty() ? fallback : value;
}

// Trailing separators do not matter: "/a/b/" gives "b". A path of separators alone gives an empty
// string.
QString StorageFs::entityName(const QString& path) {
  const QStringList parts = PathUtils::segments(path);
  return parts.isEmpty() ? QString() : parts.last();
}

QString StorageFs::extensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A leading or a closing dot starts no extension: ".profile" and "a." give an empty string,
  // while "a.tar.gz" gives ".gz".
  if (dot <= 0 || dot == name.size() - 1) return QString();
  return name.mid(dot);
}

// Cuts between code points, never inside one. "aé€" takes 1 + 2 + 3 bytes, so a limit of 5 gives
// "aé" with 3. A limit below the first character's size gives an empty string.
QString StorageFs::cutToUtf8Bytes(const QString& text, int maxBytes) {
  if (text.toUtf8().size() <= maxBytes) return text;
  QString out;
  int bytes = 0;
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate pair is measured and kept as one unit, since half of it cannot be encoded as
    // UTF-8.
    const qsizetype len =
        (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    const QString codePoint = text.mid(i, len);
    const int codePointBytes = static_cast<int>(codePoint.toUtf8().size());
    if (bytes + codePointBytes > maxBytes) break;
    out += codePoint;
    bytes += codePointBytes;
    i += len;
  }
  return out;
}

// "a:  b" becomes "a_ b": forbidden characters turn into "_", and a run of white space into one
// space. The fallback is returned as given, without being cleaned, so it must be a usable name
// already.
QString StorageFs::sanitizeFileSystemName(const QString& name, const QString& fallback, int reservedBytes) {
  QString out;
  const QString trimmed = name.trimmed();
  out.reserve(trimmed.size());
  bool inSpace = false;
  for (const QChar c : trimmed) {
    // Tested before the control characters below, so a tab or line break becomes a space and is
    // not dropped.
    if (c.isSpace()) {
      if (!inSpace) out += QLatin1Char(' ');
      inSpace = true;
      continue;
    }
    inSpace = false;
    const char16_t u = c.unicode();
    // Control characters never reach a file name: a NUL would cut the path
    // the system sees.
    if (u < 0x20 || u == 0x7F) continue;
    switch (u) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        out += QLatin1Char('_');
        break;
      default:
        out += c;
    }
  }
  // Leaves room for the number nextAvailableName may append and for what the caller reserves. A
  // negative reserve counts as 0, and the budget never falls below 1.
  const int budget = std::max(1, kNameLimitBytes - kNumberRoomBytes - std::max(0, reservedBytes));
  // Trimmed again after the cut, which may end just behind a space.
  out = cutToUtf8Bytes(out.trimmed(), budget).trimmed();
  // "." and ".." would name the folder itself or its parent.
  if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return fallback;
  return out;
}

namespace {

// Whether anything (file, folder, link) exists at `path`.
bool entryExists(const QString& path, bool folderTest) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as taking the name.
  if (::lstat(QFile::encodeName(path).constData(), &st) == 0) return true;
  const int code = errno;
  if (code == ENOENT || code == ENOTDIR) return false;
  // Other failures say nothing about whether the name is taken, so they must not be read as
  // "free".
  throw FileSystemError(folderTest ? QStringLiteral("Exists failed")
                                   : QStringLiteral("Cannot check existence of file"),
                        path, code);
}

}  // namespace

// Tries "a.txt", then "a 2.txt", "a 3.txt" and so on. It only looks and creates nothing.
// `excludingName` is the entry's own present name, which it may keep although it exists.
QString StorageFs::nextAvailableName(const QString& folder, const QString& desiredName, bool isFolder,
                                     const std::optional<QString>& excludingName) {
  // A folder name is not split: "v1.2" goes on to "v1.2 2", not "v1 2.2".
  const QString extension = isFolder ? QString() : extensionOf(desiredName);
  const QString stem = desiredName.left(desiredName.size() - extension.size());
  for (int n = 1; n <= kMaxNameCandidates; ++n) {
    const QString candidate =
        n == 1 ? stem + extension : stem + QLatin1Char(' ') + QString::number(n) + extension;
    if (excludingName && candidate == *excludingName) return candidate;
    const QString full = PathUtils::join(folder, candidate);
    if (!entryExists(full, true)) return candidate;
  }
  throw FileSystemError(QStringLiteral("No free name for %1 after %2 tries").arg(desiredName, QString::number(kMaxNameCandidates)),
                        PathUtils::join(folder, desiredName), EEXIST);
}

// Returns the path the folder has afterwards, which callers must use from then on, since it may
// carry a number or be a new place after a rename.
QString StorageFs::ensureNamedDirectory(const QString& desiredName, const std::optional<QString>& existing,
                                        const QString& parent) {
  const QString name = sanitizeFileSystemName(desiredName);
  std::optional<QString> own;
  // With this, a folder already called "New 2" because "New" is taken keeps its name when "New" is
  // asked for again, and is not moved on to "New 3".
  if (existing) own = entityName(*existing);
  const QString freeName = nextAvailableName(parent, name, true, own);
  const QString target = PathUtils::join(parent, freeName);
  if (!existing) {
    if (!QDir().mkpath(target)) throwOs(QStringLiteral("Creation failed"), target, errno ? errno : EIO);
    return target;
  }
  if (*existing != target && QFileInfo(*existing).isDir()) {
    if (::rename(QFile::encodeName(*existing).constData(), QFile::encodeName(target).constData()) != 0) {
      throwOs(QStringLiteral("Rename failed"), *existing, errno);
    }
    return target;
  }
  // mkpath leaves a folder that is there as it is and creates one that is missing.
  if (!QDir().mkpath(*existing)) throwOs(QStringLiteral("Creation failed"), *existing, errno ? errno : EIO);
  return *existing;
}

QString StorageFs::relativePathFromRoot(const QString& root, const QString& path) {
  QString r = root;
  r.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // The added slash keeps siblings apart: for root "/data/notes", "/data/notes/a.md" gives "a.md",
  // but "/data/notes2/a.md" does not match and comes back whole. The root must therefore come
  // without a trailing separator. The comparison is case-sensitive.
  const QString prefix = r + QLatin1Char('/');
  if (p.startsWith(prefix)) return p.mid(prefix.size());
  return p;
}
