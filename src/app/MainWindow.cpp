/*
 * Joins the picture view, the control panel, the status bar and the menus to one WindowModel and
 * handles the commands that pass between them. A chosen file goes through LoadPicture into the
 * view and the model, after which the field is fitted and the zoom set. A calculation goes to
 * CalculateField with this window as its RunHost. The flags running_ and loading_ decide which
 * commands may start, and closeRequested_ puts off closing until a run has returned. Construction
 * order matters: the model and the client area come first, then the panels, then the settings
 * shown in them.
 */
#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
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
#include "app/UserState.h"
#include "app/WindowModel.h"
#include "app/WindowSettings.h"
#include "app/dialogs/AboutBox.h"
#include "app/dialogs/ImageToFileDlg.h"
#include "app/dialogs/MatchingDialog.h"

namespace {

constexpr int kScrollAreaMarginRight = 5;
constexpr int kScrollAreaMarginBottom = 13;
constexpr int kBlinkMilliseconds = 500;
constexpr int kLoadingNoticeMs = 100;

constexpr const char* kCaption = "Zendrasolt";

zs::LegendBar BarOf(const zs::MatchingOptions& matching) {
  return matching.continuous ? zs::LegendBar::kContinuous : zs::LegendBar::kDetect;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle(kCaption);
  // Made before the panels, because BuildPicturePanel connects to the model and BuildControlPanel
  // binds to it.
  model_ = new WindowModel(this);
  userState_ = std::make_unique<UserState>();
  setAcceptDrops(true);

  BuildMenus();
  clientArea_ = new QWidget(this);
  clientArea_->setFont(FormFont());
  setCentralWidget(clientArea_);
  BuildPicturePanel();
  BuildControlPanel();
  // Installed once both panels exist: a resize leads to LayoutClientArea, which uses
  // picturePanel_, controls_ and scrollArea_ without a null check.
  clientArea_->installEventFilter(this);
  statusPanels_ = new StatusPanels(this);
  statusPanels_->setObjectName("statusPanels");
  setStatusBar(statusPanels_);
  connect(statusPanels_, &StatusPanels::MouseDown, this, &MainWindow::onStatusBarMouseDown);
  // findChild looks the menu up by its object name and gives null when there is none, so
  // BuildMenus has to run first and use this name.
  BuildViewMenu(menuBar()->findChild<QMenu*>("ViewMenu"));
  BuildLayerMenu(menuBar()->findChild<QMenu*>("ViewMenu"));

  aboutBox_ = new AboutBox(this);
  blinkTimer_ = new QTimer(this);
  blinkTimer_->setObjectName("blinkTimer");
  blinkTimer_->setInterval(kBlinkMilliseconds);
  connect(blinkTimer_, &QTimer::timeout, this, &MainWindow::onBlinkTimer);

  resize(770, 648);
  setMinimumSize(253, 523);
  move(313, 228);

  // Output options first, then the window's own settings.
  settings_ = std::make_unique<WindowSettings>();
  model_->SetOutputOptions(settings_->Loaded().output);
  model_->SetMatching(settings_->Loaded().matching);
  ShowSettings(settings_->Loaded().main);
  // Told once the window is up (and a subclass's message box in place).
  for (const std::string& message : settings_->StartMessages())
    QTimer::singleShot(0, this, [this, text = QString::fromStdString(message)] { ShowErrorMessage(text); });
  view_->SetFrameColor(frameColor_);
  ShowSummary();
  // The axes read by Ctrl+F or "Read the axes", and their undo, change the labels.
  connect(model_, &WindowModel::OutputOptionsChanged, this, &MainWindow::ShowSummary);

  blinkTimer_->start();
  controls_->calculateButton->setFocus();
  // Styles draw the focus frame only after a focus change by keyboard; the button
  // that has the focus at start shows it too.
  setAttribute(Qt::WA_KeyboardFocusChange);
}

MainWindow::~MainWindow() {
  // Saves for a window that is destroyed without having been closed; after a normal close it does
  // nothing. The model and the controls are still alive here, because the base class deletes its
  // children later.
  SaveOnce();
  // A layer being made, or a picture being decoded, fills what is about to go.
  delete overlay_;
  overlay_ = nullptr;
  if (loadThread_) loadThread_->wait();
}

void MainWindow::BuildPicturePanel() {
  picturePanel_ = new QWidget(clientArea_);
  picturePanel_->setObjectName("picturePanel");
  scrollArea_ = new PictureScrollArea(picturePanel_);
  scrollArea_->setObjectName("scrollArea");
  // It scrolls by itself while a field edge or the legend line is dragged.
  scrollArea_->Dragging = [this] { return draggedEdge_ != zs::FieldEdge::None || view_->LegendDragActive(); };
  view_ = scrollArea_->View();
  view_->setObjectName("pictureView");

  loadHintLabel_ = new QLabel("Click here to load image", scrollArea_->viewport());
  loadHintLabel_->setObjectName("loadHintLabel");
  QFont bold = loadHintLabel_->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  loadHintLabel_->setFont(bold);
  loadHintLabel_->move(224, 240);
  loadHintLabel_->adjustSize();
  loadHintLabel_->installEventFilter(this);
  scrollArea_->viewport()->installEventFilter(this);

  connect(view_, &PictureView::MouseDown, this, &MainWindow::onPictureMouseDown);
  connect(view_, &PictureView::MouseMove, this, &MainWindow::onPictureMouseMove);
  connect(view_, &PictureView::MouseUp, this, &MainWindow::onPictureMouseUp);
  connect(view_, &PictureView::LegendDragged, this, &MainWindow::onLegendDragged);
  connect(model_, &WindowModel::FieldChanged, view_, [this] { view_->SetFrame(model_->Field()); });
}

void MainWindow::BuildControlPanel() {
  controls_ = new ControlPanel(clientArea_);
  history_ = new SetUpHistory(this);
  history_->AddShortcutsTo(this);
  connect(history_, &SetUpHistory::Stepped, this,
          [this](const QString& text) { statusPanels_->ShowMessage(text); });
  controls_->scale->SetHistory(history_);
  controls_->BindTo(*model_);
  view_->SetFrame(model_->Field());
  connect(controls_->skipBlankButton, &QToolButton::clicked, this, &MainWindow::onSkipBlankMargins);
  connect(controls_->fullPictureButton, &QToolButton::clicked, this, &MainWindow::onFullPicture);
  connect(controls_->fillRangeButton, &QToolButton::clicked, controls_->scale, &ScalePanel::FillRange);
  connect(controls_->calculateButton, &QPushButton::clicked, this, &MainWindow::onCalculate);
  connect(controls_->optionsButton, &QToolButton::clicked, this, &MainWindow::onOutputOptions);
}

// The control panel keeps its width at the right edge; the picture box grows with
// the window.
void MainWindow::LayoutClientArea() {
  const int w = clientArea_->width();
  const int h = clientArea_->height();
  const int pictureWidth = std::max(0, w - ControlPanel::kWidth);
  picturePanel_->setGeometry(0, 0, pictureWidth, h);
  controls_->setGeometry(pictureWidth, 0, ControlPanel::kWidth, h);
  // A client area of 770 by 600 leaves 770 - 165 = 605 for the picture panel, and in it a scroll
  // area of 605 - 8 - 5 = 592 by 600 - 8 - 13 = 579. The lower bound of 0 keeps a very small
  // window from giving negative sizes.
  scrollArea_->setGeometry(8, 8, std::max(0, pictureWidth - 8 - kScrollAreaMarginRight),
                           std::max(0, h - 8 - kScrollAreaMarginBottom));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clientArea_ && event->type() == QEvent::Resize) {
    LayoutClientArea();
    return false;
  }
  if (watched == loadHintLabel_ || (scrollArea_ && watched == scrollArea_->viewport())) {
    // A click: a left press and its release on the same control.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      // The second press of a double click arrives as its own event type and counts as a press
      // like the first. Presses of other buttons are swallowed but not remembered.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) clickPressedOn_ = watched;
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Qt sends the release to the widget that was pressed even when the cursor has left it, so
      // the position is tested as well: a press on the label released outside it opens nothing.
      const bool click = mouse->button() == Qt::LeftButton && clickPressedOn_ == watched &&
                         static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
      // Cleared before onOpenPicture, whose dialog runs its own event loop.
      clickPressedOn_ = nullptr;
      if (click) onOpenPicture();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Settings

void MainWindow::ShowSettings(const zs::MainSettings& s) {
  // The scale is set in its panel, the grid and the field in the model; the connections made by
  // BindTo carry each to the other side, so it must have run before.
  controls_->scale->SetEntries(s.colours, s.depths);
  model_->SetGrid(s.run.nx, s.run.ny, s.run.s);
  model_->SetField(s.run.field);
}

zs::MainSettings MainWindow::CurrentSettings() const {
  zs::MainSettings s;
  s.colours = controls_->scale->Colours();
  s.depths = controls_->scale->Depths();
  s.run = model_->Parameters();
  return s;
}

void MainWindow::SaveOnce() {
  if (settingsSaved_) return;
  // Set before saving, so a failed save is not tried again by the destructor, and a close during
  // the error box does not start a second one.
  settingsSaved_ = true;
  std::string merged;  // what another program changed in the file meanwhile
  if (const auto error =
          settings_->Save({CurrentSettings(), model_->OutputOptions(), model_->Matching()}, &merged))
    ShowErrorMessage(QString::fromStdString(*error));
  if (!merged.empty()) statusPanels_->ShowMessage(QString::fromStdString(merged));
}

bool MainWindow::AskAbortRun() {
  return QMessageBox::question(this, kCaption, "A calculation is running. Abort it and close the window?",
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    // When the user agrees, the run is asked to stop; the window closes once it
    // has returned.
    if (!closeRequested_ && AskAbortRun()) closeRequested_ = true;
    // A close during a run is refused even when the user has agreed. onCalculate calls close()
    // again after the run, and a repeated try before that does not ask twice.
    event->ignore();
    return;
  }
  SaveOnce();
  event->accept();
}

// ---------------------------------------------------------------------------
// Commands

QString MainWindow::AskPictureFileName() {
  return QFileDialog::getOpenFileName(this, "Open", userState_->LastFolder(), PictureFileFilter());
}

void MainWindow::ShowErrorMessage(const QString& message) { QMessageBox::critical(this, kCaption, message); }

void MainWindow::onOpenPicture() {
  // A click on the viewport gets here without the menu command, so disabling that command is not
  // enough. LoadPicture tests loading_ alone, which leaves the check for a run to this line.
  if (loading_ || running_) return;
  const QString fileName = AskPictureFileName();
  if (fileName.isEmpty()) return;
  LoadPicture(fileName);
}

bool MainWindow::LoadPicture(const QString& fileName) {
  if (loading_) return false;  // one at a time
  // The window's events go on while the file is decoded, so this flag is what keeps a second load
  // or a calculation from starting in the middle.
  loading_ = true;
  UpdateCommands();
  // Said only when it takes a while, so that a small picture does not flicker.
  const QString loadingText = QString("Loading %1...").arg(QFileInfo(fileName).fileName());
  QTimer::singleShot(kLoadingNoticeMs, this, [this, loadingText] {
    if (loading_) statusPanels_->ShowMessage(loadingText);
  });
  std::optional<LoadedPicture> loaded;
  QString error;
  try {
    loaded = LoadPictureInBackground(fileName, loadThread_);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  loading_ = false;
  UpdateCommands();
  if (statusPanels_->Message() == loadingText) statusPanels_->ShowMessage({});
  if (!error.isEmpty()) ShowErrorMessage(error);
  // Up to here nothing of the previous picture has been touched, so a failed load leaves it in the
  // view and in the model.
  if (!loaded) return false;
  userState_->PictureOpened(fileName);
  view_->SetPictureImage(loaded->image);
  setWindowTitle(QFileInfo(fileName).fileName() + " - " + kCaption);
  statusPanels_->ShowPictureSize(loaded->buffer.Width(), loaded->buffer.Height());
  loadHintLabel_->hide();
  statusPanels_->ClearCursorReadout();
  nodeReadoutShown_ = false;
  // The buffer is moved away here, so its width and height have to be read before.
  // FitFieldToPicture gets no argument, so the model must hold the new picture by the time it is
  // called.
  model_->SetPicture(std::move(loaded->buffer), fileName);
  controls_->scale->PictureReplaced();
  const QString fitted = FitFieldToPicture();
  OpenAtNaturalZoom();
  OfferFindTheMap(fitted);
  return true;
}

void MainWindow::onOutputOptions() {
  zs::TImgToFileOpt options = model_->OutputOptions();
  const std::optional<AxesReading> read = model_->AxesRead();
  QString reading = read ? QString::fromStdString(read->summary) : QString();
  Execute(options, this, &reading);
  // The string decides once the dialog is done: if it still holds text, the reading of the axes is
  // stored with the options, and if it is empty, the reading is dropped.
  model_->SetOutputOptions(options, reading.isEmpty() ? std::nullopt : read);
  ShowSummary();
}

void MainWindow::ShowSummary() {
  std::string text = zs::OptionsSummaryText(model_->OutputOptions());
  const std::string matching = zs::MatchingSummaryText(model_->Matching());
  // Options "A" and matching "B" give "A; B"; with the options empty it is "B" alone, without the
  // separator.
  if (!matching.empty()) text += (text.empty() ? "" : "; ") + matching;
  statusPanels_->SetPanelText(5, QString::fromStdString(text));
}

void MainWindow::onMatching() {
  if (running_) return;
  zs::MatchingOptions matching = model_->Matching();
  // The dialog works on a copy, which goes into the model only when the call returns true. The
  // summary is then refreshed by hand, as the signal connected to ShowSummary is that of the
  // output options.
  if (RunMatchingDialog(matching, this)) {
    model_->SetMatching(matching);
    ShowSummary();
  }
}

void MainWindow::onStatusBarMouseDown(Qt::MouseButton, int x, int) {
  if (x > StatusPanels::WidthBeforeLastPanel()) onOutputOptions();
}

void MainWindow::onCalculate() {
  if (running_ || loading_) return;
  CalculateField(*model_, *this);
  overlay_->Refresh();
  if (closeRequested_) {
    // close() leads back to closeEvent, which saves and accepts only if the run has called
    // SetCalculationRunning(false) by now. The flag is reset first, so one request leads to one
    // close.
    closeRequested_ = false;
    close();
  }
}

void MainWindow::onFindMap() {
  findMapOffer_->setVisible(false);
  ControlPanel& c = *controls_;
  statusPanels_->ShowMessage(FindTheMap(*model_, {c.fieldLeft, c.fieldTop, c.fieldRight, c.fieldBottom},
                                        *c.scale, BarOf(model_->Matching()), history_));
}

void MainWindow::onReadAxes() { statusPanels_->ShowMessage(ReadTheAxes(*model_, history_)); }

void MainWindow::onLegendDragged(QPoint from, QPoint to) {
  const zs::MatchingOptions& matching = model_->Matching();
  statusPanels_->ShowMessage(controls_->scale
                                 ->PickLegend(model_->CurrentPicture(), {from.x(), from.y()},
                                              {to.x(), to.y()}, BarOf(matching), matching.readLegendValues)
                                 .message);
}

// ---------------------------------------------------------------------------
// What the calculation run sets

QString MainWindow::StatusSummaryText() { return statusPanels_->PanelText(5); }

void MainWindow::ShowStatusMessage(const QString& text) { statusPanels_->ShowMessage(text); }

void MainWindow::SetStatusSummaryText(const QString& text) { statusPanels_->SetPanelText(5, text); }

void MainWindow::SetCalculationRunning(bool running) {
  // onCalculate does not set running_ itself; the run switches it through this method, and must
  // switch it off again or the commands stay disabled.
  running_ = running;
  UpdateCommands();
}

void MainWindow::UpdateCommands() {
  // A run reads the picture and the matching; a load waits for the picture.
  const bool idle = !running_ && !loading_;
  controls_->calculateButton->setEnabled(idle);
  actions_.run->setEnabled(idle);
  // Choosing the matching and opening a set-up stay available while a picture loads; a run locks
  // both.
  actions_.matching->setEnabled(!running_);
  // Finding the map sets the field, the scale and the matching a run reads.
  actions_.findMap->setEnabled(idle);
  // A run reads the picture at every node: another one loaded meanwhile would mix
  // two pictures in one file.
  actions_.openPicture->setEnabled(idle);
  actions_.openSetUp->setEnabled(!running_);
}

void MainWindow::ResetPictureScrolling() {
  scrollArea_->horizontalScrollBar()->setValue(0);
  scrollArea_->verticalScrollBar()->setValue(0);
}
