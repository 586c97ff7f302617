#pragma once

// The notes tree on disk: <root>/notes with one folder per NoteFolder, one
// file per NoteEntry, native notes as bundles (X.note, X.note.meta.json,
// X.note.assets) and the trash <root>/notes/.trash.
//
// Everything here is synchronous and runs off the UI thread (a worker or a
// queue). Only the queued saves (`writeNoteContent`, `writeNoteStar`,
// `enqueueFileWrite`) return at once; every operation that renames, moves
// or deletes a note or folder first waits for the queued writes of the paths
// it touches. Every path built from an id or a stored record is checked to
// stay inside the notes folder before anything is written, moved or deleted.

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/storage/json.h"
#include "features/notes/domain/note_tree_entities.h"
#include "features/notes/domain/notes_snapshot.h"

class ReadCancellation;

// A request the notes storage refuses (a path outside the notes folder, a
// folder imported into itself). `userMessage` is shown as is.
class NotesStorageError : public std::runtime_error {
 public:
  explicit NotesStorageError(const QString& userMessage)
      : std::runtime_error(userMessage.toStdString()), message_(userMessage) {}
  const QString& userMessage() const { return message_; }

 private:
  QString message_;
};

// Bounds the concurrent file work of one scan. Jobs beyond the limit wait
// and start one by one in arrival order as running ones end; a released
// waiter takes the finished job's slot without testing the count again.
class IoLimiter {
 public:
  explicit IoLimiter(int maxConcurrent = 32) : maxConcurrent_(maxConcurrent) {}

  template <class F>
  auto run(F&& job) -> decltype(job()) {
    acquire();
    struct Release {
      IoLimiter* self;
      ~Release() { self->release(); }
    } release{this};
    return job();
  }

  int maxConcurrent() const { return maxConcurrent_; }
  int activeCount() const;
  int waitingCount() const;

 private:
  struct Waiter {
    bool released = false;
  };
  void acquire();
  void release();

  const int maxConcurrent_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  int active_ = 0;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

class NotesModuleStorage {
 public:
  // --- layout ---
  static QString notesDirectory(const QString& root);
  static QString trashDirectory(const QString& root);
  // None or "__notes_root__" gives the notes folder; any other id its path.
  static QString directoryPathForFolder(const QString& root, const std::optional<QString>& folderId);
  // The path of an id below the notes folder; throws NotesStorageError when
  // the id leaves it ("../", an absolute path).
  static QString pathForId(const QString& root, const QString& id);
  static QString noteAssetsDirectory(const QString& notePath);
  static QString noteAssetsDirectoryName(const QString& notePath);

  // --- names and kinds ---
  static const QStringList& textExtensions();
  static NoteEntryKind kindForFileName(const QString& fileName);
  static bool isHiddenName(const QString& name);
  // The name rule of the storage toolbox; `reservedBytes` keeps room for the
  // longest name derived from it ("X.note.meta.json").
  static QString sanitizeFileSystemName(const QString& name, int reservedBytes = 0);
  // What a native note's name needs beside its title: ".note.trashmeta.json"
  // (longer than ".note.meta.json" and ".note.assets").
  static int nativeNoteSuffixBytes();
  // First free of X, "X 2", "X 3"... in `folder` (the number goes before a
  // file name's extension). Any existing entry, file, folder or link, takes
  // a name; `excludingName` (the item's own name) is accepted at once.
  static QString nextAvailableName(const QString& folder, const QString& desiredName, bool isFolder,
                                   const std::optional<QString>& excludingName = std::nullopt);
  // The same for a note bundle: a name is free only when nothing lies at
  // the file's path, its sidecar, its attachment folder or its trash
  // record, so a bundle never lands on a leftover part of another one.
  static QString nextAvailableBundleName(const QString& folder, const QString& desiredName,
                                         const std::optional<QString>& excludingName = std::nullopt);
  // The paths of a bundle besides the file itself, in the order they move.
  static QStringList bundleCompanions(const QString& filePath);

  // --- plain writes ---
  static void atomicWriteText(const QString& path, const QString& text);
  static void writeNativeMeta(const QString& sidecarPath, std::int64_t createdMicros, bool starred,
                              std::int64_t updatedMicros);
  static bool writeJsonIfChanged(const QString& path, const Json& map);
  static Json readJsonIfExists(const QString& path);
  // The new-note document: one empty paragraph "b1".
  static QString newNoteDocumentText();

