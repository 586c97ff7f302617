#include "features/it_tools/infrastructure/images/exif_engine.h"

#include <variant>

#include "core/platform/data_library.h"
#include "features/it_tools/infrastructure/images/image_codec.h"

const ExifEngine& loadExifEngine(const QString& libraryPath) {
  const auto fail = [](const QString& reason) {
    return ImageToolError(QStringLiteral("无法加载 EXIF 组件：") + reason);
  };
  ExifEngineFunction entry = nullptr;
  try {
    entry = reinterpret_cast<ExifEngineFunction>(loadDataLibraryEntry(libraryPath, kExifEngineSymbol));
  } catch (const DataLibraryError& error) {
    throw fail(QString::fromStdString(error.what()));
  }
  const ExifEngine* engine = entry();
  if (!engine) throw fail(QStringLiteral("the engine did not start"));
  return *engine;
}

const ExifEngine& exifEngine() {
  // One load per process, whichever thread asks first; a failure is kept.
  static const std::variant<const ExifEngine*, ImageToolError> loaded =
      []() -> std::variant<const ExifEngine*, ImageToolError> {
    try {
      return &loadExifEngine(dataLibraryPath(QStringLiteral("libexif_engine.so")));
    } catch (const ImageToolError& error) {
      return error;
    }
  }();
  if (const auto* error = std::get_if<ImageToolError>(&loaded)) throw *error;
  return *std::get<const ExifEngine*>(loaded);
}
