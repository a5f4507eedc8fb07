#pragma once
// A colour swatch of the scale: paints its brush colour inside a one-pixel black
// outline and reports presses and double clicks of any button.
#include <QWidget>

#include "base/Color.h"

class ColorSwatch : public QWidget {
  Q_OBJECT

 public:
  explicit ColorSwatch(QWidget* parent = nullptr);

  zs::TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(zs::TColor colour);

 signals:
  // isDouble: the second press of a double click.
  void MouseDown(ColorSwatch* sender, Qt::MouseButton button, bool isDouble);
  void BrushColorChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  zs::TColor brushColor_ = zs::clWhite;
};
