#include "app/MainWnd.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "app/ButtonGlyphs.h"
#include "app/FormFont.h"
#include "app/PictureView.h"
#include "app/ResultOverlay.h"
#include "app/ScalePanel.h"
#include "app/SpinEdit.h"
#include "app/StatusPanels.h"
#include "app/WindowSettings.h"
#include "app/dialogs/About.h"
#include "app/dialogs/ImgToFileFrm.h"
#include "app/dialogs/MatchingFrm.h"
#include "base/NumberText.h"
#include "decode/PictureDecode.h"
#include "settings/ConfigFile.h"

namespace {

// Layout of the client area, in pixels at 96 dpi.
constexpr int kControlPanelWidth = 165;
constexpr int kScrollBoxMarginRight = 5;
constexpr int kScrollBoxMarginBottom = 13;
constexpr int kScaleBoxTop = 288;
constexpr int kScaleBoxMarginBottom = 48;
constexpr int kScaleBoxMinHeight = 60;
constexpr int kCalculateMarginBottom = 40;
constexpr int kBlinkMilliseconds = 500;

constexpr const char* kCaption = "Zendrasolt";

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
  button->setFocusPolicy(Qt::NoFocus);
  button->setIconSize(QSize(16, 16));
  return button;
}

// The filter of the open dialog: every kind Qt's reader knows, each kind alone,
// and all files.
QString PictureFileFilter() {
  QStringList patterns;
  QStringList kinds;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    const QString suffix = QString::fromLatin1(format).toLower();
    patterns << "*." + suffix;
    kinds << QString("%1 (*.%2)").arg(suffix.toUpper(), suffix);
  }
  QStringList filters;
  filters << QString("All pictures (%1)").arg(patterns.join(' '));
  filters << kinds;
  filters << "All files (*)";
  return filters.join(";;");
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle(kCaption);

  BuildMenus();
  clientArea_ = new QWidget(this);
  clientArea_->setFont(FormFont());
  setCentralWidget(clientArea_);
  BuildPicturePanel();
  BuildControlPanel();
  clientArea_->installEventFilter(this);
  StatusBar = new StatusPanels(this);
  StatusBar->setObjectName("StatusBar");
  setStatusBar(StatusBar);
  connect(StatusBar, &StatusPanels::MouseDown, this, &TMainForm::StatusBarMouseDown);
  BuildResultOverlay(menuBar()->findChild<QMenu*>("ViewMenu"));

  AboutBox = new TAboutBox(this);
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(kBlinkMilliseconds);
  connect(Timer, &QTimer::timeout, this, &TMainForm::TimerTimer);

  SetTabOrder();
  resize(770, 648);
  setMinimumSize(253, 523);
  move(313, 228);

  // Output options first, then the window's own settings.
  settings_ = std::make_unique<WindowSettings>();
  OutputOptions = settings_->Loaded().output;
  Matching = settings_->Loaded().matching;
  DragEdge = zs::FieldEdge::None;
  LoadSettings(settings_->Loaded().main);
  // Told once the window is up (and a subclass's message box in place).
  for (const std::string& message : settings_->StartMessages())
    QTimer::singleShot(0, this, [this, text = QString::fromStdString(message)] { ShowErrorMessage(text); });
  FrameBlinkColor = zs::clRed;
  PaintBox->SetFrameColor(FrameBlinkColor);
  ShowSummary();
  FieldChange();

  Timer->start();
  CalculateFieldBtn->setFocus();
  // Styles draw the focus frame only after a focus change by keyboard; the button
  // that has the focus at start shows it too.
  setAttribute(Qt::WA_KeyboardFocusChange);
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::BuildMenus() {
  QMenu* file = menuBar()->addMenu("File");
  LoadPictureMnu = file->addAction("&Load picture...");
  file->addSeparator();
  ExitMnu = file->addAction("&Exit");
  ExitMnu->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  QMenu* calculation = menuBar()->addMenu("Calculation");
  RunMnu = calculation->addAction("&Run");
  RunMnu->setShortcut(QKeySequence(Qt::Key_F9));
  OptionsMnu = calculation->addAction("&Options...");
  OptionsMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
  MatchingMnu = calculation->addAction("&Matching...");
  menuBar()->addMenu("View")->setObjectName("ViewMenu");
  QMenu* help = menuBar()->addMenu("Help");
  AboutMnu = help->addAction("&About");
  AboutMnu->setShortcut(QKeySequence(Qt::Key_F1));

  connect(LoadPictureMnu, &QAction::triggered, this, &TMainForm::LoadPictureBtnClick);
  connect(ExitMnu, &QAction::triggered, this, &TMainForm::ExitMnuClick);
  connect(RunMnu, &QAction::triggered, this, &TMainForm::CalculateFieldBtnClick);
  connect(OptionsMnu, &QAction::triggered, this, &TMainForm::OptionsMnuClick);
  connect(MatchingMnu, &QAction::triggered, this, &TMainForm::MatchingMnuClick);
  connect(AboutMnu, &QAction::triggered, this, &TMainForm::AboutMnuClick);
}

