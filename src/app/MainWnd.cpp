/*
 * Runs the main window and holds its state: the picture, the output options and the matching are
 * members, while the field, the grid and the scale live in the control panel's widgets and are
 * read from them when needed. The constructor builds the widgets, joins their signals and loads
 * the settings. Mouse and menu commands then change the widgets, whose change signals redraw the
 * frame and tell the result overlay. A calculation gets the window itself and fetches its inputs
 * through the Current... methods. running_ and loading_ keep a run and a load apart.
 */
#include "app/MainWnd.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "app/ControlPanel.h"
#include "app/FormFont.h"
#include "app/MapFindCommand.h"
#include "app/PictureLoading.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/ResultOverlay.h"
#include "app/ScalePanel.h"
#include "app/SetUpHistory.h"
#include "app/SpinEdit.h"
#include "app/StatusPanels.h"
#include "app/WindowSettings.h"
#include "app/dialogs/AboutBox.h"
#include "app/dialogs/ImageToFileDlg.h"
#include "app/dialogs/MatchingDlg.h"
#include "base/NumberText.h"
#include "decode/PictureDecode.h"
#include "settings/ConfigFile.h"

namespace {

// Gaps beside and below the scroll box, in pixels; LayoutClientArea writes the left and top ones,
// 8 each, into its sums.
constexpr int kScrollBoxMarginRight = 5;
constexpr int kScrollBoxMarginBottom = 13;
constexpr int kBlinkMilliseconds = 500;
constexpr int kLoadingNoticeMs = 100;
constexpr int kZoomNoticeMs = 1500;

constexpr const char* kCaption = "Zendrasolt";

}  // namespace

// The order of the steps matters. The panels come before the zoom and overlay entries, which
// connect to ScrollBox, Scale and the spin boxes; StatusBar comes before BuildResultOverlay, which
// connects to it; the settings come after the widgets, because loading them writes into widgets.
TMainWnd::TMainWnd(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle(kCaption);

  BuildMenus();
  clientArea_ = new QWidget(this);
  clientArea_->setFont(FormFont());
  setCentralWidget(clientArea_);
  BuildPicturePanel();
  BuildControlPanel();
  // Only now: the filter lays out Panel1 and Panel2 at a resize, so both must exist.
  clientArea_->installEventFilter(this);
  StatusBar = new StatusPanels(this);
  StatusBar->setObjectName("StatusBar");
  setStatusBar(StatusBar);
  connect(StatusBar, &StatusPanels::MouseDown, this, &TMainWnd::StatusBarMouseDown);
  BuildZoomMenu(menuBar()->findChild<QMenu*>("ViewMenu"));
  BuildResultOverlay(menuBar()->findChild<QMenu*>("ViewMenu"));

  AboutBox = new TAboutBox(this);
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(kBlinkMilliseconds);
  connect(Timer, &QTimer::timeout, this, &TMainWnd::TimerTimer);

  resize(770, 648);
  setMinimumSize(253, 523);
  move(313, 228);

  // Output options first, then the window's own settings.
  settings_ = std::make_unique<WindowSettings>();
  OutputOptions = settings_->Loaded().output;
  Matching = settings_->Loaded().matching;
  // After Matching is assigned, because the check mark's toggled slot writes into Matching.
  ReadLegendValuesMnu->setChecked(Matching.readLegendValues);
  DragEdge = zs::FieldEdge::None;
  LoadSettings(settings_->Loaded().main);
  // Told once the window is up (and a subclass's message box in place).
  for (const std::string& message : settings_->StartMessages())
    QTimer::singleShot(0, this, [this, text = QString::fromStdString(message)] { ShowErrorMessage(text); });
  // Red lasts until the first tick: TimerTimer turns anything but black to black, and from then on
  // the frame goes between black and silver.
  FrameBlinkColor = zs::clRed;
  PaintBox->SetFrameColor(FrameBlinkColor);
  ShowSummary();
  // Called outright, so that the frame is set even if no spin box changed its value while the
  // settings were loaded.
  FieldChange();

  Timer->start();
  CalculateFieldBtn->setFocus();
  // Styles draw the focus frame only after a focus change by keyboard; the button
  // that has the focus at start shows it too.
  setAttribute(Qt::WA_KeyboardFocusChange);
}

