#include "features/it_tools/infrastructure/images/exif_engine.h"

#include <QLibrary>
#include <variant>

#include "core/platform/data_library.h"
#include "features/it_tools/infrastructure/images/image_codec.h"

const ExifEngine& loadExifEngine(const QString& libraryPath) {
  const auto fail = [](const QString& reason) {
    return ImageToolError(QStringLiteral("无法加载 EXIF 组件：") + reason);
  };
  // Never unloaded: the engine lives as long as the process.
  auto* library = new QLibrary(libraryPath);
  if (!library->load()) throw fail(library->errorString());
  const auto entry = reinterpret_cast<ExifEngineFunction>(library->resolve(kExifEngineSymbol));
  if (!entry) {
    throw fail(QStringLiteral("%1 has no entry %2").arg(libraryPath, QString::fromLatin1(kExifEngineSymbol)));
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
