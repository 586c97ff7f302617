#pragma once

// The icons of the navigator's tiles. One service per shell keeps the
// decoded icon files (tested for existence once per page build) and fetches
// a missing icon at most once per target and icon path: a local file's
// desktop icon is drawn here and written on a worker, a web icon is
// downloaded on a worker of its own pool. When a file arrives, iconCached
// tells the page which path to repaint; a fetch that brings nothing ends on
// its worker and never wakes the UI thread. Nothing of a fetch is ever shown to
// the user: without an icon the tile shows its emoji or fallback symbol.

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "features/navigation/infrastructure/navigation_target_icons.h"

class QPainter;

// The desktop's icon for a local file: for a ".desktop" file the icon its
// "Icon" key names (an image file, or a theme icon); for anything else the
// file icon the desktop shows, at 64 px.
class DesktopLocalTargetIconProvider final : public LocalTargetIconProvider {
 public:
  QImage iconFor(const QString& filePath) override;
};

class NavIconService : public QObject {
  Q_OBJECT
 public:
  explicit NavIconService(QObject* parent = nullptr);

  // The icon file's image scaled to cover 72 px, or a null pixmap when the
  // file is missing or holds no image.
  QPixmap pixmapFor(const QString& iconPath);
  // Forget what was seen of the disk: the next pixmapFor of each path
  // looks again (every page build).
  void newGeneration() { ++generation_; }
  // Starts the one fetch of this target and path unless the file exists.
  void ensure(const QString& target, const QString& iconPath);
  void setLocalProvider(std::shared_ptr<LocalTargetIconProvider> provider) { provider_ = std::move(provider); }
  // Fetches started and not yet ended (a fetch that cached its file ends
  // once iconCached was emitted).
  int pendingFetches() const { return pending_->load(); }

 signals:
  void iconCached(const QString& iconPath);

 private:
  struct Entry {
    qint64 size = -1;
    qint64 modified = 0;
    QPixmap pixmap;
    quint64 generation = 0;
  };
  // Runs `fetch` (which answers whether it wrote the icon file) on the
  // fetch pool; only a written file comes back to the UI thread.
  void startFetch(std::function<bool()> fetch, const QString& iconPath);

  QHash<QString, Entry> cache_;
  QSet<QString> attempted_;
  std::shared_ptr<LocalTargetIconProvider> provider_;
  quint64 generation_ = 1;
  std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
  // Lives in the UI thread and is freed there (deleteLater) once the service
  // and every running fetch let go of it: a fetch that ends after the
  // service has gone still posts to a live object.
  std::shared_ptr<QObject> relay_;
};

// The fallback symbols of a tile's icon box, drawn in the accent blue:
// an "apps" grid for local targets, a globe otherwise.
void paintNavFallbackSymbol(QPainter& painter, const QRectF& box, bool local);
