#pragma once

// The image actions of the file tool cards: the dark preview dialog that
// pages through result images and zooms them, the right-click menu (copy
// image, save as, reveal in the folder) and the save-as copy.

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QStringList>

class ItToolsRouteSession;
class QToolButton;

// A shown result image: a click opens the preview, a right click the menu.
class ItToolImageLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  // Shows `image` scaled to fit the label's current size (never above
  // `limit` nor its own size), centred, whatever room the layout leaves:
  // a tall result is shown whole instead of cut at top and bottom. A null
  // image clears it.
  void setFittedImage(const QPixmap& image, const QSize& limit);
  const QPixmap& fittedImage() const { return fitted_; }
  QSize sizeHint() const override;
 signals:
  void clicked();
  void contextMenuRequested(const QPoint& globalPosition);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap fitted_;
  QSize limit_;
};

// The current image fitted into the view, then scaled by a pure zoom about
// the view's top-left corner and moved by a pan that keeps the content
// within 240 px of each edge.
class ItToolImageZoomView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinimumScale = 0.2;
  static constexpr double kMaximumScale = 8.0;
  static constexpr int kPanMargin = 240;

  explicit ItToolImageZoomView(QWidget* parent = nullptr);
  // Reads the file; a file that cannot be decoded shows "无法预览图片。".
  void setImageFile(const QString& path);
  bool imageShown() const { return !image_.isNull(); }
  double scale() const { return scale_; }
  QPointF pan() const { return pan_; }
  // A pure scale (no pan): the current scale times `factor`, clamped.
  void zoomBy(double factor);
  void resetZoom();

 signals:
  void contextMenuRequested(const QPoint& globalPosition);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QRectF contentRect(const QPointF& pan) const;
  QPointF clampedPan(const QPointF& pan) const;

  QImage image_;
  double scale_ = 1.0;
  QPointF pan_;
  QPointF dragStart_;
  QPointF panAtDragStart_;
};

class ItToolImagePreviewDialog : public QDialog {
  Q_OBJECT
 public:
  // `imagePaths` is never empty; `initialIndex` is clamped to the list.
  ItToolImagePreviewDialog(const QStringList& imagePaths, int initialIndex, QWidget* parent = nullptr);
  int index() const { return index_; }
  ItToolImageZoomView* view() const { return view_; }
  QLabel* positionLabel() const { return position_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  // Pages to `target`; a target outside the list is ignored.
  void showIndex(int target);

 signals:
  void imageContextMenuRequested(const QString& path, const QPoint& globalPosition);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList paths_;
  int index_ = 0;
  ItToolImageZoomView* view_;
  QLabel* position_;
  QToolButton* previous_;
  QToolButton* next_;
};

namespace it_tool_images {

enum class ImageAction { copy, saveAs, reveal };

// The image file turned upright by its EXIF orientation, as the preview
// dialog shows it; null when it cannot be decoded.
QImage readUpright(const QString& path);

// The preview dialog over the window, modal, on the paths at `index`.
void showPreview(ItToolsRouteSession& session, QWidget* context, const QStringList& paths, int index);
// The right-click menu at `globalPosition`; runs the chosen entry.
void showContextMenu(ItToolsRouteSession& session, QWidget* context, const QString& path,
                     const QPoint& globalPosition);
// One entry of the menu: copy ("图片已复制。" / "复制图片失败。"), save as
// into a picked folder, or reveal in the file manager.
void runAction(ItToolsRouteSession& session, QWidget* context, const QString& path, ImageAction action);

}  // namespace it_tool_images
