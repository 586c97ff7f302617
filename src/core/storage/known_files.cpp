/*
 * Remembers the stamps files and folders had when last read or written, and uses them to skip
 * needless writes. Reads take the stamp before the bytes; own writes set a precise modification
 * time and stamp afterwards. Either way the entry carries a trust flag, and only a trusted entry
 * with an equal stamp counts as unchanged. The write function at the end ties this together: it
 * compares digests when the entry is known, reads the file when it is not, and records the result.
 */
#include "core/storage/known_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"

namespace {

constexpr qint64 kNsPerSecond = 1000000000;

qint64 nsOf(const timespec& t) { return static_cast<qint64>(t.tv_sec) * kNsPerSecond + t.tv_nsec; }

EntryStamp stampFrom(const struct stat& st) {
  EntryStamp s;
  s.device = static_cast<qint64>(st.st_dev);
  s.inode = static_cast<qint64>(st.st_ino);
  // The mode holds the permission bits as well as the type, so a change of permissions alone also
  // makes the stamp differ.
  s.mode = static_cast<qint64>(st.st_mode);
  s.size = static_cast<qint64>(st.st_size);
  s.mtimeNs = nsOf(st.st_mtim);
  s.ctimeNs = nsOf(st.st_ctim);
  return s;
}

// The character after the prefix must be a slash: "/n/ab" is not under "/n/a", while "/n/a/x" is.
// `folder` therefore has to come without a trailing slash.
bool isUnder(const QString& path, const QString& folder) {
  return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == '/');
}

}  // namespace

namespace known_files {

std::optional<EntryStamp> stampOf(const QString& path) {
  struct stat st;
  // Any failure of lstat gives nothing, not just a missing entry.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return stampFrom(st);
}

qint64 coarseNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return nsOf(now);
}

bool settled(const EntryStamp& stamp, qint64 clockBeforeNs) {
  // File systems with sub-second times keep them to 10 ms or finer (the
  // kernel's coarse clock ticks at least every 10 ms); those without keep
  // whole seconds, FAT even two.
  const bool subSecond = stamp.mtimeNs % kNsPerSecond != 0;
  const qint64 granule = subSecond ? 10 * 1000 * 1000 : 2 * kNsPerSecond;
  // A time of 5.003 s is settled once the clock reads 5.013 s; a time of exactly 5 s only from 7 s
  // on. A time ahead of the clock gives a negative age and is never settled.
  return clockBeforeNs - stamp.mtimeNs >= granule;
}

// The result is always 32 bytes, so an empty digest in an entry can stand for "not computed".
QByteArray digest(const QByteArray& bytes) {
  // The C library's SHA-256 (with the processor's SHA instructions where
  // there are any): many times faster than a portable one on a large file.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  QByteArray out(32, Qt::Uninitialized);
  unsigned int size = 0;
  if (!sha256 || EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()),
                            reinterpret_cast<unsigned char*>(out.data()), &size, sha256, nullptr) != 1 ||
      size != 32) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return out;
}

bool isUtf8(const QByteArray& bytes) { return QByteArrayView(bytes).isValidUtf8(); }

std::optional<ReadFile> readWithStamp(const QString& path) {
  return readWithStampAt(AT_FDCWD, QFile::encodeName(path), path);
}

