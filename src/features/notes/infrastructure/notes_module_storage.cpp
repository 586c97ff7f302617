#include "features/notes/infrastructure/notes_module_storage.h"

#include "core/storage/keyed_serial_queue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <mutex>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/diagnostics/diagnostic_log.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "core/storage/path_utils.h"
#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"
#include "core/storage/write_failure.h"
#include "features/notes/domain/note_text_form.h"
#include "features/notes/infrastructure/notes_storage_internal.h"

using namespace notes_storage_internal;

// --- IoLimiter ---

int IoLimiter::activeCount() const {
  std::lock_guard lock(mutex_);
  return active_;
}

int IoLimiter::waitingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(waiters_.size());
}

void IoLimiter::acquire() {
  std::unique_lock lock(mutex_);
  if (active_ < maxConcurrent_ && waiters_.empty()) {
    ++active_;
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  waiters_.push_back(waiter);
  wake_.wait(lock, [&] { return waiter->released; });
}

void IoLimiter::release() {
  std::lock_guard lock(mutex_);
  if (!waiters_.empty()) {
    // The first waiter takes over this slot: the count stays the same.
    waiters_.front()->released = true;
    waiters_.pop_front();
    wake_.notify_all();
    return;
  }
  --active_;
}

// --- shared helpers ---

namespace notes_storage_internal {

[[noreturn]] void throwOs(const QString& what, const QString& path, int code) {
  StorageFs::throwOsError(what, path, code);
}

PathKind pathKind(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return PathKind::none;
  if (S_ISDIR(st.st_mode)) return PathKind::folder;
  if (S_ISREG(st.st_mode)) return PathKind::file;
  return PathKind::other;
}

bool isSymlink(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isFile(const QString& path) { return pathKind(path) == PathKind::file; }
bool isFolder(const QString& path) { return pathKind(path) == PathKind::folder; }

void makeFolder(const QString& path) {
  if (!QDir().mkpath(path)) throwOs(QStringLiteral("Creation failed"), path, errno ? errno : EIO);
}

void renamePath(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    throwOs(QStringLiteral("Rename failed"), from, errno);
  }
}

void renameNoReplace(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return;
  const int code = errno;
  if (code != EINVAL && code != ENOSYS) throwOs(QStringLiteral("Rename failed"), from, code);
  // A file system without the flag: test first (a narrow race remains).
  if (entryExists(to)) throwOs(QStringLiteral("Rename failed"), from, EEXIST);
  renamePath(from, to);
}

bool entryExists(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void removeFile(const QString& path) {
  if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
    throwOs(QStringLiteral("Deletion failed"), path, errno);
  }
}

void removeTree(const QString& path) {
  if (isSymlink(path)) {
    removeFile(path);
    return;
  }
  QDir dir(path);
  if (!dir.exists()) return;
  if (!dir.removeRecursively()) throwOs(QStringLiteral("Deletion failed"), path, errno ? errno : EIO);
}

void writeBytesSynced(const QString& path, const QByteArray& bytes) { StorageFs::writeBytesSynced(path, bytes); }

void copyFile(const QString& from, const QString& to) {
  QFile::remove(to);
  if (!QFile::copy(from, to)) {
    throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(to), from, EIO);
  }
}

QString parentPath(const QString& path) {
  const QString slashed = PathUtils::toSlashes(path);
  const qsizetype cut = slashed.lastIndexOf(QLatin1Char('/'));
  return cut <= 0 ? slashed.left(cut + 1) : slashed.left(cut);
}

QString idFor(const QString& root, const QString& path) { return StorageFs::relativePathFromRoot(root, path); }

std::int64_t nowMicros() { return Clock::current().nowMicros(); }

}  // namespace notes_storage_internal

// --- layout ---

QString NotesModuleStorage::notesDirectory(const QString& root) { return PathUtils::join(root, QStringLiteral("notes")); }

QString NotesModuleStorage::trashDirectory(const QString& root) {
  return PathUtils::join(notesDirectory(root), QStringLiteral(".trash"));
}

QString NotesModuleStorage::pathForId(const QString& root, const QString& id) {
  const QString path = PathUtils::join(root, id);
  const QString notes = notesDirectory(root);
  if (PathUtils::isAbsolute(id) || !PathUtils::isInside(notes, path)) {
    throw NotesStorageError(QStringLiteral("路径不在笔记目录内：") + id);
  }
  return path;
}

QString NotesModuleStorage::directoryPathForFolder(const QString& root, const std::optional<QString>& folderId) {
  if (!folderId || folderId->isEmpty() || *folderId == kNotesRootId) return notesDirectory(root);
  return pathForId(root, *folderId);
}

QString NotesModuleStorage::noteAssetsDirectory(const QString& notePath) { return notePath + QStringLiteral(".assets"); }

