#include "app/ColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

QColor ToQColor(zs::TColor colour) {
  return QColor(zs::RedOf(colour), zs::GreenOf(colour), zs::BlueOf(colour));
}

zs::TColor FromQColor(const QColor& colour) {
  return zs::MakeColor(colour.red(), colour.green(), colour.blue());
}

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ColorSwatch::SetBrushColor(zs::TColor colour) {
  if (colour == brushColor_) return;
  brushColor_ = colour;
  update();
  emit BrushColorChanged();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(brushColor_));
  p.setPen(QPen(Qt::black, 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, width() - 1, height() - 1);
}

void ColorSwatch::mousePressEvent(QMouseEvent* event) { emit MouseDown(this, event->button(), false); }

void ColorSwatch::mouseDoubleClickEvent(QMouseEvent* event) { emit MouseDown(this, event->button(), true); }
