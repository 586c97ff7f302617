/*
 * Gives the image tools their EXIF engine: exifEngine() goes through loadedOnce to loadExifEngine
 * with the bundled library's path, and a loader failure is turned into the ImageToolError that the
 * tools already handle.
 */
#include "features/it_tools/infrastructure/images/exif_engine.h"

#include "core/platform/data_library.h"
#include "features/it_tools/infrastructure/images/image_codec.h"

const ExifEngine& loadExifEngine(const QString& libraryPath) {
  try {
    return loadDataLibraryEngine<ExifEngine>(libraryPath, kExifEngineSymbol);
  } catch (const DataLibraryError& error) {
    throw ImageToolError(QStringLiteral("无法加载 EXIF 组件：") + QString::fromStdString(error.what()));
  }
}

const ExifEngine& exifEngine() {
  return loadedOnce<ImageToolError>(
      []() -> const ExifEngine& { return loadExifEngine(dataLibraryPath(QStringLiteral("libexif_engine.so"))); });
}
