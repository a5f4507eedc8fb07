#pragma once
// Integer spin box with the behaviours the window relies on: setting the value
// clamps it to the range, a text that is not an integer reads as the minimum (and
// becomes the minimum when the editing ends), and Changed fires on every change of
// the value, typed, spun or set by the program.
#include <QSpinBox>

class SpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  SpinEdit(int minValue, int maxValue, QWidget* parent = nullptr);

  // The value of the text as it stands, clamped to the range; the minimum when the
  // text is not an integer. Reading leaves the text alone.
  int Value() const;
  void SetValue(int value);

 signals:
  void Changed();

 protected:
  // Ctrl+Z and Ctrl+Shift+Z go to the window's set-up history when the text has no
  // typing of its own to take back or make again.
  bool event(QEvent* event) override;
  // When the editing ends on a text that is not a valid value: the value Value()
  // reads, so that what is shown is what was used.
  void fixup(QString& input) const override;
};