QString NotesModuleStorage::noteAssetsDirectoryName(const QString& notePath) {
  return StorageFs::entityName(noteAssetsDirectory(notePath));
}

// --- names and kinds ---

const QStringList& NotesModuleStorage::textExtensions() {
  static const QStringList list{
      ".txt", ".md",   ".markdown", ".json", ".yaml", ".yml", ".xml",  ".html",  ".css",        ".js",
      ".sh",  ".bash", ".zsh",      ".fish", ".ps1",  ".bat", ".cmd",  ".ts",    ".tsx",        ".jsx",
      ".dart", ".java", ".kt",      ".swift", ".properties", ".csv", ".log", ".note"};
  return list;
}

NoteEntryKind NotesModuleStorage::kindForFileName(const QString& fileName) {
  const QString extension = StorageFs::extensionOf(fileName);
  if (extension == QLatin1String(".note")) return NoteEntryKind::nativeNote;
  if (!extension.isEmpty() && textExtensions().contains(extension.toLower())) return NoteEntryKind::textFile;
  return NoteEntryKind::binaryFile;
}

bool NotesModuleStorage::isHiddenName(const QString& name) {
  const QString lower = name.toLower();
  if (lower == QLatin1String("meta.json") || lower == QLatin1String("root.meta.json") ||
      lower == QLatin1String(".ds_store")) {
    return true;
  }
  static const char* const endings[] = {".meta.json", ".trashmeta.json", ".icon.png", ".tmp", ".note.assets"};
  for (const char* ending : endings) {
    if (lower.endsWith(QLatin1String(ending))) return true;
  }
  return false;
}

int NotesModuleStorage::nativeNoteSuffixBytes() {
  // The longest companion of "X.note": its trash record.
  return static_cast<int>(QByteArrayLiteral(".note.trashmeta.json").size());
}

QString NotesModuleStorage::sanitizeFileSystemName(const QString& name, int reservedBytes) {
  return StorageFs::sanitizeFileSystemName(name, QStringLiteral("untitled"), reservedBytes);
}

QString NotesModuleStorage::nextAvailableName(const QString& folder, const QString& desiredName, bool isFolder,
                                              const std::optional<QString>& excludingName) {
  const QString extension = isFolder ? QString() : StorageFs::extensionOf(desiredName);
  const QString stem = desiredName.left(desiredName.size() - extension.size());
  for (long long n = 1;; ++n) {
    const QString candidate =
        n == 1 ? stem + extension : stem + QLatin1Char(' ') + QString::number(n) + extension;
    if (excludingName && candidate == *excludingName) return candidate;
    const QString full = PathUtils::join(folder, candidate);
    struct stat st;
    if (::lstat(QFile::encodeName(full).constData(), &st) != 0) {
      const int code = errno;
      if (code == ENOENT || code == ENOTDIR) return candidate;
      throw FileSystemError(isFolder ? QStringLiteral("Exists failed") : QStringLiteral("Cannot check existence of file"),
                            full, code);
    }
    // Any entry blocks the name: a folder and a file cannot share one path,
    // so treating the other kind as free would only make the create fail.
  }
}

// --- plain writes ---

void NotesModuleStorage::atomicWriteText(const QString& path, const QString& text) {
  StorageFs::writeFileAtomically(path, text, false);
}

void NotesModuleStorage::writeNativeMeta(const QString& sidecarPath, std::int64_t createdMicros, bool starred,
                                         std::int64_t updatedMicros) {
  Json meta = Json::object();
  meta["starred"] = starred;
  meta["createdAt"] = toStd(isoLocalFromMicros(createdMicros));
  meta["updatedAt"] = toStd(isoLocalFromMicros(updatedMicros));
  atomicWriteText(sidecarPath, prettyJson(meta));
}

bool NotesModuleStorage::writeJsonIfChanged(const QString& path, const Json& map) {
  return StorageFs::writeJsonIfChanged(path, map, prettyJson);
}

Json NotesModuleStorage::readJsonIfExists(const QString& path) { return StorageFs::readJsonIfExists(path); }

QString NotesModuleStorage::newNoteDocumentText() {
  Json insert = Json::object();
  insert["insert"] = "\n";
  Json block = Json::object();
  block["id"] = "b1";
  block["type"] = "paragraph";
  block["delta"] = Json::array({insert});
  Json doc = Json::object();
  doc["format"] = "blocks_v1";
  doc["version"] = 1;
  doc["blocks"] = Json::array({block});
  return prettyJson(doc);
}

// --- queued saves ---

