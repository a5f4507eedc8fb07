#pragma once
// The picture view: shows the loaded picture at its natural size and the field
// frame over it, and reports the mouse in picture pixels. A Ctrl+drag draws a line
// and reports it as a drag along the legend.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "base/Color.h"
#include "base/PictureBuffer.h"

class PictureView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kEmptySide = 17;  // size before the first picture

  explicit PictureView(QWidget* parent = nullptr);

  // Takes a copy for painting (made once here) and the picture's size.
  void SetPicture(const zs::PictureBuffer& picture);

  // Field edges as the spin boxes hold them, both inclusive.
  void SetFrame(int left, int top, int right, int bottom);
  void SetFrameColor(zs::TColor colour);

  // A layer of the picture's size painted over it at `opacity`, under the field
  // frame; a null image removes it.
  void SetOverlay(const QImage& overlay, qreal opacity);
  const QImage& Overlay() const { return overlay_; }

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
  QPixmap pixmap_;
  QImage overlay_;
  qreal overlayOpacity_ = 1;
  int left_ = 0;
  int top_ = 0;
  int right_ = 0;
  int bottom_ = 0;
  zs::TColor frameColor_ = zs::clRed;
  bool legendDrag_ = false;
  QPoint dragFrom_, dragTo_;
};
