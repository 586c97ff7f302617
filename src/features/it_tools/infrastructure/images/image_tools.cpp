/*
 * Builds collages, converts and scales images, strips metadata and extracts colour palettes. Each
 * tool has a synchronous function that does the work and a wrapper that runs it through
 * QtConcurrent and returns a future. Tools that write files first create a run folder and then
 * take the paths one by one, so an image that fails is listed by file name in `failures` while the
 * others go on. Decoding, encoding and EXIF go through image_codec; exporting later copies the
 * run's files into another folder.
 */
#include "features/it_tools/infrastructure/images/image_tools.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtConcurrent>
#include <cmath>

#include "core/storage/storage_fs.h"
#include "features/it_tools/infrastructure/images/image_codec.h"
#include "features/it_tools/infrastructure/worker_progress.h"

namespace {

// Halves away from zero.
int roundHalfAway(double value) { return static_cast<int>(std::round(value)); }

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Any name other than "black" and "transparent" gives white.
QColor backgroundColor(const QString& background) {
  if (background == QLatin1String("black")) return QColor(0, 0, 0, 255);
  if (background == QLatin1String("transparent")) return QColor(0, 0, 0, 0);
  return QColor(255, 255, 255, 255);
}

// A canvas the format can hold and memory allows; throws otherwise.
void checkCanvas(qint64 width, qint64 height, const QString& format) {
  // The jpg and webp limits equal those in image_codec::encode, so an oversized collage fails
  // before its images are scaled and the canvas is allocated. INT_MAX / 4 keeps a row of 4-byte
  // pixels within an int.
  const qint64 limit = format == QLatin1String("jpg") ? 65535 : format == QLatin1String("webp") ? 16383 : INT_MAX / 4;
  // The sides are tested before the product, which therefore cannot overflow 64 bits: neither
  // factor exceeds 536,870,911.
  if (width < 1 || height < 1 || width > limit || height > limit || width * height > image_codec::maximumPixels) {
    throw ImageToolError(QStringLiteral("拼图尺寸超出限制"));
  }
}

// A scaled image and the canvas position of its top left corner.
struct Placed {
  QImage image;
  QPoint at;
};

}  // namespace

// ---- collage ---------------------------------------------------------------

