/*
 * Lets the user edit a TImgToFileOpt in a fixed-size modal dialog and previews the effect on a 2 x
 * 2 table. Execute copies the options into the widgets, runs the dialog and copies the widgets
 * back only after OK. In between, toggling a check box or a rotation leads to ChangeExample, which
 * redraws the preview and enables the label controls, while a change of labels style leads to
 * LabelsStyleClick, which also turns the notebook page. Radio button ids, notebook pages and combo
 * box positions are the numbers stored in the options, so their order matters.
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
    const int cellW = width() / 2;
    const int cellH = height() / 2;
    for (int cell = 0; cell < 4; ++cell) {
      // The cells run row by row: cell 2 is column 0, row 1, which in a 30 x 30 widget puts its
      // corner at (0, 15).
      const QRect rect((cell % 2) * cellW, (cell / 2) * cellH, cellW, cellH);
      painter.fillRect(rect, kCellColours[cell]);
      painter.setPen(Qt::black);
      painter.drawText(rect, Qt::AlignCenter, QString::number(cell + 1));
    }
    painter.setPen(Qt::darkGray);
    // A one-pixel outline reaches one pixel beyond the given width and height, so 1 is taken off
    // to keep the right and bottom edges inside the grid.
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
  // The list must not be empty, as its size is the divisor. The rotation group gets (121 - 18 - 4)
  // / 4 = 24 pixels an item, the remainder staying free at the bottom.
  const int itemHeight = (geometry.height() - kTop - kBottom) / static_cast<int>(items.size());
  for (int i = 0; i < items.size(); ++i) {
    auto* item = new QRadioButton(items[i], box);
    item->setGeometry(6, kTop + i * itemHeight, geometry.width() - 8, itemHeight);
    // The id is the item's position, which is what ItemIndex returns and the options store.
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
    // Fills the gap between the two edits of a row: the first covers 48 to 88 and the second
    // starts at 104.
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

// Makes one number or mark of the preview. A left column text has a fixed box and is aligned
// right, towards the right column. A right column text is only placed here and gets its size in
// UpdateExample, once its text is known.
QLabel* MakeExampleText(QWidget* parent, int left, int top, bool leftColumn) {
  auto* text = new QLabel(parent);
  QFont font = text->font();
  font.setBold(true);
  font.setPixelSize(12);
  text->setFont(font);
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

// CopyToOptions passes fallbacks equal to the starting texts set in the constructor, such as 360
// for the upper angle.
float ReadFloat(const QLineEdit* edit, float fallback) {
  return static_cast<float>(zs::StrToFloatDef(edit->text().toStdString(), fallback));
}

}  // namespace

TImageToFileDlg::TImageToFileDlg(QWidget* parent) : QDialog(parent) {
  SetUpFixedForm(this, nullptr, QStringLiteral("Image-to-file transformations"), 426, 322);

  GroupBox4 = new QGroupBox(QStringLiteral("Transformations"), this);
  GroupBox4->setGeometry(12, 16, 289, 161);
  // The order of the items fixes the rotation numbers: 0 none, 1 counter-clockwise, 2 half a turn,
  // 3 clockwise. UpdateExample's switch relies on it.
  RotationsList = MakeRadioGroup(GroupBox4, QStringLiteral("Rotation"),
                                 {QStringLiteral("none"), QStringLiteral("+90 degrees (CCW)"),
                                  QStringLiteral("180 degrees"), QStringLiteral("-90 degrees (CW)")},
                                 RotationsItems, QRect(16, 24, 145, 121));
  GroupBox1 = new QGroupBox(QStringLiteral("Flip"), GroupBox4);
  GroupBox1->setGeometry(168, 24, 105, 73);
  // "horizontal" mirrors the table about its horizontal axis: the rows come in
  // reverse order. "vertical" mirrors it about the vertical axis: each row's values
  // come in reverse order. The options and the configuration keep the names FlipH
  // and FlipV.
  FlipH = MakeCheckBox(GroupBox1, QStringLiteral("horizontal"), 8, 20);
  FlipV = MakeCheckBox(GroupBox1, QStringLiteral("vertical"), 8, 44);
  InOneCol = MakeCheckBox(GroupBox4, QStringLiteral("in one column"), 176, 104);

  // A blank title lowers the frame's top edge to the middle of the "Labels" check box.
  LabelsBox = new QGroupBox(QStringLiteral(" "), this);
  LabelsBox->setGeometry(12, 184, 289, 129);
  // The items must stay in the order of the pages added to LabelsCoords, since LabelsStyleClick
  // uses the item's number as the page's.
  LabelsStyle = MakeRadioGroup(LabelsBox, QStringLiteral("Labels style"),
                               {QStringLiteral("plate "), QStringLiteral("cylinder")}, LabelsStyleItems,
                               QRect(16, 20, 89, 65));
  GroupBox3 = new QGroupBox(QStringLiteral("Labels coordinates"), LabelsBox);
  GroupBox3->setGeometry(112, 20, 161, 99);
  LabelsCoords = new QStackedWidget(GroupBox3);
  LabelsCoords->setGeometry(2, 16, 157, 81);

  // Made without a parent because addWidget hands the page to the stacked widget, which then owns
  // it.
  auto* platePage = new QWidget;
  MakeRangeRow(platePage, QStringLiteral("x ="), 13, xminp, QStringLiteral("0.00"), xmaxp,
               QStringLiteral("1.00"));
  MakeRangeRow(platePage, QStringLiteral("y ="), 45, yminp, QStringLiteral("0.00"), ymaxp,
               QStringLiteral("1.00"));
  LabelsCoords->addWidget(platePage);

  auto* cylinderPage = new QWidget;
  MakeRangeLabels(cylinderPage, QStringLiteral("r ="), 7, false);
  rc = MakeEdit(cylinderPage, 48, 7);
  rc->setText(QStringLiteral("1.00"));
  MakeRangeRow(cylinderPage, QStringLiteral("fi, deg ="), 31, fiminc, QStringLiteral("0.00"), fimaxc,
               QStringLiteral("360.00"));
  MakeRangeRow(cylinderPage, QStringLiteral("z ="), 55, zminc, QStringLiteral("0.00"), zmaxc,
               QStringLiteral("1.00"));
  LabelsCoords->addWidget(cylinderPage);
  LabelsCoords->setCurrentIndex(0);

  // Created after the labels group so that it lies over the group's top edge.
  RowLabels = new QCheckBox(QStringLiteral("Labels"), this);
  RowLabels->setGeometry(20, 183, std::max(53, RowLabels->sizeHint().width()), 17);
  // The filled background hides the part of the group's frame that runs behind the check box.
  RowLabels->setAutoFillBackground(true);

  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setGeometry(308, 16, 109, 25);
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setGeometry(308, 48, 109, 25);
  // Without this, Cancel would become the default button while it has the focus, and Enter would
  // press it.
  CancelBtn->setAutoDefault(false);
  MakeFormatChoice();

  GroupBox2 = new QGroupBox(QStringLiteral("Example"), this);
  GroupBox2->setGeometry(308, 236, 109, 77);
  Image1 = new ExampleGridPicture(GroupBox2);
  Image1->setGeometry(11, 26, 30, 30);
  Label1 = new QLabel(QStringLiteral("\u2192"), GroupBox2);
  QFont arrowFont = Label1->font();
  arrowFont.setBold(true);
  Label1->setFont(arrowFont);
  Label1->move(46, 32);
  Label1->adjustSize();
  // The texts form two columns of four rows: E5, E1, E3, E6 on the left and E7, E2, E4, E8 on the
  // right. The middle rows, E1 E2 over E3 E4, serve as the 2 x 2 table.
  E5 = MakeExampleText(GroupBox2, 56, 8, true);
  E1 = MakeExampleText(GroupBox2, 56, 24, true);
  E3 = MakeExampleText(GroupBox2, 56, 40, true);
  E6 = MakeExampleText(GroupBox2, 56, 56, true);
  E7 = MakeExampleText(GroupBox2, 88, 8, false);
  E2 = MakeExampleText(GroupBox2, 88, 24, false);
  E4 = MakeExampleText(GroupBox2, 88, 40, false);
  E8 = MakeExampleText(GroupBox2, 88, 56, false);

  // Selected before the signals are connected, so the handlers do not run for these; the
  // ChangeExample call at the end brings the whole dialog up to date once.
  SetItemIndex(RotationsItems, 0);
  SetItemIndex(LabelsStyleItems, 0);

  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  for (QCheckBox* box : {FlipH, FlipV, InOneCol, RowLabels})
    connect(box, &QCheckBox::toggled, this, [this] { ChangeExample(); });
  // A change of selection toggles two items; the handler runs once, for the new one,
  // or for the old one when the group is left without a selection.
  connect(RotationsItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked || ItemIndex(RotationsItems) < 0) ChangeExample();
  });
  connect(LabelsStyleItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked || ItemIndex(LabelsStyleItems) < 0) LabelsStyleClick();
  });
  ChangeExample();
}

void TImageToFileDlg::MakeFormatChoice() {
  FormatLabel = new QLabel(QStringLiteral("File format"), this);
  FormatLabel->move(308, 92);
  FormatLabel->adjustSize();
  Format = new QComboBox(this);
  // The positions are cast to and from ResultFormatKind, so the items must keep the order of its
  // values.
  Format->addItems({QStringLiteral("text (tsv)"), QStringLiteral("csv")});
  Format->setGeometry(308, 110, 109, 22);
  FormatLabel->setBuddy(Format);
}

// Gives -1 when no item is selected.
int TImageToFileDlg::ItemIndex(const QButtonGroup* group) { return group->checkedId(); }

// Selects an item, bringing a number out of range into it: with four items, 7 selects item 3, and
// a negative number clears the selection.
void TImageToFileDlg::SetItemIndex(QButtonGroup* group, int index) {
  const int count = static_cast<int>(group->buttons().size());
  if (index >= count) index = count - 1;
  if (index < 0) index = -1;
  // Also keeps the code below from asking for the checked button when there is none: clearing an
  // already empty group ends here.
  if (index == group->checkedId()) return;
  if (index >= 0) {
    group->button(index)->setChecked(true);
    return;
  }
  // An exclusive group never unchecks its last item by itself.
  group->setExclusive(false);
  group->checkedButton()->setChecked(false);
  group->setExclusive(true);
}

void TImageToFileDlg::CopyFromOptions(const zs::TImgToFileOpt& options) {
  // A number beyond the last item selects the last one, so after OK the options hold the clamped
  // number, not the one passed in.
  SetItemIndex(RotationsItems, options.Rotation);
  FlipH->setChecked(options.FlipH);
  FlipV->setChecked(options.FlipV);
  InOneCol->setChecked(options.InOneCol);
  RowLabels->setChecked(options.LabelsEnable);
  SetItemIndex(LabelsStyleItems, options.LabelsStyle);
  SetFloatText(xminp, options.Xmin);
  SetFloatText(xmaxp, options.Xmax);
  SetFloatText(yminp, options.Ymin);
  SetFloatText(ymaxp, options.Ymax);
  SetFloatText(rc, options.R);
  SetFloatText(fiminc, options.FImin);
  SetFloatText(fimaxc, options.FImax);
  SetFloatText(zminc, options.Zmin);
  SetFloatText(zmaxc, options.Zmax);
  Format->setCurrentIndex(static_cast<int>(options.Format));
}

void TImageToFileDlg::CopyToOptions(zs::TImgToFileOpt& options) const {
  // A group left without a selection is stored as -1, which SetItemIndex turns back into no
  // selection the next time.
  options.Rotation = static_cast<std::int8_t>(ItemIndex(RotationsItems));
  options.FlipH = FlipH->isChecked();
  options.FlipV = FlipV->isChecked();
  options.InOneCol = InOneCol->isChecked();
  options.LabelsEnable = RowLabels->isChecked();
  options.LabelsStyle = static_cast<std::int8_t>(ItemIndex(LabelsStyleItems));
  // The edits are read whatever their state, so the coordinates of the hidden page and of disabled
  // edits are stored too.
  options.Xmin = ReadFloat(xminp, 0);
  options.Xmax = ReadFloat(xmaxp, 1);
  options.Ymin = ReadFloat(yminp, 0);
  options.Ymax = ReadFloat(ymaxp, 1);
  options.R = ReadFloat(rc, 1);
  options.FImin = ReadFloat(fiminc, 0);
  options.FImax = ReadFloat(fimaxc, 360);
  options.Zmin = ReadFloat(zminc, 0);
  options.Zmax = ReadFloat(zmaxc, 1);
  // The combo box reports -1 when nothing is selected; that is stored as the first format.
  options.Format = static_cast<zs::ResultFormatKind>(std::max(0, Format->currentIndex()));
}

void TImageToFileDlg::UpdateExample() {
  // The cells are held row by row, 0 1 over 2 3. Flips come before the rotation, and the order
  // matters: a horizontal flip gives 3 4 / 1 2, and a clockwise turn then gives 1 3 / 2 4.
  std::array<int, 4> cells = {1, 2, 3, 4};
  if (FlipH->isChecked()) {
    std::swap(cells[0], cells[2]);
    std::swap(cells[1], cells[3]);
  }
  if (FlipV->isChecked()) {
    std::swap(cells[0], cells[1]);
    std::swap(cells[2], cells[3]);
  }
  int clockwiseTurns = 0;
  switch (ItemIndex(RotationsItems)) {
    case 1:
      // A counter-clockwise quarter is made of three clockwise ones: 1 2 / 3 4 becomes 3 1 / 4 2,
      // then 4 3 / 2 1, then 2 4 / 1 3.
      clockwiseTurns = 3;
      break;
    case 2:
      clockwiseTurns = 2;
      break;
    case 3:
      clockwiseTurns = 1;
      break;
    // Item 0 and an empty selection both leave the cells unturned.
    default:
      break;
  }
  for (int turn = 0; turn < clockwiseTurns; ++turn) cells = {cells[2], cells[0], cells[3], cells[1]};

  // The labels that show the four cells: the 2 x 2 table, one column, or one column
  // beside the labels' marks (which then fill the first column).
  const bool oneColumn = InOneCol->isChecked();
  // RowLabels keeps its check mark while it is disabled, so InOneCol has to be tested as well.
  const bool labelled = oneColumn && RowLabels->isChecked();
  const std::array<QLabel*, 4> shown = !oneColumn ? std::array{E1, E2, E3, E4}
                                       : labelled ? std::array{E7, E2, E4, E8}
                                                  : std::array{E5, E1, E3, E6};
  // In one column the table is read row by row: after a clockwise turn, 3 1 / 4 2 is listed
  // downwards as 3, 1, 4, 2.
  for (std::size_t i = 0; i < shown.size(); ++i) shown[i]->setText(QString::number(cells[i]));
  if (labelled) {
    // The mark stands for the coordinates before each value: three letters for the cylinder, two
    // otherwise.
    const QString mark = ItemIndex(LabelsStyleItems) == 1 ? QStringLiteral("xyz") : QStringLiteral("xy");
    for (QLabel* text : {E5, E1, E3, E6}) text->setText(mark);
  }
  // With labels all eight texts are in use. Otherwise only the four in shown are visible, and the
  // rest are hidden with whatever text they had.
  for (QLabel* text : {E1, E2, E3, E4, E5, E6, E7, E8})
    text->setVisible(labelled || std::find(shown.begin(), shown.end(), text) != shown.end());
  // These texts are in no layout, so they must be resized by hand after each change or a longer
  // number or mark could be cut off.
  for (QLabel* text : {E7, E2, E4, E8}) text->adjustSize();
}

void TImageToFileDlg::ChangeExample() {
  UpdateExample();
  // Must come before the next line, which reads this state: labels are offered only for a single
  // column, and their settings only when the labels are also checked.
  RowLabels->setEnabled(InOneCol->isChecked());
  // isEnabledTo(this) leaves the dialog's own state out of account, so the result depends only on
  // the widgets inside it.
  LabelsBox->setEnabled(RowLabels->isChecked() && RowLabels->isEnabledTo(this));
  const bool labelsOn = LabelsBox->isEnabledTo(this);
  LabelsStyle->setEnabled(labelsOn);
  for (QLineEdit* edit : {xminp, xmaxp, yminp, ymaxp, rc, fiminc, fimaxc, zminc, zmaxc})
    edit->setEnabled(labelsOn);
}

void TImageToFileDlg::LabelsStyleClick() {
  const int page = ItemIndex(LabelsStyleItems);
  // With no style selected the page is -1 and the notebook stays where it is.
  if (page >= 0 && page < LabelsCoords->count()) LabelsCoords->setCurrentIndex(page);
  // The style changes only the marks, not which controls are enabled, so ChangeExample is not
  // needed.
  UpdateExample();
}

// Returns true after OK. On Cancel, or when the window is closed, the caller's options stay as
// they were.
bool Execute(zs::TImgToFileOpt& options, QWidget* parent) {
  TImageToFileDlg dialog(parent);
  dialog.CopyFromOptions(options);
  dialog.ChangeExample();
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.CopyToOptions(options);
  return true;
}
