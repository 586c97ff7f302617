/*
 * Lets one process at a time use a data folder, by a lock file that is created exclusively, held
 * with flock and filled with JSON naming its holder. acquire first looks for a lock this process
 * already has, then tries to create the file; if one exists, inspect either calls it locked or
 * asks for another try, removing it when stale. On one host flock and the pid decide whether the
 * holder lives; for other hosts the file's age does, which touch renews. The registry is shared by
 * all threads and used under its mutex.
 */
#include "workspace/data_root_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>

#include "core/diagnostics/diagnostic_log.h"
#include "core/storage/json.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"
#include "core/time/date_time_format.h"

namespace {

// The locks this process holds, by root key. Never destroyed: a lock may be
// dropped by a worker while the process ends.
std::mutex& registryMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Weak pointers, so the registry keeps no lock alive: the last shared owner to let go runs the
// destructor, which releases the file.
QHash<QString, std::weak_ptr<DataRootLock>>& registry() {
  static auto* locks = new QHash<QString, std::weak_ptr<DataRootLock>>;
  return *locks;
}

// Asks the account database, then the environment, then falls back to the uid, so the name is
// never empty. An entry too large for the buffer makes the lookup fail and moves on to the
// environment.
QString userName() {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name &&
      *found->pw_name) {
    return QString::fromLocal8Bit(found->pw_name);
  }
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    const QString value = qEnvironmentVariable(name).trimmed();
    if (!value.isEmpty()) return value;
  }
  return QStringLiteral("uid ") + QString::number(::getuid());
}

