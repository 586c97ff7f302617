/*
 * Strokes each icon with QPainter onto a transparent pixmap, turns hex tones with an opacity into
 * a QColor or style-sheet text, and keeps an eliding label in step with its width. The label
 * stores the whole text in full_ and hands QLabel just the cut form, which refresh() works out
 * again after a new text or a resize. New text has to go through setFullText, since the next
 * refresh replaces whatever setText put there.
 */
#include "features/schedule/presentation/schedule_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace schedule_style {

QIcon icon(Icon kind, const QColor& color) {
  const qreal ratio = 2.0;
  // The pixmap has 32 x 32 device pixels, but with a ratio of 2 the painter works in 16 x 16
  // logical units, so the coordinates below run from 0 to 16.
  QPixmap pixmap(QSize(16, 16) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (kind) {
    case Icon::chevronLeft:
      p.drawPolyline(QPolygonF({QPointF(10, 3), QPointF(5, 8), QPointF(10, 13)}));
      break;
    case Icon::chevronRight:
      p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(11, 8), QPointF(6, 13)}));
      break;
    case Icon::search:
      p.drawEllipse(QPointF(7, 7), 4.5, 4.5);
      p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
      break;
    case Icon::close:
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    case Icon::plus:
      p.drawLine(QPointF(8, 3), QPointF(8, 13));
      p.drawLine(QPointF(3, 8), QPointF(13, 8));
      break;
    case Icon::clock:
      p.drawEllipse(QPointF(8, 8), 6, 6);
      p.drawPolyline(QPolygonF({QPointF(8, 4.5), QPointF(8, 8), QPointF(10.5, 9.5)}));
      break;
    case Icon::bell: {
      QPainterPath path;
      path.moveTo(3.5, 12);
      path.lineTo(12.5, 12);
      path.cubicTo(11, 10.5, 11.5, 9, 11.5, 7);
      path.cubicTo(11.5, 4.5, 10, 3, 8, 3);
      path.cubicTo(6, 3, 4.5, 4.5, 4.5, 7);
      path.cubicTo(4.5, 9, 5, 10.5, 3.5, 12);
      p.drawPath(path);
      p.drawLine(QPointF(7, 14), QPointF(9, 14));
      break;
    }
    case Icon::openInNew:
      p.drawPolyline(QPolygonF({QPointF(7, 3.5), QPointF(3.5, 3.5), QPointF(3.5, 12.5), QPointF(12.5, 12.5),
                                QPointF(12.5, 9)}));
      p.drawPolyline(QPolygonF({QPointF(9.5, 3.5), QPointF(12.5, 3.5), QPointF(12.5, 6.5)}));
      p.drawLine(QPointF(12.5, 3.5), QPointF(7.5, 8.5));
      break;
  }
  return QIcon(pixmap);
}

QColor withAlpha(const QString& hex, double alpha) {
  QColor color(hex);
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Opacity is rounded to a whole number out of 255: 0.5 gives 127.5 + 0.5, written as 128.
QString rgba(const QString& hex, double alpha) {
  const QColor color(hex);
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(static_cast<int>(alpha * 255 + 0.5));
}

}  // namespace schedule_style

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) { setFullText(text); }

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(QString());
  refresh();
}

// Caps the width at 24 px so a layout can squeeze the label below the width of its text and leave
// the cutting to refresh().
QSize ElidedLabel::minimumSizeHint() const {
  QSize hint = QLabel::minimumSizeHint();
  hint.setWidth(std::min(hint.width(), 24));
  return hint;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refresh();
}

void ElidedLabel::refresh() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(width(), 1));
  // Equal text is skipped: setText updates the label's geometry, which could bring another resize
  // back here.
  if (shown != text()) QLabel::setText(shown);
}