  // --- queued saves ---
  // The future fails with the job's failure (the queue goes on).
  static QFuture<void> enqueueFileWrite(const QString& path, std::function<void()> job);
  // Blocks until the writes queued so far for `path`, below it and for its
  // sidecar have finished.
  static void waitForQueuedWritesUnderPath(const QString& path);
  // Blocks until every queued write has finished (tests, shutdown).
  static void waitForAllQueuedWrites();
  static int pendingWriteQueueCount();
  // Queue the note's file (and its sidecar) and return at once; the future
  // ends when the queued writes did and fails with the first failure.
  // `base` is the text the app knew the file to hold when the edit began
  // (what its editor showed); see "changes made by other programs".
  static QFuture<void> writeNoteContent(const QString& root, const NoteEntry& entry, const QString& text,
                                        const std::optional<QString>& base = std::nullopt);
  static QFuture<void> writeNoteStar(const QString& root, const NoteEntry& entry);
  // Whether writes are queued for `path` now (or one is running).
  static bool hasQueuedWrite(const QString& path);

  // --- changes made by other programs ---
  // Notes are plain files other tools open. Before a content save replaces
  // a file, its bytes are compared with the save's base and with what this
  // process last wrote there or found there before a write: when they are
  // neither (nor the new text), another program changed the file since the
  // app read it, and its version is kept beside it first, as files a
  // reader cannot use are kept ("<name>.unreadable-<micros>", an identical
  // earlier copy reused), then told through `NotesOutsideVersions`. A file
  // that cannot be kept aside is not written (the save fails and is
  // retried). Without a base (a failed save written again), only bytes
  // other than those this process saw there count as another program's.
  // After a failed save, later saves compare with the base of the first
  // failed one until a save goes through (their own bases were never
  // written).
  // The check and the replacement are one step as far as the file system
  // allows: the new file is swapped with the old one in one rename and
  // what was swapped out is looked at afterwards, so a version another
  // program wrote up to that instant (in place or by its own rename) is
  // kept too; where the file system cannot swap, the file's stamp is
  // compared just before the rename. Versions that differ only by a byte
  // order mark or line endings are the same text. A text file keeps its
  // byte order mark and its line endings (the kind most of its lines use).
  // Whether `bytes` are what this process last wrote to `path` or found
  // there before a write.
  static bool isOwnContent(const QString& path, const QByteArray& bytes);
  // Tests: called on the save's thread with the note file's path after the
  // new text is ready, just before it replaces the file (another program's
  // write placed there lands "during the save"); nullptr removes it.
  static void setBeforeReplaceHook(std::function<void(const QString& path)> hook);
  // Tests: false makes the replacement take the path of file systems that
  // cannot swap two files.
  static void setSwapReplacementAllowed(bool allowed);

  // --- attachments ---
  static QString importFileIntoNote(const QString& root, const NoteEntry& entry, const QString& sourcePath);
  static QString importClipboardImageIntoNote(const QString& root, const NoteEntry& entry, const QByteArray& png);
  static void cleanupNoteAssetsForContent(const QString& notePath, const QString& text);
  // Attachment files the editor's copy memory still refers to (absolute
  // paths): pruning keeps them, so an image cut from a note can still be
  // pasted after that note was saved. Replaces the previous set.
  static void setHeldAssetPaths(const QStringList& absolutePaths);
  static bool isHeldAssetPath(const QString& absolutePath);
  struct ReferencedAssets {
    QSet<QString> paths;       // inside the attachment folder, "/" separated
    bool foreignPrefix = false;  // references another X.note.assets folder
  };
  static std::optional<ReferencedAssets> extractReferencedNoteAssets(const QString& text, const QString& assetsDirName);
  // The document text with references "old\..." / "old/..." renamed to the
  // new attachment folder name; the text unchanged when it is not a block
  // document or names no such reference.
  static QString rewriteAssetReferences(const QString& text, const QString& oldDirName, const QString& newDirName);

