/*
 * Shows one picture enlarged over a window, to be zoomed, dragged and closed by a click beside it.
 * Every picture enters through setImage, which resets the view and sets the state that decides
 * whether painting draws the picture or its path. The view is two values: the zoom, where 1 is the
 * picture fitted to the dialog, and the pan, the offset of its centre from the dialog's centre.
 * Drawing and the click test both derive the picture's rectangle from them, and wheel, key, drag
 * and pinch input is clamped before it changes them.
 */
#include "features/notes/presentation/notes_image_zoom_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "features/notes/presentation/notes_embed_builders.h"

namespace {

// The close icon: a white × drawn with lines (no font or icon theme
// needed) on a faint disc, dark at rest and light under the pointer.
class ZoomCloseButton final : public QAbstractButton {
 public:
  explicit ZoomCloseButton(QWidget* parent) : QAbstractButton(parent) {
    // Repaints the button when the pointer enters or leaves, which the underMouse() test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    // Without focus of its own the button leaves the zoom keys and Escape to the dialog.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    const int side = NotesImageZoomDialog::kCloseButtonSize;
    resize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel inside the widget, so the smoothed edge of the disc isn't cut off.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A faint dark disc keeps the × readable over a bright picture.
    painter.setPen(Qt::NoPen);
    painter.setBrush(underMouse() || isDown() ? QColor(255, 255, 255, isDown() ? 70 : 45) : QColor(0, 0, 0, 90));
    painter.drawEllipse(box);
    QPen pen(Qt::white, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF c = box.center();
    const qreal arm = 7;
    painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
  }
};

}  // namespace

NotesImageZoomDialog* NotesImageZoomDialog::showZoomedImage(QWidget* anchor, const QString& path,
                                                            const QString& assetDirectory, WebImageLoader webImage) {
  // Without an anchor the dialog has no parent window and followWindow places it on the screen
  // instead.
  QWidget* window = anchor ? anchor->window() : nullptr;
  auto* dialog = new NotesImageZoomDialog(path, assetDirectory, window, std::move(webImage));
  // The dialog deletes itself once closed, and open() returns without waiting for that, so a
  // caller must not keep the returned pointer as a plain one beyond the close.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  dialog->activateWindow();
  dialog->setFocus(Qt::ActiveWindowFocusReason);
  return dialog;
}

NotesImageZoomDialog* NotesImageZoomDialog::showZoomedImage(QWidget* anchor, const QString& path,
                                                            const QString& assetDirectory, const QImage& webImage) {
  // The image is copied into the loader. A null one leaves a web path in the loading state, and
  // for a local path the loader isn't called.
  return showZoomedImage(anchor, path, assetDirectory, [webImage] { return webImage; });
}

NotesImageZoomDialog::NotesImageZoomDialog(const QString& path, const QString& assetDirectory, QWidget* parent,
                                           WebImageLoader webImage)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), path_(path), window_(parent) {
  // Translucent where the window system composites; the background is
  // painted black with alpha, so without compositing it shows plain black.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  grabGesture(Qt::PinchGesture);

  // Created before the dialog gets its geometry, because resizeEvent uses the button without a
  // check.
  closeButton_ = new ZoomCloseButton(this);
  connect(closeButton_, &QAbstractButton::clicked, this, &QDialog::reject);

  if (window_) window_->installEventFilter(this);
  followWindow();

  if (InteractiveImageEmbed::isHttp(path)) {
    // The loader is asked once, here. When it has no image the state stays loading rather than
    // missing, so the path is drawn dimmed.
    state_ = State::loading;
    if (webImage) {
      const QImage image = webImage();
      if (!image.isNull()) setImage(image);
    }
  } else {
    resolved_ = InteractiveImageEmbed::resolvedPath(path, assetDirectory);
    loadLocal(resolved_);
  }
}

NotesImageZoomDialog::~NotesImageZoomDialog() {
  if (window_) window_->removeEventFilter(this);
}

QImage NotesImageZoomDialog::readImage(const QString& resolved, int maxSide) {
  if (resolved.isEmpty()) return QImage();
  QImageReader reader(resolved);
  // Applies the orientation stored in the file, so that photos taken sideways appear upright.
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // Scales while decoding, which spares the memory of the full picture: 4000 x 3000 with a maxSide
  // of 1000 is read as 1000 x 750. With a maxSide of 0 or less, or a format that doesn't tell its
  // size beforehand, the picture is read in full.
  if (size.isValid() && maxSide > 0 && std::max(size.width(), size.height()) > maxSide) {
    reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
  }
  return reader.read();
}

void NotesImageZoomDialog::loadLocal(const QString& resolved) { setImage(readImage(resolved)); }

