#include "app/dialogs/RangeDlg.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/FormFont.h"
#include "base/NumberText.h"
#include "legend/ScaleFill.h"

namespace {

// At x = 32 when the text fits before the edit, otherwise moved left to end there.
void PlaceLabel(QLabel* label, int editTop) {
  constexpr int kEditLeft = 104;
  const int width = label->sizeHint().width();
  const int left = std::max(4, std::min(32, kEditLeft - 4 - width));
  label->setGeometry(left, editTop, width, 21);
}

// A labelled edit at 104, top; the label is created first, as the tab order expects.
QLineEdit* MakeRow(QWidget* parent, const char* labelText, const char* labelName, const char* text,
                   const char* editName, int top) {
  auto* label = new QLabel(labelText, parent);
  label->setObjectName(labelName);
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(editName);
  edit->setGeometry(104, top, 89, 21);
  PlaceLabel(label, top);
  return edit;
}

}  // namespace

TRangeDlg::TRangeDlg(QWidget* parent) : QDialog(parent) {
  SetUpFixedForm(this, "RangeDlg", "Thickness range", 217, 154);

  auto* bevel = new QFrame(this);
  bevel->setObjectName("Bevel1");
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevel->setGeometry(8, 8, 201, 97);

  Min = MakeRow(this, "Minimum, mm", "Label1", "0", "Min", 32);
  Max = MakeRow(this, "Maximum, mm", "Label2", "10", "Max", 64);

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
