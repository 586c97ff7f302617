#pragma once

// What the screens may ask of the platform, handed down the widget tree: a
// PlatformCapabilitiesScope sits on a widget around the screens, and any
// widget inside finds the nearest one with PlatformCapabilitiesScope::of.

#include <QObject>
#include <QWidget>
#include <memory>

#include "shell/api/directory_picker.h"

// Sharing of opened files; nothing of it is used on this platform, the
// object is only handed around.
class FileOpenShare {
 public:
  virtual ~FileOpenShare() = default;
};

class DesktopFileOpenShare final : public FileOpenShare {};

class PlatformCapabilities {
 public:
  virtual ~PlatformCapabilities() = default;
  virtual DirectoryAccess& directoryAccess() = 0;
  virtual FileOpenShare& fileOpenShare() = 0;
};

class DesktopPlatformCapabilities final : public PlatformCapabilities {
 public:
  DirectoryAccess& directoryAccess() override { return directoryAccess_; }
  FileOpenShare& fileOpenShare() override { return fileOpenShare_; }

 private:
  DesktopDirectoryAccess directoryAccess_;
  DesktopFileOpenShare fileOpenShare_;
};

class PlatformCapabilitiesScope : public QObject {
  Q_OBJECT
 public:
  // Places a scope on `host` (replacing the capabilities of one already
  // there) and answers it; it lives as long as `host`.
  static PlatformCapabilitiesScope* install(QWidget* host, std::shared_ptr<PlatformCapabilities> capabilities);

  // The nearest scope on `widget` or one of its ancestors (across windows:
  // a dialog finds its parent window's scope), or nullptr.
  static PlatformCapabilitiesScope* find(const QWidget* widget);
  // The capabilities of the nearest scope. A missing scope is a programming
  // error: throws std::logic_error.
  static PlatformCapabilities& of(const QWidget* widget);

  PlatformCapabilities& capabilities() const { return *capabilities_; }
  // Replaces the capabilities; emits capabilitiesChanged when the object
  // differs (compared by identity).
  void setCapabilities(std::shared_ptr<PlatformCapabilities> capabilities);

 signals:
  // Dependants rebuild what they took from the old capabilities.
  void capabilitiesChanged();

 private:
  explicit PlatformCapabilitiesScope(QWidget* host, std::shared_ptr<PlatformCapabilities> capabilities);
  std::shared_ptr<PlatformCapabilities> capabilities_;
};