void NotesImageZoomDialog::setImage(const QImage& image) {
  image_ = image;
  state_ = image.isNull() ? State::missing : State::shown;
  full_ = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
  // The cached copy is recognised by its size alone, so it must go here, or a new picture drawn at
  // the same size would show the old one.
  scaled_ = QPixmap();
  zoom_ = 1;
  pan_ = QPointF();
  update();
}

QRect NotesImageZoomDialog::dialogGeometry(const QRect& windowArea) {
  const QRect inner = windowArea.adjusted(kWindowInset, kWindowInset, -kWindowInset, -kWindowInset);
  // A window smaller than twice the inset would give a negative size; one pixel is the least.
  return QRect(inner.topLeft(), QSize(std::max(1, inner.width()), std::max(1, inner.height())));
}

void NotesImageZoomDialog::followWindow() {
  QRect area;
  if (window_) {
    // The dialog is a top-level window, so the area has to be in screen coordinates.
    area = QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size());
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  } else {
    area = QRect(0, 0, 800, 600);
  }
  setGeometry(dialogGeometry(area));
}

bool NotesImageZoomDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event goes on to the window as usual.
  if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) followWindow();
  return QDialog::eventFilter(watched, event);
}

// --- geometry ---

QRectF NotesImageZoomDialog::fitRect(const QSizeF& imageSize, const QRectF& area) {
  // Also keeps the division below from meeting a zero width or height.
  if (imageSize.isEmpty() || area.isEmpty()) return QRectF();
  // The tighter axis decides, and small pictures are enlarged too: 400 x 200 in 800 x 600 gives
  // min(2, 3) = 2, so 800 x 400 with 100 free above and below.
  const qreal scale = std::min(area.width() / imageSize.width(), area.height() / imageSize.height());
  const QSizeF size = imageSize * scale;
  return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

qreal NotesImageZoomDialog::clampZoom(qreal zoom) {
  // std::clamp would let NaN through, and one such zoom would spoil every later one, since each is
  // computed from the last.
  if (!std::isfinite(zoom)) return 1;
  return std::clamp(zoom, kMinimumZoom, kMaximumZoom);
}

qreal NotesImageZoomDialog::zoomAfterWheel(qreal zoom, int angleDelta) {
  // A common wheel notch is 120, one full step. The exponent makes fine-grained wheels add up: two
  // events of 60 zoom as far as one of 120, and -120 undoes 120 unless a limit was hit.
  return clampZoom(zoom * std::pow(kZoomStep, angleDelta / 120.0));
}

QRectF NotesImageZoomDialog::fittedImageRect() const {
  if (image_.isNull()) return QRectF();
  return fitRect(QSizeF(image_.size()), QRectF(rect()));
}

QRectF NotesImageZoomDialog::rectFor(qreal zoom, const QPointF& pan) const {
  const QRectF fitted = fittedImageRect();
  if (fitted.isEmpty()) return QRectF();
  const QSizeF size = fitted.size() * zoom;
  const QPointF centre = QRectF(rect()).center() + pan;
  return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QRectF NotesImageZoomDialog::imageRect() const { return rectFor(zoom_, pan_); }

QPointF NotesImageZoomDialog::clampedPan(qreal zoom, const QPointF& pan) const {
  const QSizeF size = fittedImageRect().size() * zoom;
  // Larger than the dialog along an axis: its edges stay outside the
  // dialog's; smaller: it stays inside. Either way the centre may move half
  // the difference.
  const qreal limitX = std::abs(width() - size.width()) / 2;
  const qreal limitY = std::abs(height() - size.height()) / 2;
  return QPointF(std::clamp(pan.x(), -limitX, limitX), std::clamp(pan.y(), -limitY, limitY));
}

void NotesImageZoomDialog::zoomTo(qreal zoom, const QPointF& anchor) {
  const qreal next = clampZoom(zoom);
  // Compared after clamping, so zooming on at a limit neither moves the picture nor repaints.
  if (image_.isNull() || next == zoom_) return;
  // The image point under the anchor stays under it.
  const QRectF before = imageRect();
  const qreal ratio = next / zoom_;
  // With the anchor at x = 300, the left edge at 100 and a ratio of 2, the new left edge is 300 -
  // 200 * 2 = -100; the point 200 into the picture is now 400 into it, again at 300.
  const QPointF topLeft = anchor - (anchor - before.topLeft()) * ratio;
  const QSizeF size = before.size() * ratio;
  const QPointF centre = topLeft + QPointF(size.width() / 2, size.height() / 2);
  zoom_ = next;
  // The pan limits win over the anchor: where they cut in, the point under the pointer shifts.
  pan_ = clampedPan(zoom_, centre - QRectF(rect()).center());
  update();
}

void NotesImageZoomDialog::panBy(const QPointF& delta) {
  if (image_.isNull()) return;
  const QPointF next = clampedPan(zoom_, pan_ + delta);
  // Already at the edge, so there is nothing to repaint.
  if (next == pan_) return;
  pan_ = next;
  update();
}

// --- drawing ---

const QPixmap& NotesImageZoomDialog::scaledPixmap(const QSize& deviceSize) {
  if (scaled_.isNull() || scaled_.size() != deviceSize) {
    // Ignoring the aspect ratio gives exactly the requested size. Keeping it could end a pixel
    // short, and the size test above would then fail and rescale on every paint.
    scaled_ = QPixmap::fromImage(image_.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  return scaled_;
}

void NotesImageZoomDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Replace whatever is below with the translucent black, so the alpha is
  // exact on a composited desktop and the colour plain black without one.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), QColor(0, 0, 0, kBackgroundAlpha));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  if (state_ == State::shown) {
    const QRectF target = imageRect();
    const qreal ratio = devicePixelRatioF();
    // Counted in device pixels, so high-density screens stay sharp: a target of 400 x 300 at a
    // ratio of 2 needs 800 x 600.
    const QSize deviceSize = (target.size() * ratio).toSize();
    if (!deviceSize.isEmpty() && deviceSize.width() <= image_.width() && deviceSize.height() <= image_.height()) {
      // Drawn smaller than its pixels: scale once per size with smoothing,
      // so panning only moves the cached copy.
      painter.drawPixmap(target, scaledPixmap(deviceSize), QRectF(QPointF(0, 0), QSizeF(deviceSize)));
    } else {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawPixmap(target, full_, QRectF(full_.rect()));
    }
    return;
  }
  // Missing (or not yet loaded): the path as stored, centred in white.
  QFont font = painter.font();
  font.setPixelSize(14);
  painter.setFont(font);
  painter.setPen(state_ == State::missing ? QColor(Qt::white) : QColor(255, 255, 255, 150));
  const QRectF textArea = QRectF(rect()).adjusted(48, 48, -48, -48);
  // Paths and addresses may hold no spaces, so lines may break at any character.
  painter.drawText(textArea, Qt::AlignCenter | Qt::TextWrapAnywhere, path_);
}

void NotesImageZoomDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  closeButton_->move(width() - kCloseMargin - closeButton_->width(), kCloseMargin);
  closeButton_->raise();
  // The limits depend on the dialog's size, so a pan that was allowed before may now be too far.
  // The zoom stays, being relative to the fitted size.
  pan_ = clampedPan(zoom_, pan_);
}

// --- input ---

void NotesImageZoomDialog::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // Purely horizontal scrolling has no meaning here and is passed on, as is any scrolling without
  // a picture.
  if (delta == 0 || image_.isNull()) {
    event->ignore();
    return;
  }
  zoomTo(zoomAfterWheel(zoom_, delta), event->position());
  event->accept();
}

