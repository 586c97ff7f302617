#pragma once

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>

// Nothing could open (or show) a path: the message names it.
class LaunchError : public std::runtime_error {
 public:
  explicit LaunchError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Opens files, folders and web addresses with the desktop's handlers. Every
// launcher call of the application goes through this interface, so tests can
// install a recording fake and start nothing.
class SystemFileLauncher {
 public:
  virtual ~SystemFileLauncher() = default;
  // Opens the path (file, folder or URL) with the desktop's handler. Never
  // runs a shell; the path is one argument. Throws when nothing opened it.
  virtual void openPath(const QString& path) = 0;
  // Shows the item selected in the file manager, or its folder. Throws
  // when neither could be shown.
  virtual void revealPath(const QString& path) = 0;

  static SystemFileLauncher& current();
  // nullptr returns to the desktop launcher.
  static void setCurrent(std::shared_ptr<SystemFileLauncher> launcher);
};

// The desktop implementation: QDesktopServices for opening, the freedesktop
// FileManager1 interface for revealing (parent folder as fallback).
class DesktopSystemFileLauncher final : public SystemFileLauncher {
 public:
  void openPath(const QString& path) override;
  void revealPath(const QString& path) override;
};

// Trims the path; when not empty, hands it to the current launcher. Answers
// the message to show when that failed (it names the path), none otherwise.
std::optional<QString> openSystemPath(const QString& path);
std::optional<QString> revealSystemPath(const QString& path);
// The texts of a path that could not be opened or shown.
// What the desktop is asked to open for a text: the address itself for a
// text with a scheme of two or more letters (unless it names a file or
// folder here), else the local file.
QUrl systemOpenUrlFor(const QString& path);

QString openFailureText(const QString& path);
QString revealFailureText(const QString& path);
// Putting an image file on the clipboard is not offered by the desktop layer:
// puts nothing on the clipboard and answers false, so the caller shows its
// failure message.
bool copySystemImage(const QString& path);
