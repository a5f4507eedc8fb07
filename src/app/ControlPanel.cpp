/*
 * Creates the field, grid and scale controls at fixed positions and keeps seven spin boxes and a
 * WindowModel in step. An edit in a box goes through TakeFieldAndGrid to the model, while a change
 * in the model comes back through ShowField or ShowGrid into Show, which fills the boxes under
 * showingModel_ and then hands their values to the model again. The scale travels one way here,
 * from the panel to the model. The constructor must have built the controls before BindTo connects
 * them, and a second BindTo would connect everything twice.
 */
#include "app/ControlPanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/ButtonGlyphs.h"
#include "app/ScalePanel.h"
#include "app/SpinEdit.h"
#include "app/WindowModel.h"
#include "settings/ConfigFile.h"

namespace {

// Layout, in pixels at 96 dpi.
constexpr int kScaleBoxTop = 288;
constexpr int kScaleBoxMarginBottom = 48;
constexpr int kScaleBoxMinHeight = 60;
constexpr int kCalculateMarginBottom = 40;

QLabel* RightAlignedLabel(const QString& text, QWidget* parent, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QLabel* UnitLabel(const QString& text, QWidget* parent, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QToolButton* FlatButton(QWidget* parent, const QRect& geometry) {
  auto* button = new QToolButton(parent);
  button->setGeometry(geometry);
  button->setAutoRaise(true);
  // With NoFocus these buttons stay out of the Tab chain, and a click on one leaves the focus in
  // the spin box being edited.
  button->setFocusPolicy(Qt::NoFocus);
  button->setIconSize(QSize(16, 16));
  return button;
}

struct SpinRow {
  SpinEdit* spin;
  const char* name;
  const char* caption;
  const char* unit;
  int top;
  int designValue;
  QString toolTip;
};

// A spin box with its caption on the left and its unit on the right.
void PlaceRow(const SpinRow& row, QGroupBox* box) {
  row.spin->setObjectName(row.name);
  // Three columns fill the 145-pixel box: the caption covers x 0 to 53, the spin box 55 to 111 and
  // the unit 113 to 144.
  row.spin->setGeometry(55, row.top, 57, 22);
  row.spin->SetValue(row.designValue);
  row.spin->setToolTip(row.toolTip);
  RightAlignedLabel(row.caption, box, QRect(0, row.top, 54, 22));
  UnitLabel(row.unit, box, QRect(113, row.top, 32, 22));
}

}  // namespace

ControlPanel::ControlPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("controls");
  BuildFieldBox();
  BuildGridBox();
  BuildScale();

  calculateButton = new QPushButton("Calculate field...", this);
  calculateButton->setObjectName("calculateButton");
  optionsButton = FlatButton(this, QRect(128, 543, 23, 25));
  optionsButton->setObjectName("optionsButton");
  optionsButton->setIcon(HammerWrenchGlyph());
  // Comes last because the chain runs through the spin boxes, the scale's entries and
  // calculateButton, which must all exist by then.
  SetTabOrder();
}

void ControlPanel::BuildFieldBox() {
  fieldBox = new QGroupBox("Field", this);
  fieldBox->setObjectName("fieldBox");
  fieldBox->setGeometry(8, 16, 145, 129);
  fieldLeft = new SpinEdit(zs::kLeftTopRange.min, zs::kLeftTopRange.max, fieldBox);
  fieldTop = new SpinEdit(zs::kLeftTopRange.min, zs::kLeftTopRange.max, fieldBox);
  fieldRight = new SpinEdit(zs::kRightBottomRange.min, zs::kRightBottomRange.max, fieldBox);
  fieldBottom = new SpinEdit(zs::kRightBottomRange.min, zs::kRightBottomRange.max, fieldBox);
  auto tip = [](const char* edge) {
    return QString(
               "%1 edge of the field that the grid covers, in picture pixels; drag the frame's edge in "
               "the picture, or Calculation \u2192 Find the map (Ctrl+F) sets all four")
        .arg(edge);
  };
  for (const SpinRow& row : {SpinRow{fieldLeft, "fieldLeft", "Left", "pixels", 22, 10, tip("Left")},
                             SpinRow{fieldTop, "fieldTop", "Top", "pixels", 46, 10, tip("Top")},
                             SpinRow{fieldRight, "fieldRight", "Right", "pixels", 70, 100, tip("Right")},
                             SpinRow{fieldBottom, "fieldBottom", "Bottom", "pixels", 94, 100, tip("Bottom")}})
    PlaceRow(row, fieldBox);
  // The two icon buttons sit in the title band: 6 + 16 = 22 is where the first row starts, and 110
  // + 16 = 126 is where the second button begins.
  skipBlankButton = FlatButton(fieldBox, QRect(110, 6, 16, 16));
  skipBlankButton->setObjectName("skipBlankButton");
  skipBlankButton->setIcon(ThickFrameGlyph());
  skipBlankButton->setToolTip("Reduce the size to skip blank fields");
  fullPictureButton = FlatButton(fieldBox, QRect(126, 6, 16, 16));
  fullPictureButton->setObjectName("fullPictureButton");
  fullPictureButton->setIcon(CornerArrowsGlyph());
  fullPictureButton->setToolTip("Set to full image size");
}

void ControlPanel::BuildGridBox() {
  gridBox = new QGroupBox("Grid", this);
  gridBox->setObjectName("gridBox");
  gridBox->setGeometry(8, 148, 145, 113);
  gridWidth = new SpinEdit(zs::kGridRange.min, zs::kGridRange.max, gridBox);
  gridHeight = new SpinEdit(zs::kGridRange.min, zs::kGridRange.max, gridBox);
  nodeSize = new SpinEdit(zs::kNodeSizeRange.min, zs::kNodeSizeRange.max, gridBox);
  for (const SpinRow& row :
       {SpinRow{gridWidth, "gridWidth", "Width", "cells", 22, 100,
                "Nodes across the field: the result's columns"},
        SpinRow{gridHeight, "gridHeight", "Height", "cells", 48, 100,
                "Nodes down the field: the result's rows"},
        SpinRow{nodeSize, "nodeSize", "Node size", "pixels", 80, 5,
                "Side of the square sampled around each node, in picture pixels; its pixels' trimmed mean "
                "thickness is the node's value"}})
    PlaceRow(row, gridBox);
}

void ControlPanel::BuildScale() {
  scaleLabel = new QLabel("Color scale", this);
  scaleLabel->setObjectName("scaleLabel");
  scaleLabel->move(8, 272);
  scaleLabel->adjustSize();
  fillRangeButton = FlatButton(this, QRect(106, 268, 33, 22));
  fillRangeButton->setObjectName("fillRangeButton");
  fillRangeButton->setText("a..b");
  QFont bold = fillRangeButton->font();
  bold.setBold(true);
  fillRangeButton->setFont(bold);
  fillRangeButton->setToolTip("Fill the scale of values by a linear law");
  pickHintLabel = new QLabel("?", this);
  pickHintLabel->setObjectName("pickHintLabel");
  pickHintLabel->setFont(bold);
  pickHintLabel->move(144, 272);
  // Measured after setFont, since the bold text needs its own size and no layout resizes the label
  // later.
  pickHintLabel->adjustSize();
  pickHintLabel->setToolTip(
      "Use Shift+Click to take colors from the image, or Ctrl+drag along the legend from its first color to "
      "its last");

  scale = new ScalePanel(this);
  scale->setObjectName("scale");
  scale->setToolTip(
      "The colour scale: each entry's colour and the thickness it stands for. Ctrl+drag along the legend "
      "in the picture picks the colours; Calculation \u2192 Read the legend's numbers reads the values too; "
      "Shift+click takes one colour; double-click a colour to choose it; right-click for the number of "
      "entries");
}

void ControlPanel::SetTabOrder() {
  QWidget* previous = fieldLeft;
  auto chain = [&previous](QWidget* next) {
    // This is QWidget's static setTabOrder, which puts next right after previous; the name of the
    // method around it differs only in the case of its first letter.
    setTabOrder(previous, next);
    previous = next;
  };
  for (QWidget* spin : {fieldTop, fieldRight, fieldBottom, gridWidth, gridHeight, nodeSize}) chain(spin);
  for (const ScaleEntry& entry : scale->Entries) chain(entry.Edit);
  chain(calculateButton);
}

void ControlPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int h = height();
  // With h = 600 the box is 600 - 288 - 48 = 264 high and ends 8 pixels above the button row,
  // which starts at h - 40. Below h = 396 the minimum of 60 takes over.
  scale->setGeometry(8, kScaleBoxTop, 145,
                     std::max(kScaleBoxMinHeight, h - kScaleBoxTop - kScaleBoxMarginBottom));
  calculateButton->setGeometry(8, h - kCalculateMarginBottom, 116, 25);
  optionsButton->move(128, h - kCalculateMarginBottom);
}