void TMainForm::BuildResultOverlay(QMenu* view) {
  Overlay = new ResultOverlay(*this, PaintBox, this);
  ResultOverlayMnu = view->addAction("&Result overlay");
  ResultOverlayMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  MaskedPixelsMnu = view->addAction("&Masked pixels");
  MaskedPixelsMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  // One layer at a time, or none.
  auto* layers = new QActionGroup(this);
  layers->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* action : {ResultOverlayMnu, MaskedPixelsMnu}) {
    action->setCheckable(true);
    layers->addAction(action);
    connect(action, &QAction::toggled, this, [this] {
      Overlay->SetMode(ResultOverlayMnu->isChecked()  ? ResultOverlay::Mode::Values
                       : MaskedPixelsMnu->isChecked() ? ResultOverlay::Mode::Masked
                                                      : ResultOverlay::Mode::Off);
    });
  }
  for (SpinEdit* spin : {LeftCrd, TopCrd, RightCrd, BottomCrd, GridWidth, GridHeight, NodeSize})
    connect(spin, &SpinEdit::Changed, Overlay, &ResultOverlay::InputsChanged);
  connect(Scale, &ScalePanel::ScaleChanged, Overlay, &ResultOverlay::InputsChanged);
}

void TMainForm::ShowNodeReadout(int X, int Y) {
  const auto node = Overlay->NodeAt(X, Y);
  if (!node) {
    if (nodeReadoutShown_) StatusBar->ShowPictureSize(PictureBitmap.Width(), PictureBitmap.Height());
    nodeReadoutShown_ = false;
    return;
  }
  nodeReadoutShown_ = true;
  StatusBar->SetPanelText(StatusPanels::kThicknessPanel,
                          std::isnan(node->value)
                              ? QString("no data")
                              : QString::fromStdString(zs::FormatGeneral(node->value, 4)));
  // The masked share takes the room of the word "node": the widest text still fits.
  const QString text =
      node->maskedShare > 0
          ? QString("(%1, %2) %3% masked").arg(node->X).arg(node->Y).arg(qRound(node->maskedShare * 100))
          : QString("node %1, %2").arg(node->X).arg(node->Y);
  StatusBar->SetPanelText(StatusPanels::kPictureSizePanel, text);
}

void TMainForm::BuildPicturePanel() {
  Panel2 = new QWidget(clientArea_);
  Panel2->setObjectName("Panel2");
  ScrollBox = new QScrollArea(Panel2);
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  ScrollBox->setFocusPolicy(Qt::NoFocus);
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PaintBox = new PictureView;
  PaintBox->setObjectName("PaintBox");
  ScrollBox->setWidget(PaintBox);

  Label48 = new QLabel("Click here to load image", ScrollBox->viewport());
  Label48->setObjectName("Label48");
  QFont bold = Label48->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  Label48->setFont(bold);
  Label48->move(224, 240);
  Label48->adjustSize();
  Label48->installEventFilter(this);
  ScrollBox->viewport()->installEventFilter(this);

  connect(PaintBox, &PictureView::MouseDown, this, &TMainForm::PaintBoxMouseDown);
  connect(PaintBox, &PictureView::MouseMove, this, &TMainForm::PaintBoxMouseMove);
  connect(PaintBox, &PictureView::MouseUp, this, &TMainForm::PaintBoxMouseUp);
  connect(PaintBox, &PictureView::LegendDragged, this, [this](QPoint from, QPoint to) {
    const zs::LegendBar bar = Matching.continuous ? zs::LegendBar::kContinuous : zs::LegendBar::kDetect;
    StatusBar->ShowMessage(Scale->PickLegend(PictureBitmap, {from.x(), from.y()}, {to.x(), to.y()}, bar));
  });
}