namespace {

QFuture<void> finishedWrite() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

QFuture<void> failedWrite(std::exception_ptr error) {
  QPromise<void> promise;
  promise.start();
  promise.setException(error);
  promise.finish();
  return promise.future();
}

// The failures of a note's writes as one error: every file that failed is
// named (the note and its sidecar), the first known code is its reason.
class NoteWritesError : public std::runtime_error, public WriteFailureCarrier {
 public:
  NoteWritesError(const std::string& text, WriteFailure failure)
      : std::runtime_error(text), failure_(std::move(failure)) {}
  const WriteFailure& writeFailure() const override { return failure_; }

 private:
  WriteFailure failure_;
};

// Ends when every write ended; fails when any failed: with that failure
// when one did, else with one naming the files of all of them, in the
// order of `writes`.
QFuture<void> allWrites(const std::vector<QFuture<void>>& writes) {
  struct Pending {
    std::mutex mutex;
    std::size_t left = 0;
    std::vector<std::exception_ptr> failures;
    QPromise<void> promise;
  };
  auto pending = std::make_shared<Pending>();
  pending->left = writes.size();
  pending->failures.resize(writes.size());
  pending->promise.start();
  QFuture<void> all = pending->promise.future();
  for (std::size_t index = 0; index < writes.size(); ++index) {
    QFuture<void> write = writes[index];
    write.then([pending, index](QFuture<void> done) {
      std::exception_ptr failure;
      try {
        done.waitForFinished();
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard lock(pending->mutex);
      pending->failures[index] = failure;
      if (--pending->left > 0) return;
      std::vector<std::exception_ptr> failed;
      for (const auto& each : pending->failures) {
        if (each) failed.push_back(each);
      }
      if (failed.size() == 1) {
        pending->promise.setException(failed.front());
      } else if (failed.size() > 1) {
        std::vector<WriteFailure> parts;
        QStringList details;
        for (const auto& each : failed) {
          parts.push_back(WriteFailure::of(each));
          details.append(parts.back().detail);
        }
        const QString detail = details.join(QStringLiteral("; "));
        pending->promise.setException(
            std::make_exception_ptr(NoteWritesError(detail.toStdString(), combinedWriteFailure(parts, detail))));
      }
      pending->promise.finish();
    });
  }
  return all;
}

// Note writes share the storage write queue with every other atomic file
// write, under the file's queue key.
QString normalizedKey(const QString& path) { return StorageFs::writeQueueKey(path); }

bool isFileKey(const QString& key) { return key != KeyedSerialQueue::kRootIoKey; }

}  // namespace

QFuture<void> NotesModuleStorage::enqueueFileWrite(const QString& path, std::function<void()> job) {
  auto outcome = std::make_shared<QPromise<void>>();
  outcome->start();
  auto wrapped = [job = std::move(job), outcome]() {
    try {
      DiagnosticLog::measure(QStringLiteral("notes.write"), job);
    } catch (const std::exception& e) {
      DiagnosticLog::error(QStringLiteral("notes.write"), QString::fromUtf8(e.what()));
      outcome->setException(std::current_exception());
    } catch (...) {
      DiagnosticLog::error(QStringLiteral("notes.write"), QStringLiteral("unknown failure"));
      outcome->setException(std::current_exception());
    }
    outcome->finish();
  };
  KeyedSerialQueue::storage().enqueue(normalizedKey(path), std::move(wrapped));
  return outcome->future();
}

void NotesModuleStorage::waitForQueuedWritesUnderPath(const QString& path) {
  const QString target = normalizedKey(path);
  KeyedSerialQueue::storage()
      .whenIdle([&target](const QString& key) {
        return key == target || key.startsWith(target + QLatin1Char('/')) || key == target + QStringLiteral(".meta.json");
      })
      .waitForFinished();
}

void NotesModuleStorage::waitForAllQueuedWrites() {
  // Until nothing is left: a finished write may have queued another.
  while (pendingWriteQueueCount() > 0) KeyedSerialQueue::storage().whenIdle(isFileKey).waitForFinished();
}

int NotesModuleStorage::pendingWriteQueueCount() {
  int count = 0;
  for (const QString& key : KeyedSerialQueue::storage().busyKeys()) count += isFileKey(key) ? 1 : 0;
  return count;
}

// --- changes made by other programs ---

namespace {

QByteArray contentDigest(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Per note file (absolute path): the digest of the bytes this process last
// wrote there, or found there before a write.
struct OwnContents {
  std::mutex mutex;
  QHash<QString, QByteArray> digests;

  static OwnContents& instance() {
    static OwnContents* contents = new OwnContents();  // lives for the process
    return *contents;
  }
  void remember(const QString& path, const QByteArray& bytes) {
    const QByteArray digest = contentDigest(bytes);
    std::lock_guard lock(mutex);
    digests.insert(path, digest);
  }
  bool knows(const QString& path) {
    std::lock_guard lock(mutex);
    return digests.contains(path);
  }
  // The base of the first save of a run of failed saves to `path` (empty
  // optional inside: that save had none), kept until a save goes through.
  QHash<QString, std::optional<QString>> unwrittenBases;
  std::optional<std::optional<QString>> unwrittenBase(const QString& path) {
    std::lock_guard lock(mutex);
    const auto it = unwrittenBases.constFind(path);
    if (it == unwrittenBases.cend()) return std::nullopt;
    return *it;
  }
  void keepUnwrittenBase(const QString& path, const std::optional<QString>& base) {
    std::lock_guard lock(mutex);
    if (!unwrittenBases.contains(path)) unwrittenBases.insert(path, base);
  }
  void forgetUnwrittenBase(const QString& path) {
    std::lock_guard lock(mutex);
    unwrittenBases.remove(path);
  }
  bool holds(const QString& path, const QByteArray& bytes) {
    const QByteArray digest = contentDigest(bytes);
    std::lock_guard lock(mutex);
    const auto it = digests.constFind(path);
    return it != digests.cend() && *it == digest;
  }
};

// The hooks of the tests: the step just before a save's text replaces the
// file, and whether the replacement may swap the two files.
struct ReplaceSettings {
  std::mutex mutex;
  std::function<void(const QString&)> beforeReplace;
  bool swapAllowed = true;

  static ReplaceSettings& instance() {
    static ReplaceSettings* settings = new ReplaceSettings();  // lives for the process
    return *settings;
  }
  std::function<void(const QString&)> hook() {
    std::lock_guard lock(mutex);
    return beforeReplace;
  }
  bool swap() {
    std::lock_guard lock(mutex);
    return swapAllowed;
  }
};

// What lies at a path: its bytes (none when the file is gone or cannot be
// read) and the stamp that tells a later change.
struct FileState {
  bool exists = false;
  std::optional<QByteArray> bytes;
  struct Stamp {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const Stamp&) const = default;
  } stamp;
};

std::optional<FileState::Stamp> stampAt(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return FileState::Stamp{static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
                          std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                          std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

FileState fileStateAt(const QString& path) {
  FileState state;
  const auto before = stampAt(path);
  if (!before) return state;
  state.exists = true;
  state.stamp = *before;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) state.bytes = file.readAll();
  return state;
}

// Whether bytes found at `path` are a version the app knows: the text it
// is about to write, the text the edit started from (`base`), or what this
// process last wrote there or found there. Spelled in any form: a byte
// order mark or other line endings are no change. Without a base (a failed
// save written again) only what this process saw there counts.
bool knownVersion(const QString& path, const QByteArray& bytes, const QString& text,
                  const std::optional<QString>& base) {
  OwnContents& own = OwnContents::instance();
  if (own.holds(path, bytes) || bytesSpellNoteText(bytes, text)) return true;
  return base ? bytesSpellNoteText(bytes, *base) : !own.knows(path);
}

void tellOutsideVersion(const QString& path, const QString& copy) {
  if (!copy.isEmpty()) NotesOutsideVersions::add({path, copy});
}

// Keeps another program's version of `path`, which lies at `path` itself,
// beside it as a copy the user can open; the shell's list of unreadable
// files is not the place to tell it, so the keep is told by the notes
// route instead. Throws when it cannot be kept.
void keepCopyOf(const QString& path) {
  unreadable_file::Collector quiet;
  const QString copy = unreadable_file::preserve(path, QStringLiteral("changed by another program since it was read"));
  quiet.take();
  tellOutsideVersion(path, copy);
}

// An earlier kept copy of `path` holding exactly `bytes`.
QString earlierCopyOf(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  const QDir folder = info.absoluteDir();
  for (const QString& name : folder.entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files | QDir::Hidden)) {
    const QString copy = folder.filePath(name);
    if (QFileInfo(copy).size() != bytes.size()) continue;
    QFile file(copy);
    if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes) return copy;
  }
  return QString();
}

// Keeps another program's version of `path` that the replacement swapped
// out to `swapped` (its own file, mode and all): it becomes the copy beside
// the note, or goes when an earlier copy holds the same bytes. Throws when
// it cannot be kept.
void keepSwappedOut(const QString& path, const QString& swapped, const std::optional<QByteArray>& bytes) {
  if (bytes) {
    const QString earlier = earlierCopyOf(path, *bytes);
    if (!earlier.isEmpty()) {
      removeFile(swapped);
      tellOutsideVersion(path, earlier);
      return;
    }
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const QString copy = path + QStringLiteral(".unreadable-") + QString::number(MicrosIdSource::next());
    const QByteArray source = QFile::encodeName(swapped);
    const QByteArray target = QFile::encodeName(copy);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
      DiagnosticLog::error(QStringLiteral("storage.unreadable"),
                           QStringLiteral("%1: changed by another program since it was read (kept as %2)").arg(path, copy));
      tellOutsideVersion(path, copy);
      return;
    }
    if (errno != EEXIST) throwOs(QStringLiteral("Cannot keep a copy of a note changed by another program"), path, errno);
  }
  throwOs(QStringLiteral("Cannot keep a copy of a note changed by another program"), path, EEXIST);
}

