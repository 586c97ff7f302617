#pragma once

// Folder and file pickers. Every picker call of the application goes through
// the FileSystemPicker interface so tests can install a fake; the desktop
// implementation uses QFileDialog. No picker sets a dialog title or a
// file-type filter. Results are trimmed; a blank result counts as cancelled.

#include <QString>
#include <memory>
#include <optional>

// A picked path. The bookmark slot exists for platforms with folder
// bookmarks and stays empty here.
struct PickedFileSystemPath {
  QString path;
  QString bookmark;
};

struct DirectoryAccessSelection {
  QString path;
  QString bookmark;
};

class FileSystemPicker {
 public:
  virtual ~FileSystemPicker() = default;
  // The chosen folder, or nothing when cancelled. `initialDirectory` may be
  // empty (the dialog's own default).
  virtual std::optional<QString> pickDirectory(const QString& confirmButtonText, const QString& initialDirectory) = 0;
  // One chosen existing file, or nothing when cancelled.
  virtual std::optional<QString> pickFile(const QString& confirmButtonText, const QString& initialDirectory) = 0;

  static FileSystemPicker& current();
  // nullptr returns to the desktop picker.
  static void setCurrent(std::shared_ptr<FileSystemPicker> picker);
};

class DesktopFileSystemPicker final : public FileSystemPicker {
 public:
  std::optional<QString> pickDirectory(const QString& confirmButtonText, const QString& initialDirectory) override;
  std::optional<QString> pickFile(const QString& confirmButtonText, const QString& initialDirectory) override;
};

// The folder a picker opens in for `path`: the path when it is a folder,
// else its nearest existing parent ("~" is the home folder); "" for a blank
// or relative path.
QString nearestExistingFolder(const QString& path);

inline const QString kPickDirectoryDefaultConfirmText = QStringLiteral("选择文件夹");
inline const QString kPickLocalAppConfirmText = QStringLiteral("选择本地应用");

std::optional<PickedFileSystemPath> pickDirectorySelection(const QString& confirmButtonText = kPickDirectoryDefaultConfirmText,
                                                           const QString& initialDirectory = QString());
std::optional<PickedFileSystemPath> pickFileSelection(const QString& confirmButtonText,
                                                      const QString& initialDirectory = QString());
// One file chosen with the confirm text "选择本地应用", starting in `initialFolder`.
std::optional<QString> pickFilePath(const QString& initialFolder);
// Folder bookmarks do not exist here: always nothing.
std::optional<QString> activateMacOSDirectoryBookmark(const QString& bookmark);

// Access to folders the user picks (the data root, export targets).
class DirectoryAccess {
 public:
  virtual ~DirectoryAccess() = default;
  virtual std::optional<DirectoryAccessSelection> pickDataRoot() = 0;
};

class DesktopDirectoryAccess final : public DirectoryAccess {
 public:
  // pickDirectorySelection with its defaults.
  std::optional<DirectoryAccessSelection> pickDataRoot() override;
};
