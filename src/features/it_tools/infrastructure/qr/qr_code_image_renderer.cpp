#include "features/it_tools/infrastructure/qr/qr_code_image_renderer.h"

#include <QFileInfo>
#include <QPainter>
#include <QtConcurrent>
#include <cmath>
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

QImage QrCodeImageRenderer::paint(const QByteArray& bytes) {
  const QrCodePtr code = encode(bytes);
  const int modules = code->width;
  const double size = moduleSize(modules);
  const double offset = (canvasSize - size * modules) / 2.0;
  QImage image(canvasSize, canvasSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Module edges on whole pixels, shared by neighbours: dark modules join
  // without gaps or overlaps.
  auto edge = [&](int i) { return static_cast<int>(std::floor(offset + i * size + 0.5)); };
  for (int y = 0; y < modules; ++y) {
    const int top = edge(y);
    const int bottom = edge(y + 1);
    for (int x = 0; x < modules; ++x) {
      if ((code->data[y * modules + x] & 1) == 0) continue;
      const int left = edge(x);
      painter.fillRect(QRect(QPoint(left, top), QPoint(edge(x + 1) - 1, bottom - 1)), Qt::black);
    }
  }
  painter.end();
  return image;
}

QrCodeImageResult QrCodeImageRenderer::renderPreviewNow(const QString& payload, const ToolRunFolders& folders) {
  const QString trimmed = payload.trimmed();
  if (trimmed.isEmpty()) throw QrCodeFormatError(QStringLiteral("二维码内容为空。"));
  const QString folder = folders.createMicrosecondRunFolder();
  // Two colours, transparent and black: a 1-bit palette PNG.
  const QByteArray png = png_encoding::encode(paint(trimmed.toUtf8()));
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