std::optional<ReadFile> readWithStampAt(int folder, const QByteArray& name, const QString& path) {
  // The clock is read before the file is looked at. Read afterwards, it could hide a change made
  // in between that got the same time as the stamp, and the entry would be trusted wrongly.
  const qint64 clock = coarseNowNs();
  const int fd = ::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    StorageFs::throwOsError(QStringLiteral("Cannot open file"), path, errno);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so the code is saved first.
    const int code = errno;
    ::close(fd);
    StorageFs::throwOsError(QStringLiteral("Cannot read file"), path, code);
  }
  ReadFile out;
  out.stamp = stampFrom(st);
  const bool regular = S_ISREG(st.st_mode);
  out.trusted = regular && settled(out.stamp, clock);
  // The bytes go straight into the result. A regular file is asked for one
  // byte more than its size: a read that gives exactly the size then
  // stopped at the end (a regular file reads short only there), and the
  // read that would confirm it is left out. A file that grew since its
  // stamp, or any other kind, is read on until a read gives nothing.
  const qint64 expected = regular ? static_cast<qint64>(st.st_size) : -1;
  constexpr qint64 kStep = 65536;
  qint64 size = 0;
  // For a file of 100 bytes the buffer holds 101: a read that gives 100 ends the loop at once. If
  // the file has grown, the read fills all 101 and the loop goes on; if it has shrunk to 80, one
  // more read confirms the end.
  out.bytes.resize(expected >= 0 ? expected + 1 : kStep);
  for (;;) {
    // Growing by half the size, and by at least 64 KiB, keeps the number of reallocations low when
    // the final size is not known.
    if (size == out.bytes.size()) out.bytes.resize(size + std::max(kStep, size / 2));
    const ssize_t n = ::read(fd, out.bytes.data() + size, static_cast<std::size_t>(out.bytes.size() - size));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      StorageFs::throwOsError(QStringLiteral("Cannot read file"), path, code);
    }
    if (n == 0) break;
    const bool shortRead = size + n < out.bytes.size();
    size += n;
    if (shortRead && size == expected) break;
  }
  ::close(fd);
  // An empty file reads as no bytes at all, as an empty read always did.
  if (size == 0) {
    out.bytes = QByteArray();
  } else {
    out.bytes.resize(size);
  }
  return out;
}

}  // namespace known_files

void KnownEntries::recordRead(const QString& path, const known_files::ReadFile& file) {
  Entry entry;
  entry.stamp = file.stamp;
  entry.trusted = file.trusted;
  // A trusted stamp that is still the same proves the file was not changed since, however recent
  // its time is. Without this, a file just written by us would lose its trust on the next read.
  // The new entry replaces the old one whole, digest included.
  if (const auto it = entries_.constFind(path); it != entries_.cend() && it->trusted && it->stamp == file.stamp) {
    entry.trusted = true;
  }
  entry.pass = pass_;
  entries_.insert(path, entry);
}

void KnownEntries::recordCompared(const QString& path, const known_files::ReadFile& file) {
  recordRead(path, file);
  Entry& entry = entries_[path];
  entry.digest = known_files::digest(file.bytes);
  entry.utf8 = known_files::isUtf8(file.bytes);
}

void KnownEntries::recordFolder(const QString& path, const EntryStamp& stamp, bool trusted) {
  Entry entry;
  entry.stamp = stamp;
  entry.folder = true;
  entry.trusted = trusted;
  if (const auto it = entries_.constFind(path); it != entries_.cend() && it->trusted && it->stamp == stamp) {
    entry.trusted = true;
  }
  entry.pass = pass_;
  entries_.insert(path, entry);
}

void KnownEntries::recordReadsOf(KnownEntries&& reads) {
  for (auto it = reads.entries_.begin(); it != reads.entries_.end(); ++it) {
    Entry entry = std::move(it.value());
    if (const auto known = entries_.constFind(it.key());
        known != entries_.cend() && known->trusted && known->stamp == entry.stamp) {
      entry.trusted = true;
    }
    // The pass number from `reads` counts that object's own passes, so it is replaced with the
    // current one here; otherwise endPass could drop the entry.
    entry.pass = pass_;
    entries_.insert(it.key(), std::move(entry));
  }
  reads.entries_.clear();
}

namespace known_files {

std::optional<std::pair<EntryStamp, bool>> markNow(const QString& path) {
  timespec times[2];
  times[0].tv_sec = 0;
  // The access time is left as it is.
  times[0].tv_nsec = UTIME_OMIT;
  ::clock_gettime(CLOCK_REALTIME, &times[1]);
  const QByteArray native = QFile::encodeName(path);
  const bool set = ::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
  // Stamped after the time is set, because setting it also moves the status-change time.
  const auto stamp = known_files::stampOf(path);
  if (!stamp) return std::nullopt;
  // A file system that rounds times returns another value than the one set, and the entry then
  // stays untrusted.
  return std::pair(*stamp, set && stamp->mtimeNs == nsOf(times[1]));
}

}  // namespace known_files

