/*
 * Builds the panel's controls group by group and leaves what depends on the height to resizeEvent.
 * Each group of spin boxes is described by a small table of rows, which PlaceRow turns into
 * captions, units and positions. The controls are children of the panel or of its group boxes, so
 * Qt deletes them along with it.
 */
#include "app/ControlPanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

#include "app/ButtonGlyphs.h"
#include "app/ScalePanel.h"
#include "app/SpinEdit.h"
#include "settings/ConfigFile.h"

namespace {

// Layout, in pixels at 96 dpi.
constexpr int kScaleBoxTop = 288;
// The box ends 48 pixels above the panel's bottom and the buttons start 40 above it, which leaves
// 8 pixels between them.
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
  // A tool button takes part in the Tab chain by default; NoFocus keeps these out of it, and a
  // click leaves the focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  button->setIconSize(QSize(16, 16));
  return button;
}

// One row of a group box. The spin box must already be a child of that group box: PlaceRow
// positions it in the box's coordinates but does not reparent it.
struct SpinRow {
  SpinEdit* spin;
  const char* name;
  const char* caption;
  const char* unit;
  int top;
  int designValue;
};

// A spin box with its caption on the left and its unit on the right.
void PlaceRow(const SpinRow& row, QGroupBox* box) {
  row.spin->setObjectName(row.name);
  row.spin->setGeometry(55, row.top, 57, 22);
  // A starting value only; the main window's LoadSettings sets these spin boxes again.
  row.spin->SetValue(row.designValue);
  RightAlignedLabel(row.caption, box, QRect(0, row.top, 54, 22));
  UnitLabel(row.unit, box, QRect(113, row.top, 32, 22));
}

}  // namespace

ControlPanel::ControlPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("Panel1");
  BuildFieldBox();
  BuildGridBox();
  BuildScale();

  CalculateFieldBtn = new QPushButton("Calculate field...", this);
  CalculateFieldBtn->setObjectName("CalculateFieldBtn");
  // Only the size of 23 by 25 lasts, since resizeEvent moves the button to follow the bottom edge.
  OptionsBtn = FlatButton(this, QRect(128, 543, 23, 25));
  OptionsBtn->setObjectName("OptionsBtn");
  OptionsBtn->setIcon(HammerWrenchGlyph());
  // Last, because the chain runs through the spin boxes, the scale's entries and
  // CalculateFieldBtn, which must all exist.
  SetTabOrder();
}

void ControlPanel::BuildFieldBox() {
  GroupBox2 = new QGroupBox("Field", this);
  GroupBox2->setObjectName("GroupBox2");
  GroupBox2->setGeometry(8, 16, 145, 129);
  LeftCrd = new SpinEdit(zs::kLeftTopRange.min, zs::kLeftTopRange.max, GroupBox2);
  TopCrd = new SpinEdit(zs::kLeftTopRange.min, zs::kLeftTopRange.max, GroupBox2);
  RightCrd = new SpinEdit(zs::kRightBottomRange.min, zs::kRightBottomRange.max, GroupBox2);
  BottomCrd = new SpinEdit(zs::kRightBottomRange.min, zs::kRightBottomRange.max, GroupBox2);
  for (const SpinRow& row : {SpinRow{LeftCrd, "LeftCrd", "Left", "pixels", 22, 10},
                             SpinRow{TopCrd, "TopCrd", "Top", "pixels", 46, 10},
                             SpinRow{RightCrd, "RightCrd", "Right", "pixels", 70, 100},
                             SpinRow{BottomCrd, "BottomCrd", "Bottom", "pixels", 94, 100}})
    PlaceRow(row, GroupBox2);
  FieldsBtn = FlatButton(GroupBox2, QRect(110, 6, 16, 16));
  FieldsBtn->setObjectName("FieldsBtn");
  FieldsBtn->setIcon(ThickFrameGlyph());
  FieldsBtn->setToolTip("Reduce the size to skip blank fields");
  // Starts at 126 = 110 + 16, flush against FieldsBtn, and ends at 142, inside the box's width of
  // 145.
  FullBtn = FlatButton(GroupBox2, QRect(126, 6, 16, 16));
  FullBtn->setObjectName("FullBtn");
  FullBtn->setIcon(CornerArrowsGlyph());
  FullBtn->setToolTip("Set to full image size");
}

void ControlPanel::BuildGridBox() {
  GroupBox1 = new QGroupBox("Grid", this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 148, 145, 113);
  GridWidth = new SpinEdit(zs::kGridRange.min, zs::kGridRange.max, GroupBox1);
  GridHeight = new SpinEdit(zs::kGridRange.min, zs::kGridRange.max, GroupBox1);
  NodeSize = new SpinEdit(zs::kNodeSizeRange.min, zs::kNodeSizeRange.max, GroupBox1);
  for (const SpinRow& row : {SpinRow{GridWidth, "GridWidth", "Width", "cells", 22, 100},
                             SpinRow{GridHeight, "GridHeight", "Height", "cells", 48, 100},
                             SpinRow{NodeSize, "NodeSize", "Node size", "pixels", 80, 5}})
    PlaceRow(row, GroupBox1);
}

void ControlPanel::BuildScale() {
  Label33 = new QLabel("Color scale", this);
  Label33->setObjectName("Label33");
  Label33->move(8, 272);
  Label33->adjustSize();
  SpeedButton1 = FlatButton(this, QRect(106, 268, 33, 22));
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("a..b");
  QFont bold = SpeedButton1->font();
  bold.setBold(true);
  SpeedButton1->setFont(bold);
  SpeedButton1->setToolTip("Fill the scale of values by a linear law");
  Label49 = new QLabel("?", this);
  Label49->setObjectName("Label49");
  Label49->setFont(bold);
  Label49->move(144, 272);
  // After setFont, because the size a label asks for depends on its font.
  Label49->adjustSize();
  Label49->setToolTip(
      "Use Shift+Click to take colors from the image, or Ctrl+drag along the legend from its first color to "
      "its last");

  Scale = new ScalePanel(this);
  Scale->setObjectName("ScrollBox1");
}

// Qt's setTabOrder puts one widget right after another, so the pairs must overlap: previous
// carries the end of the chain from call to call. Another call starts again at LeftCrd and walks
// the entries as they are then.
void ControlPanel::SetTabOrder() {
  QWidget* previous = LeftCrd;
  auto chain = [&previous](QWidget* next) {
    setTabOrder(previous, next);
    previous = next;
  };
  for (QWidget* spin : {TopCrd, RightCrd, BottomCrd, GridWidth, GridHeight, NodeSize}) chain(spin);
  for (const ScaleEntry& entry : Scale->Entries) chain(entry.Edit);
  chain(CalculateFieldBtn);
}

// At a height of 600 the scale box gets 600 - 288 - 48 = 264 pixels and the buttons start at 560.
// Below a height of 396 the box keeps its minimum of 60.
void ControlPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int h = height();
  Scale->setGeometry(8, kScaleBoxTop, 145,
                     std::max(kScaleBoxMinHeight, h - kScaleBoxTop - kScaleBoxMarginBottom));
  CalculateFieldBtn->setGeometry(8, h - kCalculateMarginBottom, 116, 25);
  OptionsBtn->move(128, h - kCalculateMarginBottom);
}
