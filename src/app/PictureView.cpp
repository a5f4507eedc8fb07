#include "app/PictureView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QtMath>
#include <algorithm>
#include <cmath>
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

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted: the picture, and the window colour beside it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  resize(kEmptySide, kEmptySide);
}

void PictureView::SetPicture(const zs::PictureBuffer& picture) {
  SetPictureImage(picture.Empty() ? QImage() : zs::PictureImage(picture));
}

void PictureView::SetPictureImage(const QImage& image) {
  image_ = image;
  Resize();
  update();
}

void PictureView::SetZoom(double zoom) {
  if (zoom == zoom_) return;
  zoom_ = zoom;
  if (!image_.isNull()) Resize();
  update();
}

QSize PictureView::ZoomedSize() const {
  // Enlarged, the last pixels show whole; shrunk, the screen pixels that a picture
  // pixel covers only in part are left out (a smoothed one would read beyond it).
  auto side = [this](int n) { return zoom_ >= 1 ? qCeil(n * zoom_) : std::max(1, qFloor(n * zoom_)); };
  return image_.isNull() ? QSize(0, 0) : QSize(side(image_.width()), side(image_.height()));
}

void PictureView::Resize() { resize(ZoomedSize()); }

QPoint PictureView::PicturePixel(QPointF viewPoint) const {
  return {qFloor(viewPoint.x() / zoom_), qFloor(viewPoint.y() / zoom_)};
}

QPointF PictureView::ViewPoint(QPointF picturePoint) const { return picturePoint * zoom_; }

int PictureView::ViewEdge(int v) const { return zoom_ == 1 ? v : qFloor(v * zoom_); }

void PictureView::SetFrame(const zs::FieldRect& field) {
  frame_ = field;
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
  if (zoom_ == 1) {
    const QRect picturePart = exposed & image_.rect();
    if (!picturePart.isEmpty()) p.drawImage(picturePart.topLeft(), image_, picturePart);
    const QRect overlayPart = picturePart & overlay_.rect();
    if (!overlayPart.isEmpty()) {
      p.setOpacity(overlayOpacity_);
      p.drawImage(overlayPart.topLeft(), overlay_, overlayPart);
      p.setOpacity(1);
    }
    for (const QRect& r : QRegion(exposed).subtracted(QRegion(picturePart)))
      p.fillRect(r, palette().window());
  } else {
    PaintZoomed(p, exposed);
  }
  PaintFrame(p);
}

void PictureView::PaintZoomed(QPainter& p, const QRect& exposed) {
  const QRect pictureArea(QPoint(0, 0), ZoomedSize());
  for (const QRect& r : QRegion(exposed).subtracted(QRegion(pictureArea))) p.fillRect(r, palette().window());
  // The picture pixels under the exposed part, up to the far edge of its last
  // screen pixel, and one more on each side for the pixels cut by its edges.
  const QPoint first = PicturePixel(exposed.topLeft());
  const QPoint last = PicturePixel(exposed.bottomRight() + QPoint(1, 1));
  const QRect source = QRect(first - QPoint(1, 1), last + QPoint(1, 1)) & image_.rect();
  if (source.isEmpty()) return;
  p.save();
  p.setClipRect(exposed & pictureArea);
  // Shrunk pictures are smoothed; enlarged ones show their pixels as squares.
  p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1);
  auto onScreen = [this](const QRect& r) {
    return QRectF(r.x() * zoom_, r.y() * zoom_, r.width() * zoom_, r.height() * zoom_);
  };
  p.drawImage(onScreen(source), image_, source);
  const QRect overlayPart = source & overlay_.rect();
  if (!overlayPart.isEmpty()) {
    p.setOpacity(overlayOpacity_);
    p.drawImage(onScreen(overlayPart), overlay_, overlayPart);
  }
  p.restore();
}

void PictureView::PaintFrame(QPainter& p) {
  // The field's border pixels, two of them thick, on the screen's pixels at the
  // outer edges of the zoomed ones.
  const int l = ViewEdge(frame_.left);
  const int t = ViewEdge(frame_.top);
  const int r = ViewEdge(frame_.right + 1) - 1;
  const int b = ViewEdge(frame_.bottom + 1) - 1;
  p.setBrush(Qt::NoBrush);
  QPen pen(Qt::white, 0, Qt::SolidLine);
  pen.setCosmetic(true);
  p.setPen(pen);
  DrawOutline(p, l, t, r, b);
  DrawOutline(p, l + 1, t + 1, r + 1, b + 1);
  pen.setStyle(Qt::DotLine);
  pen.setColor(zs::ToQColor(frameColor_));
  p.setPen(pen);
  DrawOutline(p, l, t, r, b);
  DrawOutline(p, l + 1, t + 1, r + 1, b + 1);

  if (legendDrag_) {
    // White under black dashes, visible on any bar; from pixel centre to pixel centre.
    auto centre = [this](QPoint pixel) {
      return QPoint(qFloor((pixel.x() + 0.5) * zoom_), qFloor((pixel.y() + 0.5) * zoom_));
    };
    QPen line(Qt::white, 0, Qt::SolidLine);
    line.setCosmetic(true);
    p.setPen(line);
    p.drawLine(centre(dragFrom_), centre(dragTo_));
    line.setColor(Qt::black);
    line.setStyle(Qt::DashLine);
    p.setPen(line);
    p.drawLine(centre(dragFrom_), centre(dragTo_));
  }
}

void PictureView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = PicturePixel(event->position());
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    legendDrag_ = true;
    dragFrom_ = dragTo_ = at;
    update();
    return;
  }
  emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = PicturePixel(event->position());
  if (legendDrag_) {
    auto viewRect = [this](QPoint a, QPoint b) {
      return QRect(ViewPoint(a).toPoint(), ViewPoint(b).toPoint()).normalized();
    };
    const QRect before = viewRect(dragFrom_, dragTo_);
    dragTo_ = at;
    const int margin = 2 + qCeil(zoom_);
    update((before | viewRect(dragFrom_, dragTo_)).adjusted(-margin, -margin, margin, margin));
  }
  emit MouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = PicturePixel(event->position());
  if (legendDrag_ && event->button() == Qt::LeftButton) {
    legendDrag_ = false;
    dragTo_ = at;
    update();
    emit LegendDragged(dragFrom_, dragTo_);
    return;
  }
  emit MouseUp(event->button(), event->modifiers(), at.x(), at.y());
}

// The second press of a quick double click is a press like any other: a second
// Shift+click takes a second colour, a second press on an edge drags it.
void PictureView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
