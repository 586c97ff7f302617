#pragma once

// Loads a shared library on a thread of its own while the caller goes on.
// The host starts loading the application library this way before it builds
// the application object: mapping the library and its dependencies, their
// relocations and their static constructors (several milliseconds) then
// overlap with the connection to the display. The QLibrary the host loads
// afterwards finds the library already in the process and only takes a
// reference to it. The library's static constructors run on the preload
// thread, before any application object exists, so they may only build
// constants.

#include <functional>
#include <string>
#include <thread>

class LibraryPreload {
 public:
  // `flags` are dlopen's: the ones QLibrary will use for the same file, so
  // that the later load finds the library as it wants it (RTLD_GLOBAL for
  // QLibrary::ExportExternalSymbolsHint).
  // `then` runs on the same thread once the load has ended (loaded or not):
  // more start-up work that needs no application object.
  LibraryPreload(std::string path, int flags, std::function<void()> then = {});
  // Waits for the thread and drops the preload's own reference; a QLibrary
  // that loaded the file since keeps it loaded.
  ~LibraryPreload();
  LibraryPreload(const LibraryPreload&) = delete;
  LibraryPreload& operator=(const LibraryPreload&) = delete;

  // Blocks until the load has ended. True when the library is loaded; a
  // failure is left to the later load, which reports it with its reason.
  bool wait();

  // The application library of this program: data/libapp.so beside the
  // running executable (what QCoreApplication::applicationDirPath() names,
  // found without an application object). Empty when the executable's path
  // cannot be read.
  static std::string applicationLibraryPath();

 private:
  std::string path_;
  std::thread thread_;
  void* handle_ = nullptr;
};
