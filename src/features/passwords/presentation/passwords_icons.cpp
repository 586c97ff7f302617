/*
 * Paints line icons from strokes given in code. The icon function prepares a transparent pixmap
 * and a round-ended pen, and draw adds the strokes of the chosen glyph, so colour and line width
 * are set in one place and the shapes carry only coordinates. Nothing is cached: each call paints
 * a new pixmap.
 */
#include "features/passwords/presentation/passwords_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace passwords_icons {

namespace {

// Draws on a 32 x 32 canvas.
void draw(QPainter& p, Glyph glyph) {
  // There is no default branch: a glyph added to the enum without a case here would come out as an
  // empty, transparent icon.
  switch (glyph) {
    case Glyph::lock:
    case Glyph::unlock: {
      p.drawRoundedRect(QRectF(7, 14, 18, 14), 3, 3);
      QPainterPath shackle;
      shackle.moveTo(11, 14);
      shackle.lineTo(11, 10);
      // A negative sweep runs clockwise in Qt, so the arc goes from (11, 10) over the top to (21,
      // 10). The right leg then reaches the body's top edge at 14 for lock, or ends at 9 for
      // unlock, 5 units above it.
      shackle.arcTo(QRectF(11, 4, 10, 12), 180, -180);
      shackle.lineTo(21, glyph == Glyph::lock ? 14 : 9);
      p.drawPath(shackle);
      p.drawLine(QPointF(16, 19.5), QPointF(16, 22.5));
      break;
    }
    case Glyph::key:
      p.drawEllipse(QRectF(4, 10, 12, 12));
      p.drawLine(QPointF(16, 16), QPointF(28, 16));
      p.drawLine(QPointF(24, 16), QPointF(24, 21));
      p.drawLine(QPointF(28, 16), QPointF(28, 20));
      break;
    case Glyph::plus:
      p.drawLine(QPointF(16, 7), QPointF(16, 25));
      p.drawLine(QPointF(7, 16), QPointF(25, 16));
      break;
    case Glyph::copy:
      p.drawRoundedRect(QRectF(11, 11, 14, 16), 2, 2);
      p.drawPolyline(QPolygonF({QPointF(7, 21), QPointF(7, 6), QPointF(19, 6)}));
      break;
    case Glyph::search:
      p.drawEllipse(QRectF(6, 6, 15, 15));
      p.drawLine(QPointF(19, 19), QPointF(26, 26));
      break;
    case Glyph::eye:
    case Glyph::eyeOff: {
      QPainterPath lid;
      lid.moveTo(4, 16);
      // The curve gets only halfway to its control point: from 16 towards 4 it peaks at y = 10,
      // which leaves room for the circle between 12 and 20.
      lid.quadTo(16, 4, 28, 16);
      lid.quadTo(16, 28, 4, 16);
      p.drawPath(lid);
      p.drawEllipse(QPointF(16, 16), 4, 4);
      if (glyph == Glyph::eyeOff) p.drawLine(QPointF(6, 26), QPointF(26, 6));
      break;
    }
    case Glyph::upgrade:
      p.drawLine(QPointF(16, 26), QPointF(16, 7));
      p.drawPolyline(QPolygonF({QPointF(9, 14), QPointF(16, 7), QPointF(23, 14)}));
      break;
    case Glyph::wand:
      p.drawLine(QPointF(6, 26), QPointF(20, 12));
      p.drawLine(QPointF(23, 5), QPointF(23, 11));
      p.drawLine(QPointF(20, 8), QPointF(26, 8));
      p.drawLine(QPointF(27, 14), QPointF(27, 18));
      p.drawLine(QPointF(25, 16), QPointF(29, 16));
      break;
    case Glyph::folder: {
      QPainterPath path;
      path.moveTo(4, 9);
      path.lineTo(13, 9);
      path.lineTo(15, 12);
      path.lineTo(28, 12);
      path.lineTo(28, 25);
      path.lineTo(4, 25);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case Glyph::file:
      p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(19, 4), QPointF(25, 10), QPointF(25, 28), QPointF(8, 28)}));
      p.drawPolyline(QPolygonF({QPointF(19, 4), QPointF(19, 10), QPointF(25, 10)}));
      break;
    case Glyph::openInNew:
      p.drawPolyline(QPolygonF({QPointF(14, 7), QPointF(7, 7), QPointF(7, 25), QPointF(25, 25), QPointF(25, 18)}));
      p.drawLine(QPointF(15, 17), QPointF(26, 6));
      p.drawPolyline(QPolygonF({QPointF(19, 6), QPointF(26, 6), QPointF(26, 13)}));
      break;
  }
}

}  // namespace

QIcon icon(Glyph glyph, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter, glyph);
  }
  // Set only after painting has ended. On a pixmap that already had ratio 2 the painter would
  // double its coordinates, and the 32-unit drawing would run off the edge.
  pixmap.setDevicePixelRatio(2.0);
  return QIcon(pixmap);
}

}  // namespace passwords_icons