ImageCollageResult ImageCollageBuilder::buildNow(const QStringList& paths, const ImageCollageOptions& requested,
                                                 const ToolRunFolders& folders) {
  // Works in phases: decode, lay out, paint, encode, write. An unreadable image is noted and takes
  // no place in the layout, whereas an oversized canvas or a failed encoding throws for the whole
  // collage.
  ImageCollageResult result;
  result.outputDirectory = folders.createMicrosecondRunFolder();
  std::vector<QImage> images;
  for (const QString& path : paths) {
    try {
      images.push_back(image_codec::decodeOriented(path).image);
    } catch (const std::exception&) {
      result.failures << fileNameOf(path);
    }
  }
  // With no readable image there is nothing to lay out; outputPath is not set, and `failures`
  // names the files. The layout below divides by n's images only after this point.
  if (images.empty()) return result;
  // The layout relies on normalised() for usable values: `columns` is a divisor below and `size`
  // the upper bound of a clamp, so both must be at least 1.
  const ImageCollageOptions o = requested.normalised();
  const int s = o.size;
  const int g = o.spacing;
  const qint64 n = static_cast<qint64>(images.size());
  std::vector<Placed> placed;
  qint64 width = 0;
  qint64 height = 0;
  if (o.layout == QLatin1String("grid")) {
    // Rounds up so that a partly filled last row counts: 7 images in 3 columns give (7 + 2) / 3 =
    // 3 rows.
    const qint64 rows = (n + o.columns - 1) / o.columns;
    // Spacing lies only between cells, not around the edge: 3 columns of 300 with spacing 10 give
    // 900 + 20 = 920.
    width = static_cast<qint64>(s) * o.columns + static_cast<qint64>(g) * (o.columns - 1);
    height = static_cast<qint64>(s) * rows + static_cast<qint64>(g) * (rows - 1);
    checkCanvas(width, height, o.format);
    for (qint64 i = 0; i < n; ++i) {
      const QImage& image = images[static_cast<size_t>(i)];
      const double ratio = static_cast<double>(image.width()) / image.height();
      // Fits the image into a square cell by its longer side: 1600 by 900 in a cell of 300 becomes
      // 300 by 169 (168.75 rounded).
      int w = ratio >= 1 ? s : roundHalfAway(s * ratio);
      int h = ratio >= 1 ? roundHalfAway(s / ratio) : s;
      // A very thin image could round to nothing: 10 by 10,000 in a cell of 300 gives a width of
      // 0.3, rounded to 0 and raised to 1 here.
      w = std::clamp(w, 1, s);
      h = std::clamp(h, 1, s);
      const qint64 column = i % o.columns;
      const qint64 row = i / o.columns;
      // Centres the image in its cell; one 169 high in a cell of 300 starts (300 - 169) / 2 = 65
      // pixels below the cell's top.
      placed.push_back({image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                        QPoint(static_cast<int>((s + g) * column + (s - w) / 2), static_cast<int>((s + g) * row + (s - h) / 2))});
    }
  } else {
    // Any layout other than "grid" and "vertical" becomes a horizontal row.
    const bool vertical = o.layout == QLatin1String("vertical");
    std::vector<QSize> sizes;
    qint64 length = 0;
    for (const QImage& image : images) {
      // The side across the strip becomes exactly `s` and the other follows in proportion, so
      // smaller images are enlarged. In a vertical strip of 300, 1600 by 900 becomes 300 by 169.
      const QSize size = vertical ? QSize(s, std::max(1, roundHalfAway(static_cast<double>(image.height()) * s / image.width())))
                                  : QSize(std::max(1, roundHalfAway(static_cast<double>(image.width()) * s / image.height())), s);
      sizes.push_back(size);
      length += vertical ? size.height() : size.width();
    }
    length += static_cast<qint64>(g) * (n - 1);
    width = vertical ? s : length;
    height = vertical ? length : s;
    // Comes before the cast of the 64-bit offsets to int below, which is lossless only for a strip
    // within the limits.
    checkCanvas(width, height, o.format);
    qint64 offset = 0;
    for (size_t i = 0; i < images.size(); ++i) {
      placed.push_back({images[i].scaled(sizes[i], Qt::IgnoreAspectRatio, Qt::FastTransformation),
                        vertical ? QPoint(0, static_cast<int>(offset)) : QPoint(static_cast<int>(offset), 0)});
      // Heights of 169 and 200 with spacing 10 start at 0 and 179. The gap added after the last
      // image is not part of the length.
      offset += (vertical ? sizes[i].height() : sizes[i].width()) + g;
    }
  }
  // Frees the full-size images before the canvas is allocated; `n` still holds their number for
  // the result.
  images.clear();
  // The alpha channel is needed for a transparent background; for jpg, encode later puts it on
  // white.
  QImage canvas(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  // QImage is null when its memory cannot be allocated.
  if (canvas.isNull()) throw ImageToolError(QStringLiteral("拼图尺寸超出限制"));
  canvas.fill(backgroundColor(o.background));
  {
    // The painter's own block ends the painting before the canvas is encoded.
    QPainter painter(&canvas);
    for (const Placed& p : placed) painter.drawImage(p.at, p.image);
  }
  placed.clear();
  const QByteArray bytes = image_codec::encode(canvas, o.format, 90);
  result.outputPath = result.outputDirectory + QStringLiteral("/collage.") + o.format;
  StorageFs::writeBytesSynced(result.outputPath, bytes);
  result.width = canvas.width();
  result.height = canvas.height();
  result.inputCount = static_cast<int>(n);
  return result;
}

QFuture<ImageCollageResult> ImageCollageBuilder::build(const QStringList& paths, const ImageCollageOptions& options,
                                                       const ToolRunFolders& folders) {
  // Captures copies, since the caller's arguments may be gone when the worker starts.
  return QtConcurrent::run([paths, options, folders] { return buildNow(paths, options, folders); });
}

QString ImageCollageBuilder::exportTo(const QString& sourcePath, const QString& folder) {
  // Checked first, so a missing folder is reported as such and not as a failed copy.
  if (!QFileInfo(folder).isDir()) throw FileSystemError(QStringLiteral("Export folder does not exist"), folder);
  const QString target = tool_export_names::nextAvailableFile(folder, fileNameOf(sourcePath));
  tool_export_names::copyNewFile(sourcePath, target);
  return target;
}

// ---- transformer -------------------------------------------------------------

QSize ImageTransformer::targetSize(const QSize& oriented, int longestEdge) {
  // Only shrinks: a limit of 0 or less, or one not below the longest side, keeps the size. With
  // 1600, 4000 by 3000 becomes 1600 by 1200. The shorter side stays at least 1.
  const int longest = std::max(oriented.width(), oriented.height());
  if (longestEdge <= 0 || longestEdge >= longest) return oriented;
  if (oriented.width() < oriented.height()) {
    return QSize(std::max(1, roundHalfAway(static_cast<double>(oriented.width()) * longestEdge / oriented.height())), longestEdge);
  }
  return QSize(longestEdge, std::max(1, roundHalfAway(static_cast<double>(oriented.height()) * longestEdge / oriented.width())));
}

ImageTransformItem ImageTransformer::transformOne(const Options& options, const QString& runFolder, int position,
                                                  const QString& sourcePath) {
  // Decodes upright, scales, encodes, puts the source's EXIF data back and writes the file. An
  // exception at any step goes to transformNow, which counts the image as failed.
  const DecodedImage decoded = image_codec::decodeOriented(sourcePath);
  const QSize size = targetSize(decoded.image.size(), options.longestEdge);
  QImage output = size == decoded.image.size()
                      ? decoded.image
                      : decoded.image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // The colour profile and text keys go with the pixels.
  output.setColorSpace(decoded.image.colorSpace());
  for (const QString& key : decoded.image.textKeys()) output.setText(key, decoded.image.text(key));
  const QString format = image_tool_names::outputExtension(options.format, QStringLiteral("jpg"));
  QByteArray bytes = image_codec::encode(output, format, std::clamp(options.quality, 1, 100));
  // Encoding starts from bare pixels, so the EXIF data has to be added to the finished bytes. This
  // comes before the write so that outputBytes includes it.
  bytes = image_codec::withExifOf(decoded.bytes, bytes);
  ImageTransformItem item;
  item.sourcePath = sourcePath;
  item.outputPath = runFolder + QLatin1Char('/') + image_tool_names::transformOutputName(sourcePath, position, format);
  StorageFs::writeBytesSynced(item.outputPath, bytes);
  item.originalBytes = decoded.bytes.size();
  item.outputBytes = bytes.size();
  // The original size is the stored one, the output size the upright one: an unscaled 4000 by 3000
  // photo with orientation 6 is reported as 3000 by 4000 on output.
  item.originalWidth = decoded.decodedSize.width();
  item.originalHeight = decoded.decodedSize.height();
  item.outputWidth = output.width();
  item.outputHeight = output.height();
  return item;
}

ImageTransformResult ImageTransformer::transformNow(const QStringList& paths, const Options& options,
                                                    const Progress& progress, const ToolRunFolders& folders) {
  ImageTransformResult result;
  result.outputDirectory = folders.createMicrosecondRunFolder();
  const int total = static_cast<int>(paths.size());
  for (int i = 0; i < total; ++i) {
    try {
      result.items.push_back(transformOne(options, result.outputDirectory, i + 1, paths[i]));
    } catch (const std::exception&) {
      result.failures << fileNameOf(paths[i]);
    }
    // Reported after a failed image too, so the count still reaches `total`.
    if (progress) progress(i + 1, total);
  }
  return result;
}

QFuture<ImageTransformResult> ImageTransformer::transform(const QStringList& paths, const Options& options,
                                                          QObject* context, Progress progress,
                                                          const ToolRunFolders& folders) {
  // One worker runs the images one after the other: never two at once.
  auto report = queuedProgress(context, std::move(progress));
  return QtConcurrent::run([paths, options, report, folders] { return transformNow(paths, options, report, folders); });
}

ImageTransformResult ImageTransformer::exportAll(const ImageTransformResult& result, const QString& folder) {
  const QString target = nextAvailableDirectory(folder);
  tool_export_names::createNewDirectory(target);
  // The copy keeps the sizes and failures and only has its paths changed; `result` still points
  // into the run folder.
  ImageTransformResult exported = result;
  exported.outputDirectory = target;
  for (ImageTransformItem& item : exported.items) {
    const QString copy = target + QLatin1Char('/') + fileNameOf(item.outputPath);
    tool_export_names::copyNewFile(item.outputPath, copy);
    item.outputPath = copy;
  }
  return exported;
}

// ---- metadata cleaner -------------------------------------------------------

ImageMetadataItem ImageMetadataCleaner::inspectOne(const QString& path) {
  // Decodes the whole image although only its metadata is shown, so a file whose pixels cannot be
  // decoded throws here and is left out by inspect.
  const DecodedImage decoded = image_codec::decodeOriented(path);
  bool hasEntries = false;
  const QString text = image_codec::exifText(decoded.bytes, &hasEntries);
  // The flags below come from a plain text search; lower case lets one spelling match both
  // directory headings and tag names.
  const QString lowered = text.toLower();
  ImageMetadataItem item;
  item.sourcePath = path;
  item.fileBytes = decoded.bytes.size();
  // The size as stored (before the orientation turns it), as the EXIF
  // summary beside it describes the file.
  item.width = decoded.decodedSize.width();
  item.height = decoded.decodedSize.height();
  item.formatLabel = image_tool_names::formatLabel(path);
  item.hasExif = hasEntries;
  // Matches the "gps" heading that the engine writes above GPS entries, as well as tag names
  // containing it.
  item.hasGps = lowered.contains(QLatin1String("gps"));
  // The engine writes a colon only after a tag that has a value, as in "Make: ...", so an entry
  // without one does not match.
  item.hasDeviceInfo = lowered.contains(QLatin1String("make:")) || lowered.contains(QLatin1String("model:"));
  item.hasCaptureDate = lowered.contains(QLatin1String("datetime")) || lowered.contains(QLatin1String("date time"));
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty()) continue;
    lines << line;
    // Directory headings count towards the twelve lines as well.
    if (lines.size() == 12) break;
  }
  item.summary = lines.isEmpty() ? QStringLiteral("未发现可读取的 EXIF 元数据。") : lines.join(QLatin1Char('\n'));
  return item;
}

