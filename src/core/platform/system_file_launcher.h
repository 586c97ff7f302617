#pragma once

#include <QString>
#include <memory>

// Opens files, folders and web addresses with the desktop's handlers. Every
// launcher call of the application goes through this interface, so tests can
// install a recording fake and start nothing.
class SystemFileLauncher {
 public:
  virtual ~SystemFileLauncher() = default;
  // Opens the path (file, folder or URL) with the desktop's handler. Never
  // runs a shell; the path is one argument. Throws when no handler started.
  virtual void openPath(const QString& path) = 0;
  // Shows the item selected in the file manager, or its folder.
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

// Trims the path; when not empty, hands it to the current launcher. Start
// failures are swallowed.
void openSystemPath(const QString& path);
void revealSystemPath(const QString& path);
// Putting an image file on the clipboard is not offered by the desktop layer:
// puts nothing on the clipboard and answers false, so the caller shows its
// failure message.
bool copySystemImage(const QString& path);
