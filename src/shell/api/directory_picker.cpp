#include "shell/api/directory_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <mutex>

namespace {

std::mutex g_pickerMutex;
std::shared_ptr<FileSystemPicker> g_picker;

std::optional<QString> trimmedOrNothing(const std::optional<QString>& picked) {
  if (!picked) return std::nullopt;
  const QString path = picked->trimmed();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> runDialog(QFileDialog::FileMode mode, const QString& confirmButtonText,
                                 const QString& initialDirectory) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setFileMode(mode);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!confirmButtonText.isEmpty()) dialog.setLabelText(QFileDialog::Accept, confirmButtonText);
  const QString start = initialDirectory.trimmed();
  if (!start.isEmpty()) dialog.setDirectory(start);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

}  // namespace

FileSystemPicker& FileSystemPicker::current() {
  std::lock_guard lock(g_pickerMutex);
  if (!g_picker) g_picker = std::make_shared<DesktopFileSystemPicker>();
  return *g_picker;
}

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

std::optional<QString> activateMacOSDirectoryBookmark(const QString&) { return std::nullopt; }

std::optional<DirectoryAccessSelection> DesktopDirectoryAccess::pickDataRoot() {
  const auto picked = pickDirectorySelection();
  if (!picked) return std::nullopt;
  return DirectoryAccessSelection{picked->path, QString()};
}
