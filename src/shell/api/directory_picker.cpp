/*
 * Lets the user pick a file or folder and returns the path, or nothing on cancel. The free
 * functions and DesktopDirectoryAccess go through FileSystemPicker::current(), so a picker
 * installed with setCurrent replaces the dialog for all of them. The desktop picker runs a modal
 * file dialog that starts in the nearest folder that exists.
 */
#include "shell/api/directory_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QFileDialog>
#include <QPointer>
#include <mutex>

namespace {

// Guards the g_picker pointer, not the picker's own work.
std::mutex g_pickerMutex;
std::shared_ptr<FileSystemPicker> g_picker;

// A blank path counts as a cancelled choice, so callers have one empty case to handle.
std::optional<QString> trimmedOrNothing(const std::optional<QString>& picked) {
  if (!picked) return std::nullopt;
  const QString path = picked->trimmed();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// The toolkit's own dialog names kinds and dates in English and in the
// system's format; here they read as the rest of the application:
// "文件夹", "PDF 文件", and dates in the application's (Chinese) format.
class ChineseFileColumns final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  // Column numbers as QFileSystemModel lays them out: name, size, type, date.
  static constexpr int kTypeColumn = 2;
  static constexpr int kDateColumn = 3;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == kTypeColumn || index.column() == kDateColumn)) {
      // The cast gives null for a missing or different source model; the text then comes from the
      // base class.
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
        // The index belongs to this proxy, and the file model understands only its own, hence the
        // mapping.
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (index.column() == kDateColumn) return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        if (info.isDir()) return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        // Only the part after the last dot counts: "report.pdf" reads "PDF 文件", "a.tar.gz" reads
        // "GZ 文件", and "README" just "文件".
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// Blocks the caller in a nested event loop until the dialog closes, so other events keep being
// handled meanwhile.
std::optional<QString> runDialog(QFileDialog::FileMode mode, const QString& confirmButtonText,
                                 const QString& initialDirectory) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("fileSystemPicker"));
  dialog.setFileMode(mode);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setProxyModel(new ChineseFileColumns(&dialog));
  if (!confirmButtonText.isEmpty()) dialog.setLabelText(QFileDialog::Accept, confirmButtonText);
  const QString start = nearestExistingFolder(initialDirectory);
  // With no usable start folder the dialog keeps its own default.
  if (!start.isEmpty()) dialog.setDirectory(start);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

}  // namespace

// Turns typed text into a folder a dialog can open. With only /home/u existing, "/home/u/new/x" is
// tried first, then "/home/u/new", then "/home/u" is returned. The path of an existing file gives
// the folder holding it.
QString nearestExistingFolder(const QString& path) {
  QString text = path.trimmed();
  if (text.isEmpty()) return QString();
  // mid(1) drops just the tilde, so "~/a" becomes the home path plus "/a". Forms like "~name" are
  // not expanded and fail the relative check below.
  if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/"))) text = QDir::homePath() + text.mid(1);
  QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(text)));
  // A relative path would depend on the process's working directory, so it gives no folder.
  if (info.isRelative()) return QString();
  // Up from the typed path to the first folder that exists.
  for (int depth = 0; depth < 4096; ++depth) {
    if (info.isDir()) return info.absoluteFilePath();
    const QString parent = info.absolutePath();
    // The root is its own parent; without this check the loop would repeat it until the depth
    // limit.
    if (parent == info.absoluteFilePath()) break;
    info = QFileInfo(parent);
  }
  return QString();
}

// Creates the desktop picker on first use. The lock ends on return, and the reference lasts only
// while that picker stays installed, so do not call setCurrent while a pick is running.
FileSystemPicker& FileSystemPicker::current() {
  std::lock_guard lock(g_pickerMutex);
  if (!g_picker) g_picker = std::make_shared<DesktopFileSystemPicker>();
  return *g_picker;
}

// Passing null brings the desktop picker back, since the next current() creates a new one.
void FileSystemPicker::setCurrent(std::shared_ptr<FileSystemPicker> picker) {
  std::lock_guard lock(g_pickerMutex);
  g_picker = std::move(picker);
}

std::optional<QString> DesktopFileSystemPicker::pickDirectory(const QString& confirmButtonText,
                                                             const QString& initialDirectory) {
  return runDialog(QFileDialog::Directory, confirmButtonText, initialDirectory);
}

std::optional<QString> DesktopFileSystemPicker::pickFile(const QString& confirmButtonText,
                                                        const QString& initialDirectory) {
  return runDialog(QFileDialog::ExistingFile, confirmButtonText, initialDirectory);
}

std::optional<PickedFileSystemPath> pickDirectorySelection(const QString& confirmButtonText,
                                                           const QString& initialDirectory) {
  const auto path = trimmedOrNothing(FileSystemPicker::current().pickDirectory(confirmButtonText, initialDirectory));
  if (!path) return std::nullopt;
  return PickedFileSystemPath{*path, QString()};
}

std::optional<PickedFileSystemPath> pickFileSelection(const QString& confirmButtonText,
                                                      const QString& initialDirectory) {
  const auto path = trimmedOrNothing(FileSystemPicker::current().pickFile(confirmButtonText, initialDirectory));
  if (!path) return std::nullopt;
  return PickedFileSystemPath{*path, QString()};
}

std::optional<QString> pickFilePath(const QString& initialFolder) {
  const auto picked = pickFileSelection(kPickLocalAppConfirmText, initialFolder);
  if (!picked) return std::nullopt;
  return picked->path;
}

// Ignores its argument and answers nothing, so callers have to treat an empty result as normal.
std::optional<QString> activateMacOSDirectoryBookmark(const QString&) { return std::nullopt; }

// A cancelled dialog and a blank path both come back as nothing; the caller cannot tell them
// apart.
std::optional<DirectoryAccessSelection> DesktopDirectoryAccess::pickDataRoot() {
  const auto picked = pickDirectorySelection();
  if (!picked) return std::nullopt;
  return DirectoryAccessSelection{picked->path, QString()};
}
