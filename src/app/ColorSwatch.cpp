/*
 * Keeps one colour and announces changes to it; a press and a double click leave through the same
 * signal, told apart by its last argument.
 */
#include "app/ColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

#include "render/QtColor.h"

// paintEvent covers the whole rectangle, so Qt need not erase the background first.
ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ColorSwatch::SetBrushColor(zs::TColor colour) {
  if (colour == brushColor_) return;
  brushColor_ = colour;
  update();
  emit BrushColorChanged();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), zs::ToQColor(brushColor_));
  p.setPen(QPen(Qt::black, 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, width() - 1, height() - 1);
}

void ColorSwatch::mousePressEvent(QMouseEvent* event) { emit MouseDown(this, event->button(), false); }

void ColorSwatch::mouseDoubleClickEvent(QMouseEvent* event) { emit MouseDown(this, event->button(), true); }
