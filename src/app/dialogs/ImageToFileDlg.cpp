/*
 * Lets the user edit the options that turn a result table into a file, with a small live example
 * of their effect. Execute copies the options into the controls, runs the dialog modally and
 * copies them back only on OK. In between, the check boxes and radio groups lead to
 * onChoiceChanged or onLabelsStyleChosen, which redraw the example and set what is enabled or
 * which coordinates page shows. Radio items are handled by index throughout: the same number is
 * the button's id, the stored option and, for the labels style, the page.
 */
#include "app/dialogs/ImageToFileDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringList>
#include <algorithm>
#include <array>
#include <utility>

#include "app/FormFont.h"
#include "base/NumberText.h"
#include "output/ResultFormat.h"

namespace {

// The example's picture: a 2 x 2 grid of coloured cells numbered 1 2 / 3 4.
class ExampleGridPicture : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    static const std::array<QColor, 4> kCellColours = {QColor(255, 160, 160), QColor(160, 230, 160),
                                                       QColor(160, 190, 255), QColor(255, 230, 130)};
    QPainter painter(this);
    QFont digits = font();
    digits.setBold(true);
    digits.setPixelSize(11);
    painter.setFont(digits);
    // The halves are whole pixels, and the frame below is measured from them rather than from the
    // widget, so it fits the cells even when the width or height is odd.
    const int cellW = width() / 2;
    const int cellH = height() / 2;
    for (int cell = 0; cell < 4; ++cell) {
      const QRect rect((cell % 2) * cellW, (cell / 2) * cellH, cellW, cellH);
      painter.fillRect(rect, kCellColours[cell]);
      painter.setPen(Qt::black);
      painter.drawText(rect, Qt::AlignCenter, QString::number(cell + 1));
    }
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 2 * cellW - 1, 2 * cellH - 1);
    painter.drawLine(cellW, 0, cellW, 2 * cellH - 1);
    painter.drawLine(0, cellH, 2 * cellW - 1, cellH);
  }
};

// A radio group: the group box with its items stacked evenly below the caption.
QGroupBox* MakeRadioGroup(QWidget* parent, const QString& caption, const QStringList& items,
                          QButtonGroup*& buttons, const QRect& geometry) {
  auto* box = new QGroupBox(caption, parent);
  box->setGeometry(geometry);
  buttons = new QButtonGroup(box);
  constexpr int kTop = 18;
  constexpr int kBottom = 4;
  // Whole pixels per item, the remainder staying free at the bottom: the rotation group's 121
  // leaves 99 for four items, 24 each.
  const int itemHeight = (geometry.height() - kTop - kBottom) / static_cast<int>(items.size());
  for (int i = 0; i < items.size(); ++i) {
    auto* item = new QRadioButton(items[i], box);
    item->setGeometry(6, kTop + i * itemHeight, geometry.width() - 8, itemHeight);
    // The item's position is its id. ItemIndex returns it and the options store it, so reordering
    // the captions would change the meaning of stored options.
    buttons->addButton(item, i);
  }
  return box;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& caption, int left, int top) {
  auto* box = new QCheckBox(caption, parent);
  box->move(left, top);
  box->adjustSize();
  return box;
}

QLineEdit* MakeEdit(QWidget* page, int left, int top) {
  auto* edit = new QLineEdit(page);
  edit->setGeometry(left, top, 41, 21);
  return edit;
}

// An edit row of the coordinates notebook: "name" [min] ... [max], or one edit alone.
void MakeRangeLabels(QWidget* page, const QString& name, int top, bool withRange) {
  auto* nameLabel = new QLabel(name, page);
  nameLabel->setGeometry(0, top, 47, 21);
  nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (withRange) {
    auto* between = new QLabel(QStringLiteral("..."), page);
    between->setGeometry(89, top, 15, 21);
    between->setAlignment(Qt::AlignCenter);
  }
}

