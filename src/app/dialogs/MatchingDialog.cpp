#include "app/dialogs/MatchingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FormFont.h"
#include "settings/ConfigFile.h"

MatchingDialog::MatchingDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("matchingDialog");
  setWindowTitle("Matching");
  setFont(FormFont());

  Method = new QComboBox(this);
  Method->setObjectName("Method");
  Method->addItem("RGB distance (the program's own)");
  Method->addItem("CIEDE2000 (perceptual)");

  ToleranceCheck = new QCheckBox("Leave out colours farther from the scale than", this);
  ToleranceCheck->setObjectName("ToleranceCheck");
  Tolerance = new QDoubleSpinBox(this);
  Tolerance->setObjectName("Tolerance");
  // The lowest value is the configuration's; the box ends at 100, far past any useful
  // tolerance (a larger stored value is kept, see RunMatchingDialog).
  Tolerance->setRange(zs::MatchingKey("ToleranceValue").range.min, 100);
  Tolerance->setDecimals(2);
  Tolerance->setSingleStep(0.5);
  Tolerance->setSuffix(" (CIEDE2000)");

  ContinuousCheck = new QCheckBox("Continuous legend: values between neighbouring entries", this);
  ContinuousCheck->setObjectName("ContinuousCheck");

  NoData = new QLineEdit(this);
  NoData->setObjectName("NoData");

  QualityCheck = new QCheckBox(
      "Write the quality file (NAME.quality.txt beside the result; with accurate matching)", this);
  QualityCheck->setObjectName("QualityCheck");

  auto* form = new QFormLayout;
  form->addRow("Nearest colour by", Method);
  auto* tolerance = new QHBoxLayout;
  tolerance->addWidget(ToleranceCheck);
  tolerance->addWidget(Tolerance);
  form->addRow(tolerance);
  form->addRow(ContinuousCheck);
  form->addRow("Text of a node without data", NoData);
  form->addRow(QualityCheck);

  okButton = new QPushButton("OK", this);
  okButton->setObjectName("okButton");
  okButton->setDefault(true);
  cancelButton = new QPushButton("Cancel", this);
  cancelButton->setObjectName("cancelButton");
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // The continuous legend has its own rule for the nearest point; the method and
  // the tolerance's value mean nothing when they are not used, and the quality file
  // nothing without accurate matching (the program's own rule masks no pixel).
  connect(Method, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
  connect(ContinuousCheck, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(ToleranceCheck, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  SetOptions(zs::MatchingOptions{});
}

void MatchingDialog::UpdateEnabled() {
  Method->setEnabled(!ContinuousCheck->isChecked());
  Tolerance->setEnabled(ToleranceCheck->isChecked());
  QualityCheck->setEnabled(Options().Accurate());
}

void MatchingDialog::SetOptions(const zs::MatchingOptions& o) {
  Method->setCurrentIndex(o.method == zs::MatchMethod::Ciede2000 ? 1 : 0);
  ToleranceCheck->setChecked(o.toleranceOn);
  Tolerance->setValue(o.tolerance);
  ContinuousCheck->setChecked(o.continuous);
  NoData->setText(QString::fromStdString(o.noDataText));
  QualityCheck->setChecked(o.qualityFile);
  UpdateEnabled();
}

zs::MatchingOptions MatchingDialog::Options() const {
  zs::MatchingOptions o;
  o.method = Method->currentIndex() == 1 ? zs::MatchMethod::Ciede2000 : zs::MatchMethod::Rgb;
  o.toleranceOn = ToleranceCheck->isChecked();
  o.tolerance = Tolerance->value();
  o.continuous = ContinuousCheck->isChecked();
  o.noDataText = NoData->text().toStdString();
  o.qualityFile = QualityCheck->isChecked();
  return o;
}

bool RunMatchingDialog(zs::MatchingOptions& options, QWidget* parent) {
  MatchingDialog dialog(parent);
  dialog.SetOptions(options);
  const double shown = dialog.Tolerance->value();
  if (dialog.exec() != QDialog::Accepted) return false;
  zs::MatchingOptions chosen = dialog.Options();
  // A tolerance left as shown keeps its stored value, which the spin box rounds to
  // two decimals.
  if (chosen.tolerance == shown) chosen.tolerance = options.tolerance;
  chosen.readLegendValues = options.readLegendValues;  // the Calculation menu's, not the dialog's
  chosen.readAxes = options.readAxes;                  // likewise
  chosen.leaveOutLines = options.leaveOutLines;        // set by a found set-up, shown in the summary
  options = chosen;
  return true;
}
