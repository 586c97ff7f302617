#pragma once

// The zoom dialog of the note editor's inline images: a frameless, modal
// overlay 24 px inside the editor's window on a black background at 92 %
// opacity. It shows the image centred and fitted into its area; the wheel,
// the +/- keys and a pinch zoom it between 0.5 and 6 times the fitted size
// around the pointer, and a drag pans it. A local image is read from its
// resolved path; a web image comes from the caller (a loader or an image,
// possibly delivered later through setImage). A local file that is missing
// or unreadable shows the path as stored, in white. A drawn white × in the
// top right corner, Escape and a click outside the image close it.

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>

class QAbstractButton;

class NotesImageZoomDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWindowInset = 24;     // distance to the window's edges
  static constexpr int kCloseMargin = 8;      // close icon to the dialog's top and right edges
  static constexpr int kCloseButtonSize = 32;
  static constexpr int kBackgroundAlpha = 235;  // 92 % of 255
  static constexpr qreal kMinimumZoom = 0.5;
  static constexpr qreal kMaximumZoom = 6.0;
  // Zoom factor of one wheel notch (120 eighths of a degree) and one key press.
  static constexpr qreal kZoomStep = 1.25;

  // Gives the web image when the dialog is built. It should answer at once:
  // a cached image, or a null image while the download is still running (the
  // caller then delivers it with setImage).
  using WebImageLoader = std::function<QImage()>;

  enum class State {
    loading,  // a web image that has not arrived yet
    shown,    // an image is shown
    missing,  // a missing or unreadable local file (or a failed web image)
  };

  // Opens the dialog window-modal over anchor's window and returns it; it
  // deletes itself when closed. A web image (http/https) comes from
  // `webImage`; without one the dialog waits for setImage.
  static NotesImageZoomDialog* showZoomedImage(QWidget* anchor, const QString& path, const QString& assetDirectory,
                                               WebImageLoader webImage = {});
  static NotesImageZoomDialog* showZoomedImage(QWidget* anchor, const QString& path, const QString& assetDirectory,
                                               const QImage& webImage);

  // `parent` is the window the dialog covers (may be null: the primary
  // screen). Local paths are read at once; `webImage` is asked at once.
  NotesImageZoomDialog(const QString& path, const QString& assetDirectory, QWidget* parent = nullptr,
                       WebImageLoader webImage = {});
  ~NotesImageZoomDialog() override;

  // The image to show (a web image that arrived); a null image shows the
  // stored path as for a missing file. Resets zoom and pan.
  void setImage(const QImage& image);

  const QString& path() const { return path_; }
  State state() const { return state_; }
  bool missingTextShown() const { return state_ == State::missing; }
  const QImage& image() const { return image_; }

  // Zoom relative to the fitted size (1 = fitted) and the image's rectangle
  // on the dialog now; the fitted rectangle is the one at zoom 1 without pan.
  qreal zoomFactor() const { return zoom_; }
  QRectF imageRect() const;
  QRectF fittedImageRect() const;
  QAbstractButton* closeButton() const { return closeButton_; }

  // Sets the zoom (clamped) keeping the image point under `anchor` (dialog
  // coordinates) in place.
  void zoomTo(qreal zoom, const QPointF& anchor);
  // Moves the image by `delta`, kept within the dialog (see clampedPan).
  void panBy(const QPointF& delta);

  // The rectangle of an image of `imageSize` scaled to fit into `area`,
  // aspect kept, centred.
  static QRectF fitRect(const QSizeF& imageSize, const QRectF& area);
  static qreal clampZoom(qreal zoom);
  // The zoom after a wheel turn of `angleDelta` eighths of a degree (120 per
  // notch, positive away from the user zooms in), clamped.
  static qreal zoomAfterWheel(qreal zoom, int angleDelta);
  // The dialog's geometry for a window whose client area is `windowArea`.
  static QRect dialogGeometry(const QRect& windowArea);
  // Reads a local image (orientation tag applied); an image whose longer
  // side exceeds `maxSide` is read scaled down to it, so a huge picture
  // still opens without holding gigabytes. Null when unreadable.
  static constexpr int kMaxImageSide = 8000;
  static QImage readImage(const QString& resolved, int maxSide = kMaxImageSide);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followWindow();
  void loadLocal(const QString& resolved);
  // The image rectangle for a zoom and a pan offset (of the image's centre
  // from the area's centre).
  QRectF rectFor(qreal zoom, const QPointF& pan) const;
  // Keeps an image larger than the dialog from leaving an empty edge and an
  // image smaller than the dialog fully inside it.
  QPointF clampedPan(qreal zoom, const QPointF& pan) const;
  const QPixmap& scaledPixmap(const QSize& deviceSize);

  QString path_;
  QString resolved_;
  QImage image_;
  State state_ = State::loading;
  QPointer<QWidget> window_;
  QAbstractButton* closeButton_ = nullptr;

  qreal zoom_ = 1;
  QPointF pan_;

  // Pointer handling: a press that does not move past the drag threshold is
  // a click (outside the image it closes the dialog).
  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressPos_;
  QPointF lastPos_;

  QPixmap scaled_;  // the image at the size last drawn, when drawn smaller than its pixels
  QPixmap full_;    // the image itself, for drawing enlarged
};
