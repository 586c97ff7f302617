/*
 * Applies the image tools' value rules: it brings collage options into range, writes palette
 * colours as text, filters picked paths and builds output names. The two naming functions both go
 * through safeStem and outputExtension, so they differ only in the marker before the position.
 * Apart from acceptedImagePaths, which asks the file system whether a path is a file, the
 * functions work on their inputs alone.
 */
#include "features/it_tools/domain/images/image_tool_records.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

ImageCollageOptions ImageCollageOptions::normalised() const {
  ImageCollageOptions o = *this;
  if (o.layout != QLatin1String("horizontal") && o.layout != QLatin1String("grid")) o.layout = QStringLiteral("vertical");
  o.size = std::clamp(o.size, 1, 4096);
  o.spacing = std::clamp(o.spacing, 0, 80);
  o.columns = std::clamp(o.columns, 1, 8);
  if (o.format != QLatin1String("jpg") && o.format != QLatin1String("webp")) o.format = QStringLiteral("png");
  // Must follow the format check above: an unknown format such as "bmp" is already "png" here and
  // keeps its transparent background.
  if (o.format == QLatin1String("jpg") && o.background == QLatin1String("transparent")) o.background = QStringLiteral("white");
  return o;
}

QString ImagePaletteColor::hex() const {
  return QStringLiteral("#%1%2%3")
      .arg(red, 2, 16, QLatin1Char('0'))
      .arg(green, 2, 16, QLatin1Char('0'))
      .arg(blue, 2, 16, QLatin1Char('0'))
      .toUpper();
}

QString ImagePaletteColor::rgbLine() const {
  // The percentage is stored as a fraction, so 0.375 is shown as 37.5%.
  return QStringLiteral("RGB(%1, %2, %3) · %4%").arg(red).arg(green).arg(blue).arg(percentage * 100, 0, 'f', 1);
}

QString ImagePaletteResult::cssVariables() const {
  QStringList lines;
  for (size_t i = 0; i < colors.size(); ++i) {
    lines << QStringLiteral("--palette-%1: %2;").arg(i + 1).arg(colors[i].hex());
  }
  return lines.join(QLatin1Char('\n'));
}

QString ImagePaletteResult::title() const { return QStringLiteral("%1×%2 调色板").arg(width).arg(height); }

namespace image_tool_names {

bool supportsPath(const QString& path) {
  static const char* const extensions[] = {".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp", ".tif", ".tiff"};
  const QString lowered = path.toLower();
  return std::any_of(std::begin(extensions), std::end(extensions),
                     [&](const char* e) { return lowered.endsWith(QLatin1String(e)); });
}

QStringList acceptedImagePaths(const QStringList& paths) {
  QStringList accepted;
  QSet<QString> seen;
  for (const QString& raw : paths) {
    const QString path = raw.trimmed();
    // Repeats are matched on the exact trimmed text, so two spellings of one path are both kept.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !supportsPath(path) || seen.contains(path)) continue;
    seen.insert(path);
    accepted << path;
  }
  return accepted;
}

QString formatLabel(const QString& path) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QStringLiteral("未知格式") : path.mid(dot + 1).toUpper();
}

QString safeStem(const QString& fileName) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  // Testing for a dot past index 0 keeps ".png" whole instead of leaving an empty stem; "a.b.png"
  // gives "a.b".
  QString stem = dot > 0 ? fileName.left(dot) : fileName;
  static const QString reserved = QStringLiteral("\\/:*?\"<>|");
  for (QChar& c : stem) {
    if (reserved.contains(c)) c = QLatin1Char('_');
  }
  return stem;
}

QString outputExtension(const QString& format, const QString& fallback) {
  // "jpeg" is not among the three names, so it takes the fallback like any unknown format.
  if (format == QLatin1String("png") || format == QLatin1String("webp") || format == QLatin1String("jpg")) return format;
  return fallback;
}

QString transformOutputName(const QString& sourcePath, int position, const QString& format) {
  // The position separates sources that share a stem: "x/a.png" at 1 and "y/a.bmp" at 2 become
  // "a-1.jpg" and "a-2.jpg" for format "jpg".
  return safeStem(QFileInfo(sourcePath).fileName()) + QStringLiteral("-%1.").arg(position) +
         outputExtension(format, QStringLiteral("jpg"));
}

QString cleanOutputName(const QString& sourcePath, int position, const QString& format) {
  return safeStem(QFileInfo(sourcePath).fileName()) + QStringLiteral("_clean-%1.").arg(position) +
         outputExtension(format, QStringLiteral("jpg"));
}

}  // namespace image_tool_names