void ControlPanel::BindTo(WindowModel& model) {
  ShowField(model);
  ShowGrid(model);
  // ScaleChanged tells of later changes, so the scale as it stands is handed over once here.
  model.SetScale(scale->Scale());
  // A spin box's value reads its text as it stands (a text that is not a number
  // reads as the minimum), so every change of a text is taken.
  for (SpinEdit* spin : {fieldLeft, fieldTop, fieldRight, fieldBottom, gridWidth, gridHeight, nodeSize}) {
    // The lambda holds the model by reference, so the model must outlive any signal from these
    // boxes. An edit that raises both signals stores the same values twice.
    connect(spin, &SpinEdit::Changed, this, [this, &model] { TakeFieldAndGrid(model); });
    connect(spin, &QSpinBox::textChanged, this, [this, &model] { TakeFieldAndGrid(model); });
  }
  connect(scale, &ScalePanel::ScaleChanged, &model, [this, &model] { model.SetScale(scale->Scale()); });
  // Show ends by writing to the model again, so this round comes to rest only if the model gives
  // no signal for values it already holds.
  connect(&model, &WindowModel::FieldChanged, this, [this, &model] { ShowField(model); });
  connect(&model, &WindowModel::GridChanged, this, [this, &model] { ShowGrid(model); });
}

