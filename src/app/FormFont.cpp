/*
 * Prepares fixed-size windows; the font is a copy of the application's, so setting its size leaves
 * the application's own font alone.
 */
#include "app/FormFont.h"

#include <QApplication>
#include <QString>
#include <QWidget>

QFont FormFont() {
  QFont font = QApplication::font();
  font.setPointSizeF(8);
  return font;
}

void SetUpFixedForm(QWidget* form, const char* objectName, const QString& title, int width, int height) {
  if (objectName != nullptr) form->setObjectName(objectName);
  form->setWindowTitle(title);
  form->setFixedSize(width, height);
  form->setFont(FormFont());
}