// A "name" [min] ... [max] row with its starting texts; the widgets are made in
// tab order.
void MakeRangeRow(QWidget* page, const QString& name, int top, QLineEdit*& min, const QString& minText,
                  QLineEdit*& max, const QString& maxText) {
  MakeRangeLabels(page, name, top, true);
  min = MakeEdit(page, 48, top);
  max = MakeEdit(page, 104, top);
  min->setText(minText);
  max->setText(maxText);
}

QLabel* MakeExampleText(QWidget* parent, int left, int top, bool leftColumn) {
  auto* text = new QLabel(parent);
  QFont font = text->font();
  font.setBold(true);
  font.setPixelSize(12);
  text->setFont(font);
  // Left texts have a fixed width and are right-aligned against the second column. Right texts are
  // only placed here; UpdateExample sizes them once they have a text.
  if (leftColumn) {
    text->setGeometry(left, top, 25, 15);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  } else {
    text->move(left, top);
    text->setAlignment(Qt::AlignCenter);
  }
  return text;
}

void SetFloatText(QLineEdit* edit, float value) {
  edit->setText(QString::fromStdString(zs::FloatToStr(static_cast<double>(value))));
  edit->setCursorPosition(0);  // a long number shows its leading digits
}

float ReadFloat(const QLineEdit* edit, float fallback) {
  return static_cast<float>(zs::StrToFloatDef(edit->text().toStdString(), fallback));
}

}  // namespace