TMainWnd::~TMainWnd() {
  // First, while the widgets that SaveSettings reads are still there. After a normal close the
  // settings have already been dealt with and this does nothing.
  FormDestroy();
  // A layer being made, or a picture being decoded, reads or fills what is about
  // to go.
  delete Overlay;
  // The overlay is a child of the window, so Qt would delete it anyway, but only after
  // PictureBitmap and the other members are gone; hence it goes by hand here.
  Overlay = nullptr;
  if (loadThread_) loadThread_->wait();
}

// Runs before the panels are built, so the slots given here may touch Scale, History or StatusBar
// only when a command is chosen. The View menu is left empty under an object name, by which the
// constructor finds it again.
void TMainWnd::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  LoadPictureMnu = file->addAction("&Load picture...");
  LoadPictureMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  file->addSeparator();
  ExitMnu = file->addAction("&Exit");
  ExitMnu->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  QMenu* calculation = menuBar()->addMenu("&Calculation");
  RunMnu = calculation->addAction("&Run");
  RunMnu->setShortcut(QKeySequence(Qt::Key_F9));
  OptionsMnu = calculation->addAction("&Options...");
  OptionsMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
  MatchingMnu = calculation->addAction("&Matching...");
  MatchingMnu->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9));
  ReadLegendValuesMnu = calculation->addAction("Read the legend's &numbers");
  ReadLegendValuesMnu->setObjectName("ReadLegendValuesMnu");
  ReadLegendValuesMnu->setCheckable(true);
  connect(ReadLegendValuesMnu, &QAction::toggled, this, [this](bool on) { Matching.readLegendValues = on; });
  // The field's commands: the map found in the picture, and the two buttons'.
  calculation->addSeparator();
  FindMapMnu = calculation->addAction("Find the m&ap");  // M is Matching's
  FindMapMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(calculation->addAction("Skip blank &fields"), &QAction::triggered, this, &TMainWnd::FieldsBtnClick);
  connect(calculation->addAction("F&ull picture"), &QAction::triggered, this, &TMainWnd::FullBtnClick);
  menuBar()->addMenu("&View")->setObjectName("ViewMenu");
  QMenu* help = menuBar()->addMenu("&Help");
  AboutMnu = help->addAction("&About");
  AboutMnu->setShortcut(QKeySequence(Qt::Key_F1));

  connect(LoadPictureMnu, &QAction::triggered, this, &TMainWnd::LoadPictureBtnClick);
  connect(ExitMnu, &QAction::triggered, this, &TMainWnd::ExitMnuClick);
  connect(RunMnu, &QAction::triggered, this, &TMainWnd::CalculateFieldBtnClick);
  connect(OptionsMnu, &QAction::triggered, this, &TMainWnd::OptionsMnuClick);
  connect(MatchingMnu, &QAction::triggered, this, &TMainWnd::MatchingMnuClick);
  connect(FindMapMnu, &QAction::triggered, this, [this] {
    const zs::LegendBar bar = Matching.continuous ? zs::LegendBar::kContinuous : zs::LegendBar::kDetect;
    StatusBar->ShowMessage(FindTheMap(PictureBitmap, {LeftCrd, TopCrd, RightCrd, BottomCrd}, *Scale, bar,
                                      History, Matching.readLegendValues));
  });
  connect(AboutMnu, &QAction::triggered, this, &TMainWnd::AboutMnuClick);
}

void TMainWnd::BuildZoomMenu(QMenu* view) {
  ZoomInMnu = view->addAction("Zoom &in");
  ZoomInMnu->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOutMnu = view->addAction("Zoom &out");
  ZoomOutMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  FitMnu = view->addAction("&Fit");
  FitMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  ActualSizeMnu = view->addAction("&Actual size");
  ActualSizeMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  view->addSeparator();
  connect(ZoomInMnu, &QAction::triggered, ScrollBox, &PictureScrollArea::ZoomIn);
  connect(ZoomOutMnu, &QAction::triggered, ScrollBox, &PictureScrollArea::ZoomOut);
  connect(FitMnu, &QAction::triggered, ScrollBox, &PictureScrollArea::FitToView);
  connect(ActualSizeMnu, &QAction::triggered, ScrollBox, &PictureScrollArea::ActualSize);
  connect(ScrollBox, &PictureScrollArea::ZoomChanged, this, [this](double zoom) {
    // Briefly: the message covers the cursor's readout.
    StatusBar->ShowMessage(QString("Zoom %1%").arg(qRound(zoom * 1000) / 10.0), kZoomNoticeMs);
  });
}

