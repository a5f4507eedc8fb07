#pragma once
// Integer spin box with the behaviours the window relies on: setting the value
// clamps it to the range, reading it from a text that is not an integer gives the
// minimum (and puts the minimum back into the text), and Changed fires on every
// change of the value, typed, spun or set by the program.
#include <QSpinBox>

class SpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  SpinEdit(int minValue, int maxValue, QWidget* parent = nullptr);

  // The value of the text as it stands; the minimum when the text is not an integer.
  int Value();
  void SetValue(int value);

 signals:
  void Changed();
};