QFuture<ImageMetadataCleaner::Inspection> ImageMetadataCleaner::inspect(quint64 selection, const QStringList& paths) {
  // `selection` and `paths` come back unchanged, which lets a receiver tell which request the
  // inspection answers. `items` can be shorter than `paths`, so match them by sourcePath and not
  // by index.
  return QtConcurrent::run([selection, paths] {
    Inspection inspection{selection, paths, {}};
    for (const QString& path : paths) {
      try {
        inspection.items.push_back(inspectOne(path));
      } catch (const std::exception&) {
        // An unreadable image is left out.
      }
    }
    return inspection;
  });
}

// The orientation tag is dropped with the other metadata, so the pixels must be turned before
// that; a photo stored sideways would otherwise stay sideways. Unlike transformOne, this adds no
// EXIF data after encoding.
QString ImageMetadataCleaner::cleanOne(const QString& format, const QString& runFolder, int position,
                                       const QString& sourcePath) {
  // Upright pixels first, then a fresh image: no EXIF, text or profile.
  const DecodedImage decoded = image_codec::decodeOriented(sourcePath);
  const QString extension = image_tool_names::outputExtension(format, QStringLiteral("jpg"));
  const QByteArray bytes = image_codec::encode(image_codec::withoutMetadata(decoded.image), extension, 92);
  const QString output = runFolder + QLatin1Char('/') + image_tool_names::cleanOutputName(sourcePath, position, extension);
  StorageFs::writeBytesSynced(output, bytes);
  return output;
}

