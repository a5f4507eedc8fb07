#pragma once
// The picture view: shows the loaded picture at a zoom factor (1 by default) and
// the field frame over it, and reports the mouse in picture pixels at every zoom. A
// Ctrl+drag draws a line and reports it as a drag along the legend.
#include <QImage>
#include <QWidget>

#include "base/Color.h"
#include "base/FieldRect.h"
#include "base/PictureBuffer.h"

class PictureView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kEmptySide = 17;  // size before the first picture

  explicit PictureView(QWidget* parent = nullptr);

  // Makes the picture's image for painting (here, on the calling thread).
  void SetPicture(const zs::PictureBuffer& picture);
  // The picture's image as PictureImage makes it, made elsewhere (a loading thread).
  void SetPictureImage(const QImage& image);
  QSize PictureSize() const { return image_.size(); }

  // Picture pixels per screen pixel; the view takes the size of the zoomed picture.
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }
  // The picture pixel under a point of the view, and the view's point of a picture
  // position (pixel corners at whole numbers).
  QPoint PicturePixel(QPointF viewPoint) const;
  QPointF ViewPoint(QPointF picturePoint) const;

  // The field whose frame is drawn, its edges inclusive.
  void SetFrame(const zs::FieldRect& field);
  void SetFrameColor(zs::TColor colour);

  // A layer of the picture's size painted over it at `opacity`, under the field
  // frame; a null image removes it.
  void SetOverlay(const QImage& overlay, qreal opacity);
  const QImage& Overlay() const { return overlay_; }

  // A Ctrl+drag along the legend is on.
  bool LegendDragActive() const { return legendDrag_; }

 signals:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  // A Ctrl+drag with the left button, from press to release; its press and release
  // are not reported as MouseDown and MouseUp.
  void LegendDragged(QPoint from, QPoint to);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The picture and the layer over the exposed part, zoomed.
  void PaintZoomed(class QPainter& p, const QRect& exposed);
  void PaintFrame(QPainter& p);
  // The view's edge of a picture coordinate: pixel v starts at ViewEdge(v).
  int ViewEdge(int v) const;
  void Resize();
  QSize ZoomedSize() const;

  QImage image_;
  QImage overlay_;
  qreal overlayOpacity_ = 1;
  double zoom_ = 1;
  zs::FieldRect frame_;
  zs::TColor frameColor_ = zs::clRed;
  bool legendDrag_ = false;
  QPoint dragFrom_, dragTo_;
};
