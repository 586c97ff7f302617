#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

// Who holds a data root: what its lock file names.
struct DataRootLockHolder {
  QString host;
  QString user;
  std::int64_t pid = 0;
  QString startedAt;
};

// Another running program holds the data root: nothing may be written into it.
class DataRootLockedError : public std::runtime_error {
 public:
  explicit DataRootLockedError(std::optional<DataRootLockHolder> holder);
  // Nothing when the lock file could not be read (being written, damaged).
  const std::optional<DataRootLockHolder>& holder() const { return holder_; }
  // "该数据根目录正被另一个 Orvelle 窗口使用（主机 …、用户 …、进程 …）。…"
  QString message() const { return QString::fromUtf8(what()); }
  static QString messageFor(const std::optional<DataRootLockHolder>& holder);

 private:
  std::optional<DataRootLockHolder> holder_;
};

// One writer per data root. The program that opens a root holds
// <root>/.ombrix-root.lock until it lets the root go (normal exit, another
// root): a hidden file at the top of the root, beside the module folders,
// which no module reads. It is a small JSON object naming the holder's
// host, user, process id and start time, written when the lock is taken and
// never changed; the holder also keeps an advisory lock (flock) on it and
// touches its modification time every kHeartbeat.
//
// A lock file found in place is stale, and is taken over, when
//   - it names this host and no process holds its flock (the holder died:
//     the system drops the flock with the process, whatever its id became);
//     where the file system has no flock, when its process id is not running;
//   - it names another host and was not touched for kStaleAfter (its holder
//     stopped touching it, so it has not run for that long);
//   - it cannot be read (no holder named) and is older than kUnreadableAfter.
// Otherwise the root is locked and `acquire` throws DataRootLockedError.
//
// Within one process a root has one lock object: acquiring a root this
// process already holds shares it; the file goes when the last owner drops
// it. Everything is synchronous; the lock object may be dropped on any
// thread.
class DataRootLock {
 public:
  static constexpr const char* kFileName = ".ombrix-root.lock";
  static constexpr std::chrono::seconds kHeartbeat{60};
  static constexpr std::chrono::seconds kStaleAfter{30 * 60};
  static constexpr std::chrono::seconds kUnreadableAfter{10};

  // Takes (or shares) the lock of the root folder, which must exist. Throws
  // DataRootLockedError when another program holds it, FileSystemError when
  // the lock file cannot be written.
  static std::shared_ptr<DataRootLock> acquire(const QString& root);
  // The lock file of a root.
  static QString filePath(const QString& root);
  // What the root's lock file names, if it can be read.
  static std::optional<DataRootLockHolder> readHolder(const QString& root);
  // This program as a holder.
  static DataRootLockHolder currentHolder();

  DataRootLock(const DataRootLock&) = delete;
  DataRootLock& operator=(const DataRootLock&) = delete;
  // Removes the file when it is still this lock's file, then drops the flock.
  ~DataRootLock();

  QString root() const { return root_; }
  // Touches the file's modification time (the heartbeat other hosts read).
  void touch() const;

 private:
  DataRootLock(QString root, QString key, int fd);
  QString root_;
  QString key_;
  int fd_ = -1;
};
