#include "app/FormFont.h"

#include <QApplication>

QFont FormFont() {
  QFont font = QApplication::font();
  font.setPointSizeF(8);
  return font;
}