// One folder has one key, however it is spelled (links resolved).
QString rootKey(const QString& root) {
  const QFileInfo info(root);
  const QString canonical = info.canonicalFilePath();
  // The canonical path is empty for a folder that does not exist; the cleaned absolute path then
  // serves as key.
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QByteArray encodeHolder(const DataRootLockHolder& holder) {
  Json object = Json::object();
  object["host"] = holder.host.toStdString();
  object["user"] = holder.user.toStdString();
  object["pid"] = holder.pid;
  object["startedAt"] = holder.startedAt.toStdString();
  return prettyJson(object).toUtf8();
}

// Host and pid are required because inspect judges by them; user and start time may be missing.
// Empty, cut-off or otherwise damaged content gives nullopt instead of an exception.
std::optional<DataRootLockHolder> decodeHolder(const QByteArray& bytes) {
  try {
    const Json object = Json::parse(bytes.toStdString());
    if (!object.is_object()) return std::nullopt;
    const auto host = object.find("host");
    const auto pid = object.find("pid");
    if (host == object.end() || !host->is_string() || pid == object.end() || !pid->is_number_integer()) {
      return std::nullopt;
    }
    DataRootLockHolder holder;
    holder.host = QString::fromStdString(host->get<std::string>());
    holder.pid = pid->get<std::int64_t>();
    if (const auto user = object.find("user"); user != object.end() && user->is_string()) {
      holder.user = QString::fromStdString(user->get<std::string>());
    }
    if (const auto started = object.find("startedAt"); started != object.end() && started->is_string()) {
      holder.startedAt = QString::fromStdString(started->get<std::string>());
    }
    if (holder.host.isEmpty() || holder.pid <= 0) return std::nullopt;
    return holder;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QByteArray readAll(int fd) {
  QByteArray bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<qsizetype>(n));
      // Bounds the memory an oversized file can take: reading ends with the chunk that passes 64
      // KiB.
      if (bytes.size() > 65536) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return bytes;
}

enum class Flock { got, held, unsupported };

Flock tryFlock(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Flock::got;
  // Failures other than EWOULDBLOCK count as unsupported, so without a working flock the judgement
  // rests on pid and age.
  return errno == EWOULDBLOCK ? Flock::held : Flock::unsupported;
}

bool processRunning(std::int64_t pid) {
  // A number beyond pid_t would be cut to some other process's pid by the cast below.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 delivers nothing and only checks the pid; EPERM means the process exists but belongs
  // to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Json holderFields(const std::optional<DataRootLockHolder>& holder) {
  Json fields = Json::object();
  if (holder) {
    fields["host"] = holder->host.toStdString();
    fields["user"] = holder->user.toStdString();
    fields["pid"] = holder->pid;
  }
  return fields;
}

// What a lock file found in place means.
enum class Found { locked, retry };

struct Inspection {
  // Retry is the default, so an empty result means the path is free again and creating may be
  // tried.
  Found found = Found::retry;
  std::optional<DataRootLockHolder> holder;
};

// Looks at the lock file in place; a stale one is removed (only while the
// path still names the file that was judged).
Inspection inspect(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // O_NOFOLLOW turns a link into ELOOP, handled below; O_NONBLOCK keeps the open from hanging on a
  // pipe.
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) return {};
    if (code == ELOOP) {
      // A link in the lock's place is no lock of ours.
      ::unlink(native.constData());
      return {};
    }
    StorageFs::throwOsError(QStringLiteral("Cannot read the data root lock"), path, code);
  }
  struct stat judged;
  if (::fstat(fd, &judged) != 0) {
    const int code = errno;
    ::close(fd);
    StorageFs::throwOsError(QStringLiteral("Cannot read the data root lock"), path, code);
  }
  const std::optional<DataRootLockHolder> holder = decodeHolder(readAll(fd));
  // If this gets the flock, it keeps it until the descriptor is closed, which is the brief hold
  // that holdFlock waits out.
  const Flock flock = tryFlock(fd);
  const qint64 ageSecs = QDateTime::currentSecsSinceEpoch() - static_cast<qint64>(judged.st_mtim.tv_sec);
  const bool young = ageSecs < DataRootLock::kUnreadableAfter.count();
  const QString thisHost = QSysInfo::machineHostName();
  // acquire found no live lock in the registry, so a file naming this process is one being let go
  // or a leftover of an earlier process with the same pid.
  const bool ours = holder && holder->host == thisHost && holder->pid == ::getpid();

  bool stale = false;
  Inspection result;
  result.holder = holder;
  if (flock == Flock::held) {
    // Someone holds it. A holder of this host that is not running (or this
    // process letting its own lock go) means another start is taking it
    // over right now, and a file without content is one being written.
    const bool passing = holder && holder->host == thisHost && (ours || !processRunning(holder->pid));
    // Held by a running process or another host means locked, and so does unreadable content once
    // it is no longer young.
    result.found = (passing || (!holder && young)) ? Found::retry : Found::locked;
  } else if (!holder) {
    // Being written (the writer holds the flock first where there is one),
    // else damaged.
    stale = !young;
    if (!stale) result.found = Found::retry;
  } else if (holder->host == thisHost) {
    // The holder keeps the flock as long as it runs.
    stale = flock == Flock::got || ours || !processRunning(holder->pid);
    // Reached only where flock is unsupported and another process with that pid runs; the file's
    // word is then taken.
    if (!stale) result.found = Found::locked;
  } else {
    // Pids of another host cannot be checked here and its flock may not be visible, so only age
    // counts. A living holder has to call touch more often than kStaleAfter.
    stale = ageSecs >= DataRootLock::kStaleAfter.count();
    if (!stale) result.found = Found::locked;
  }
  if (stale) {
    struct stat current;
    // Another start may have replaced the stale file since it was opened; removing by path alone
    // would delete that start's new lock. lstat looks at a link itself, not at its target.
    if (::lstat(native.constData(), &current) == 0 && sameFile(current, judged)) {
      if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        const int code = errno;
        ::close(fd);
        StorageFs::throwOsError(QStringLiteral("Cannot remove a stale data root lock"), path, code);
      }
      DiagnosticLog::event(QStringLiteral("root.lock_taken_over"), holderFields(holder));
    }
    result.found = Found::retry;
  }
  ::close(fd);
  return result;
}

// Waits a little for the flock of a file just created: a start inspecting
// it at that very moment holds it briefly (and finds it empty).
bool holdFlock(int fd) {
  // At most 200 waits of 10 ms, about 2 seconds. Unsupported flock counts as success, leaving the
  // exclusive creation as the guard.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const Flock state = tryFlock(fd);
    if (state != Flock::held) return true;
    QThread::msleep(10);
  }
  return false;
}

}  // namespace

DataRootLockedError::DataRootLockedError(std::optional<DataRootLockHolder> holder)
    : std::runtime_error(messageFor(holder).toStdString()), holder_(std::move(holder)) {}

