#pragma once

// Records and naming rules of the image tools (collage, metadata cleaner,
// transformer, palette).

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

struct ImageCollageOptions {
  QString layout = QStringLiteral("vertical");  // "vertical", "horizontal", "grid"
  int size = 1080;
  int columns = 2;
  int spacing = 8;
  QString background = QStringLiteral("white");  // "white", "black", "transparent"
  QString format = QStringLiteral("png");        // "png", "jpg", "webp"

  // The bounds that hold for any caller: unknown layouts are vertical,
  // size 1..4096, spacing 0..80, columns 1..8, unknown formats png, and a
  // JPEG has no transparent background.
  ImageCollageOptions normalised() const;
};

struct ImageCollageResult {
  QString outputDirectory;
  QString outputPath;
  int width = 0;
  int height = 0;
  int inputCount = 0;
  QStringList failures;
  bool success() const { return !outputPath.isEmpty(); }
};

struct ImageMetadataItem {
  QString sourcePath;
  qint64 fileBytes = 0;
  int width = 0;
  int height = 0;
  QString formatLabel;
  bool hasExif = false;
  bool hasGps = false;
  bool hasDeviceInfo = false;
  bool hasCaptureDate = false;
  QString summary;
};

struct ImageMetadataCleanResult {
  QString outputDirectory;
  QStringList outputPaths;
  QStringList failures;
  bool success() const { return !outputPaths.isEmpty(); }
};

struct ImageTransformItem {
  QString sourcePath;
  QString outputPath;
  qint64 originalBytes = 0;
  qint64 outputBytes = 0;
  int originalWidth = 0;
  int originalHeight = 0;
  int outputWidth = 0;
  int outputHeight = 0;
};

struct ImageTransformResult {
  QString outputDirectory;
  std::vector<ImageTransformItem> items;
  QStringList failures;
  bool success() const { return !items.empty(); }
};

struct ImagePaletteColor {
  int red = 0;
  int green = 0;
  int blue = 0;
  double percentage = 0;
  // "#CC6633"
  QString hex() const;
  // "RGB(204, 102, 51) · 37.5%"
  QString rgbLine() const;
};

struct ImagePaletteResult {
  QString sourcePath;
  int width = 0;
  int height = 0;
  std::vector<ImagePaletteColor> colors;
  // "--palette-1: #FF0000;" lines joined by "\n", none after the last.
  QString cssVariables() const;
  // "W×H 调色板"
  QString title() const;
};

namespace image_tool_names {

// The accepted image extensions (".jpg", ".jpeg", ".png", ".webp", ".gif",
// ".bmp", ".tif", ".tiff"), by name only, any case.
bool supportsPath(const QString& path);
// The selection rule of the image cards: trimmed, existing regular files with
// a supported name, repeats dropped, order kept.
QStringList acceptedImagePaths(const QStringList& paths);
// The text after the last dot, upper-cased; "未知格式" without a dot.
QString formatLabel(const QString& path);
// The stem of a file name with the nine reserved characters replaced by "_".
QString safeStem(const QString& fileName);
// "a.jpg", 3, "png" -> "a-3.png" (transformer) / "a_clean-3.png" (cleaner).
QString transformOutputName(const QString& sourcePath, int position, const QString& format);
QString cleanOutputName(const QString& sourcePath, int position, const QString& format);
// "jpg" and "webp" stay; anything else is "png" (collage, transformer use
// their own defaults through this with `fallback`).
QString outputExtension(const QString& format, const QString& fallback);

}  // namespace image_tool_names
