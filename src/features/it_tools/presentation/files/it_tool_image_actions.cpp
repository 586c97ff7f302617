/*
 * Shows result images in a card-sized label and in a zoomable preview dialog, and runs the menu
 * actions on the image file behind them. The label emits signals, and its owner answers them with
 * showPreview or showContextMenu. The dialog holds the path list and the current index, and has
 * its zoom view load one file at a time. A right click in the view travels up as a signal, gains
 * the current path in the dialog and ends in the same showContextMenu, which hands the choice to
 * runAction. Preview and copy both decode through readUpright, so they agree on orientation.
 */
#include "features/it_tools/presentation/files/it_tool_image_actions.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/it_tools/infrastructure/pdf/pdf_image_converter.h"
#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/shell_context.h"

namespace {

QToolButton* toolButton(const QString& text, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 16px; padding: 4px 8px; }"
                                       "QToolButton:disabled { color: #666; }"));
  return button;
}

}  // namespace

void ItToolImageLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A pressed widget keeps receiving the mouse, so the release can arrive from outside it.
  // Dragging off the label before letting go therefore cancels the click.
  if (!rect().contains(event->position().toPoint())) return;
  if (event->button() == Qt::LeftButton) emit clicked();
  if (event->button() == Qt::RightButton) emit contextMenuRequested(event->globalPosition().toPoint());
}

void ItToolImageLabel::setFittedImage(const QPixmap& image, const QSize& limit) {
  fitted_ = image;
  limit_ = limit;
  // Text left from an earlier failed load is removed. With a null image the text stays, because
  // paintEvent then falls back to plain QLabel drawing and the caller may want a message there.
  if (!image.isNull()) QLabel::setText(QString());
  // sizeHint() depends on the two fields just set, so the layout has to ask for it again; update()
  // alone would only repaint.
  updateGeometry();
  update();
}

QSize ItToolImageLabel::sizeHint() const {
  // Without a picture the label's text decides the size.
  if (fitted_.isNull()) return QLabel::sizeHint();
  const QSize natural = fitted_.deviceIndependentSize().toSize();
  return natural.boundedTo(limit_).expandedTo(QSize(1, 1)).scaled(natural.boundedTo(limit_), Qt::KeepAspectRatio);
}

void ItToolImageLabel::paintEvent(QPaintEvent* event) {
  if (fitted_.isNull()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect area = contentsRect();
  const QSizeF natural = fitted_.deviceIndependentSize();
  QSizeF shown = natural;
  // Both steps can only shrink the picture: first to the limit, then to the room the layout really
  // gave. With limit 420x420 and a 300x300 area, a 420x297 picture passes the first test unchanged
  // and becomes about 300x212 in the second.
  if (shown.width() > limit_.width() || shown.height() > limit_.height()) {
    shown = shown.scaled(QSizeF(limit_), Qt::KeepAspectRatio);
  }
  if (shown.width() > area.width() || shown.height() > area.height()) {
    shown = shown.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
  }
  const QRectF target(area.x() + (area.width() - shown.width()) / 2.0,
                      area.y() + (area.height() - shown.height()) / 2.0, shown.width(), shown.height());
  // The target is in logical units while the source rectangle is in the pixmap's own pixels, so
  // the whole picture is drawn at any device pixel ratio.
  painter.drawPixmap(target, fitted_, QRectF(fitted_.rect()));
}

// --- zoom view ---

ItToolImageZoomView::ItToolImageZoomView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("itToolImageZoomView"));
  setMinimumSize(120, 120);
}

void ItToolImageZoomView::setImageFile(const QString& path) {
  // A failed read leaves image_ null, which paintEvent turns into the message. The previous
  // picture is not kept.
  image_ = it_tool_images::readUpright(path);
  resetZoom();
}

void ItToolImageZoomView::zoomBy(double factor) {
  // The dialog's factors 1.25 and 0.8 are reciprocal, so zooming in and out once returns to the
  // start unless a limit was hit. From 1.0, nine steps in give about 7.45 and the tenth stops at
  // 8.0.
  scale_ = std::clamp(scale_ * factor, kMinimumScale, kMaximumScale);
  // The old pan was limited for the old scale, so it is dropped rather than carried over.
  pan_ = QPointF();
  update();
}

void ItToolImageZoomView::resetZoom() {
  scale_ = 1.0;
  pan_ = QPointF();
  update();
}

