#pragma once
// The thickness range dialog of the scale's linear fill.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TRangeDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TRangeDlg(QWidget* parent = nullptr);

  QLineEdit* Min;
  QLineEdit* Max;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
};

// Shows the dialog with the two values; on OK replaces them (a text that is not a
// number keeps the value shown) and returns true, otherwise leaves them alone.
bool RunRangeDialog(float& minimum, float& maximum, QWidget* parent);
