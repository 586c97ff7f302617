#include "features/it_tools/infrastructure/qr/qr_code_image_renderer.h"

#include <QFileInfo>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <qrencode.h>
#include <stdexcept>

#include "core/storage/storage_fs.h"
#include "features/it_tools/domain/qr/qr_code_payload.h"
#include "features/it_tools/infrastructure/images/png_encoding.h"

namespace {

using QrCodePtr = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

QrCodePtr encode(const QByteArray& bytes) {
  // 8-bit mode, no ECI header, version 0 = the smallest that holds the data.
  QRcode* code = QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   0, QR_ECLEVEL_M);
  if (code == nullptr) throw std::runtime_error("the content does not fit into a QR code");
  return QrCodePtr(code, &QRcode_free);
}

}  // namespace

double QrCodeImageRenderer::moduleSize(int modules) {
  // Down to the half pixel: the whole symbol always fits the canvas. Rounding
  // up would cut the finder patterns off, and no reader decodes the rest.
  return std::floor(2.0 * canvasSize / modules) / 2.0;
}

int QrCodeImageRenderer::moduleCount(const QByteArray& bytes) { return encode(bytes)->width; }

QImage QrCodeImageRenderer::paintBitmap(const QByteArray& bytes) {
  const QrCodePtr code = encode(bytes);
  const int modules = code->width;
  const double size = moduleSize(modules);
  const double offset = (canvasSize - size * modules) / 2.0;
  // Module edges on whole pixels, shared by neighbours: dark modules join
  // without gaps or overlaps. Each row of modules is drawn once into a bit
  // row and copied down over the module's height.
  auto edge = [&](int i) { return std::clamp(static_cast<int>(std::floor(offset + i * size + 0.5)), 0, canvasSize); };
  QImage image(canvasSize, canvasSize, QImage::Format_Mono);
  image.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 255)});
  const auto rowBytes = static_cast<std::size_t>(image.bytesPerLine());
  for (int y = 0; y < canvasSize; ++y) std::memset(image.scanLine(y), 0, rowBytes);
  for (int my = 0; my < modules; ++my) {
    const int top = edge(my);
    const int bottom = edge(my + 1);
    if (top >= bottom) continue;
    uchar* row = image.scanLine(top);
    for (int mx = 0; mx < modules; ++mx) {
      if ((code->data[my * modules + mx] & 1) == 0) continue;
      for (int x = edge(mx); x < edge(mx + 1); ++x) row[x >> 3] |= static_cast<uchar>(0x80u >> (x & 7));
    }
    for (int y = top + 1; y < bottom; ++y) std::memcpy(image.scanLine(y), row, rowBytes);
  }
  return image;
}

QImage QrCodeImageRenderer::paint(const QByteArray& bytes) {
  return paintBitmap(bytes).convertToFormat(QImage::Format_ARGB32);
}

QrCodeImageResult QrCodeImageRenderer::renderPreviewNow(const QString& payload, const ToolRunFolders& folders) {
  const QString trimmed = payload.trimmed();
  if (trimmed.isEmpty()) throw QrCodeFormatError(QStringLiteral("二维码内容为空。"));
  const QString folder = folders.createMicrosecondRunFolder();
  // Two colours, transparent and black: a 1-bit palette PNG straight from
  // the bitmap's rows.
  const QByteArray png = png_encoding::encode(paintBitmap(trimmed.toUtf8()));
  if (png.isEmpty()) throw FileSystemError(QStringLiteral("二维码 PNG 编码失败。"), folder);
  const QString output = folder + QStringLiteral("/qrcode.png");
  StorageFs::writeBytesSynced(output, png);
  return QrCodeImageResult{trimmed, folder, output};
}

QFuture<QrCodeImageResult> QrCodeImageRenderer::renderPreview(const QString& payload, const ToolRunFolders& folders) {
  return QtConcurrent::run([payload, folders] { return renderPreviewNow(payload, folders); });
}

QString QrCodeImageRenderer::exportTo(const QString& pngPath, const QString& folder) {
  if (!QFileInfo(folder).isDir()) throw FileSystemError(QStringLiteral("Export folder does not exist"), folder);
  const QString target = tool_export_names::nextAvailableFile(folder, QStringLiteral("qrcode.png"));
  tool_export_names::copyNewFile(pngPath, target);
  return target;
}