void TMainForm::BuildControlPanel() {
  Panel1 = new QWidget(clientArea_);
  Panel1->setObjectName("Panel1");

  GroupBox2 = new QGroupBox("Field", Panel1);
  GroupBox2->setObjectName("GroupBox2");
  GroupBox2->setGeometry(8, 16, 145, 129);
  LeftCrd = new SpinEdit(zs::kLeftTopRange.min, zs::kLeftTopRange.max, GroupBox2);
  TopCrd = new SpinEdit(zs::kLeftTopRange.min, zs::kLeftTopRange.max, GroupBox2);
  RightCrd = new SpinEdit(zs::kRightBottomRange.min, zs::kRightBottomRange.max, GroupBox2);
  BottomCrd = new SpinEdit(zs::kRightBottomRange.min, zs::kRightBottomRange.max, GroupBox2);
  const struct {
    SpinEdit* spin;
    const char* name;
    const char* caption;
    int top;
    int designValue;
  } fieldRows[] = {{LeftCrd, "LeftCrd", "Left", 22, 10},
                   {TopCrd, "TopCrd", "Top", 46, 10},
                   {RightCrd, "RightCrd", "Right", 70, 100},
                   {BottomCrd, "BottomCrd", "Bottom", 94, 100}};
  for (const auto& row : fieldRows) {
    row.spin->setObjectName(row.name);
    row.spin->setGeometry(55, row.top, 57, 22);
    row.spin->SetValue(row.designValue);
    RightAlignedLabel(row.caption, GroupBox2, QRect(0, row.top, 54, 22));
    UnitLabel("pixels", GroupBox2, QRect(113, row.top, 32, 22));
    connect(row.spin, &SpinEdit::Changed, this, &TMainForm::FieldChange);
  }
  FieldsBtn = FlatButton(GroupBox2, QRect(110, 6, 16, 16));
  FieldsBtn->setObjectName("FieldsBtn");
  FieldsBtn->setIcon(ThickFrameGlyph());
  FieldsBtn->setToolTip("Reduce the size to skip blank fields");
  FullBtn = FlatButton(GroupBox2, QRect(126, 6, 16, 16));
  FullBtn->setObjectName("FullBtn");
  FullBtn->setIcon(CornerArrowsGlyph());
  FullBtn->setToolTip("Set to full image size");
  connect(FieldsBtn, &QToolButton::clicked, this, &TMainForm::FieldsBtnClick);
  connect(FullBtn, &QToolButton::clicked, this, &TMainForm::FullBtnClick);

  GroupBox1 = new QGroupBox("Grid", Panel1);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 148, 145, 113);
  GridWidth = new SpinEdit(zs::kGridRange.min, zs::kGridRange.max, GroupBox1);
  GridHeight = new SpinEdit(zs::kGridRange.min, zs::kGridRange.max, GroupBox1);
  NodeSize = new SpinEdit(zs::kNodeSizeRange.min, zs::kNodeSizeRange.max, GroupBox1);
  const struct {
    SpinEdit* spin;
    const char* name;
    const char* caption;
    const char* unit;
    int top;
    int designValue;
  } gridRows[] = {{GridWidth, "GridWidth", "Width", "cells", 22, 100},
                  {GridHeight, "GridHeight", "Height", "cells", 48, 100},
                  {NodeSize, "NodeSize", "Node size", "pixels", 80, 5}};
  for (const auto& row : gridRows) {
    row.spin->setObjectName(row.name);
    row.spin->setGeometry(55, row.top, 57, 22);
    row.spin->SetValue(row.designValue);
    RightAlignedLabel(row.caption, GroupBox1, QRect(0, row.top, 54, 22));
    UnitLabel(row.unit, GroupBox1, QRect(113, row.top, 32, 22));
  }

  Label33 = new QLabel("Color scale", Panel1);
  Label33->setObjectName("Label33");
  Label33->move(8, 272);
  Label33->adjustSize();
  SpeedButton1 = FlatButton(Panel1, QRect(106, 268, 33, 22));
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("a..b");
  QFont bold = SpeedButton1->font();
  bold.setBold(true);
  SpeedButton1->setFont(bold);
  SpeedButton1->setToolTip("Fill the scale of values by a linear law");
  connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
  Label49 = new QLabel("?", Panel1);
  Label49->setObjectName("Label49");
  Label49->setFont(bold);
  Label49->move(144, 272);
  Label49->adjustSize();
  Label49->setToolTip(
      "Use Shift+Click to take colors from the image, or Ctrl+drag along the legend from its first color to "
      "its "
      "last");

  Scale = new ScalePanel(Panel1);
  Scale->setObjectName("ScrollBox1");

  CalculateFieldBtn = new QPushButton("Calculate field...", Panel1);
  CalculateFieldBtn->setObjectName("CalculateFieldBtn");
  connect(CalculateFieldBtn, &QPushButton::clicked, this, &TMainForm::CalculateFieldBtnClick);
  OptionsBtn = FlatButton(Panel1, QRect(128, 543, 23, 25));
  OptionsBtn->setObjectName("OptionsBtn");
  OptionsBtn->setIcon(HammerWrenchGlyph());
  connect(OptionsBtn, &QToolButton::clicked, this, &TMainForm::OptionsBtnClick);
}

