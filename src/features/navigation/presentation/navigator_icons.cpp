/*
 * Finds, decodes, caches and draws the icons that link tiles show. pixmapFor answers from cache_
 * or decodes the icon file, and ensure starts a fetch when that file is missing. The fetch runs on
 * a pool thread and uses no member of the service there: it carries its own copies of the pending
 * counter, the relay and a weak pointer. A file that was written comes back as a queued call that
 * emits iconCached, after which the next pixmapFor finds it.
 */
#include "features/navigation/presentation/navigator_icons.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include "core/diagnostics/diagnostic_log.h"
#include "shell/api/app_theme.h"

namespace {

constexpr int kIconPixels = 64;
// Twice the 36 px icon box of a tile, so the picture stays sharp on a display scaled to 200%.
constexpr int kShownPixels = 72;

// The first file that exists wins, with the bitmap sizes tried from large to small before the
// scalable folder. For the name "foo" the first path is
// /usr/share/icons/hicolor/256x256/apps/foo.png. A null image means no icon was found, and iconFor
// then falls back to the plain file icon.
QImage themeIcon(const QString& name) {
  const QIcon icon = QIcon::fromTheme(name);
  if (!icon.isNull()) return icon.pixmap(kIconPixels, kIconPixels).toImage();
  // Without a desktop theme: the usual places of application icons.
  const QStringList sizes = {"256x256", "128x128", "96x96", "64x64", "48x48", "scalable"};
  for (const QString& size : sizes) {
    for (const char* ext : {".png", ".svg"}) {
      const QString path = QStringLiteral("/usr/share/icons/hicolor/%1/apps/%2%3").arg(size, name, QLatin1String(ext));
      if (QFileInfo(path).isFile()) return QIcon(path).pixmap(kIconPixels, kIconPixels).toImage();
    }
  }
  for (const char* ext : {".png", ".svg", ".xpm"}) {
    const QString path = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(ext);
    if (QFileInfo(path).isFile()) return QIcon(path).pixmap(kIconPixels, kIconPixels).toImage();
  }
  return QImage();
}

}  // namespace

QImage DesktopLocalTargetIconProvider::iconFor(const QString& filePath) {
  const QFileInfo info(filePath);
  // The entry is read whole on the calling thread, so a file of 256 KB or more is not opened and
  // gets its plain file icon.
  if (info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0 && info.size() < 256 * 1024) {
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) {
      if (const auto name = desktopEntryIconName(QString::fromUtf8(file.readAll()))) {
        QImage image;
        if (QFileInfo(*name).isAbsolute()) {
          if (QFileInfo(*name).isFile()) image = QIcon(*name).pixmap(kIconPixels, kIconPixels).toImage();
        } else {
          image = themeIcon(*name);
        }
        if (!image.isNull()) return image;
      }
    }
  }
  QFileIconProvider provider;
  const QIcon icon = provider.icon(info);
  if (icon.isNull()) return QImage();
  return icon.pixmap(kIconPixels, kIconPixels).toImage();
}

NavIconService::NavIconService(QObject* parent)
    : QObject(parent),
      provider_(std::make_shared<DesktopLocalTargetIconProvider>()),
      relay_(new QObject(), [](QObject* relay) { relay->deleteLater(); }) {}