void NotesImageZoomDialog::keyPressEvent(QKeyEvent* event) {
  const QPointF centre = QRectF(rect()).center();
  switch (event->key()) {
    case Qt::Key_Plus:
    // Plus without Shift on many keyboards; the underscore below is likewise minus with Shift.
    case Qt::Key_Equal:
      zoomTo(zoom_ * kZoomStep, centre);
      event->accept();
      return;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      zoomTo(zoom_ / kZoomStep, centre);
      event->accept();
      return;
    case Qt::Key_0:
      zoom_ = 1;
      pan_ = QPointF();
      update();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);  // Escape rejects
  }
}

void NotesImageZoomDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QDialog::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  // A press may still become a click or a drag; mouseMoveEvent decides by the distance moved.
  dragging_ = false;
  pressPos_ = lastPos_ = event->position();
  event->accept();
}

void NotesImageZoomDialog::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const QPointF pos = event->position();
  // Until the threshold is reached lastPos_ stays at the press, so the first pan covers the whole
  // distance and the picture catches up with the pointer.
  if (!dragging_ && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
  }
  if (dragging_) {
    panBy(pos - lastPos_);
    lastPos_ = pos;
  }
  event->accept();
}

void NotesImageZoomDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    QDialog::mouseReleaseEvent(event);
    return;
  }
  // Has to be read before the flags are cleared. While no picture is shown its rectangle is empty,
  // so a click anywhere on the dialog counts as beside it.
  const bool click = !dragging_;
  pressed_ = dragging_ = false;
  unsetCursor();
  event->accept();
  // A click beside the image closes, as a click outside a dialog would.
  if (click && !imageRect().contains(event->position())) reject();
}

bool NotesImageZoomDialog::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The value is the change since the last event, not a total: 0.1 at a zoom of 2 gives 2.2.
      zoomTo(zoom_ * (1 + gesture->value()), gesture->position());
      return true;
    }
  } else if (event->type() == QEvent::Gesture) {
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        // The factor is applied to the current zoom step by step, and the centre is mapped from
        // screen coordinates because zoomTo expects the dialog's own.
        zoomTo(zoom_ * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
      }
      gestures->accept(pinch);
      return true;
    }
  }
  return QDialog::event(event);
}
