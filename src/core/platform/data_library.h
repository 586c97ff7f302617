#pragma once

// Libraries the application loads only when a feature first needs them,
// kept out of the program's start (the canvas editor's web view, the EXIF
// and PDF engines of the tools).

#include <QLibrary>
#include <QString>
#include <stdexcept>
#include <type_traits>
#include <variant>

// The path of `fileName` in data/ beside the program (where the program's
// own libapp.so lies), else beside the program itself, where none is found
// in data/.
QString dataLibraryPath(const QString& fileName);

// A library that could not be loaded or lacks its entry; what() is the
// reason.
class DataLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads the library at `path` with `hints` (never unloaded) and returns
// the address of `symbol`. Throws DataLibraryError with the loader's
// reason, or "<path> has no entry <symbol>" when the library lacks it
// (QLibrary itself only says "Unknown error" then).
QFunctionPointer loadDataLibraryEntry(const QString& path, const char* symbol, QLibrary::LoadHints hints = {});

// The engine a library's entry `symbol` returns (`const Engine* entry()`,
// living as long as the process), the library loaded as above. Throws
// DataLibraryError also when the entry gives no engine.
template <class Engine>
const Engine& loadDataLibraryEngine(const QString& path, const char* symbol, QLibrary::LoadHints hints = {}) {
  using Entry = const Engine* (*)();
  const Engine* engine = reinterpret_cast<Entry>(loadDataLibraryEntry(path, symbol, hints))();
  if (!engine) throw DataLibraryError("the engine did not start");
  return *engine;
}

// What `load` returns on the first call in the process, whichever thread
// makes it; an `Error` it throws is kept and thrown by every later call.
// Each caller's own lambda makes an instantiation (and a value) of its own.
template <class Error, class Load>
auto& loadedOnce(Load load) {
  using Value = std::remove_reference_t<decltype(load())>;
  static const std::variant<Value*, Error> loaded = [&load]() -> std::variant<Value*, Error> {
    try {
      return &load();
    } catch (const Error& error) {
      return error;
    }
  }();
  if (const auto* error = std::get_if<Error>(&loaded)) throw *error;
  return *std::get<Value*>(loaded);
}