// Builds the whole form, then selects the first radio items, and only then connects the handlers,
// so that none of them runs while widgets are still being made. The order of creation also matters
// by itself: it gives the default tab order and puts later siblings on top of earlier ones.
TImageToFileDlg::TImageToFileDlg(QWidget* parent) : QDialog(parent) {
  SetUpFixedForm(this, nullptr, QStringLiteral("Image-to-file transformations"), 426, 322);

  transformationsGroup = new QGroupBox(QStringLiteral("Transformations"), this);
  transformationsGroup->setGeometry(12, 16, 289, 161);
  rotationGroup = MakeRadioGroup(transformationsGroup, QStringLiteral("Rotation"),
                                 {QStringLiteral("none"), QStringLiteral("+90 degrees (CCW)"),
                                  QStringLiteral("180 degrees"), QStringLiteral("-90 degrees (CW)")},
                                 rotationItems, QRect(16, 24, 145, 121));
  flipGroup = new QGroupBox(QStringLiteral("Flip"), transformationsGroup);
  flipGroup->setGeometry(168, 24, 105, 73);
  // "horizontal" mirrors the table about its horizontal axis: the rows come in
  // reverse order. "vertical" mirrors it about the vertical axis: each row's values
  // come in reverse order. The options and the configuration keep the names FlipH
  // and FlipV.
  horizontalFlipCheck = MakeCheckBox(flipGroup, QStringLiteral("horizontal"), 8, 20);
  verticalFlipCheck = MakeCheckBox(flipGroup, QStringLiteral("vertical"), 8, 44);
  oneColumnCheck = MakeCheckBox(transformationsGroup, QStringLiteral("in one column"), 176, 104);

  // A blank title lowers the frame's top edge to the middle of the "Labels" check box.
  labelsGroup = new QGroupBox(QStringLiteral(" "), this);
  labelsGroup->setGeometry(12, 184, 289, 129);
  labelsStyleGroup = MakeRadioGroup(labelsGroup, QStringLiteral("Labels style"),
                                    {QStringLiteral("plate "), QStringLiteral("cylinder")}, labelsStyleItems,
                                    QRect(16, 20, 89, 65));
  labelsCoordinatesGroup = new QGroupBox(QStringLiteral("Labels coordinates"), labelsGroup);
  labelsCoordinatesGroup->setGeometry(112, 20, 161, 99);
  coordinatePages = new QStackedWidget(labelsCoordinatesGroup);
  coordinatePages->setGeometry(2, 16, 157, 81);

  auto* platePage = new QWidget;
  MakeRangeRow(platePage, QStringLiteral("x ="), 13, xMinimumEdit, QStringLiteral("0.00"), xMaximumEdit,
               QStringLiteral("1.00"));
  MakeRangeRow(platePage, QStringLiteral("y ="), 45, yMinimumEdit, QStringLiteral("0.00"), yMaximumEdit,
               QStringLiteral("1.00"));
  coordinatePages->addWidget(platePage);

  auto* cylinderPage = new QWidget;
  MakeRangeLabels(cylinderPage, QStringLiteral("r ="), 7, false);
  radiusEdit = MakeEdit(cylinderPage, 48, 7);
  radiusEdit->setText(QStringLiteral("1.00"));
  MakeRangeRow(cylinderPage, QStringLiteral("fi, deg ="), 31, angleMinimumEdit, QStringLiteral("0.00"),
               angleMaximumEdit, QStringLiteral("360.00"));
  MakeRangeRow(cylinderPage, QStringLiteral("z ="), 55, zMinimumEdit, QStringLiteral("0.00"), zMaximumEdit,
               QStringLiteral("1.00"));
  coordinatePages->addWidget(cylinderPage);
  // The pages were added in the order of the labels style items, plate 0 and cylinder 1, because
  // onLabelsStyleChosen uses the item's index as the page's.
  coordinatePages->setCurrentIndex(0);

  // Created after the labels group so that it lies over the group's top edge.
  labelsCheck = new QCheckBox(QStringLiteral("Labels"), this);
  labelsCheck->setGeometry(20, 183, std::max(53, labelsCheck->sizeHint().width()), 17);
  // Filling its own background keeps the group's frame line from showing through the caption.
  labelsCheck->setAutoFillBackground(true);

  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setGeometry(308, 16, 109, 25);
  okButton->setDefault(true);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton->setGeometry(308, 48, 109, 25);
  // Without auto-default, Cancel does not take over as the default button when it gets the focus;
  // OK keeps that role.
  cancelButton->setAutoDefault(false);
  MakeFormatChoice();

  exampleGroup = new QGroupBox(QStringLiteral("Example"), this);
  exampleGroup->setGeometry(308, 236, 109, 77);
  exampleGrid = new ExampleGridPicture(exampleGroup);
  exampleGrid->setGeometry(11, 26, 30, 30);
  exampleArrow = new QLabel(QStringLiteral("\u2192"), exampleGroup);
  QFont arrowFont = exampleArrow->font();
  arrowFont.setBold(true);
  exampleArrow->setFont(arrowFont);
  exampleArrow->move(46, 32);
  exampleArrow->adjustSize();
  exampleLeft[0] = MakeExampleText(exampleGroup, 56, 8, true);
  exampleLeft[1] = MakeExampleText(exampleGroup, 56, 24, true);
  exampleLeft[2] = MakeExampleText(exampleGroup, 56, 40, true);
  exampleLeft[3] = MakeExampleText(exampleGroup, 56, 56, true);
  exampleRight[0] = MakeExampleText(exampleGroup, 88, 8, false);
  exampleRight[1] = MakeExampleText(exampleGroup, 88, 24, false);
  exampleRight[2] = MakeExampleText(exampleGroup, 88, 40, false);
  exampleRight[3] = MakeExampleText(exampleGroup, 88, 56, false);

  SetItemIndex(rotationItems, 0);
  SetItemIndex(labelsStyleItems, 0);

  // A range typed by hand is no longer the axes' reading.
  for (QLineEdit* edit : {xMinimumEdit, xMaximumEdit, yMinimumEdit, yMaximumEdit, radiusEdit,
                          angleMinimumEdit, angleMaximumEdit, zMinimumEdit, zMaximumEdit})
    connect(edit, &QLineEdit::textEdited, this, [this] {
      // textEdited is emitted for the user's typing but not for setText, so filling the edits in
      // CopyFromOptions leaves the reading alone.
      if (!axesReading_.isEmpty()) SetAxesReading({});
    });
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  for (QCheckBox* box : {horizontalFlipCheck, verticalFlipCheck, oneColumnCheck, labelsCheck})
    connect(box, &QCheckBox::toggled, this, [this] { onChoiceChanged(); });
  // A change of selection toggles two items; the handler runs once, for the new one,
  // or for the old one when the group is left without a selection.
  connect(rotationItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked || ItemIndex(rotationItems) < 0) onChoiceChanged();
  });
  connect(labelsStyleItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked || ItemIndex(labelsStyleItems) < 0) onLabelsStyleChosen();
  });
  // The connections above react to changes only, so the first example and the enabled states are
  // set by hand.
  onChoiceChanged();
}