ImageMetadataCleanResult ImageMetadataCleaner::cleanNow(const QStringList& paths, const QString& format,
                                                        const ToolRunFolders& folders) {
  ImageMetadataCleanResult result;
  result.outputDirectory = folders.createMicrosecondRunFolder();
  for (int i = 0; i < paths.size(); ++i) {
    try {
      // The position follows the input, not the successes: if the second of three images fails,
      // the third still gets position 3 but is the second entry in outputPaths.
      result.outputPaths << cleanOne(format, result.outputDirectory, i + 1, paths[i]);
    } catch (const std::exception&) {
      result.failures << fileNameOf(paths[i]);
    }
  }
  return result;
}

QFuture<ImageMetadataCleanResult> ImageMetadataCleaner::clean(const QStringList& paths, const QString& format,
                                                              const ToolRunFolders& folders) {
  return QtConcurrent::run([paths, format, folders] { return cleanNow(paths, format, folders); });
}

ImageMetadataCleanResult ImageMetadataCleaner::exportAll(const ImageMetadataCleanResult& result, const QString& folder) {
  const QString target = nextAvailableDirectory(folder);
  tool_export_names::createNewDirectory(target);
  ImageMetadataCleanResult exported = result;
  exported.outputDirectory = target;
  // The run folder's paths are dropped first, so the exported result lists only the copies.
  exported.outputPaths.clear();
  for (const QString& path : result.outputPaths) {
    const QString copy = target + QLatin1Char('/') + fileNameOf(path);
    tool_export_names::copyNewFile(path, copy);
    exported.outputPaths << copy;
  }
  return exported;
}

