#pragma once

// The engines of the image cards. Each run writes into a fresh run folder
// of its tool's root (ToolRunFolders) on worker threads: a whole collage on
// one worker; cleaning, transforming and inspecting one worker per image,
// the next started when the previous has finished; the palette on one
// worker and without files. The `...Now` functions do the same on the
// calling thread.

#include <QFuture>
#include <QObject>
#include <functional>

#include "features/it_tools/domain/images/image_tool_records.h"
#include "features/it_tools/infrastructure/images/tool_run_folders.h"

class ImageCollageBuilder {
 public:
  static ToolRunFolders runFolders() { return ToolRunFolders(ToolRunFolders::collageRootName()); }
  // Throws (the future fails) when the run folder or the output cannot be
  // written or the canvas is larger than the format allows.
  static QFuture<ImageCollageResult> build(const QStringList& paths, const ImageCollageOptions& options,
                                           const ToolRunFolders& folders = runFolders());
  static ImageCollageResult buildNow(const QStringList& paths, const ImageCollageOptions& options,
                                     const ToolRunFolders& folders = runFolders());
  // Copies the collage file into `folder` under a free name; answers the copy.
  static QString exportTo(const QString& sourcePath, const QString& folder);
};

class ImageTransformer {
 public:
  static ToolRunFolders runFolders() { return ToolRunFolders(ToolRunFolders::imageToolsRootName()); }
  struct Options {
    QString format = QStringLiteral("jpg");
    int longestEdge = 1920;
    int quality = 82;
  };
  // images finished, total
  using Progress = std::function<void(int, int)>;

  // `progress` runs on `context`'s thread after each image.
  static QFuture<ImageTransformResult> transform(const QStringList& paths, const Options& options, QObject* context,
                                                 Progress progress, const ToolRunFolders& folders = runFolders());
  static ImageTransformResult transformNow(const QStringList& paths, const Options& options,
                                           const Progress& progress = {}, const ToolRunFolders& folders = runFolders());
  static ImageTransformItem transformOne(const Options& options, const QString& runFolder, int position,
                                         const QString& sourcePath);
  // The size after the longest-edge rule (downscale only).
  static QSize targetSize(const QSize& oriented, int longestEdge);

  static QString nextAvailableDirectory(const QString& folder) {
    return tool_export_names::nextAvailableDirectory(folder, QStringLiteral("图片处理结果"));
  }
  // Copies every output into a new "图片处理结果" folder; answers the result
  // pointing at the copies.
  static ImageTransformResult exportAll(const ImageTransformResult& result, const QString& folder);
};

class ImageMetadataCleaner {
 public:
  static ToolRunFolders runFolders() { return ToolRunFolders(ToolRunFolders::metadataRootName()); }

  // Items of the readable images in selection order; `selection` comes back
  // with them so that a card drops the items of an older selection.
  struct Inspection {
    quint64 selection = 0;
    QStringList paths;
    std::vector<ImageMetadataItem> items;
  };
  static QFuture<Inspection> inspect(quint64 selection, const QStringList& paths);
  static ImageMetadataItem inspectOne(const QString& path);

  static QFuture<ImageMetadataCleanResult> clean(const QStringList& paths, const QString& format,
                                                 const ToolRunFolders& folders = runFolders());
  static ImageMetadataCleanResult cleanNow(const QStringList& paths, const QString& format,
                                           const ToolRunFolders& folders = runFolders());
  static QString cleanOne(const QString& format, const QString& runFolder, int position, const QString& sourcePath);

  static QString nextAvailableDirectory(const QString& folder) {
    return tool_export_names::nextAvailableDirectory(folder, QStringLiteral("图片隐私清理结果"));
  }
  static ImageMetadataCleanResult exportAll(const ImageMetadataCleanResult& result, const QString& folder);
};

class ImagePaletteExtractor {
 public:
  // Fails with ImageToolError "无法识别图片格式。" / "图片没有可用的可见像素。"
  // or the file's read error.
  static QFuture<ImagePaletteResult> extract(const QString& path);
  static ImagePaletteResult extractNow(const QString& path, int colorLimit = 6);
  static ImagePaletteResult extractFromImage(const QString& path, const QImage& image, int colorLimit = 6);
  static int samplingStep(int width, int height);
  static int colorDistance(const ImagePaletteColor& a, const ImagePaletteColor& b);
};