enum class Swap { swapped, targetMissing, unsupported };

// Swaps the two files in one step (both names stay taken throughout).
Swap swapFiles(const QString& temp, const QString& path) {
  const QByteArray from = QFile::encodeName(temp);
  const QByteArray to = QFile::encodeName(path);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) return Swap::swapped;
  const int code = errno;
  if (code == ENOENT) return Swap::targetMissing;
  if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) return Swap::unsupported;
  throwOs(QStringLiteral("Cannot rename file to '%1'").arg(path), temp, code);
}

// Replaces the note file at `path` with `text`, keeping aside first any
// version of it another program wrote since the app read or wrote it.
//
// The check and the replacement are one step as far as the file system
// allows: the new file is swapped with the old one in a single rename,
// and what was swapped out (whatever another program wrote up to that
// instant, in place or by a rename of its own) is looked at afterwards
// and kept as the copy. Where the file system cannot swap, the file's
// stamp (inode, size, times) is compared just before the rename, and a
// change since it was checked is checked again.
//
// A text file keeps its byte order mark and line endings; a native note is
// written exactly as its text (always the same form). Returns the bytes
// written.
QByteArray replaceNoteFile(const QString& path, const QString& text, const std::optional<QString>& base, bool native) {
  OwnContents& own = OwnContents::instance();
  FileState found = fileStateAt(path);
  NoteTextForm form;
  if (!native) form = found.bytes ? noteTextFormOf(*found.bytes) : noteTextFormOf(base.value_or(text));
  const QByteArray bytes = native ? text.toUtf8() : encodeNoteText(text, form);
  StorageFs::runBeforeWriteHook(path);
  makeFolder(parentPath(path));
  const QString temp = StorageFs::temporaryPathFor(path);
  writeBytesSynced(temp, bytes);
  // Set when another program's version lies at `temp` and could not be put
  // back: it must not be deleted with the temporary file.
  bool theirsAtTemp = false;
  try {
    const auto hook = ReplaceSettings::instance().hook();
    bool swapping = ReplaceSettings::instance().swap();
    for (int attempt = 0;; ++attempt) {
      if (attempt > 0) found = fileStateAt(path);
      if (!found.exists) {
        // Nothing there: take the name only while it is free.
        if (hook) hook(path);
        const QByteArray from = QFile::encodeName(temp);
        const QByteArray to = QFile::encodeName(path);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return bytes;
        const int code = errno;
        if (code == EEXIST && attempt < 8) continue;  // made meanwhile: look at it
        if (code != EINVAL && code != ENOSYS) throwOs(QStringLiteral("Cannot rename file to '%1'").arg(path), temp, code);
        if (entryExists(path) && attempt < 8) continue;
        renamePath(temp, path);
        return bytes;
      }
      if (swapping) {
        if (hook) hook(path);
        const Swap swap = swapFiles(temp, path);
        if (swap == Swap::targetMissing) {
          if (attempt < 8) continue;
          throwOs(QStringLiteral("Cannot rename file to '%1'").arg(path), temp, ENOENT);
        }
        if (swap == Swap::swapped) {
          // The old file now lies at `temp`: whatever was written to it up
          // to the swap is looked at now.
          const FileState old = fileStateAt(temp);
          if (old.bytes && knownVersion(path, *old.bytes, text, base)) {
            ::unlink(QFile::encodeName(temp).constData());  // a leftover is a stale temporary file
            return bytes;
          }
          try {
            keepSwappedOut(path, temp, old.bytes);
          } catch (...) {
            // Not kept: put it back, so nothing of it is lost, and fail.
            const QByteArray a = QFile::encodeName(temp);
            const QByteArray b = QFile::encodeName(path);
            theirsAtTemp = ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) != 0;
            throw;
          }
          return bytes;
        }
        swapping = false;  // not on this file system
      }
      // No swap: check what is there, keep it aside when it is another
      // program's, and replace it only if it did not change since.
      if (found.bytes && !knownVersion(path, *found.bytes, text, base)) keepCopyOf(path);
      // A failed write leaves these bytes: the next attempt knows them.
      if (found.bytes) own.remember(path, *found.bytes);
      if (hook) hook(path);
      if (stampAt(path) == std::optional(found.stamp) || attempt >= 8) {
        renamePath(temp, path);
        return bytes;
      }
    }
  } catch (...) {
    if (theirsAtTemp) {
      DiagnosticLog::error(QStringLiteral("notes.write"),
                           QStringLiteral("%1: another program's version could not be put back; it is at %2").arg(path, temp));
    } else {
      ::unlink(QFile::encodeName(temp).constData());
    }
    throw;
  }
}

}  // namespace

