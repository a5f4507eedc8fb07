#include "app/ButtonGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSide = 16;

QPixmap Blank() {
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// An arrow from the centre towards the corner at (cornerX, cornerY).
void CornerArrow(QPainter& p, int cornerX, int cornerY) {
  const int dx = cornerX < 8 ? 1 : -1;
  const int dy = cornerY < 8 ? 1 : -1;
  p.drawLine(QPoint(cornerX + 4 * dx, cornerY + 4 * dy), QPoint(cornerX, cornerY));
  const QPoint head[3] = {{cornerX, cornerY}, {cornerX + 4 * dx, cornerY}, {cornerX, cornerY + 4 * dy}};
  p.drawPolygon(head, 3);
}

}  // namespace

QIcon ThickFrameGlyph() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.fillRect(2, 2, 12, 12, Qt::black);
  p.fillRect(5, 5, 6, 6, Qt::white);
  return QIcon(pixmap);
}

QIcon CornerArrowsGlyph() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::black);
  CornerArrow(p, 1, 1);
  CornerArrow(p, 14, 1);
  CornerArrow(p, 1, 14);
  CornerArrow(p, 14, 14);
  return QIcon(pixmap);
}

QIcon HammerWrenchGlyph() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Wrench: a handle from bottom left to top right, an open jaw at the top.
  p.setPen(QPen(QColor(90, 90, 100), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 13), QPointF(10.5, 5.5));
  p.setPen(QPen(QColor(90, 90, 100), 2.0));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(9, 1.5, 5.5, 5.5), 200 * 16, 250 * 16);
  // Hammer: a wooden handle from bottom right to top left, a head across it.
  p.setPen(QPen(QColor(150, 90, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(13, 13), QPointF(5, 5));
  QPainterPath head;
  head.moveTo(1.5, 5.5);
  head.lineTo(5.5, 1.5);
  head.lineTo(8.0, 4.0);
  head.lineTo(4.0, 8.0);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  p.drawPath(head);
  return QIcon(pixmap);
}