void KnownEntries::recordWritten(const QString& path, const QByteArray& bytes) {
  const auto marked = known_files::markNow(path);
  if (!marked) {
    entries_.remove(path);
    return;
  }
  Entry entry;
  entry.stamp = marked->first;
  entry.trusted = marked->second;
  entry.digest = known_files::digest(bytes);
  entry.utf8 = known_files::isUtf8(bytes);
  entry.pass = pass_;
  entries_.insert(path, entry);
}

void KnownEntries::recordTouchedFolder(const QString& path) {
  const auto marked = known_files::markNow(path);
  // With the folder gone, nothing recorded below it can hold either.
  if (!marked) {
    forgetUnder(path);
    return;
  }
  Entry entry;
  entry.stamp = marked->first;
  entry.folder = true;
  entry.trusted = marked->second;
  entry.pass = pass_;
  entries_.insert(path, entry);
}

const KnownEntries::Entry* KnownEntries::find(const QString& path) const {
  const auto it = entries_.constFind(path);
  // The pointer leads into the hash and is valid only until the entries are next changed.
  return it == entries_.cend() ? nullptr : &*it;
}

bool KnownEntries::unchanged(const QString& path) const {
  const Entry* entry = find(path);
  if (!entry || !entry->trusted) return false;
  const auto now = known_files::stampOf(path);
  return now && *now == entry->stamp;
}

// With no entries the answer is true.
bool KnownEntries::allUnchanged() const {
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
    if (!it->trusted) return false;
    const auto now = known_files::stampOf(it.key());
    if (!now || *now != it->stamp) return false;
  }
  return true;
}

void KnownEntries::markSeen(const QString& path) {
  if (const auto it = entries_.find(path); it != entries_.end()) it->pass = pass_;
}

void KnownEntries::forget(const QString& path) { entries_.remove(path); }

void KnownEntries::forgetUnder(const QString& folder) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = isUnder(it.key(), folder) ? entries_.erase(it) : std::next(it);
  }
}

void KnownEntries::rebase(const QString& from, const QString& to) {
  // Moved entries are collected apart, since inserting into the hash while walking it could
  // invalidate the iterator. From "/n/a" to "/n/b", the key "/n/a/x" becomes "/n/b/x"; stamp and
  // trust go along unchanged.
  QHash<QString, Entry> moved;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (isUnder(it.key(), from)) {
      moved.insert(to + it.key().mid(from.size()), *it);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = moved.cbegin(); it != moved.cend(); ++it) entries_.insert(it.key(), *it);
}

void KnownEntries::endPass() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // If the current pass is 5, an entry last recorded or marked in pass 4 is dropped.
    it = it->pass != pass_ ? entries_.erase(it) : std::next(it);
  }
}

bool writeKnownFile(KnownEntries& known, const QString& path, const QByteArray& bytes) {
  const KnownEntries::Entry* entry = known.find(path);
  // The cheap tests come first, so lstat runs only for a file with a digest to compare. An entry
  // made by recordRead has none and takes the branch that reads the file.
  if (entry && !entry->folder && !entry->digest.isEmpty() && known.unchanged(path)) {
    if (entry->digest == known_files::digest(bytes)) {
      // Skipping the write must still count as seeing the file, or endPass would drop its entry.
      known.markSeen(path);
      return false;
    }
    // Known bytes that are not UTF-8 were not written by us: keep them.
    if (!entry->utf8) unreadable_file::preserve(path, QStringLiteral("not UTF-8 text"));
  } else {
    // Forgotten before the read, so that no old entry remains if the read throws.
    known.forget(path);
    const auto current = known_files::readWithStamp(path);
    // A missing file gives no `current`, passes both tests and is simply written.
    if (current && current->bytes == bytes) {
      known.recordCompared(path, *current);
      return false;
    }
    if (current && !known_files::isUtf8(current->bytes)) {
      unreadable_file::preserve(path, QStringLiteral("not UTF-8 text"));
    }
  }
  known.forget(path);
  StorageFs::writeFileAtomically(path, bytes, false);
  known.recordWritten(path, bytes);
  return true;
}