void NotesModuleStorage::setBeforeReplaceHook(std::function<void(const QString& path)> hook) {
  ReplaceSettings& settings = ReplaceSettings::instance();
  std::lock_guard lock(settings.mutex);
  settings.beforeReplace = std::move(hook);
}

void NotesModuleStorage::setSwapReplacementAllowed(bool allowed) {
  ReplaceSettings& settings = ReplaceSettings::instance();
  std::lock_guard lock(settings.mutex);
  settings.swapAllowed = allowed;
}

bool NotesModuleStorage::isOwnContent(const QString& path, const QByteArray& bytes) {
  return OwnContents::instance().holds(path, bytes);
}

bool NotesModuleStorage::hasQueuedWrite(const QString& path) {
  return KeyedSerialQueue::storage().busyKeys().contains(normalizedKey(path));
}

NotesOutsideVersions& NotesOutsideVersions::instance() {
  static NotesOutsideVersions* versions = new NotesOutsideVersions();  // lives for the process
  return *versions;
}

namespace {

std::mutex& outsideVersionsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<NoteOutsideVersion>& outsideVersions() {
  static std::vector<NoteOutsideVersion> versions;
  return versions;
}

}  // namespace

std::vector<NoteOutsideVersion> NotesOutsideVersions::take() {
  std::lock_guard lock(outsideVersionsMutex());
  std::vector<NoteOutsideVersion> out;
  out.swap(outsideVersions());
  return out;
}