QString DataRootLockedError::messageFor(const std::optional<DataRootLockHolder>& holder) {
  const QString unknown = QStringLiteral("未知");
  const QString host = holder && !holder->host.isEmpty() ? holder->host : unknown;
  const QString user = holder && !holder->user.isEmpty() ? holder->user : unknown;
  const QString pid = holder ? QString::number(holder->pid) : unknown;
  // The three values are filled in by one call, so a "%2" inside a host name is not taken for a
  // placeholder.
  return QStringLiteral(
             "该数据根目录正被另一个 Orvelle 窗口使用（主机 %1、用户 %2、进程 %3）。"
             "为避免互相覆盖已保存的内容，本窗口不会写入该目录。请选择其他数据根目录，或退出。")
      .arg(host, user, pid);
}

QString DataRootLock::filePath(const QString& root) { return PathUtils::join(root, QString::fromLatin1(kFileName)); }

DataRootLockHolder DataRootLock::currentHolder() {
  return {QSysInfo::machineHostName(), userName(), static_cast<std::int64_t>(::getpid()),
          isoLocalFromMicros(QDateTime::currentMSecsSinceEpoch() * 1000)};
}

std::optional<DataRootLockHolder> DataRootLock::readHolder(const QString& root) {
  QFile file(filePath(root));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return decodeHolder(file.read(65536));
}

// Gives the lock this process already holds for the folder, or creates one. Throws
// DataRootLockedError when another holder has it and an OS error when the file cannot be handled.
std::shared_ptr<DataRootLock> DataRootLock::acquire(const QString& root) {
  const QString key = rootKey(root);
  // Held through all attempts: a second thread asking for the same folder waits and then gets the
  // same lock.
  std::lock_guard guard(registryMutex());
  if (auto held = registry().value(key).lock()) return held;
  const QString path = filePath(root);
  const QByteArray native = QFile::encodeName(path);
  std::optional<DataRootLockHolder> lastHolder;
  for (int attempt = 0; attempt < 25; ++attempt) {
    // The pauses grow from 10 to 100 ms and stay there, about 1.95 seconds over the 24 retries.
    if (attempt > 0) QThread::msleep(std::min(10 * attempt, 100));
    // O_EXCL makes creation the deciding step: of several starts, one gets the file and the others
    // see EEXIST.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      // The flock first, then the content: whoever reads the content finds
      // the flock held.
      if (!holdFlock(fd)) {
        ::unlink(native.constData());
        ::close(fd);
        throw DataRootLockedError(std::nullopt);
      }
      const QByteArray content = encodeHolder(currentHolder());
      qsizetype written = 0;
      while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
      }
      if (written != content.size() || ::fsync(fd) != 0) {
        // A write that returns 0 sets no errno, so EIO stands in when there is none.
        const int code = errno ? errno : EIO;
        ::unlink(native.constData());
        ::close(fd);
        StorageFs::throwOsError(QStringLiteral("Cannot write the data root lock"), path, code);
      }
      // From here the lock owns the descriptor, and its destructor closes it.
      std::shared_ptr<DataRootLock> lock(new DataRootLock(root, key, fd));
      registry().insert(key, lock);
      return lock;
    }
    if (errno != EEXIST) StorageFs::throwOsError(QStringLiteral("Cannot create the data root lock"), path, errno);
    const Inspection found = inspect(path);
    lastHolder = found.holder;
    if (found.found == Found::locked) throw DataRootLockedError(found.holder);
  }
  // Every attempt asked for a retry; the last holder seen, if one was readable, goes into the
  // message.
  throw DataRootLockedError(lastHolder);
}

DataRootLock::DataRootLock(QString root, QString key, int fd) : root_(std::move(root)), key_(std::move(key)), fd_(fd) {}

DataRootLock::~DataRootLock() {
  // The file goes only while it is still this lock's file (a takeover after
  // a long pause left another program's file at the path).
  const QByteArray native = QFile::encodeName(filePath(root_));
  struct stat mine;
  struct stat current;
  // The file is removed while the flock is still held, so nobody can take it over between the two
  // steps.
  if (::fstat(fd_, &mine) == 0 && ::lstat(native.constData(), &current) == 0 && sameFile(mine, current)) {
    ::unlink(native.constData());
  }
  ::close(fd_);
  // Taken only after the file is gone: an acquire may hold this mutex while it waits for that very
  // file.
  std::lock_guard guard(registryMutex());
  const auto it = registry().find(key_);
  // A newer lock may already be stored under this key; its entry has not expired and stays.
  if (it != registry().end() && it.value().expired()) registry().erase(it);
}

// Sets the file's times to now through the descriptor, so it renews this lock's own file whatever
// lies at the path. A failure is ignored.
void DataRootLock::touch() const { static_cast<void>(::futimens(fd_, nullptr)); }
