#pragma once

// Libraries the application loads only when a feature first needs them,
// kept out of the program's start (the canvas editor's web view, the EXIF
// and PDF engines of the tools).

#include <QLibrary>
#include <QString>
#include <stdexcept>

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
