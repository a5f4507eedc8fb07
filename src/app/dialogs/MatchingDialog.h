#pragma once
// The matching dialog: how picture colours are matched to the scale (the program's
// own RGB rule, or accurate matching), the tolerance, the continuous legend, the
// no-data text and the quality file.
#include <QDialog>

#include "sampling/Matching.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

class MatchingDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MatchingDialog(QWidget* parent = nullptr);

  void SetOptions(const zs::MatchingOptions& options);
  zs::MatchingOptions Options() const;

  QComboBox* Method;
  QCheckBox* ToleranceCheck;
  QDoubleSpinBox* Tolerance;
  QCheckBox* ContinuousCheck;
  QLineEdit* NoData;
  QCheckBox* QualityCheck;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  void UpdateEnabled();
};

// Shows the dialog with the options; on OK replaces them and returns true.
bool RunMatchingDialog(zs::MatchingOptions& options, QWidget* parent);
