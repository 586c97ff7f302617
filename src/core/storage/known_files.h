#pragma once

// What this process last wrote to, or read from, a file or folder: enough to
// tell with one lstat, and without reading, that the entry is still exactly
// as it was left, so that writing the same bytes again can be skipped.
//
// An entry is compared by device, inode, type, size, modification and
// status-change times. A change made by anyone else always gives the entry
// a new modification time, except within the file system's timestamp granule
// of the time it already has. So an entry is trusted only when its time lay
// at least a granule in the past when it was looked at, or when it carries a
// time set by us: after each of our own writes the time is set to the
// precise current time, which the kernel's coarse timestamps of a later
// change cannot repeat. Untrusted entries are never taken as unchanged.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <utility>

struct EntryStamp {
  qint64 device = 0;
  qint64 inode = 0;
  qint64 mode = 0;
  qint64 size = 0;
  qint64 mtimeNs = 0;
  qint64 ctimeNs = 0;
  bool operator==(const EntryStamp&) const = default;
};

namespace known_files {

// lstat of the path (links are not followed); nothing when it is missing.
std::optional<EntryStamp> stampOf(const QString& path);
// The real-time clock as the kernel stamps files with it (coarse).
qint64 coarseNowNs();
// Whether a later change of an entry stamped `stamp`, looked at when the
// coarse clock read `clockBeforeNs`, is sure to give it another time.
bool settled(const EntryStamp& stamp, qint64 clockBeforeNs);
QByteArray digest(const QByteArray& bytes);
// Sets the modification time of our own fresh write to the precise current
// time, which the kernel's coarse timestamps of a later change cannot
// repeat: the stamp after it, and whether the file system kept that time
// exactly (then the stamp is trusted at once). Nothing when it is missing.
std::optional<std::pair<EntryStamp, bool>> markNow(const QString& path);
bool isUtf8(const QByteArray& bytes);

// A whole file with the stamp taken before its bytes were read, so that any
// change after the read shows in a later stamp.
struct ReadFile {
  QByteArray bytes;
  EntryStamp stamp;
  bool trusted = false;
};
// Nothing when the file does not exist. Throws FileSystemError.
std::optional<ReadFile> readWithStamp(const QString& path);
// The same for `name` (native bytes) relative to the open folder `folder`
// (or AT_FDCWD); `path` is the file's whole path, for errors. Thousands of
// files read in a few folders are opened by a short walk from an open
// folder instead of one through the whole path each.
std::optional<ReadFile> readWithStampAt(int folder, const QByteArray& name, const QString& path);

}  // namespace known_files

// The entries of one tree (or a few files) as last left by this process. Not
// thread-safe: its owner serialises the calls.
class KnownEntries {
 public:
  struct Entry {
    EntryStamp stamp;
    // Files: the digest of the bytes, once known. A file recorded as read
    // has none: it is computed only when a write has to compare, by reading
    // the file again (whose unchanged stamp says it still holds those bytes).
    QByteArray digest;
    bool folder = false;
    bool utf8 = true;   // files with a digest: whether the bytes are valid UTF-8
    bool trusted = false;
    quint64 pass = 0;
  };

  // A file as read: its stamp only (an entry already known with this very
  // stamp keeps its trust).
  void recordRead(const QString& path, const known_files::ReadFile& file);
  // A file read and found to hold the bytes a write was to write: recorded
  // with their digest, so that the next write of the same bytes reads
  // nothing.
  void recordCompared(const QString& path, const known_files::ReadFile& file);
  // A folder looked at: stamp taken before its listing.
  void recordFolder(const QString& path, const EntryStamp& stamp, bool trusted);
  // What `reads` recorded with recordRead and recordFolder alone (a part
  // of the tree read on another thread), recorded here as if by those
  // calls: an entry already known with the very same stamp keeps its trust.
  void recordReadsOf(KnownEntries&& reads);
  // After our own write of `bytes` to `path`: stamps the file with the
  // precise time and records it. Nothing is recorded when it vanished.
  void recordWritten(const QString& path, const QByteArray& bytes);
  // After our own changes inside a folder (entries created, renamed,
  // removed): stamps and records it.
  void recordTouchedFolder(const QString& path);

  const Entry* find(const QString& path) const;
  // Whether the entry is trusted and its stamp unchanged on disk (one lstat).
  bool unchanged(const QString& path) const;
  // Whether every entry is trusted and unchanged; stops at the first that
  // is not.
  bool allUnchanged() const;

  // Counts the entry as recorded in the current pass.
  void markSeen(const QString& path);
  void forget(const QString& path);
  // The folder and everything recorded below it.
  void forgetUnder(const QString& folder);
  // Entries at or below `from` now lie at or below `to`.
  void rebase(const QString& from, const QString& to);
  void clear() { entries_.clear(); }
  qsizetype size() const { return entries_.size(); }

  // A pass records a whole tree anew: entries not recorded since
  // beginPass() are dropped by endPass().
  void beginPass() { ++pass_; }
  void endPass();

 private:
  QHash<QString, Entry> entries_;
  quint64 pass_ = 0;
};

// Writes `bytes` to `path` unless the file is known to hold them already
// (then nothing is read or written); a file not known, or known without its
// digest, is read and compared as StorageFs::writeUtf8IfChanged does; one
// that is not UTF-8 is kept aside first. The entry is recorded only after the write succeeded;
// a failed write forgets it, so the next call writes again. Returns whether
// it wrote.
bool writeKnownFile(KnownEntries& known, const QString& path, const QByteArray& bytes);
