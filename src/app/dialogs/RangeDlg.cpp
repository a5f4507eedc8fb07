#include "app/dialogs/RangeDlg.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/FormFont.h"
#include "base/NumberText.h"
#include "colour/ScaleFill.h"

namespace {

// At x = 32 when the text fits before the edit, otherwise moved left to end there.
void PlaceLabel(QLabel* label, int editTop) {
  constexpr int kEditLeft = 104;
  const int width = label->sizeHint().width();
  const int left = std::max(4, std::min(32, kEditLeft - 4 - width));
  label->setGeometry(left, editTop, width, 21);
}

}  // namespace

TRangeDlg::TRangeDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("RangeDlg");
  setWindowTitle("Thickness range");
  setFixedSize(217, 154);
  setFont(FormFont());

  auto* bevel = new QFrame(this);
  bevel->setObjectName("Bevel1");
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevel->setGeometry(8, 8, 201, 97);

  auto* label1 = new QLabel("Minimum, mm", this);
  label1->setObjectName("Label1");
  Min = new QLineEdit("0", this);
  Min->setObjectName("Min");
  Min->setGeometry(104, 32, 89, 21);
  PlaceLabel(label1, 32);

  auto* label2 = new QLabel("Maximum, mm", this);
  label2->setObjectName("Label2");
  Max = new QLineEdit("10", this);
  Max->setObjectName("Max");
  Max->setGeometry(104, 64, 89, 21);
  PlaceLabel(label2, 64);

  OkBtn = new QPushButton("OK", this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setGeometry(8, 120, 75, 25);
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(96, 120, 75, 25);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  // Esc rejects the dialog as Cancel does.
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(Min, Max);
  setTabOrder(Max, OkBtn);
  setTabOrder(OkBtn, CancelBtn);
  Min->setFocus();
}

bool RunRangeDialog(float& minimum, float& maximum, QWidget* parent) {
  TRangeDlg dialog(parent);
  dialog.Min->setText(QString::fromStdString(zs::RangeValueText(minimum)));
  dialog.Max->setText(QString::fromStdString(zs::RangeValueText(maximum)));
  if (dialog.exec() != QDialog::Accepted) return false;
  minimum = static_cast<float>(zs::StrToFloatDef(dialog.Min->text().toStdString(), minimum));
  maximum = static_cast<float>(zs::StrToFloatDef(dialog.Max->text().toStdString(), maximum));
  return true;
}