// Works in three steps of rising cost: an entry checked in this generation is returned without
// touching the disk, one whose size and time still match is kept and marked as checked, and
// otherwise the file is decoded again. A missing file leaves no entry, so a fetched icon is seen
// in the same generation in which it was missed.
QPixmap NavIconService::pixmapFor(const QString& iconPath) {
  auto it = cache_.find(iconPath);
  if (it != cache_.end() && it->generation == generation_) return it->pixmap;
  const QFileInfo info(iconPath);
  if (!info.isFile()) {
    cache_.remove(iconPath);
    return QPixmap();
  }
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  if (it != cache_.end() && it->size == info.size() && it->modified == modified) {
    it->generation = generation_;
    return it->pixmap;
  }
  Entry entry;
  entry.size = info.size();
  entry.modified = modified;
  entry.generation = generation_;
  QFile file(iconPath);
  if (file.open(QIODevice::ReadOnly)) {
    // Older files may hold any image format; a body that is no image shows
    // the fallback and is not fetched again (the file exists).
    const QImage image = decodeIconImage(file.read(4 * 1024 * 1024));
    if (!image.isNull()) {
      // The shorter side becomes 72 px, so an image of 100 x 50 is scaled to 144 x 72.
      entry.pixmap = QPixmap::fromImage(
          image.scaled(kShownPixels, kShownPixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
  }
  cache_.insert(iconPath, entry);
  return entry.pixmap;
}

void NavIconService::ensure(const QString& target, const QString& iconPath) {
  if (iconPath.trimmed().isEmpty()) return;
  // The newline keeps the two parts apart: target "a" with path "bc" and target "ab" with path "c"
  // give different keys. A path whose file exists returns before it is noted, so it can still be
  // fetched if the file later disappears.
  const QString key = target.trimmed() + QLatin1Char('\n') + iconPath;
  if (attempted_.contains(key) || QFileInfo::exists(iconPath)) return;
  attempted_.insert(key);
  if (const auto local = localIconSourceFor(target)) {
    // The desktop's icons are drawn here; the file is written on a worker.
    const QImage image = provider_ ? provider_->iconFor(*local) : QImage();
    if (image.isNull()) return;
    startFetch([image, iconPath] { return cacheIconImage(image, iconPath); }, iconPath);
    return;
  }
  if (!normalizeWebsiteUri(target)) return;
  std::shared_ptr<NavTargetIconFetcher> fetcher = NavTargetIconFetcher::current();
  startFetch(
      [fetcher, target, iconPath] {
        const std::optional<QByteArray> body = fetcher->fetch(target);
        if (!body || body->isEmpty()) return false;
        return cacheIconImage(decodeIconImage(*body), iconPath);
      },
      iconPath);
}

void NavIconService::startFetch(std::function<bool()> fetch, const QString& iconPath) {
  ++*pending_;
  navIconDownloadPool().start([fetch = std::move(fetch), iconPath, pending = pending_, relay = relay_,
                     service = QPointer<NavIconService>(this)] {
    bool cached = false;
    // An exception that left the pool's thread would end the program. Both handlers leave `cached`
    // false, so the count below is still lowered.
    try {
      cached = fetch();
    } catch (const std::exception& error) {
      // A write that failed is logged; a fetch that failed leaves the fallback.
      DiagnosticLog::error(QStringLiteral("navigation.icon_write_failed"), QString::fromUtf8(error.what()));
    } catch (...) {
    }
    if (!cached) {
      --*pending;
      return;
    }
    // The weak pointer is tested in the relay's thread, where the service lives, so the service
    // cannot go between the test and the emit.
    QMetaObject::invokeMethod(
        relay.get(),
        [service, iconPath, pending] {
          if (service) emit service->iconCached(iconPath);
          --*pending;
        },
        Qt::QueuedConnection);
  });
}

void paintNavFallbackSymbol(QPainter& painter, const QRectF& box, bool local) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent(app_theme::kAccent);
  const QRectF symbol(box.center() - QPointF(9, 9), QSizeF(18, 18));
  if (local) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    // Two cells and one gap, 7.5 + 3 + 7.5, fill the 18 px of the symbol.
    const qreal cell = 7.5;
    const qreal gap = 3;
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 2; ++column) {
        painter.drawRoundedRect(QRectF(symbol.left() + column * (cell + gap), symbol.top() + row * (cell + gap), cell, cell),
                                2, 2);
      }
    }
  } else {
    QPen pen(accent, 1.6);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(symbol);
    painter.drawEllipse(QRectF(symbol.center().x() - 4, symbol.top(), 8, symbol.height()));
    painter.drawLine(QPointF(symbol.left(), symbol.center().y()), QPointF(symbol.right(), symbol.center().y()));
    // This line lies 4 px above the centre of a circle of radius 9, where the half chord is about
    // 8 px; reaching 7 px to each side it stays inside the outline.
    painter.drawLine(QPointF(symbol.left() + 2, symbol.top() + 5), QPointF(symbol.right() - 2, symbol.top() + 5));
    painter.drawLine(QPointF(symbol.left() + 2, symbol.bottom() - 5), QPointF(symbol.right() - 2, symbol.bottom() - 5));
  }
  painter.restore();
}