void NotesOutsideVersions::add(NoteOutsideVersion version) {
  {
    std::lock_guard lock(outsideVersionsMutex());
    outsideVersions().push_back(std::move(version));
  }
  emit instance().kept();
}

QFuture<void> NotesModuleStorage::writeNoteContent(const QString& root, const NoteEntry& entry, const QString& text,
                                                   const std::optional<QString>& base) {
  if (entry.kind == NoteEntryKind::binaryFile) return finishedWrite();
  QString path;
  try {
    path = pathForId(root, entry.id);
  } catch (const std::exception& e) {
    DiagnosticLog::error(QStringLiteral("notes.write"), QString::fromUtf8(e.what()));
    return failedWrite(std::current_exception());
  }
  const bool native = entry.kind == NoteEntryKind::nativeNote;
  QFuture<void> content = enqueueFileWrite(path, [path, text, native, base]() {
    OwnContents& own = OwnContents::instance();
    // After a failed save the editor's text was never written: the file
    // still holds what the first failed save of the run started from.
    const std::optional<QString> known = own.unwrittenBase(path).value_or(base);
    QByteArray written;
    try {
      written = replaceNoteFile(path, text, known, native);
    } catch (...) {
      own.keepUnwrittenBase(path, known);
      throw;
    }
    own.remember(path, written);
    own.forgetUnwrittenBase(path);
    if (native) cleanupNoteAssetsForContent(path, text);
  });
  if (!native) return content;
  const std::int64_t created = storedTimeMicros(entry.createdAt);
  const bool starred = entry.starred;
  const QString sidecar = path + QStringLiteral(".meta.json");
  QFuture<void> meta =
      enqueueFileWrite(sidecar, [sidecar, created, starred]() { writeNativeMeta(sidecar, created, starred, nowMicros()); });
  return allWrites({content, meta});
}

QFuture<void> NotesModuleStorage::writeNoteStar(const QString& root, const NoteEntry& entry) {
  if (entry.kind != NoteEntryKind::nativeNote) return finishedWrite();
  QString path;
  try {
    path = pathForId(root, entry.id);
  } catch (const std::exception& e) {
    DiagnosticLog::error(QStringLiteral("notes.write"), QString::fromUtf8(e.what()));
    return failedWrite(std::current_exception());
  }
  const std::int64_t created = storedTimeMicros(entry.createdAt);
  const bool starred = entry.starred;
  const QString sidecar = path + QStringLiteral(".meta.json");
  return enqueueFileWrite(sidecar, [sidecar, created, starred]() { writeNativeMeta(sidecar, created, starred, nowMicros()); });
}

// --- attachments ---

namespace {

QString attachmentReference(const QString& assetsDir, const QString& fileName) {
  return StorageFs::entityName(assetsDir) + QLatin1Char('\\') + fileName;
}

// Collects attachment references of a blocks_v1 document, or rewrites them
// when `rename` is set. Values must be text or missing.
struct ReferenceWalker {
  QString prefix;  // "X.note.assets" with "/" separators
  NotesModuleStorage::ReferencedAssets found;
  std::optional<QString> renameTo;
  bool changed = false;

