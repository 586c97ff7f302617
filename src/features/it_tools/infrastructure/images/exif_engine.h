#pragma once

// The EXIF reading and writing of the image tools. Its library
// (data/libexif_engine.so, on exiv2) is loaded the first time a tool needs
// it, so the EXIF library stays out of the program's start. The interface
// is header-only: the engine's library links nothing of the application.

#include <QByteArray>
#include <QString>

class ExifEngine {
 public:
  virtual ~ExifEngine() = default;

  // The EXIF orientation of encoded bytes (1..8); 1 when there is none or
  // the data cannot be read.
  virtual int orientation(const QByteArray& bytes) const = 0;
  // The EXIF data as text (see image_codec::exifText); empty when there is
  // none or the data cannot be read.
  virtual QString text(const QByteArray& bytes, bool* hasEntries) const = 0;
  // `target` with the EXIF data of `source`, orientation 1 and no
  // thumbnail; `target` unchanged when either side cannot carry EXIF or
  // `source` has none.
  virtual QByteArray withExifOf(const QByteArray& source, const QByteArray& target) const = 0;
};

// The entry the engine's library exports (C linkage): the engine, which
// lives as long as the process.
using ExifEngineFunction = const ExifEngine* (*)();
inline constexpr char kExifEngineSymbol[] = "ombrix_exif_engine";

// The engine, its library (data/libexif_engine.so) loaded on the first
// call, from any thread. Throws ImageToolError with the loader's reason
// when the library cannot be loaded; every later call throws the same.
const ExifEngine& exifEngine();

// Loads the engine of the library at `libraryPath` (never unloaded);
// throws ImageToolError with the loader's reason.
const ExifEngine& loadExifEngine(const QString& libraryPath);