// Makes the format list and the note below it. Each entry carries its format kind as item data,
// which is how CopyFromOptions and CopyToOptions find it, so the options do not depend on the
// order of the entries.
void TImageToFileDlg::MakeFormatChoice() {
  formatLabel = new QLabel(QStringLiteral("File format"), this);
  formatLabel->move(308, 92);
  formatLabel->adjustSize();
  formatCombo = new QComboBox(this);
  for (const zs::ResultFormatInfo& format : zs::ResultFormats())
    formatCombo->addItem(QString::fromUtf8(format.label.data(), static_cast<qsizetype>(format.label.size())),
                         static_cast<int>(format.kind));
  formatCombo->setGeometry(308, 110, 109, 22);
  formatLabel->setBuddy(formatCombo);
  axesNote = new QLabel(this);
  axesNote->setObjectName("axesNote");
  axesNote->setGeometry(308, 140, 109, 90);
  axesNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  axesNote->setWordWrap(true);
  axesNote->hide();
}

// An empty summary means that there is no reading; the note then falls back to the logarithmic
// coordinates, or hides when there are none.
void TImageToFileDlg::SetAxesReading(const QString& summary) {
  axesReading_ = summary;
  UpdateAxesNote();
}

void TImageToFileDlg::UpdateAxesNote() {
  QStringList lines;
  // A reading names its axes' scales; without one, the logarithmic coordinates
  // (which have no control) are named here.
  if (!axesReading_.isEmpty())
    lines << QStringLiteral("Ranges read from the map's axes: ") + axesReading_ + '.';
  else
    for (std::size_t n = 0; n < logarithmic_.size(); ++n)
      if (logarithmic_[n]) lines << QString(zs::kLabelCoordinateNames[n]) + QStringLiteral(" logarithmic.");
  axesNote->setText(lines.join('\n'));
  axesNote->setVisible(!lines.isEmpty());
}

// Gives -1 when nothing is selected, which cannot clash with an item since MakeRadioGroup numbers
// them from 0.
int TImageToFileDlg::ItemIndex(const QButtonGroup* group) { return group->checkedId(); }

// Selects an item, bringing an index out of range to the nearest valid state: with four items 7
// selects item 3, while any negative index clears the selection.
void TImageToFileDlg::SetItemIndex(QButtonGroup* group, int index) {
  const int count = static_cast<int>(group->buttons().size());
  if (index >= count) index = count - 1;
  if (index < 0) index = -1;
  // Besides saving work, this guarantees a checked button further down: a request for -1 gets past
  // here only when some item is selected.
  if (index == group->checkedId()) return;
  if (index >= 0) {
    group->button(index)->setChecked(true);
    return;
  }
  // An exclusive group never unchecks its last item by itself.
  group->setExclusive(false);
  // This emits a toggle that leaves the group without a selection, the case for which the
  // constructor's connections also test for a negative index.
  group->checkedButton()->setChecked(false);
  group->setExclusive(true);
}