QRectF ItToolImageZoomView::contentRect(const QPointF& pan) const {
  if (image_.isNull()) return QRectF();
  // Fitted and centred at scale 1; the zoom scales the whole view content
  // about the top-left corner.
  const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  // A 800x400 image in a 400x300 view is fitted to 400x200 at (0, 50). At scale 2 the offset
  // doubles as well, giving 800x400 at (0, 100) before the pan is added.
  const QRectF base(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  return QRectF(base.topLeft() * scale_ + pan, base.size() * scale_);
}

QPointF ItToolImageZoomView::clampedPan(const QPointF& pan) const {
  // Measured without any pan, so the bounds below are direct limits for the pan value.
  const QRectF content = contentRect(QPointF());
  if (content.isNull()) return QPointF();
  // The content may leave the view by at most the margin on every side.
  const double minX = -kPanMargin - content.left() - std::max(0.0, content.width() - width());
  // For content at least as wide as the view, the std::max terms change the limit to a gap of at
  // most the margin. With a 400 wide view and content from 0 to 800, x runs from -640 (right edge
  // at 160) to 240 (left edge at 240).
  const double maxX = kPanMargin + width() - content.right() + std::max(0.0, content.width() - width());
  const double minY = -kPanMargin - content.top() - std::max(0.0, content.height() - height());
  const double maxY = kPanMargin + height() - content.bottom() + std::max(0.0, content.height() - height());
  // std::clamp requires its lower bound not to exceed the upper one; sorting each pair guarantees
  // that.
  return QPointF(std::clamp(pan.x(), std::min(minX, maxX), std::max(minX, maxX)),
                 std::clamp(pan.y(), std::min(minY, maxY), std::max(minY, maxY)));
}

void ItToolImageZoomView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (image_.isNull()) {
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("无法预览图片。"));
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(contentRect(pan_), image_);
}

void ItToolImageZoomView::mousePressEvent(QMouseEvent* event) {
  // A right press leaves the drag anchor alone. Any other button sets it, but mouseMoveEvent pans
  // only while the left one is held.
  if (event->button() == Qt::RightButton) {
    emit contextMenuRequested(event->globalPosition().toPoint());
    return;
  }
  dragStart_ = event->position();
  panAtDragStart_ = pan_;
}

void ItToolImageZoomView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  // The pan is computed from the drag's start and not from the last move. Pulling past the limit
  // and coming back therefore returns the image to the same place under the pointer.
  pan_ = clampedPan(panAtDragStart_ + event->position() - dragStart_);
  update();
}

// --- dialog ---

ItToolImagePreviewDialog::ItToolImagePreviewDialog(const QStringList& imagePaths, int initialIndex, QWidget* parent)
    : QDialog(parent), paths_(imagePaths) {
  setObjectName(QStringLiteral("itToolImagePreviewDialog"));
  setWindowFlag(Qt::FramelessWindowHint);
  // Needed for the half-transparent colour in paintEvent to let the window behind show through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(22, 22, 22, 22);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("itToolPreviewPanel"));
  panel->setStyleSheet(QStringLiteral("QWidget#itToolPreviewPanel { background: #111316; border-radius: 8px; }"));
  outer->addWidget(panel);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(8, 0, 8, 8);
  auto* bar = new QWidget(panel);
  bar->setFixedHeight(48);
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(0, 0, 0, 0);
  previous_ = toolButton(QStringLiteral("‹"), QStringLiteral("上一张"), bar);
  position_ = new QLabel(bar);
  position_->setFixedWidth(100);
  position_->setAlignment(Qt::AlignCenter);
  position_->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
  next_ = toolButton(QStringLiteral("›"), QStringLiteral("下一张"), bar);
  auto* zoomOut = toolButton(QStringLiteral("−"), QStringLiteral("缩小"), bar);
  auto* reset = toolButton(QStringLiteral("⟲"), QStringLiteral("重置缩放"), bar);
  auto* zoomIn = toolButton(QStringLiteral("+"), QStringLiteral("放大"), bar);
  auto* close = toolButton(QStringLiteral("×"), QStringLiteral("关闭"), bar);
  h->addWidget(previous_);
  h->addWidget(position_);
  h->addWidget(next_);
  h->addStretch(1);
  h->addWidget(zoomOut);
  h->addWidget(reset);
  h->addWidget(zoomIn);
  h->addSpacing(8);
  h->addWidget(close);
  v->addWidget(bar);
  view_ = new ItToolImageZoomView(panel);
  v->addWidget(view_, 1);
  connect(previous_, &QToolButton::clicked, this, [this] { showIndex(index_ - 1); });
  connect(next_, &QToolButton::clicked, this, [this] { showIndex(index_ + 1); });
  connect(zoomOut, &QToolButton::clicked, view_, [this] { view_->zoomBy(0.8); });
  connect(zoomIn, &QToolButton::clicked, view_, [this] { view_->zoomBy(1.25); });
  connect(reset, &QToolButton::clicked, view_, &ItToolImageZoomView::resetZoom);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  connect(view_, &ItToolImageZoomView::contextMenuRequested, this,
          [this](const QPoint& at) { emit imageContextMenuRequested(paths_.value(index_), at); });
  // showIndex() ignores the index that is already current. With the default 0, opening on the
  // first image would load nothing, so an impossible index is set first.
  index_ = -1;
  const int last = static_cast<int>(paths_.size()) - 1;
  // std::max keeps the clamp range valid for an empty list, where last is -1. showIndex(0) then
  // returns at its range check.
  showIndex(std::clamp(initialIndex, 0, std::max(0, last)));
}

