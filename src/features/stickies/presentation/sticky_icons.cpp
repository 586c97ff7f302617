/*
 * Draws the sticky board's icons as strokes at run time. stickyIcon prepares a transparent pixmap,
 * a scaled painter and a round pen; draw then adds the strokes of the requested kind in a fixed 24
 * x 24 box, so one set of coordinates serves any size. Colour, pen and scale have to be set before
 * draw, which changes none of them.
 */
#include "features/stickies/presentation/sticky_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Draws the icon in a 24 x 24 box.
void draw(QPainter& p, StickyIconKind kind) {
  // There is no default branch: a new kind needs its own case here, or its icon comes out blank.
  switch (kind) {
    case StickyIconKind::plus:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case StickyIconKind::minus:
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case StickyIconKind::sweep: {
      // A broom: the handle, the head and its bristles.
      p.drawLine(QPointF(17, 3), QPointF(12.5, 11));
      QPainterPath head;
      head.moveTo(8, 11);
      head.lineTo(17, 11);
      head.lineTo(19, 20);
      head.lineTo(5, 20);
      head.closeSubpath();
      p.drawPath(head);
      p.drawLine(QPointF(9.5, 15), QPointF(9, 20));
      p.drawLine(QPointF(12.5, 15), QPointF(12.5, 20));
      p.drawLine(QPointF(15.5, 15), QPointF(16, 20));
      break;
    }
    case StickyIconKind::centerFocus:
      p.drawEllipse(QPointF(12, 12), 3, 3);
      p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
      p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
      p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
      p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
      break;
    case StickyIconKind::openFull:
      p.drawLine(QPointF(5, 19), QPointF(19, 5));
      p.drawPolyline(QPolygonF({QPointF(13, 5), QPointF(19, 5), QPointF(19, 11)}));
      p.drawPolyline(QPolygonF({QPointF(5, 13), QPointF(5, 19), QPointF(11, 19)}));
      break;
    case StickyIconKind::closeFull:
      p.drawLine(QPointF(4, 20), QPointF(10.5, 13.5));
      p.drawPolyline(QPolygonF({QPointF(5, 13.5), QPointF(10.5, 13.5), QPointF(10.5, 19)}));
      p.drawLine(QPointF(20, 4), QPointF(13.5, 10.5));
      p.drawPolyline(QPolygonF({QPointF(13.5, 5), QPointF(13.5, 10.5), QPointF(19, 10.5)}));
      break;
    case StickyIconKind::deleteOutline: {
      p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
      p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(15, 6.5)}));
      // Left open at the top, where the lid line drawn first closes the shape.
      QPainterPath body;
      body.moveTo(6.5, 6.5);
      body.lineTo(7.5, 20);
      body.lineTo(16.5, 20);
      body.lineTo(17.5, 6.5);
      p.drawPath(body);
      p.drawLine(QPointF(10.5, 10), QPointF(10.5, 16.5));
      p.drawLine(QPointF(13.5, 10), QPointF(13.5, 16.5));
      break;
    }
  }
}

}  // namespace

QIcon stickyIcon(StickyIconKind kind, const QColor& color, int size) {
  const qreal ratio = 2;
  // Twice the logical size for sharper edges on dense screens: size 17 gives 34 x 34 device
  // pixels, while the ratio lets the painter go on counting in 17.
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The scale applies to the pen as well: at size 18 the width of 1.8 becomes 1.8 * 18 / 24 = 1.35
  // logical pixels.
  p.scale(size / 24.0, size / 24.0);
  QPen pen(color, 1.8);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  draw(p, kind);
  p.end();
  return QIcon(pixmap);
}