void TMainForm::SetTabOrder() {
  QWidget* previous = CalculateFieldBtn;
  auto chain = [&previous](QWidget* next) {
    setTabOrder(previous, next);
    previous = next;
  };
  for (const ScaleEntry& entry : Scale->Entries) chain(entry.Edit);
  chain(GridWidth);
  chain(GridHeight);
  chain(NodeSize);
  chain(LeftCrd);
  chain(TopCrd);
  chain(RightCrd);
  chain(BottomCrd);
}

// Panel1 keeps its width at the right edge; the picture box and the scale box grow
// with the window, the buttons stay at the bottom.
void TMainForm::LayoutClientArea() {
  const int w = clientArea_->width();
  const int h = clientArea_->height();
  const int pictureWidth = std::max(0, w - kControlPanelWidth);
  Panel2->setGeometry(0, 0, pictureWidth, h);
  Panel1->setGeometry(pictureWidth, 0, kControlPanelWidth, h);
  ScrollBox->setGeometry(8, 8, std::max(0, pictureWidth - 8 - kScrollBoxMarginRight),
                         std::max(0, h - 8 - kScrollBoxMarginBottom));
  Scale->setGeometry(8, kScaleBoxTop, 145,
                     std::max(kScaleBoxMinHeight, h - kScaleBoxTop - kScaleBoxMarginBottom));
  CalculateFieldBtn->setGeometry(8, h - kCalculateMarginBottom, 116, 25);
  OptionsBtn->move(128, h - kCalculateMarginBottom);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clientArea_ && event->type() == QEvent::Resize) {
    LayoutClientArea();
    return false;
  }
  if (watched == Label48 || (ScrollBox && watched == ScrollBox->viewport())) {
    // A click: a left press and its release on the same control.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) clickPressedOn_ = watched;
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool click = mouse->button() == Qt::LeftButton && clickPressedOn_ == watched &&
                         static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
      clickPressedOn_ = nullptr;
      if (click) LoadPictureBtnClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Settings

void TMainForm::LoadSettings(const zs::MainSettings& s) {
  std::array<zs::TColor, zs::kScaleSize> colours;
  std::array<double, zs::kScaleSize> depths;
  std::copy_n(s.colours.begin(), zs::kScaleSize, colours.begin());
  std::copy_n(s.depths.begin(), zs::kScaleSize, depths.begin());
  Scale->SetEntries(colours, depths);
  GridWidth->SetValue(s.GridWidth);
  GridHeight->SetValue(s.GridHeight);
  NodeSize->SetValue(s.NodeSize);
  LeftCrd->SetValue(s.Left);
  RightCrd->SetValue(s.Right);
  TopCrd->SetValue(s.Top);
  BottomCrd->SetValue(s.Bottom);
}

zs::MainSettings TMainForm::SaveSettings() const {
  zs::MainSettings s;
  const auto colours = Scale->Colours();
  const auto depths = Scale->Depths();
  s.colours.assign(colours.begin(), colours.end());
  s.depths.assign(depths.begin(), depths.end());
  s.GridWidth = GridWidth->Value();
  s.GridHeight = GridHeight->Value();
  s.NodeSize = NodeSize->Value();
  s.Left = LeftCrd->Value();
  s.Right = RightCrd->Value();
  s.Top = TopCrd->Value();
  s.Bottom = BottomCrd->Value();
  return s;
}

void TMainForm::FormDestroy() {
  if (settingsSaved_) return;
  settingsSaved_ = true;
  if (const auto error = settings_->Save({SaveSettings(), OutputOptions, Matching}))
    ShowErrorMessage(QString::fromStdString(*error));
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run is asked to stop; the window closes once it has returned.
    closeRequested_ = true;
    event->ignore();
    return;
  }
  FormDestroy();
  event->accept();
}