void TMainWnd::BuildResultOverlay(QMenu* view) {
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
  // A change of the field, the grid, the node size or the scale reaches the overlay through these
  // signals. For a new picture or a change made in the matching dialog, LoadPictureFile and
  // MatchingMnuClick call Refresh themselves.
  for (SpinEdit* spin : {LeftCrd, TopCrd, RightCrd, BottomCrd, GridWidth, GridHeight, NodeSize})
    connect(spin, &SpinEdit::Changed, Overlay, &ResultOverlay::InputsChanged);
  connect(Scale, &ScalePanel::ScaleChanged, Overlay, &ResultOverlay::InputsChanged);
  connect(Overlay, &ResultOverlay::Notice, StatusBar,
          [this](const QString& text) { StatusBar->ShowMessage(text); });
}

// nodeReadoutShown_ makes sure that the picture's size is put back once, when the pointer leaves
// the nodes, and not again at each move over empty parts.
void TMainWnd::ShowNodeReadout(int X, int Y) {
  const auto node = Overlay->NodeAt(X, Y);
  if (!node) {
    if (nodeReadoutShown_) StatusBar->ShowPictureSize(PictureBitmap.Width(), PictureBitmap.Height());
    nodeReadoutShown_ = false;
    return;
  }
  nodeReadoutShown_ = true;
  StatusBar->ShowNodeReadout(node->X, node->Y, node->value, node->maskedShare, Matching.noDataText);
}

void TMainWnd::BuildPicturePanel() {
  Panel2 = new QWidget(clientArea_);
  Panel2->setObjectName("Panel2");
  ScrollBox = new PictureScrollArea(Panel2);
  ScrollBox->setObjectName("ScrollBox");
  // It scrolls by itself while a field edge or the legend line is dragged.
  ScrollBox->Dragging = [this] { return DragEdge != zs::FieldEdge::None || PaintBox->LegendDragActive(); };
  PaintBox = ScrollBox->View();
  PaintBox->setObjectName("PaintBox");

  Label48 = new QLabel("Click here to load image", ScrollBox->viewport());
  Label48->setObjectName("Label48");
  QFont bold = Label48->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  Label48->setFont(bold);
  Label48->move(224, 240);
  Label48->adjustSize();
  // Clicks on the text go to the label and clicks beside it to the viewport, so both are watched;
  // eventFilter treats them alike.
  Label48->installEventFilter(this);
  ScrollBox->viewport()->installEventFilter(this);

  connect(PaintBox, &PictureView::MouseDown, this, &TMainWnd::PaintBoxMouseDown);
  connect(PaintBox, &PictureView::MouseMove, this, &TMainWnd::PaintBoxMouseMove);
  connect(PaintBox, &PictureView::MouseUp, this, &TMainWnd::PaintBoxMouseUp);
  connect(PaintBox, &PictureView::LegendDragged, this, [this](QPoint from, QPoint to) {
    const zs::LegendBar bar = Matching.continuous ? zs::LegendBar::kContinuous : zs::LegendBar::kDetect;
    StatusBar->ShowMessage(Scale
                               ->PickLegend(PictureBitmap, {from.x(), from.y()}, {to.x(), to.y()}, bar,
                                            Matching.readLegendValues)
                               .message);
  });
}

// The members set from Panel1 are copies of its pointers, there so that the rest of the window can
// use the controls directly. BuildResultOverlay and the commands rely on them, so this must have
// run before either is used.
void TMainWnd::BuildControlPanel() {
  Panel1 = new ControlPanel(clientArea_);
  LeftCrd = Panel1->LeftCrd;
  TopCrd = Panel1->TopCrd;
  RightCrd = Panel1->RightCrd;
  BottomCrd = Panel1->BottomCrd;
  FieldsBtn = Panel1->FieldsBtn;
  FullBtn = Panel1->FullBtn;
  GridWidth = Panel1->GridWidth;
  GridHeight = Panel1->GridHeight;
  NodeSize = Panel1->NodeSize;
  SpeedButton1 = Panel1->SpeedButton1;
  Scale = Panel1->Scale;
  History = new SetUpHistory(this);
  History->AddShortcutsTo(this);
  Scale->SetHistory(History);
  CalculateFieldBtn = Panel1->CalculateFieldBtn;
  OptionsBtn = Panel1->OptionsBtn;
  for (SpinEdit* spin : {LeftCrd, TopCrd, RightCrd, BottomCrd})
    connect(spin, &SpinEdit::Changed, this, &TMainWnd::FieldChange);
  connect(FieldsBtn, &QToolButton::clicked, this, &TMainWnd::FieldsBtnClick);
  connect(FullBtn, &QToolButton::clicked, this, &TMainWnd::FullBtnClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &TMainWnd::SpeedButton1Click);
  connect(CalculateFieldBtn, &QPushButton::clicked, this, &TMainWnd::CalculateFieldBtnClick);
  connect(OptionsBtn, &QToolButton::clicked, this, &TMainWnd::OptionsBtnClick);
}