void ItToolImagePreviewDialog::showIndex(int target) {
  // Paging does not wrap around, and the two arrow buttons can pass index_ - 1 or index_ + 1
  // without checking.
  if (target < 0 || target >= paths_.size() || target == index_) return;
  index_ = target;
  view_->setImageFile(paths_[index_]);
  position_->setText(QStringLiteral("%1 / %2").arg(index_ + 1).arg(paths_.size()));
  previous_->setEnabled(index_ > 0);
  next_->setEnabled(index_ < paths_.size() - 1);
}

void ItToolImagePreviewDialog::paintEvent(QPaintEvent*) {
  // The barrier: black at 87 % over the window.
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 222));
}

// --- actions ---

namespace it_tool_images {

QImage readUpright(const QString& path) {
  QImageReader reader(path);
  // Has to be set before read(), which applies the orientation while decoding.
  reader.setAutoTransform(true);
  return reader.read();
}

void showPreview(ItToolsRouteSession& session, QWidget* context, const QStringList& paths, int index) {
  if (paths.isEmpty()) return;
  // The dialog's menu handler goes through this pointer for as long as the dialog is open, so the
  // session has to outlive it.
  ItToolsRouteSession* s = &session;
  session.shell().showDialogWithManagedTextControllers(context, [s, context, paths, index](QWidget* parent) {
    auto* dialog = new ItToolImagePreviewDialog(paths, index, parent);
    // Covers the whole parent window, so that the dark backdrop lies over all of it.
    if (QWidget* window = parent ? parent->window() : nullptr) dialog->setGeometry(window->geometry());
    QObject::connect(dialog, &ItToolImagePreviewDialog::imageContextMenuRequested, dialog,
                     [s, dialog](const QString& path, const QPoint& at) { showContextMenu(*s, dialog, path, at); });
    return dialog;
  });
}

void showContextMenu(ItToolsRouteSession& session, QWidget* context, const QString& path,
                     const QPoint& globalPosition) {
  QMenu menu(context);
  menu.setObjectName(QStringLiteral("itToolImageMenu"));
  QAction* copy = menu.addAction(QStringLiteral("复制图片"));
  QAction* saveAs = menu.addAction(QStringLiteral("另存为..."));
  menu.addSeparator();
  menu.addAction(QStringLiteral("在文件夹中显示"));
  QPointer<QWidget> guard(context);
  QAction* chosen = menu.exec(globalPosition);
  // exec() runs its own event loop, so other code can run before it returns. The action starts
  // only if an entry was picked and the context still exists.
  if (!chosen || !guard) return;
  // The third entry is not compared: whatever is neither copy nor save-as counts as reveal. A new
  // entry needs its own test here.
  runAction(session, context,
            path, chosen == copy ? ImageAction::copy : chosen == saveAs ? ImageAction::saveAs : ImageAction::reveal);
}

void runAction(ItToolsRouteSession& session, QWidget* context, const QString& path, ImageAction action) {
  ShellContext& shell = session.shell();
  switch (action) {
    case ImageAction::copy: {
      const QImage image = it_tool_images::readUpright(path);
      // A null image is not passed on, so a failed decode does not replace what was copied before.
      if (!image.isNull()) session.copyImage(image);
      shell.showPlanMessage(context, image.isNull() ? QStringLiteral("复制图片失败。") : QStringLiteral("图片已复制。"));
      return;
    }
    case ImageAction::saveAs: {
      const std::optional<QString> folder = it_tool_files::pickExportDirectory();
      // No folder means the picker was cancelled, which ends silently. The shell is checked after
      // the picker because it may have gone while that was open.
      if (!folder || !shell.isMounted()) return;
      const PdfImageExportResult result = PdfImageConverter::exportSingleImage(path, *folder);
      shell.showPlanMessage(context, result.message);
      return;
    }
    case ImageAction::reveal:
      // A failed reveal is reported by exception, which becomes a message here instead of leaving
      // the menu handler.
      try {
        shell.revealPathInSystem(path);
      } catch (const std::exception&) {
        shell.showPlanMessage(context, QStringLiteral("图片或导出文件夹不存在。"));
      }
      return;
  }
}

}  // namespace it_tool_images