// ---------------------------------------------------------------------------
// Commands

QString TMainForm::AskPictureFileName() {
  return QFileDialog::getOpenFileName(this, "Open", QString(), PictureFileFilter());
}

void TMainForm::ShowErrorMessage(const QString& message) { QMessageBox::critical(this, kCaption, message); }

void TMainForm::LoadPictureBtnClick() {
  const QString fileName = AskPictureFileName();
  if (fileName.isEmpty()) return;
  LoadPictureFile(fileName);
}

bool TMainForm::LoadPictureFile(const QString& fileName) {
  try {
    PictureBitmap = zs::LoadPicture(fileName, QThread::idealThreadCount());
  } catch (const std::exception& e) {
    ShowErrorMessage(QString::fromUtf8(e.what()));
    return false;
  }
  PaintBox->SetPicture(PictureBitmap);
  StatusBar->ShowPictureSize(PictureBitmap.Width(), PictureBitmap.Height());
  Label48->hide();
  Overlay->Refresh();
  return true;
}

void TMainForm::ExitMnuClick() { close(); }

void TMainForm::AboutMnuClick() { AboutBox->exec(); }

void TMainForm::RunOptionsDialog() {
  Execute(OutputOptions, this);
  ShowSummary();
}

void TMainForm::ShowSummary() {
  std::string text = zs::OptionsSummaryText(OutputOptions);
  const std::string matching = zs::MatchingSummaryText(Matching);
  if (!matching.empty()) text += (text.empty() ? "" : "; ") + matching;
  StatusBar->SetPanelText(5, QString::fromStdString(text));
}

void TMainForm::MatchingMnuClick() {
  if (running_) return;
  if (RunMatchingDialog(Matching, this)) {
    ShowSummary();
    Overlay->Refresh();
  }
}

void TMainForm::OptionsBtnClick() { RunOptionsDialog(); }

void TMainForm::OptionsMnuClick() { RunOptionsDialog(); }

void TMainForm::StatusBarMouseDown(Qt::MouseButton, int X, int) {
  if (X > StatusPanels::WidthBeforeLastPanel()) RunOptionsDialog();
}

void TMainForm::CalculateFieldBtnClick() {
  if (running_) return;
  CalculateField(*this);
  Overlay->Refresh();
  if (closeRequested_) {
    closeRequested_ = false;
    close();
  }
}

// ---------------------------------------------------------------------------
// Picture view and field

void TMainForm::FieldChange() {
  PaintBox->SetFrame(LeftCrd->Value(), TopCrd->Value(), RightCrd->Value(), BottomCrd->Value());
}

void TMainForm::TimerTimer() {
  FrameBlinkColor = FrameBlinkColor == zs::clBlack ? zs::clSilver : zs::clBlack;
  PaintBox->SetFrameColor(FrameBlinkColor);
}

