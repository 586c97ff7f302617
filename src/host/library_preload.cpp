/*
 * Loads a shared library on a background thread, runs a follow-up there, and joins before the
 * handle is read or closed.
 */
#include "host/library_preload.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>

LibraryPreload::LibraryPreload(std::string path, int flags, std::function<void()> then) : path_(std::move(path)) {
  if (path_.empty() && !then) return;
  // The handle is written by the thread and read only after join().
  thread_ = std::thread([this, flags, then = std::move(then)] {
    if (!path_.empty()) handle_ = dlopen(path_.c_str(), flags);
    if (then) then();
  });
}

LibraryPreload::~LibraryPreload() {
  wait();
  if (handle_) dlclose(handle_);
}

bool LibraryPreload::wait() {
  // After the first join the thread is no longer joinable, so repeated calls are fine.
  if (thread_.joinable()) thread_.join();
  return handle_ != nullptr;
}

std::string LibraryPreload::applicationLibraryPath() {
  std::string exe(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
  // readlink() cuts long paths silently, so a result filling all 4096 bytes counts as truncated.
  if (length <= 0 || static_cast<size_t>(length) >= exe.size()) return {};
  exe.resize(static_cast<size_t>(length));
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash) + "/data/libapp.so";
}
