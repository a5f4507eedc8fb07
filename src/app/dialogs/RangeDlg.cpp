/*
 * Asks for two numbers and turns them into the values of a scale's first and last entries.
 * RunRangeDialog has ShowRequest store the request and fill the edits, then reads Answer once the
 * dialog is accepted. The request stays unchanged while the dialog is open: both readings of the
 * numbers are derived from it, and shown_ records which one the edits were last filled for. Edits
 * are recognised as untouched by comparing their text with the text they were filled with.
 */
#include "app/dialogs/RangeDlg.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/FormFont.h"
#include "base/NumberText.h"
#include "legend/ScaleFill.h"

namespace {

// At x = 32 when the text fits before the edit, otherwise moved left to end there.
void PlaceLabel(QLabel* label, int editTop) {
  constexpr int kEditLeft = 104;
  const int width = label->sizeHint().width();
  // A label 60 wide stays at 32; one 80 wide starts at 20, leaving a gap of 4 before the edit.
  // From a width of 96 on, it starts at 4 and the gap shrinks.
  const int left = std::max(4, std::min(32, kEditLeft - 4 - width));
  label->setGeometry(left, editTop, width, 21);
}

// A labelled edit at 104, top, and the label of what its number is after it; the
// label is created first, as the tab order expects.
QLineEdit* MakeRow(QWidget* parent, const char* labelText, const char* labelName, const char* text,
                   const char* editName, int top, QLabel*& meaning) {
  auto* label = new QLabel(labelText, parent);
  label->setObjectName(labelName);
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(editName);
  edit->setGeometry(104, top, 89, 21);
  PlaceLabel(label, top);
  meaning = new QLabel(parent);
  meaning->setGeometry(200, top, 172, 21);
  label->setBuddy(edit);
  return edit;
}

// Used both to fill the edits and to test whether they were changed, so the two texts agree
// exactly; formatting one of them differently would make every pre-filled value look typed.
QString ValueText(float value) { return QString::fromStdString(zs::RangeValueText(value)); }

}  // namespace

TRangeDlg::TRangeDlg(QWidget* parent) : QDialog(parent) {
  SetUpFixedForm(this, "RangeDlg", "Thickness range", 381, 222);

  // Created before the rows so that it lies beneath them: later siblings are stacked on top.
  auto* bevel = new QFrame(this);
  bevel->setObjectName("rowsFrame");
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevel->setGeometry(8, 8, 365, 97);

  minimumEdit = MakeRow(this, "Minimum, mm", "minimumLabel", "0", "minimumEdit", 32, minimumMeaningLabel);
  maximumEdit = MakeRow(this, "Maximum, mm", "maximumLabel", "10", "maximumEdit", 64, maximumMeaningLabel);

  auto* choice = new QGroupBox("The two numbers are", this);
  choice->setObjectName("meaningGroup");
  choice->setGeometry(8, 112, 365, 66);
  barEndsChoice = new QRadioButton("the values at the bar's two ends", choice);
  barEndsChoice->setObjectName("barEndsChoice");
  barEndsChoice->setGeometry(10, 20, 345, 20);
  entriesChoice = new QRadioButton("the first and last entries' values", choice);
  entriesChoice->setObjectName("entriesChoice");
  entriesChoice->setGeometry(10, 42, 345, 20);
  auto* meanings = new QButtonGroup(choice);
  meanings->addButton(barEndsChoice);
  meanings->addButton(entriesChoice);
  entriesChoice->setChecked(true);
  ShowMeaningLabels();
  // One button's signal is enough, since in an exclusive pair each change of choice toggles both.
  // Connected after the initial check, so that setting it does not run the handler.
  connect(entriesChoice, &QRadioButton::toggled, this, &TRangeDlg::onMeaningChosen);

  okButton = new QPushButton("OK", this);
  okButton->setObjectName("okButton");
  okButton->setGeometry(8, 188, 75, 25);
  okButton->setDefault(true);
  cancelButton = new QPushButton("Cancel", this);
  cancelButton->setObjectName("cancelButton");
  cancelButton->setGeometry(96, 188, 75, 25);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  // Esc rejects the dialog as Cancel does.
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(minimumEdit, maximumEdit);
  setTabOrder(maximumEdit, barEndsChoice);
  setTabOrder(barEndsChoice, entriesChoice);
  setTabOrder(entriesChoice, okButton);
  setTabOrder(okButton, cancelButton);
  minimumEdit->setFocus();
}