// The control panel keeps its width at the right edge; the picture box grows with
// the window.
void TMainWnd::LayoutClientArea() {
  const int w = clientArea_->width();
  const int h = clientArea_->height();
  // Not below 0: a window narrower than the panel leaves the picture no width. With a picture
  // width of 500 and a height of 600 the scroll box gets 487 by 579.
  const int pictureWidth = std::max(0, w - ControlPanel::kWidth);
  Panel2->setGeometry(0, 0, pictureWidth, h);
  Panel1->setGeometry(pictureWidth, 0, ControlPanel::kWidth, h);
  ScrollBox->setGeometry(8, 8, std::max(0, pictureWidth - 8 - kScrollBoxMarginRight),
                         std::max(0, h - 8 - kScrollBoxMarginBottom));
}

// Does two jobs: it lays out the client area when its size changes, and makes a click on the
// scroll box's viewport or on the text open a picture. Returning true ends the event here, false
// lets it go on to the widget.
bool TMainWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clientArea_ && event->type() == QEvent::Resize) {
    LayoutClientArea();
    return false;
  }
  if (watched == Label48 || (ScrollBox && watched == ScrollBox->viewport())) {
    // A click: a left press and its release on the same control.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      // A double click arrives in place of the second press, so it is noted as a press too;
      // otherwise the release after it would have no press to match.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) clickPressedOn_ = watched;
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool click = mouse->button() == Qt::LeftButton && clickPressedOn_ == watched &&
                         static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
      // Cleared before the load, because the file dialog runs an event loop of its own, in which
      // this filter can be called again.
      clickPressedOn_ = nullptr;
      if (click) LoadPictureBtnClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Settings

void TMainWnd::LoadSettings(const zs::MainSettings& s) {
  Scale->SetEntries(s.colours, s.depths);
  GridWidth->SetValue(s.GridWidth);
  GridHeight->SetValue(s.GridHeight);
  NodeSize->SetValue(s.NodeSize);
  LeftCrd->SetValue(s.Left);
  RightCrd->SetValue(s.Right);
  TopCrd->SetValue(s.Top);
  BottomCrd->SetValue(s.Bottom);
}

// Built from the widgets at the moment of saving, with no copy kept in between. The output options
// and the matching are not part of it: FormDestroy hands them to Save beside it.
zs::MainSettings TMainWnd::SaveSettings() const {
  zs::MainSettings s;
  s.colours = Scale->Colours();
  s.depths = Scale->Depths();
  s.GridWidth = GridWidth->Value();
  s.GridHeight = GridHeight->Value();
  s.NodeSize = NodeSize->Value();
  zs::SetField(s, Field());
  return s;
}

void TMainWnd::FormDestroy() {
  // Reached from closeEvent and again from the destructor; the flag lets it save once. It is set
  // before the save, so that a save that fails is not tried or reported a second time.
  if (settingsSaved_) return;
  settingsSaved_ = true;
  std::string merged;  // what another program changed in the file meanwhile
  if (const auto error = settings_->Save({SaveSettings(), OutputOptions, Matching}, &merged))
    ShowErrorMessage(QString::fromStdString(*error));
  if (!merged.empty()) ShowStatusMessage(QString::fromStdString(merged));
}

bool TMainWnd::AskAbortRun() {
  return QMessageBox::question(this, kCaption, "A calculation is running. Abort it and close the window?",
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TMainWnd::closeEvent(QCloseEvent* event) {
  if (running_) {
    // When the user agrees, the run is asked to stop; the window closes once it
    // has returned.
    if (!closeRequested_ && AskAbortRun()) closeRequested_ = true;
    // The window stays open for now whatever the answer. The run can see the wish through
    // CloseRequested, and CalculateFieldBtnClick closes the window after it returns. With the wish
    // already noted, a further attempt to close does not ask again.
    event->ignore();
    return;
  }
  FormDestroy();
  event->accept();
}

// ---------------------------------------------------------------------------
// Commands

QString TMainWnd::AskPictureFileName() {
  return QFileDialog::getOpenFileName(this, "Open", QString(), PictureFileFilter());
}

void TMainWnd::ShowErrorMessage(const QString& message) { QMessageBox::critical(this, kCaption, message); }

void TMainWnd::LoadPictureBtnClick() {
  if (loading_ || running_) return;
  const QString fileName = AskPictureFileName();
  if (fileName.isEmpty()) return;
  LoadPictureFile(fileName);
}

// Returns true only when the new picture is in place; after a failure the old one stays as it was.
// loading_ must be cleared again whether the load works or not, hence the exception is caught here
// and no return stands between setting and clearing it.
bool TMainWnd::LoadPictureFile(const QString& fileName) {
  if (loading_) return false;  // one at a time
  loading_ = true;
  UpdateCommands();
  // Said only when it takes a while, so that a small picture does not flicker.
  const QString loadingText = QString("Loading %1...").arg(QFileInfo(fileName).fileName());
  // Looks at loading_ when it fires, so a load that ends within 100 ms shows nothing.
  QTimer::singleShot(kLoadingNoticeMs, this, [this, loadingText] {
    if (loading_) StatusBar->ShowMessage(loadingText);
  });
  std::optional<LoadedPicture> loaded;
  QString error;
  try {
    // The current picture is replaced only once no overlay is being made of it.
    loaded = LoadPictureInBackground(
        fileName, [this] { return !Overlay->Working(); }, loadThread_);
  } catch (const std::exception& e) {
    // Kept and shown further down, once loading_ is cleared and the commands are enabled again,
    // since the message box waits for the user.
    error = QString::fromUtf8(e.what());
  }
  loading_ = false;
  UpdateCommands();
  // Only the notice shown by this load is cleared; a message that replaced it meanwhile stays.
  if (StatusBar->Message() == loadingText) StatusBar->ShowMessage({});
  if (!error.isEmpty()) ShowErrorMessage(error);
  if (!loaded) return false;
  PictureBitmap = std::move(loaded->buffer);
  PaintBox->SetPictureImage(loaded->image);
  picturePath_ = fileName;
  Scale->PictureReplaced();
  setWindowTitle(QFileInfo(fileName).fileName() + " - " + kCaption);
  StatusBar->ShowPictureSize(PictureBitmap.Width(), PictureBitmap.Height());
  Label48->hide();
  Overlay->Refresh();
  return true;
}

void TMainWnd::ExitMnuClick() { close(); }

void TMainWnd::AboutMnuClick() { AboutBox->exec(); }

void TMainWnd::RunOptionsDialog() {
  Execute(OutputOptions, this);
  ShowSummary();
}

// Joins the two texts with "; " only when both have something: "A" and "B" give "A; B", an empty
// first text gives just "B".
void TMainWnd::ShowSummary() {
  std::string text = zs::OptionsSummaryText(OutputOptions);
  const std::string matching = zs::MatchingSummaryText(Matching);
  if (!matching.empty()) text += (text.empty() ? "" : "; ") + matching;
  StatusBar->SetPanelText(5, QString::fromStdString(text));
}

void TMainWnd::MatchingMnuClick() {
  if (running_) return;
  if (RunMatchingDialog(Matching, this)) {
    ShowSummary();
    Overlay->Refresh();
  }
}

void TMainWnd::OptionsBtnClick() { RunOptionsDialog(); }

void TMainWnd::OptionsMnuClick() { RunOptionsDialog(); }

void TMainWnd::StatusBarMouseDown(Qt::MouseButton, int X, int) {
  // Only a click to the right of all the other panels counts, that is, one on the last panel.
  if (X > StatusPanels::WidthBeforeLastPanel()) RunOptionsDialog();
}

void TMainWnd::CalculateFieldBtnClick() {
  if (running_ || loading_) return;
  CalculateField(*this);
  Overlay->Refresh();
  if (closeRequested_) {
    // Cleared first, so that a later close starts afresh. closeEvent refuses while running_ is
    // true, so SetCalculationRunning(false) has to have been called by now.
    closeRequested_ = false;
    close();
  }
}

// ---------------------------------------------------------------------------
// Picture view and field

void TMainWnd::FieldChange() {
  PaintBox->SetFrame(LeftCrd->Value(), TopCrd->Value(), RightCrd->Value(), BottomCrd->Value());
}

void TMainWnd::TimerTimer() {
  FrameBlinkColor = FrameBlinkColor == zs::clBlack ? zs::clSilver : zs::clBlack;
  PaintBox->SetFrameColor(FrameBlinkColor);
}

zs::FieldRect TMainWnd::Field() const {
  return zs::FieldRect{LeftCrd->Value(), TopCrd->Value(), RightCrd->Value(), BottomCrd->Value()};
}

void TMainWnd::FullBtnClick() {
  LeftCrd->SetValue(0);
  RightCrd->SetValue(PictureBitmap.Width() - 1);
  TopCrd->SetValue(0);
  BottomCrd->SetValue(PictureBitmap.Height() - 1);
}

void TMainWnd::FieldsBtnClick() {
  // The whole result is worked out before the first SetValue, because Field() reads the same spin
  // boxes that are written next.
  const zs::FieldRect f = zs::TrimBlankMargins(PictureBitmap, Field());
  LeftCrd->SetValue(f.left);
  RightCrd->SetValue(f.right);
  TopCrd->SetValue(f.top);
  BottomCrd->SetValue(f.bottom);
}

void TMainWnd::PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int X, int Y) {
  if (button != Qt::LeftButton) return;
  if (modifiers & Qt::ShiftModifier) {
    Scale->TakeColor(PictureBitmap.ReadPixel(X, Y));
    return;
  }
  DragEdge = zs::HitTestFieldEdge(Field(), X, Y);
}

void TMainWnd::PaintBoxMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int Y) {
  StatusBar->ShowCursorReadout(PictureBitmap, Scale->Scale(), X, Y, NodeSize->Value(), Matching);
  ShowNodeReadout(X, Y);

  // Looks at where the pointer is now, not at DragEdge, so during a drag the cursor's shape can
  // change while the dragged edge stays the same.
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

  // Only the spin box is written; its Changed signal leads to FieldChange, which moves the frame,
  // and to the overlay.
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

void TMainWnd::PaintBoxMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  DragEdge = zs::FieldEdge::None;
}

// ---------------------------------------------------------------------------
// Colour scale

void TMainWnd::SpeedButton1Click() { Scale->FillRange(); }

// ---------------------------------------------------------------------------
// What the calculation run reads and sets

QWidget* TMainWnd::HostWindow() { return this; }

// A reference to the member itself, where CurrentMatching hands out a copy: the picture must not
// be replaced while a run reads it.
const zs::PictureBuffer& TMainWnd::CurrentPicture() { return PictureBitmap; }

zs::ScaleSnapshot TMainWnd::CurrentScale() { return Scale->Scale(); }

const zs::TImgToFileOpt& TMainWnd::CurrentOptions() { return OutputOptions; }

zs::MatchingOptions TMainWnd::CurrentMatching() { return Matching; }

// Reads the spin boxes at the time of the call, so a change made during a run has no effect on
// parameters already fetched.
zs::RunParameters TMainWnd::CurrentParameters() {
  zs::RunParameters p;
  p.nx = GridWidth->Value();
  p.ny = GridHeight->Value();
  p.s = NodeSize->Value();
  zs::SetField(p, Field());
  return p;
}

// The same panel that ShowSummary fills, so a caller that writes its own text there can read the
// summary first and put it back.
QString TMainWnd::StatusSummaryText() { return StatusBar->PanelText(5); }

void TMainWnd::ShowStatusMessage(const QString& text) { StatusBar->ShowMessage(text); }

void TMainWnd::SetStatusSummaryText(const QString& text) { StatusBar->SetPanelText(5, text); }

void TMainWnd::SetCalculationRunning(bool running) {
  running_ = running;
  UpdateCommands();
}

void TMainWnd::UpdateCommands() {
  // A run reads the picture and the matching; a load waits for the picture.
  const bool idle = !running_ && !loading_;
  CalculateFieldBtn->setEnabled(idle);
  RunMnu->setEnabled(idle);
  MatchingMnu->setEnabled(!running_);
  // A run reads the picture at every node: another one loaded meanwhile would mix
  // two pictures in one file.
  LoadPictureMnu->setEnabled(idle);
}

QString TMainWnd::PicturePath() { return picturePath_; }

void TMainWnd::ResetPictureScrolling() {
  ScrollBox->horizontalScrollBar()->setValue(0);
  ScrollBox->verticalScrollBar()->setValue(0);
}

// How a run can learn that the user agreed to abort it: closeEvent sets the flag, and
// CalculateFieldBtnClick clears it after the run has returned.
bool TMainWnd::CloseRequested() { return closeRequested_; }
