#include "app/ScalePanel.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "app/ColorSwatch.h"
#include "app/dialogs/RangeDlg.h"
#include "base/NumberText.h"
#include "colour/ScaleFill.h"
#include "render/QtColor.h"
#include "settings/ConfigFile.h"

namespace {

constexpr int kRowPitch = 24;
constexpr const char* kTagProperty = "tag";

QLabel* RowLabel(const QString& text, QWidget* parent, const QRect& geometry, Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

float EditNumber(const QLineEdit* edit) {
  return static_cast<float>(zs::StrToFloatDef(edit->text().toStdString(), 0));
}

// A text the program puts into an edit shows its start: a number cut at its front
// ("23456" of 1.23456, ".98E-7" of -2.98E-7) reads as another number.
void SetEditText(QLineEdit* edit, const std::string& text) {
  edit->setText(QString::fromStdString(text));
  edit->setCursorPosition(0);
}

}  // namespace

ScalePanel::ScalePanel(QWidget* parent) : QScrollArea(parent) {
  setFrameStyle(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  auto* rows = new QWidget;
  BuildRows(rows);
  setWidget(rows);
  ColorDialog = new QColorDialog(this);
  ColorDialog->setObjectName("ColorDialog");
  // Ctrl+Z takes back a legend pick wherever the focus is in the window; the
  // thickness edits pass it on when a pick is there to take back.
  auto* undo = new QAction(this);
  undo->setShortcut(QKeySequence::Undo);
  undo->setShortcutContext(Qt::WindowShortcut);
  connect(undo, &QAction::triggered, this, [this] { UndoPick(); });
  addAction(undo);
  for (const ScaleEntry& entry : Entries) entry.Edit->installEventFilter(this);
  Refresh();
}

QString ScalePanel::PickLegend(const zs::PictureBuffer& picture, zs::PixelPoint from, zs::PixelPoint to,
                               zs::LegendBar bar) {
  const zs::LegendPickResult pick = zs::PickLegend(picture, from, to, bar);
  if (!pick.ok) return QString::fromStdString(pick.message);
  if (pick.colours.size() != zs::kDefaultScaleSize)
    return QString("the legend has %1 colours and the scale %2 entries")
        .arg(pick.colours.size())
        .arg(zs::kDefaultScaleSize);
  beforePick_ = Colours();
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) Entries[i].Shape->SetBrushColor(pick.colours[i]);
  return {};
}

bool ScalePanel::UndoPick() {
  if (!beforePick_) return false;
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) Entries[i].Shape->SetBrushColor((*beforePick_)[i]);
  beforePick_.reset();
  return true;
}

bool ScalePanel::eventFilter(QObject* watched, QEvent* event) {
  if (beforePick_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
    if (event->type() == QEvent::KeyPress) UndoPick();
    event->accept();
    return true;
  }
  return QScrollArea::eventFilter(watched, event);
}

void ScalePanel::BuildRows(QWidget* rows) {
  QFont bold = rows->font();
  bold.setBold(true);
  for (int k = 0; k < zs::kDefaultScaleSize; ++k) {
    const int y = 8 + kRowPitch * k;
    RowLabel(QString::number(k + 1), rows, QRect(0, y, 20, 21), Qt::AlignRight)->setFont(bold);
    auto* shape = new ColorSwatch(rows);
    shape->setObjectName(QString("Shape%1").arg(k + 1));
    shape->setGeometry(23, y, 31, 21);
    shape->setProperty(kTagProperty, k);
    auto* edit = new QLineEdit("0.000", rows);
    edit->setObjectName(QString("Edit%1").arg(k + 1));
    edit->setGeometry(56, y, 41, 21);
    edit->setProperty(kTagProperty, k);
    RowLabel("mm", rows, QRect(99, y, 26, 21), Qt::AlignLeft);
    Entries[k] = ScaleEntry{shape, edit};
    connect(shape, &ColorSwatch::MouseDown, this, &ScalePanel::SwatchPressed);
    connect(shape, &ColorSwatch::BrushColorChanged, this, &ScalePanel::Refresh);
    connect(edit, &QLineEdit::textChanged, this, &ScalePanel::Refresh);
  }
  rows->setMinimumSize(125, 8 + kRowPitch * zs::kDefaultScaleSize);
  // A focused edit is scrolled into view, also when the program moves the focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (const ScaleEntry& entry : Entries)
      if (entry.Edit == now) ensureWidgetVisible(now, 0, 4);
  });
}

std::array<zs::TColor, zs::kDefaultScaleSize> ScalePanel::Colours() const {
  std::array<zs::TColor, zs::kDefaultScaleSize> colours{};
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) colours[i] = Entries[i].Shape->BrushColor();
  return colours;
}

std::array<double, zs::kDefaultScaleSize> ScalePanel::Depths() const {
  std::array<double, zs::kDefaultScaleSize> depths{};
  for (int i = 0; i < zs::kDefaultScaleSize; ++i)
    depths[i] = static_cast<double>(zs::StrToFloatDef(Entries[i].Edit->text().toStdString(), 0));
  return depths;
}

void ScalePanel::SetEntries(const std::array<zs::TColor, zs::kDefaultScaleSize>& colours,
                            const std::array<double, zs::kDefaultScaleSize>& depths) {
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) {
    Entries[i].Shape->SetBrushColor(colours[i]);
    SetEditText(Entries[i].Edit, zs::DepthText(depths[i]));
  }
}

int ScalePanel::CurrentEntryIndex() const {
  const QWidget* focused = QApplication::focusWidget();
  for (const ScaleEntry& entry : Entries)
    if (entry.Edit == focused) return entry.Edit->property(kTagProperty).toInt();
  return 0;
}

void ScalePanel::TakeColor(zs::TColor colour) {
  const int i = CurrentEntryIndex();
  Entries[i].Shape->SetBrushColor(colour);
  if (i < zs::kDefaultScaleSize - 1) Entries[i + 1].Edit->setFocus();
}

void ScalePanel::SwatchPressed(ColorSwatch* sender, Qt::MouseButton, bool isDouble) {
  const int i = sender->property(kTagProperty).toInt();
  if (isDouble) {
    ColorDialog->setCurrentColor(zs::ToQColor(Entries[i].Shape->BrushColor()));
    if (ColorDialog->exec() == QDialog::Accepted)
      Entries[i].Shape->SetBrushColor(zs::FromQColor(ColorDialog->selectedColor()));
    return;
  }
  Entries[i].Edit->setFocus();
}

void ScalePanel::FillRange() {
  float a = EditNumber(Entries.front().Edit);
  float b = EditNumber(Entries.back().Edit);
  if (!RunRangeDialog(a, b, window())) return;
  const auto texts = zs::LinearFillTexts(a, b);
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) SetEditText(Entries[i].Edit, texts[i]);
}

void ScalePanel::Refresh() {
  std::array<zs::TColor, zs::kDefaultScaleSize> colours;
  std::array<std::string, zs::kDefaultScaleSize> texts;
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) {
    if (!Entries[i].Shape) return;  // rows still being built
    colours[i] = Entries[i].Shape->BrushColor();
    texts[i] = Entries[i].Edit->text().toStdString();
  }
  scale_ = zs::ReadScale(colours, texts);
  emit ScaleChanged();
}
