#include "app/PictureView.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QtMath>
#include <utility>

#include "app/ColorSwatch.h"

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

QImage ToImage(const zs::PictureBuffer& picture) {
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* src = picture.Row(y);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < picture.Width(); ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
  }
  return image;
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
  pixmap_ = picture.Empty() ? QPixmap() : QPixmap::fromImage(ToImage(picture));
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

void PictureView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect exposed = event->rect();
  const QRect picturePart = exposed & pixmap_.rect();
  if (!picturePart.isEmpty()) p.drawPixmap(picturePart.topLeft(), pixmap_, picturePart);
  for (const QRect& r : QRegion(exposed).subtracted(QRegion(picturePart)))
    p.fillRect(r, palette().window());

  p.setBrush(Qt::NoBrush);
  QPen pen(Qt::white, 0, Qt::SolidLine);
  pen.setCosmetic(true);
  p.setPen(pen);
  DrawOutline(p, left_, top_, right_, bottom_);
  DrawOutline(p, left_ + 1, top_ + 1, right_ + 1, bottom_ + 1);
  pen.setStyle(Qt::DotLine);
  pen.setColor(ToQColor(frameColor_));
  p.setPen(pen);
  DrawOutline(p, left_, top_, right_, bottom_);
  DrawOutline(p, left_ + 1, top_ + 1, right_ + 1, bottom_ + 1);
}

void PictureView::mousePressEvent(QMouseEvent* event) {
  emit MouseDown(event->button(), event->modifiers(), PixelOf(event->position().x()),
                 PixelOf(event->position().y()));
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMove(event->buttons(), event->modifiers(), PixelOf(event->position().x()),
                 PixelOf(event->position().y()));
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
  emit MouseUp(event->button(), event->modifiers(), PixelOf(event->position().x()),
               PixelOf(event->position().y()));
}

// The second press of a double click already arrives as a press of its own.
// The second press of a quick double click is a press like any other: a second
// Shift+click takes a second colour, a second press on an edge drags it.
void PictureView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