zs::FieldRect TMainForm::Field() const {
  return zs::FieldRect{LeftCrd->Value(), TopCrd->Value(), RightCrd->Value(), BottomCrd->Value()};
}

void TMainForm::FullBtnClick() {
  LeftCrd->SetValue(0);
  RightCrd->SetValue(PictureBitmap.Width() - 1);
  TopCrd->SetValue(0);
  BottomCrd->SetValue(PictureBitmap.Height() - 1);
}

void TMainForm::FieldsBtnClick() {
  const zs::FieldRect f = zs::TrimBlankMargins(PictureBitmap, Field());
  LeftCrd->SetValue(f.left);
  RightCrd->SetValue(f.right);
  TopCrd->SetValue(f.top);
  BottomCrd->SetValue(f.bottom);
}

void TMainForm::PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int X, int Y) {
  if (button != Qt::LeftButton) return;
  if (modifiers & Qt::ShiftModifier) {
    Scale->TakeColor(PictureBitmap.ReadPixel(X, Y));
    return;
  }
  DragEdge = zs::HitTestFieldEdge(Field(), X, Y);
}

void TMainForm::PaintBoxMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int Y) {
  StatusBar->ShowCursorReadout(PictureBitmap, Scale->Scale(), X, Y, NodeSize->Value(), Matching);
  ShowNodeReadout(X, Y);

  switch (zs::HitTestFieldEdge(Field(), X, Y)) {
    case zs::FieldEdge::Right:
    case zs::FieldEdge::Left:
      PaintBox->setCursor(Qt::SizeHorCursor);
      break;
    case zs::FieldEdge::Bottom:
    case zs::FieldEdge::Top:
      PaintBox->setCursor(Qt::SizeVerCursor);
      break;
    default:
      PaintBox->setCursor(Qt::CrossCursor);
      break;
  }

  switch (DragEdge) {
    case zs::FieldEdge::Right:
      RightCrd->SetValue(X);
      break;
    case zs::FieldEdge::Bottom:
      BottomCrd->SetValue(Y);
      break;
    case zs::FieldEdge::Left:
      LeftCrd->SetValue(X);
      break;
    case zs::FieldEdge::Top:
      TopCrd->SetValue(Y);
      break;
    case zs::FieldEdge::None:
      break;
  }
}

void TMainForm::PaintBoxMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  DragEdge = zs::FieldEdge::None;
}

// ---------------------------------------------------------------------------
// Colour scale

void TMainForm::SpeedButton1Click() { Scale->FillRange(); }

// ---------------------------------------------------------------------------
// What the calculation run reads and sets

QWidget* TMainForm::HostWindow() { return this; }

const zs::PictureBuffer& TMainForm::CurrentPicture() { return PictureBitmap; }

zs::ScaleSnapshot TMainForm::CurrentScale() { return Scale->Scale(); }

const zs::TImgToFileOpt& TMainForm::CurrentOptions() { return OutputOptions; }

zs::MatchingOptions TMainForm::CurrentMatching() { return Matching; }

zs::RunParameters TMainForm::CurrentParameters() {
  zs::RunParameters p;
  p.nx = GridWidth->Value();
  p.ny = GridHeight->Value();
  p.s = NodeSize->Value();
  p.Left = LeftCrd->Value();
  p.Top = TopCrd->Value();
  p.Right = RightCrd->Value();
  p.Bottom = BottomCrd->Value();
  return p;
}

QString TMainForm::StatusSummaryText() { return StatusBar->PanelText(5); }

void TMainForm::SetStatusSummaryText(const QString& text) { StatusBar->SetPanelText(5, text); }

void TMainForm::SetCalculationRunning(bool running) {
  running_ = running;
  CalculateFieldBtn->setEnabled(!running);
  RunMnu->setEnabled(!running);
}

void TMainForm::ResetPictureScrolling() {
  ScrollBox->horizontalScrollBar()->setValue(0);
  ScrollBox->verticalScrollBar()->setValue(0);
}

bool TMainForm::CloseRequested() { return closeRequested_; }
