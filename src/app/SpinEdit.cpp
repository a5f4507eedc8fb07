#include "app/SpinEdit.h"

#include <QLineEdit>
#include <QLocale>

#include "base/NumberText.h"

SpinEdit::SpinEdit(int minValue, int maxValue, QWidget* parent) : QSpinBox(parent) {
  // Plain digits whatever the user's locale: no group separators, ASCII digits.
  setLocale(QLocale::c());
  setRange(minValue, maxValue);
  connect(this, &QSpinBox::valueChanged, this, &SpinEdit::Changed);
}

int SpinEdit::Value() {
  const auto parsed = zs::ParseInteger(cleanText().toStdString());
  const int v = parsed ? *parsed : minimum();
  // setValue clamps and rewrites the text, so text and value agree afterwards.
  SetValue(v);
  return value();
}

void SpinEdit::SetValue(int value) { setValue(value); }