// Fills the controls from the options. Setting a check box or radio item to a new state runs the
// connected handlers on the way, so the example follows without further calls.
void TImageToFileDlg::CopyFromOptions(const zs::TImgToFileOpt& options) {
  SetItemIndex(rotationItems, options.Rotation);
  horizontalFlipCheck->setChecked(options.FlipH);
  verticalFlipCheck->setChecked(options.FlipV);
  oneColumnCheck->setChecked(options.InOneCol);
  labelsCheck->setChecked(options.LabelsEnable);
  SetItemIndex(labelsStyleItems, options.LabelsStyle);
  SetFloatText(xMinimumEdit, options.Xmin);
  SetFloatText(xMaximumEdit, options.Xmax);
  SetFloatText(yMinimumEdit, options.Ymin);
  SetFloatText(yMaximumEdit, options.Ymax);
  SetFloatText(radiusEdit, options.R);
  SetFloatText(angleMinimumEdit, options.FImin);
  SetFloatText(angleMaximumEdit, options.FImax);
  SetFloatText(zMinimumEdit, options.Zmin);
  SetFloatText(zMaximumEdit, options.Zmax);
  // findData gives -1 for a kind that is not in the list, which leaves the combo without a
  // selection; CopyToOptions turns that into Text.
  formatCombo->setCurrentIndex(formatCombo->findData(static_cast<int>(options.Format)));
  // Kept only for the note, as x, y, z: UpdateAxesNote uses the position to pick the coordinate's
  // name, so the order here must match kLabelCoordinateNames.
  logarithmic_ = {options.XLog, options.YLog, options.ZLog};
  UpdateAxesNote();
}

// Writes just the fields that have a control. The logarithmic flags are not touched, so the
// caller's values survive, even after a range has been edited by hand. The edits of both
// coordinates pages are read, whichever page is showing.
void TImageToFileDlg::CopyToOptions(zs::TImgToFileOpt& options) const {
  options.Rotation = static_cast<std::int8_t>(ItemIndex(rotationItems));
  options.FlipH = horizontalFlipCheck->isChecked();
  options.FlipV = verticalFlipCheck->isChecked();
  options.InOneCol = oneColumnCheck->isChecked();
  options.LabelsEnable = labelsCheck->isChecked();
  options.LabelsStyle = static_cast<std::int8_t>(ItemIndex(labelsStyleItems));
  // The second arguments here and below repeat the starting texts that the constructor gives the
  // edits, such as 0 to 360 for the angle; keep the two in step.
  options.Xmin = ReadFloat(xMinimumEdit, 0);
  options.Xmax = ReadFloat(xMaximumEdit, 1);
  options.Ymin = ReadFloat(yMinimumEdit, 0);
  options.Ymax = ReadFloat(yMaximumEdit, 1);
  options.R = ReadFloat(radiusEdit, 1);
  options.FImin = ReadFloat(angleMinimumEdit, 0);
  options.FImax = ReadFloat(angleMaximumEdit, 360);
  options.Zmin = ReadFloat(zMinimumEdit, 0);
  options.Zmax = ReadFloat(zMaximumEdit, 1);
  options.Format = formatCombo->currentIndex() < 0
                       ? zs::ResultFormatKind::Text
                       : static_cast<zs::ResultFormatKind>(formatCombo->currentData().toInt());
}