// ---- palette ------------------------------------------------------------------

int ImagePaletteExtractor::samplingStep(int width, int height) {
  // Picks a step that samples roughly 70,000 pixels at most: 4000 by 3000 gives the square root of
  // 171.4, about 13.1, rounded up to 14, hence 286 by 215 samples. Images of up to 70,000 pixels
  // are read in full.
  const qint64 pixels = static_cast<qint64>(width) * height;
  return std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(pixels) / 70000.0))));
}

int ImagePaletteExtractor::colorDistance(const ImagePaletteColor& a, const ImagePaletteColor& b) {
  // The sum of the channel differences, from 0 for equal colours to 765 between black and white.
  return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

ImagePaletteResult ImagePaletteExtractor::extractFromImage(const QString& path, const QImage& decoded, int colorLimit) {
  // Straight (not premultiplied) 8-bit RGBA.
  const QImage image = decoded.convertToFormat(QImage::Format_RGBA8888);
  const int step = samplingStep(image.width(), image.height());
  // One counter per bucket: 16 levels in each of three channels make 4096.
  std::vector<int> counts(4096, 0);
  std::vector<int> order;  // buckets in the order first met
  qint64 visible = 0;
  for (int y = 0; y < image.height(); y += step) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width(); x += step) {
      const uchar* p = line + 4 * x;
      // Nearly transparent pixels count neither for a bucket nor for the total.
      if (p[3] < 16) continue;
      // Keeps the top four bits of each channel: (200, 100, 50) gives levels 12, 6 and 3, key
      // 3171.
      const int key = ((p[0] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[2] >> 4);
      // The count is tested before it is raised, so a bucket enters `order` just once.
      if (counts[key]++ == 0) order.push_back(key);
      ++visible;
    }
  }
  if (visible == 0) throw ImageToolError(QStringLiteral("图片没有可用的可见像素。"));
  // Largest first; equal counts keep the order first met.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counts[a] > counts[b]; });
  ImagePaletteResult result;
  result.sourcePath = path;
  result.width = image.width();
  result.height = image.height();
  for (const int key : order) {
    // Multiplying by 17 spreads levels 0 to 15 over 0 to 255, so key 3171 becomes (204, 102, 51).
    // The share is measured against all visible samples, so the shares of the chosen colours need
    // not add up to 1.
    ImagePaletteColor color{((key >> 8) & 15) * 17, ((key >> 4) & 15) * 17, (key & 15) * 17,
                            static_cast<double>(counts[key]) / static_cast<double>(visible)};
    // Distances here are multiples of 17, so colours up to three levels apart in total (51) count
    // as near and four (68) as distinct. The more frequent colour stays because it comes first;
    // the skipped one's share is not added to it.
    const bool near = std::any_of(result.colors.begin(), result.colors.end(),
                                  [&](const ImagePaletteColor& chosen) { return colorDistance(color, chosen) < 52; });
    if (near) continue;
    result.colors.push_back(color);
    // Checked after the colour is added, so the result holds at least one whatever the limit.
    if (static_cast<int>(result.colors.size()) >= colorLimit) break;
  }
  return result;
}

ImagePaletteResult ImagePaletteExtractor::extractNow(const QString& path, int colorLimit) {
  const QString trimmed = path.trimmed();
  QFile file(trimmed);
  // Opens the file itself instead of calling decodeOriented, so that a failed open is a
  // FileSystemError and stays distinct from an undecodable image.
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("Cannot open file"), trimmed);
  DecodedImage decoded;
  try {
    decoded = image_codec::decodeOrientedBytes(file.readAll());
  } catch (const ImageToolError&) {
    throw ImageToolError(QStringLiteral("无法识别图片格式。"));
  }
  return extractFromImage(trimmed, decoded.image, colorLimit);
}

QFuture<ImagePaletteResult> ImagePaletteExtractor::extract(const QString& path) {
  // Asks for at most six colours; an image with few distinct ones gives fewer.
  return QtConcurrent::run([path] { return extractNow(path, 6); });
}
