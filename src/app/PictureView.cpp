#include "app/PictureView.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QtMath>
#include <utility>

#include "render/QtColor.h"
#include "render/ResultPicture.h"

namespace {

// The outline of (left, top, right, bottom) with right and bottom exclusive: the
// pixels of columns left and right - 1 and of rows top and bottom - 1. An empty
// rectangle draws nothing; swapped edges are put in order first.
void DrawOutline(QPainter& p, int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return;
  // A cosmetic one-pixel pen on integer points covers exactly the pixels named.
  const QPoint corners[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
  p.drawPolygon(corners, 4);
}

int PixelOf(qreal coordinate) { return qFloor(coordinate); }

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted: the picture, and the window colour beside it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  resize(kEmptySide, kEmptySide);
}

void PictureView::SetPicture(const zs::PictureBuffer& picture) {
  pixmap_ = picture.Empty() ? QPixmap() : QPixmap::fromImage(zs::PictureImage(picture));
  resize(picture.Width(), picture.Height());
  update();
}

void PictureView::SetFrame(int left, int top, int right, int bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  update();
}

void PictureView::SetFrameColor(zs::TColor colour) {
  frameColor_ = colour;
  update();
}

void PictureView::SetOverlay(const QImage& overlay, qreal opacity) {
  if (overlay.isNull() && overlay_.isNull()) return;
  overlay_ = overlay;
  overlayOpacity_ = opacity;
  update();
}

void PictureView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect exposed = event->rect();
  const QRect picturePart = exposed & pixmap_.rect();
  if (!picturePart.isEmpty()) p.drawPixmap(picturePart.topLeft(), pixmap_, picturePart);
  const QRect overlayPart = picturePart & overlay_.rect();
  if (!overlayPart.isEmpty()) {
    p.setOpacity(overlayOpacity_);
    p.drawImage(overlayPart.topLeft(), overlay_, overlayPart);
    p.setOpacity(1);
  }
  for (const QRect& r : QRegion(exposed).subtracted(QRegion(picturePart))) p.fillRect(r, palette().window());

  p.setBrush(Qt::NoBrush);
  QPen pen(Qt::white, 0, Qt::SolidLine);
  pen.setCosmetic(true);
  p.setPen(pen);
  DrawOutline(p, left_, top_, right_, bottom_);
  DrawOutline(p, left_ + 1, top_ + 1, right_ + 1, bottom_ + 1);
  pen.setStyle(Qt::DotLine);
  pen.setColor(zs::ToQColor(frameColor_));
  p.setPen(pen);
  DrawOutline(p, left_, top_, right_, bottom_);
  DrawOutline(p, left_ + 1, top_ + 1, right_ + 1, bottom_ + 1);

  if (legendDrag_) {
    // White under black dashes, visible on any bar.
    QPen line(Qt::white, 0, Qt::SolidLine);
    line.setCosmetic(true);
    p.setPen(line);
    p.drawLine(dragFrom_, dragTo_);
    line.setColor(Qt::black);
    line.setStyle(Qt::DashLine);
    p.setPen(line);
    p.drawLine(dragFrom_, dragTo_);
  }
}

void PictureView::mousePressEvent(QMouseEvent* event) {
  const QPoint at(PixelOf(event->position().x()), PixelOf(event->position().y()));
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    legendDrag_ = true;
    dragFrom_ = dragTo_ = at;
    update();
    return;
  }
  emit MouseDown(event->button(), event->modifiers(), PixelOf(event->position().x()),
                 PixelOf(event->position().y()));
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
  if (legendDrag_) {
    const QRect before = QRect(dragFrom_, dragTo_).normalized();
    dragTo_ = QPoint(PixelOf(event->position().x()), PixelOf(event->position().y()));
    update((before | QRect(dragFrom_, dragTo_).normalized()).adjusted(-2, -2, 2, 2));
  }
  emit MouseMove(event->buttons(), event->modifiers(), PixelOf(event->position().x()),
                 PixelOf(event->position().y()));
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
  if (legendDrag_ && event->button() == Qt::LeftButton) {
    legendDrag_ = false;
    dragTo_ = QPoint(PixelOf(event->position().x()), PixelOf(event->position().y()));
    update();
    emit LegendDragged(dragFrom_, dragTo_);
    return;
  }
  emit MouseUp(event->button(), event->modifiers(), PixelOf(event->position().x()),
               PixelOf(event->position().y()));
}

// The second press of a double click already arrives as a press of its own.
// The second press of a quick double click is a press like any other: a second
// Shift+click takes a second colour, a second press on an edge drags it.
void PictureView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