// Applies the chosen flips and rotation to the cells 1 2 / 3 4, held row by row, and shows the
// outcome. Flips come before the rotation, and the order matters: a horizontal flip and then a
// clockwise turn gives 1 3 / 2 4, the reverse order 4 2 / 3 1.
void TImageToFileDlg::UpdateExample() {
  std::array<int, 4> cells = {1, 2, 3, 4};
  if (horizontalFlipCheck->isChecked()) {
    std::swap(cells[0], cells[2]);
    std::swap(cells[1], cells[3]);
  }
  if (verticalFlipCheck->isChecked()) {
    std::swap(cells[0], cells[1]);
    std::swap(cells[2], cells[3]);
  }
  // Rotations are counted in clockwise quarter turns, so that one permutation serves them all. The
  // counter-clockwise item 1 takes three: 1 2 / 3 4 becomes 3 1 / 4 2, then 4 3 / 2 1, then 2 4 /
  // 1 3.
  int clockwiseTurns = 0;
  switch (ItemIndex(rotationItems)) {
    case 1:
      clockwiseTurns = 3;
      break;
    case 2:
      clockwiseTurns = 2;
      break;
    case 3:
      clockwiseTurns = 1;
      break;
    default:
      break;
  }
  for (int turn = 0; turn < clockwiseTurns; ++turn) cells = {cells[2], cells[0], cells[3], cells[1]};

  // The labels that show the four cells: the 2 x 2 table, one column, or one column
  // beside the labels' marks (which then fill the first column).
  const bool oneColumn = oneColumnCheck->isChecked();
  // Labels count only together with one column. The check box keeps its tick while it is disabled,
  // so its state alone would not do.
  const bool labelled = oneColumn && labelsCheck->isChecked();
  // The table takes the two middle rows of the texts, which centres it beside the picture of the
  // grid.
  const std::array<QLabel*, 4> table = {exampleLeft[1], exampleRight[1], exampleLeft[2], exampleRight[2]};
  const std::array<QLabel*, 4>& shown = !oneColumn ? table : labelled ? exampleRight : exampleLeft;
  for (std::size_t i = 0; i < shown.size(); ++i) shown[i]->setText(QString::number(cells[i]));
  if (labelled) {
    const QString mark = ItemIndex(labelsStyleItems) == 1 ? QStringLiteral("xyz") : QStringLiteral("xy");
    for (QLabel* text : exampleLeft) text->setText(mark);
  }
  // Texts outside the chosen four may still hold numbers or marks from an earlier choice, so they
  // are hidden rather than emptied. With labels on, all eight are in use.
  for (const auto& column : {exampleLeft, exampleRight})
    for (QLabel* text : column)
      text->setVisible(labelled || std::find(shown.begin(), shown.end(), text) != shown.end());
  for (QLabel* text : exampleRight) text->adjustSize();
}

// Updates the example and passes the enabled state down a chain: one column enables the labels
// box, and that box, when ticked, enables the labels group with its style and edits. The steps
// must run in this order, since each reads what the one before has set.
void TImageToFileDlg::onChoiceChanged() {
  UpdateExample();
  labelsCheck->setEnabled(oneColumnCheck->isChecked());
  // isEnabledTo(this) leaves the dialog's own state out of the answer, so the outcome follows the
  // two check boxes even while the dialog as a whole is disabled.
  labelsGroup->setEnabled(labelsCheck->isChecked() && labelsCheck->isEnabledTo(this));
  const bool labelsOn = labelsGroup->isEnabledTo(this);
  labelsStyleGroup->setEnabled(labelsOn);
  for (QLineEdit* edit : {xMinimumEdit, xMaximumEdit, yMinimumEdit, yMaximumEdit, radiusEdit,
                          angleMinimumEdit, angleMaximumEdit, zMinimumEdit, zMaximumEdit})
    edit->setEnabled(labelsOn);
}

// Shows the coordinates page of the chosen style. With no selection the index is -1 and the
// current page stays. The example is redrawn because its marks differ between the styles.
void TImageToFileDlg::onLabelsStyleChosen() {
  const int page = ItemIndex(labelsStyleItems);
  if (page >= 0 && page < coordinatePages->count()) coordinatePages->setCurrentIndex(page);
  UpdateExample();
}

// Runs the dialog on the caller's options and returns whether they were accepted. On Cancel both
// the options and axesReading are left as they were. On OK axesReading, which may be null, comes
// back empty if the user typed in any range, which tells the caller that the ranges no longer stem
// from the axes.
bool Execute(zs::TImgToFileOpt& options, QWidget* parent, QString* axesReading) {
  TImageToFileDlg dialog(parent);
  dialog.CopyFromOptions(options);
  if (axesReading) dialog.SetAxesReading(*axesReading);
  dialog.onChoiceChanged();
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.CopyToOptions(options);
  if (axesReading) *axesReading = dialog.AxesReading();
  return true;
}
