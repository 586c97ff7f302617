#pragma once

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/storage/json.h"

// A failure of a file-system operation. `osCode` is the errno value when the
// operating system reported one, 0 otherwise.
class FileSystemError : public std::runtime_error {
 public:
  FileSystemError(const QString& message, const QString& path, int osCode = 0);
  const QString& path() const { return path_; }
  int osCode() const { return osCode_; }
  QString message() const { return QString::fromUtf8(what()); }

 private:
  QString path_;
  int osCode_;
};

// The module storages' toolbox: JSON read and write, atomic replace with a
// per-path write queue, field readers, names of files and folders, relative
// paths. Everything except `atomicWriteText` is synchronous and is called from
// the store's serial queue or another worker; nothing here touches widgets.
class StorageFs {
 public:
  using Encoder = std::function<QString(const Json&)>;

  // --- JSON and text files ---

  // The file's top-level JSON object; an empty object when the file is
  // missing, blank, not UTF-8, not JSON, not an object or unreadable.
  static Json readJsonIfExists(const QString& path);
  // Encodes `map` and writes it unless the file already holds exactly that
  // text. Returns true when it wrote. Read or write failures throw.
  static bool writeJsonIfChanged(const QString& path, const Json& map, const Encoder& encoder = nullptr);
  // Writes `text` unless the file already holds exactly that text. Returns
  // true when it wrote.
  static bool writeTextIfChanged(const QString& path, const QString& text);
  static bool writeUtf8IfChanged(const QString& path, const QByteArray& utf8);
  // Queues the write behind earlier writes of the same path key, then writes
  // through a flushed temporary file and an atomic replace with retries. The
  // future fails with this write's own error only.
  static QFuture<void> atomicWriteText(const QString& path, const QString& text);
  // Renames `tempPath` over `target` (atomic on one file system), retrying
  // transient failures after 25, 50, 75, 100 and 125 ms.
  static void replaceFileWithRetries(const QString& target, const QString& tempPath);
  // Replaces the sleep between retries (tests); nullptr restores it.
  static void setRetrySleeper(std::function<void(int ms)> sleeper);
  // Removes, under `root` (all depths, no symbolic links followed), the
  // temporary files of our own naming ("<name>.<micros>.tmp") last changed
  // before `beforeMsecs` (ms since the epoch): leftovers of a write that a
  // crash cut short. Any other file stays. Returns how many went.
  static int removeStaleTemporaryFiles(const QString& root, qint64 beforeMsecs);
  // When this process started (ms since the epoch).
  static qint64 processStartMsecs();
  // The queue key of a path: "\" to "/", lower-cased.
  static QString writeQueueKey(const QString& path);
  // Number of path keys with writes still queued or running (tests).
  static int pendingWriteQueueCount();

  // Who may read a written file: as the umask decides, or its owner alone
  // (0600 from the moment it exists).
  enum class FileAccess { shared, ownerOnly };
  // Writes the bytes to `path` (created or truncated) and flushes them to
  // disk before closing. Throws FileSystemError with the errno.
  static void writeBytesSynced(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::shared);
  // The same without the flush (a batch flushes its files together).
  static void writeBytesUnsynced(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::shared);
  // Throws FileSystemError "<what> (OS Error: <text>, errno = <code>)".
  [[noreturn]] static void throwOsError(const QString& what, const QString& path, int code);

