#pragma once

// Encodes a payload as a QR code (byte mode over UTF-8, level M, smallest
// version) and paints it black on a transparent 1,024 x 1,024 PNG in a run
// folder below "ombrix-qr-code".

#include <QFuture>
#include <QImage>
#include <QString>

#include "features/it_tools/infrastructure/images/tool_run_folders.h"

struct QrCodeImageResult {
  QString payload;
  QString outputDirectory;
  QString outputPath;
  bool success() const { return !outputPath.isEmpty(); }
};

class QrCodeImageRenderer {
 public:
  static constexpr int canvasSize = 1024;

  static ToolRunFolders runFolders() { return ToolRunFolders(ToolRunFolders::qrCodeRootName()); }

  // Renders off the UI thread. The future fails with QrCodeFormatError for
  // an empty payload and with another error for data beyond version 40 or a
  // file-system failure.
  static QFuture<QrCodeImageResult> renderPreview(const QString& payload, const ToolRunFolders& folders = runFolders());
  static QrCodeImageResult renderPreviewNow(const QString& payload, const ToolRunFolders& folders = runFolders());

  // The symbol's modules per side for these bytes; throws when they do not fit.
  static int moduleCount(const QByteArray& bytes);
  // The painted canvas as 32-bit ARGB; throws when the bytes do not fit.
  static QImage paint(const QByteArray& bytes);
  // The same canvas as a 1-bit image (index 0 transparent, 1 black), the
  // form the PNG is written from.
  static QImage paintBitmap(const QByteArray& bytes);
  // The module size in pixels: 1,024 / modules rounded down to the half
  // pixel, so the symbol never overhangs the canvas.
  static double moduleSize(int modules);

  // Copies the PNG into `folder` as qrcode.png (qrcode-2.png, ...); answers
  // the copy. Throws FileSystemError (also when the folder is gone).
  static QString exportTo(const QString& pngPath, const QString& folder);
};