  void value(Json& object, const char* key) {
    if (!object.is_object()) return;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if (!it->is_string()) {
      throw JsonTypeError(std::string("type '") + it->type_name() + "' is not a subtype of type 'String?' for '" + key + "'");
    }
    const QString raw = fromStd(it->get<std::string>()).trimmed();
    if (raw.isEmpty()) return;
    const QString slashed = PathUtils::toSlashes(raw);
    if (slashed.startsWith(prefix + QLatin1Char('/'))) {
      const QString rest = slashed.mid(prefix.size() + 1);
      if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')) && !rest.contains(QStringLiteral("../"))) {
        found.paths.insert(rest);
      }
      if (renameTo) {
        *it = toStd(*renameTo + raw.mid(prefix.size()));
        changed = true;
      }
      return;
    }
    if (!PathUtils::isAbsolute(slashed)) {
      const QString first = slashed.section(QLatin1Char('/'), 0, 0);
      if (first.toLower().endsWith(QLatin1String(".note.assets")) && slashed.contains(QLatin1Char('/'))) {
        found.foreignPrefix = true;
      }
    }
  }

  void customEmbed(Json& insert) {
    auto it = insert.find("custom");
    if (it == insert.end() || !it->is_string() || it->get<std::string>().empty()) return;
    try {
      Json outer = Json::parse(it->get<std::string>());
      if (!outer.is_object() || outer.empty() || !outer.begin().value().is_string()) return;
      Json payload = Json::parse(outer.begin().value().get<std::string>());
      if (!payload.is_object()) return;
      const bool before = changed;
      changed = false;
      value(payload, "path");
      value(payload, "posterPath");
      value(payload, "coverPath");
      if (changed) {
        outer.begin().value() = compactJson(payload).toStdString();
        *it = compactJson(outer).toStdString();
      }
      changed = changed || before;
    } catch (const std::exception&) {
      // A custom embed that does not decode protects nothing.
    }
  }

  void delta(Json& list) {
    if (!list.is_array()) return;
    for (auto& op : list) {
      if (!op.is_object()) continue;
      auto insert = op.find("insert");
      if (insert == op.end() || !insert->is_object()) continue;
      value(*insert, "image");
      value(*insert, "video");
      customEmbed(*insert);
    }
  }

  // False when the text is not a block document.
  bool walk(Json& doc) {
    if (!doc.is_object()) return false;
    auto blocks = doc.find("blocks");
    if (blocks == doc.end() || !blocks->is_array()) return false;
    for (auto& block : *blocks) {
      if (!block.is_object()) continue;
      value(block, "path");
      value(block, "posterPath");
      value(block, "coverPath");
      if (block.contains("delta")) delta(block["delta"]);
      auto items = block.find("items");
      if (items != block.end() && items->is_array()) {
        for (auto& item : *items) {
          if (item.is_object() && item.contains("delta")) delta(item["delta"]);
        }
      }
    }
    return true;
  }
};

}  // namespace

QString NotesModuleStorage::importFileIntoNote(const QString& root, const NoteEntry& entry, const QString& sourcePath) {
  if (!isFile(sourcePath)) return sourcePath;
  const QString assets = noteAssetsDirectory(pathForId(root, entry.id));
  makeFolder(assets);
  const QString name = nextAvailableName(assets, StorageFs::entityName(sourcePath), false);
  const QString target = PathUtils::join(assets, name);
  if (sourcePath != target) copyFile(sourcePath, target);
  return attachmentReference(assets, name);
}

QString NotesModuleStorage::importClipboardImageIntoNote(const QString& root, const NoteEntry& entry,
                                                         const QByteArray& png) {
  const QString assets = noteAssetsDirectory(pathForId(root, entry.id));
  makeFolder(assets);
  const QString desired = QStringLiteral("pasted-image-%1.png").arg(nowMicros() / 1000);
  const QString name = nextAvailableName(assets, desired, false);
  writeBytesSynced(PathUtils::join(assets, name), png);
  return attachmentReference(assets, name);
}