  // Reads a whole file as UTF-8. Throws FileSystemError when it cannot be
  // read or is not valid UTF-8. Returns nothing when the file does not exist.
  static std::optional<QString> readTextFile(const QString& path);
  // Whether the file is UTF-8 (readTextFile would decode it without an
  // error), checked without decoding it: nullopt when there is no file;
  // throws as readTextFile when it cannot be opened or read.
  static std::optional<bool> isUtf8File(const QString& path);
  // The file's bytes, which are UTF-8: nullopt when there is no file;
  // throws as readTextFile (also when the bytes are not UTF-8). A leading
  // byte-order mark stays (the JSON parser passes over it).
  static std::optional<QByteArray> readUtf8File(const QString& path);
  // The temporary name of a write: target + "." + microseconds + ".tmp",
  // the target's name cut when that would not fit one name.
  static QString temporaryPathFor(const QString& target);
  // Writes `text` to a temporary file beside `target`, flushes it to disk and
  // renames it over the target. Creates the parent folder. With `retries`,
  // transient rename failures are retried. On failure the temporary file is
  // removed and the target is left as it was.
  // The target takes the temporary file's mode: `access` decides it.
  static void writeFileAtomically(const QString& target, const QString& text, bool retries,
                                  FileAccess access = FileAccess::shared);
  static void writeFileAtomically(const QString& target, const QByteArray& utf8, bool retries,
                                  FileAccess access = FileAccess::shared);
  // Called with the target before every atomic write touches the disk; an
  // exception it throws fails that write (tests make writes fail with it).
  // nullptr removes it.
  static void setBeforeWriteHook(std::function<void(const QString& target)> hook);
  // Runs that hook for a write that replaces `target` by other means (the
  // notes storage's own replacing write).
  static void runBeforeWriteHook(const QString& target);

  // --- reading fields ---

  // Trimmed text under `key` when non-empty, else `fallback`. A present
  // value that is not text throws JsonTypeError.
  static QString readString(const Json& map, const char* key, const QString& fallback = QString());
  static QString readId(const Json& map, const QString& fallbackId);
  // Lenient forms for a file the next save rewrites: a present value of the
  // wrong type reads as absent, and the file at `path` is kept aside first
  // (unreadable_file::preserveResetValue), so what it held is not lost.
  // The text as `readString` gives it, else `fallback`.
  static QString readStringKeeping(const Json& map, const char* key, const QString& path,
                                   const QString& fallback = QString());
  // The list under `key`; nullptr when absent, null or (kept aside) not a list.
  static const Json* readListKeeping(const Json& map, const char* key, const QString& path);
  static QString readHeaderValue(const QMap<QString, QString>& header, const QString& key,
                                 const QString& fallback = QString());

  // --- names and paths ---

  // The last non-empty segment of a path ("/a/b/" gives "b").
  static QString entityName(const QString& path);
  // ".md" of "a.b.md"; "" for ".env", "name." and "name".
  static QString extensionOf(const QString& name);
  // The file systems' limit of one name, in UTF-8 bytes, and the room kept
  // for the " N" that nextAvailableName may add.
  static constexpr int kNameLimitBytes = 255;
  static constexpr int kNumberRoomBytes = 11;
  // The one name rule of every module's files and folders: trims, drops
  // control characters, replaces < > : " / \ | ? * with "_", folds
  // white-space runs to one blank, and cuts the result on a code point
  // boundary so that it, a " N" and `reservedBytes` of suffix (".note",
  // ".note.meta.json", ".excalidraw.meta.json") fit one name. "." and ".."
  // and an empty result give `fallback`.
  static QString sanitizeFileSystemName(const QString& name, const QString& fallback = QStringLiteral("untitled"),
                                        int reservedBytes = 0);
  // `text` cut to at most `maxBytes` of UTF-8 on a code point boundary.
  static QString cutToUtf8Bytes(const QString& text, int maxBytes);
  // First of X, "X 2", "X 3", ... that no entry of `folder` uses; for files
  // the number goes before the extension. `excludingName` is the entity's own
  // current name and is answered at once. Gives up with FileSystemError
  // after kMaxNameCandidates names.
  static constexpr int kMaxNameCandidates = 10000;
  static QString nextAvailableName(const QString& folder, const QString& desiredName, bool isFolder,
                                   const std::optional<QString>& excludingName = std::nullopt);
  // The folder inside `parent` that now carries the sanitised, free form of
  // `desiredName`: created, renamed from `existing`, or confirmed.
  static QString ensureNamedDirectory(const QString& desiredName,
                                      const std::optional<QString>& existing,
                                      const QString& parent);
  // `path` relative to `root` with "/" separators; the whole path when it
  // is not below the root (letter case counts).
  static QString relativePathFromRoot(const QString& root, const QString& path);
};
