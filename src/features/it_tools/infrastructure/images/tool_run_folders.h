#pragma once

// The temporary output roots of the file-producing tools (collage, metadata
// cleaner, transformer, PDF images, QR code) and the clash-free names of
// their exports.
//
// Every root lives under one private base folder of this user,
// <temp>/ombrix-tools-<uid>: a real directory (never a link) owned by the
// user with mode 0700, so other users of a shared /tmp can neither read the
// results nor plant links that a later delete would follow. A run writes into
// a fresh run folder below its tool's root; deleting and sweeping only ever
// remove folders strictly inside that root and never follow links.
//
// File-system failures are thrown as FileSystemError; `deleteTemporaryOutput`
// and the sweep swallow them, as nobody is told about a failed cleanup.

#include <QDateTime>
#include <QString>
#include <optional>

class ToolRunFolders {
 public:
  static QString collageRootName() { return QStringLiteral("ombrix-image-collage"); }
  static QString metadataRootName() { return QStringLiteral("ombrix-image-metadata"); }
  static QString imageToolsRootName() { return QStringLiteral("ombrix-image-tools"); }
  static QString pdfImagesRootName() { return QStringLiteral("ombrix-pdf-images"); }
  static QString qrCodeRootName() { return QStringLiteral("ombrix-qr-code"); }

  // `baseFolder` empty: the user's private base below the temporary folder.
  explicit ToolRunFolders(QString rootName, QString baseFolder = {});

  // <temp>/ombrix-tools-<uid>.
  static QString defaultBaseFolder();

  const QString& rootName() const { return rootName_; }
  // The root's path (clean, absolute); nothing is created.
  QString rootPath() const;

  // Creates the base (checking it is a private real directory of this user)
  // and the root when missing; answers the root. Throws FileSystemError.
  QString temporaryOutputRoot() const;

  // Creates <root>/<name> with missing parents; answers its path.
  QString createRunFolder(const QString& name) const;
  // A run folder named by the current time in microseconds since the epoch.
  QString createMicrosecondRunFolder() const;

  // Deletes the folder at `path` with its content when it lies strictly
  // inside the root; the root itself, anything outside it, links and
  // missing paths are left alone. Never throws.
  void deleteTemporaryOutput(const QString& path) const noexcept;

  // Deletes the root's direct sub-folders whose last modification is more
  // than 86,400 s before `now`, except the one whose path equals the trimmed
  // `preserveDirectory`. Files and links in the root stay. Never throws.
  void cleanupExpiredTemporaryOutputs(const std::optional<QString>& preserveDirectory = std::nullopt,
                                      const QDateTime& now = QDateTime::currentDateTimeUtc()) const noexcept;

  // The start of a run: deletes the run folder of the result it replaces
  // (none when `previous` is empty), then sweeps expired folders with none
  // preserved. Never throws.
  void clearBeforeRun(const QString& previous) const noexcept;

 private:
  QString rootName_;
  QString baseFolder_;
};

// Export names: an export never overwrites anything.
namespace tool_export_names {

// <folder>/<name>, then <stem>-2<ext>, <stem>-3<ext>, ... while a file exists
// there. The extension starts at the name's last dot unless that dot is the
// first character (".png" -> ".png-2").
QString nextAvailableFile(const QString& folder, const QString& fileName);

// <folder>/<name>, then <name>-2, <name>-3, ... while a folder exists there
// (a file of that name counts as free; creating the folder then fails).
// Throws FileSystemError "Exists failed" when a candidate cannot be tested.
QString nextAvailableDirectory(const QString& folder, const QString& name);

// Creates the folder `path` (its parent with missing parents), failing when
// anything already sits at that name: an export never merges into a folder.
void createNewDirectory(const QString& path);

enum class Flush { now, later };

// Copies `source` to `target`, which must not exist; the copy is flushed to
// disk unless `flush` is later (a batch of copies then ends with
// `flushFolder`). Throws FileSystemError.
void copyNewFile(const QString& source, const QString& target, Flush flush = Flush::now);

// Flushes everything written into `folder`'s file system to disk in one
// call: the end of an export of several copies. Throws FileSystemError.
void flushFolder(const QString& folder);

}  // namespace tool_export_names