std::optional<NotesModuleStorage::ReferencedAssets> NotesModuleStorage::extractReferencedNoteAssets(
    const QString& text, const QString& assetsDirName) {
  Json doc = Json::parse(text.toStdString(), nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  ReferenceWalker walker;
  walker.prefix = PathUtils::toSlashes(assetsDirName);
  if (!walker.walk(doc)) return std::nullopt;
  return walker.found;
}

QString NotesModuleStorage::rewriteAssetReferences(const QString& text, const QString& oldDirName,
                                                   const QString& newDirName) {
  if (oldDirName == newDirName) return text;
  Json doc = Json::parse(text.toStdString(), nullptr, false);
  if (doc.is_discarded()) return text;
  ReferenceWalker walker;
  walker.prefix = PathUtils::toSlashes(oldDirName);
  walker.renameTo = newDirName;
  try {
    if (!walker.walk(doc) || !walker.changed) return text;
  } catch (const std::exception&) {
    return text;
  }
  return prettyJson(doc);
}

namespace {

struct HeldAssets {
  std::mutex lock;
  QSet<QString> paths;
};
HeldAssets& heldAssets() {
  static HeldAssets held;
  return held;
}
QString heldKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

void NotesModuleStorage::setHeldAssetPaths(const QStringList& absolutePaths) {
  QSet<QString> keys;
  for (const QString& path : absolutePaths) keys.insert(heldKey(path));
  auto& held = heldAssets();
  const std::lock_guard guard(held.lock);
  held.paths = std::move(keys);
}

bool NotesModuleStorage::isHeldAssetPath(const QString& absolutePath) {
  auto& held = heldAssets();
  const QString key = heldKey(absolutePath);
  const std::lock_guard guard(held.lock);
  return held.paths.contains(key);
}

void NotesModuleStorage::cleanupNoteAssetsForContent(const QString& notePath, const QString& text) {
  const QString assets = noteAssetsDirectory(notePath);
  if (!isFolder(assets) || isSymlink(assets)) return;
  const auto referenced = extractReferencedNoteAssets(text, StorageFs::entityName(assets));
  if (!referenced) return;
  // A document that still names another attachment folder (a note renamed
  // by an older version, a reference not yet rewritten) must not lose the
  // files it may mean.
  if (referenced->foreignPrefix) return;
  QStringList folders;
  QDirIterator it(assets, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isDir() && !info.isSymLink()) {
      folders << path;
      continue;
    }
    const QString relative = path.mid(assets.size() + 1);
    if (!referenced->paths.contains(PathUtils::toSlashes(relative)) && !isHeldAssetPath(path)) QFile::remove(path);
  }
  std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& folder : folders) QDir().rmdir(folder);
  QDir().rmdir(assets);
}

void NotesModuleStorage::moveBundle(const QString& from, const QString& to) {
  if (from == to) return;
  std::vector<std::pair<QString, QString>> moved;
  const auto undo = [&moved] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      ::rename(QFile::encodeName(it->second).constData(), QFile::encodeName(it->first).constData());
    }
  };
  try {
    renameNoReplace(from, to);
    moved.emplace_back(from, to);
    for (const QString& part : bundleCompanions(from)) {
      if (!entryExists(part)) continue;
      const QString target = to + part.mid(from.size());
      renameNoReplace(part, target);
      moved.emplace_back(part, target);
    }
    // A native note refers to its attachments through its attachment
    // folder's name, which follows the file name: keep the references in step.
    const QString oldDir = noteAssetsDirectoryName(from);
    const QString newDir = noteAssetsDirectoryName(to);
    if (kindForFileName(StorageFs::entityName(to)) == NoteEntryKind::nativeNote && oldDir != newDir) {
      const auto text = StorageFs::readTextFile(to);
      if (text) {
        const QString rewritten = rewriteAssetReferences(*text, oldDir, newDir);
        if (rewritten != *text) atomicWriteText(to, rewritten);
      }
    }
  } catch (...) {
    undo();
    throw;
  }
}

QStringList NotesModuleStorage::bundleCompanions(const QString& filePath) {
  return {filePath + QStringLiteral(".meta.json"), filePath + QStringLiteral(".assets")};
}

QString NotesModuleStorage::nextAvailableBundleName(const QString& folder, const QString& desiredName,
                                                    const std::optional<QString>& excludingName) {
  const QString extension = StorageFs::extensionOf(desiredName);
  const QString stem = desiredName.left(desiredName.size() - extension.size());
  for (long long n = 1;; ++n) {
    const QString candidate = n == 1 ? stem + extension : stem + QLatin1Char(' ') + QString::number(n) + extension;
    if (excludingName && candidate == *excludingName) return candidate;
    const QString full = PathUtils::join(folder, candidate);
    QStringList parts = bundleCompanions(full);
    parts.prepend(full);
    parts << full + QStringLiteral(".trashmeta.json");
    bool taken = false;
    for (const QString& part : parts) {
      struct stat st;
      if (::lstat(QFile::encodeName(part).constData(), &st) == 0) {
        taken = true;
        break;
      }
      const int code = errno;
      if (code != ENOENT && code != ENOTDIR) throw FileSystemError(QStringLiteral("Cannot check existence of file"), part, code);
    }
    if (!taken) return candidate;
  }
}