  // --- scan ---
  // The whole tree; links (to files or folders) are skipped. With `cancel`
  // set from another thread the scan ends early with ReadCancelledError.
  static NotesSnapshot read(const QString& root, const ReadCancellation* cancel = nullptr);
  static std::optional<NoteEntry> readNoteEntry(const QString& root, const QString& id, const QString& folderId,
                                                bool inTrash = false);
  static void seedDefaultContentIfEmpty(const QString& root);
  static QString createSeedNativeNote(const QString& root, const QString& title, const QString& documentText,
                                      std::int64_t createdMicros, const QString& folderId, std::int64_t updatedMicros,
                                      bool starred = false);
  // Stored times ("createdAt", "trashedAt"): ISO-8601, else "date time" with
  // ":00" added, else now; as "yyyy-MM-dd HH:mm".
  static QString readStoredTime(const QString& text);
  // ISO-8601 "yyyy-MM-dd HH:mm" (universal time when the text has a zone).
  static std::optional<QString> formatIsoTimestamp(const QString& text);

  // --- tree operations ---
  static QString createFolder(const QString& root, const QString& name, const std::optional<QString>& parentId);
  static QString createNativeNote(const QString& root, const QString& title, const QString& folderId);
  static QString renameNote(const QString& root, const NoteEntry& entry, const QString& title);
  static QString renameFolder(const QString& root, const QString& folderId, const QString& name);
  static QString moveNote(const QString& root, const NoteEntry& entry, const QString& targetFolderId);
  static QString moveFolder(const QString& root, const QString& folderId, const QString& targetFolderId);
  // Copies of files and folders (drops, pastes). A source inside the data
  // root is copied as the tree shows it: links in it are not followed (a
  // link there is no note, and may point outside the root); a link picked
  // from inside the root is not copied at all.
  static QString importFileIntoFolder(const QString& root, const QString& folderId, const QString& sourcePath);
  static std::optional<QString> importDirectoryIntoFolder(const QString& root, const QString& folderId,
                                                          const QString& sourcePath);
  static QString importClipboardImageIntoFolder(const QString& root, const QString& folderId, const QByteArray& png);
  // Copies a tree; links to folders are not followed, links to files only
  // with `followFileLinks`.
  static void copyDirectoryRecursive(const QString& source, const QString& target, bool followFileLinks = true);

  // --- trash ---
  static std::optional<QString> deleteNote(const QString& root, const QString& noteId);
  static std::optional<QString> deleteFolder(const QString& root, const QString& folderId);
  static std::optional<QString> restoreTrashNote(const QString& root, const QString& trashId);
  static std::optional<QString> restoreTrashFolder(const QString& root, const QString& trashId);
  static void permanentlyDeleteTrashNote(const QString& root, const QString& trashId);
  static void permanentlyDeleteTrashFolder(const QString& root, const QString& trashId);
  static void emptyTrash(const QString& root);
  // A recorded former path when it lies below notes/ and outside the trash,
  // in its clean "/" form; nothing otherwise.
  static std::optional<QString> safeRestorePath(const QString& originalRelativePath);

  // Moves the note bundle P (file, sidecar, attachment folder) to Q and keeps
  // the document's attachment references in step with the new name. Nothing
  // at Q is replaced; a part that cannot move (or a failed rewrite) puts
  // back what moved before it and throws, so no bundle is left half-moved.
  static void moveBundle(const QString& from, const QString& to);

  // The trash folder holding `path`: notes/.trash, or a folder named .trash
  // deeper in the live tree (the scan lists those as trash too); none when
  // the path lies in no trash or is a trash folder itself.
  static std::optional<QString> trashFolderHolding(const QString& root, const QString& path);
  // Every trash folder of the tree: notes/.trash and each folder named
  // .trash in the live tree (folder links are not followed).
  static QStringList trashFolders(const QString& root);
};

// A note file's version from another program, kept beside it before the
// app's text replaced it.
struct NoteOutsideVersion {
  QString path;  // the note file
  QString copy;  // the copy beside it
};

// Where the saves (on their queues' threads) leave the outside versions
// they kept, for the window to tell: `kept` fires after each one is queued.
class NotesOutsideVersions : public QObject {
  Q_OBJECT
 public:
  static NotesOutsideVersions& instance();
  // The versions kept since the last call, oldest first.
  static std::vector<NoteOutsideVersion> take();
  static void add(NoteOutsideVersion version);

 signals:
  void kept();
};