void TRangeDlg::ShowRequest(const RangeRequest& request) {
  // Stored first, because Shown() and ShowMeaningLabels() below read it.
  request_ = request;
  // A smooth bar's ends are its first and last entries: nothing to choose.
  const RangeMeaning meaning = request.smooth ? RangeMeaning::kEntries : request.meaning;
  barEndsChoice->setEnabled(!request.smooth);
  {
    // Without the blocker the handler would run here with the new request but the old shown_ and
    // edits, and compare texts that do not belong together.
    const QSignalBlocker blocker(entriesChoice);
    (meaning == RangeMeaning::kEntries ? entriesChoice : barEndsChoice)->setChecked(true);
  }
  shown_ = meaning;
  const zs::FillValues shown = Shown(meaning);
  minimumEdit->setText(ValueText(shown.first));
  maximumEdit->setText(ValueText(shown.last));
  ShowMeaningLabels();
}

RangeMeaning TRangeDlg::Meaning() const {
  return barEndsChoice->isChecked() ? RangeMeaning::kBarEnds : RangeMeaning::kEntries;
}

// For a stepped bar the ends lie half a band outside the entries: 5 entries from 1 to 9 have bands
// 2 wide, so the ends are 0 and 10.
zs::FillValues TRangeDlg::Shown(RangeMeaning meaning) const {
  if (meaning == RangeMeaning::kEntries) return request_.entries;
  return zs::BarEndsOfEntries(request_.entries, request_.count, request_.smooth);
}

// With 5 entries from 1 to 9 pre-filled and the 9 overwritten by 8, choosing the bar's ends turns
// the 1 into 0 and leaves the 8, which is from then on read as the bar's end.
void TRangeDlg::onMeaningChosen() {
  const RangeMeaning meaning = Meaning();
  if (meaning == shown_) return;
  const zs::FillValues before = Shown(shown_);
  const zs::FillValues after = Shown(meaning);
  // What the user typed stays: only a value pre-filled for the old meaning is
  // replaced by the new meaning's.
  if (minimumEdit->text() == ValueText(before.first)) minimumEdit->setText(ValueText(after.first));
  if (maximumEdit->text() == ValueText(before.last)) maximumEdit->setText(ValueText(after.last));
  // Set only after both edits are handled, as the old meaning is needed to tell which texts were
  // pre-filled.
  shown_ = meaning;
  ShowMeaningLabels();
}

void TRangeDlg::ShowMeaningLabels() {
  const QString last = QString::number(request_.count);
  if (Meaning() == RangeMeaning::kBarEnds) {
    minimumMeaningLabel->setText("at the bar's end by entry 1");
    maximumMeaningLabel->setText("at the bar's end by entry " + last);
    return;
  }
  // Only needed in this branch, because ShowRequest puts a smooth bar into the entries meaning and
  // disables the other choice.
  const QString smooth = request_.smooth ? ", the bar's end" : QString();
  minimumMeaningLabel->setText("entry 1's value" + smooth);
  maximumMeaningLabel->setText("entry " + last + "'s value" + smooth);
}

RangeAnswer TRangeDlg::Answer() const {
  RangeAnswer answer;
  answer.meaning = Meaning();
  const zs::FillValues shown = Shown(answer.meaning);
  const QString minimumText = minimumEdit->text();
  const QString maximumText = maximumEdit->text();
  // An empty or unreadable text falls back to the unrounded value behind the edit, in the meaning
  // now chosen.
  const zs::FillValues typed = {static_cast<float>(zs::StrToFloatDef(minimumText.toStdString(), shown.first)),
                                static_cast<float>(zs::StrToFloatDef(maximumText.toStdString(), shown.last))};
  if (answer.meaning == RangeMeaning::kEntries) {
    answer.entries = typed;
    return answer;
  }
  // The ends as pre-filled (3 digits) stand for the entries they came from.
  const bool untouched = minimumText == ValueText(shown.first) && maximumText == ValueText(shown.last);
  // Each entry depends on both ends, so changing one edit converts both: ends 0 and 20 with 5
  // stepped entries give bands of 4 and entries 2 and 18. Converting untouched ends would instead
  // shift the entries by the rounding of the displayed text.
  answer.entries =
      untouched ? request_.entries : zs::EntriesOfBarEnds(typed, request_.count, request_.smooth);
  return answer;
}

std::optional<RangeAnswer> RunRangeDialog(const RangeRequest& request, QWidget* parent) {
  TRangeDlg dialog(parent);
  dialog.ShowRequest(request);
  // Cancel and Esc both end here, and the edits are not read.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Answer();
}