void ControlPanel::TakeFieldAndGrid(WindowModel& model) {
  // Without this check a half-shown field would overwrite the model: going from (10, 10, 100, 100)
  // to (200, 200, 400, 400), the first SetValue would send (200, 10, 100, 100) back.
  if (showingModel_) return;
  model.SetField({fieldLeft->Value(), fieldTop->Value(), fieldRight->Value(), fieldBottom->Value()});
  model.SetGrid(gridWidth->Value(), gridHeight->Value(), nodeSize->Value());
}

void ControlPanel::ShowField(WindowModel& model) {
  const zs::FieldRect& f = model.Field();
  Show(model, {{fieldLeft, f.left}, {fieldTop, f.top}, {fieldRight, f.right}, {fieldBottom, f.bottom}});
}

void ControlPanel::ShowGrid(WindowModel& model) {
  const zs::RunParameters& g = model.Parameters();
  Show(model, {{gridWidth, g.nx}, {gridHeight, g.ny}, {nodeSize, g.s}});
}

void ControlPanel::Show(WindowModel& model, std::initializer_list<std::pair<SpinEdit*, int>> values) {
  // The values are set one after another: the model takes them back only once all
  // are shown.
  showingModel_ = true;
  // A box that already reads as the wanted value is left alone, so typing is not disturbed: a text
  // that is not a number reads as the minimum, the model takes that minimum, and the text stays as
  // typed.
  for (const auto& [spin, value] : values)
    if (spin->Value() != value) spin->SetValue(value);
  // Lowered before the call below, which would otherwise return at its first line.
  showingModel_ = false;
  // A value clamped to a spin box's range is what the model holds.
  TakeFieldAndGrid(model);
}
