// The main window's menus and what their commands are joined to.
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>

#include "app/MainWindow.h"
#include "app/Manual.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/ResultOverlay.h"
#include "app/StatusPanels.h"
#include "app/WindowModel.h"
#include "app/dialogs/AboutBox.h"

namespace {

constexpr int kZoomNoticeMs = 1500;

}  // namespace

// Makes the actions first and joins them to slots and model afterwards; the tool bar comes last
// because it reuses actions made here. model_ must exist before the call, since two connects take
// its signals. Widgets that the lambdas use, such as aboutBox_, are looked up only when the
// command is given, so they may be made later.
void MainWindow::BuildMenus() {
  WindowActions& a = actions_;
  QMenu* file = menuBar()->addMenu("&File");
  a.openPicture = file->addAction("&Load picture...");
  a.openPicture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  a.recentPictures = file->addMenu("Open &recent");
  a.recentPictures->setObjectName("recentPictures");
  file->addSeparator();
  a.openSetUp = file->addAction("Open set-&up...");
  a.saveSetUp = file->addAction("&Save set-up as...");
  file->addSeparator();
  a.exit = file->addAction("&Exit");
  a.exit->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)});
  QMenu* calculation = menuBar()->addMenu("&Calculation");
  a.run = calculation->addAction("&Run");
  a.run->setShortcut(QKeySequence(Qt::Key_F9));
  a.outputOptions = calculation->addAction("&Options...");
  a.outputOptions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
  a.matching = calculation->addAction("&Matching...");
  a.matching->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9));
  a.readLegendValues = calculation->addAction("Read the legend's &numbers");
  a.readLegendValues->setObjectName("ReadLegendValuesMnu");
  a.readLegendValues->setCheckable(true);
  a.readAxes = calculation->addAction("Read the a&xes");
  a.readAxes->setObjectName("ReadAxesMnu");
  a.readAxes->setCheckable(true);
  // The field's commands: the map found in the picture, and the two buttons'.
  calculation->addSeparator();
  a.findMap = calculation->addAction("Find the m&ap");  // M is Matching's
  a.findMap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  a.skipBlank = calculation->addAction("Skip blank &fields");
  a.fullPicture = calculation->addAction("F&ull picture");
  // Left empty here: BuildViewMenu and BuildLayerMenu each take a menu and add to it, and they
  // need the picture's widgets, which the actions above do without.
  menuBar()->addMenu("&View")->setObjectName("ViewMenu");
  QMenu* help = menuBar()->addMenu("&Help");
  a.manual = help->addAction("&Manual");
  a.about = help->addAction("&About");
  a.about->setShortcut(QKeySequence(Qt::Key_F1));

  connect(a.openPicture, &QAction::triggered, this, &MainWindow::onOpenPicture);
  // Refilled each time it is about to open, so that the list and the enabled state, which depends
  // on running_ and loading_, are those of that moment.
  connect(a.recentPictures, &QMenu::aboutToShow, this, [this] { FillRecentMenu(actions_.recentPictures); });
  connect(a.openSetUp, &QAction::triggered, this, &MainWindow::onOpenSetUp);
  connect(a.saveSetUp, &QAction::triggered, this, &MainWindow::onSaveSetUp);
  connect(a.manual, &QAction::triggered, this, &MainWindow::onManual);
  connect(a.exit, &QAction::triggered, this, &MainWindow::close);
  connect(a.run, &QAction::triggered, this, &MainWindow::onCalculate);
  connect(a.outputOptions, &QAction::triggered, this, &MainWindow::onOutputOptions);
  connect(a.matching, &QAction::triggered, this, &MainWindow::onMatching);
  // toggled comes from a click and from setChecked alike. When the value came from the model, the
  // two already agree and the slot returns, which keeps the menu and the model from calling each
  // other in a loop. A click finds them different, and the whole options record is copied, changed
  // in one member and set back, so the other options stay as they are.
  connect(a.readLegendValues, &QAction::toggled, this, [this](bool on) {
    if (model_->Matching().readLegendValues == on) return;
    zs::MatchingOptions matching = model_->Matching();
    matching.readLegendValues = on;
    model_->SetMatching(matching);
  });
  // The way back, for a change made elsewhere, as by onOpenSetUp. Setting the check to the value
  // it already has emits nothing.
  connect(model_, &WindowModel::MatchingChanged, a.readLegendValues,
          [this] { actions_.readLegendValues->setChecked(model_->Matching().readLegendValues); });
  // Turned on by the user with a picture shown: the axes are read at once.
  connect(a.readAxes, &QAction::toggled, this, [this](bool on) {
    // Also what keeps the axes from being read when readAxes arrives through the model, from an
    // opened set-up say: the values agree by then, and the slot ends before onReadAxes.
    if (model_->Matching().readAxes == on) return;
    zs::MatchingOptions matching = model_->Matching();
    matching.readAxes = on;
    model_->SetMatching(matching);
    if (on && model_->CurrentPicture().Width() > 0) onReadAxes();
  });
  connect(model_, &WindowModel::MatchingChanged, a.readAxes,
          [this] { actions_.readAxes->setChecked(model_->Matching().readAxes); });
  connect(a.findMap, &QAction::triggered, this, &MainWindow::onFindMap);
  connect(a.skipBlank, &QAction::triggered, this, &MainWindow::onSkipBlankMargins);
  connect(a.fullPicture, &QAction::triggered, this, &MainWindow::onFullPicture);
  connect(a.about, &QAction::triggered, this, [this] { aboutBox_->exec(); });
  BuildToolBar();
}

// The bar shows the same QAction objects as the menus, so a check mark or a disabled state set on
// one shows in both places. BuildMenus must have made them first.
void MainWindow::BuildToolBar() {
  // The first-run path, left to right.
  QToolBar* bar = addToolBar("Commands");
  bar->setObjectName("commandBar");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Without this a right click on the bar would bring up QMainWindow's own menu, from which the
  // bar can be hidden.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  actions_.openPicture->setIconText("Open");
  actions_.run->setIconText("Calculate");
  for (QAction* action : {actions_.openPicture, actions_.findMap, actions_.readLegendValues, actions_.run})
    bar->addAction(action);
  bar->addSeparator();
  offerLabel_ = new QLabel(bar);
  offerLabel_->setObjectName("findMapOffer");
  offerLabel_->setContentsMargins(6, 0, 6, 0);
  connect(offerLabel_, &QLabel::linkActivated, this, &MainWindow::onFindMap);
  // addWidget returns the action that stands for the label in the bar. Hiding and showing must go
  // through that action, as the bar's layout follows it and not the label's own visibility.
  findMapOffer_ = bar->addWidget(offerLabel_);
  findMapOffer_->setVisible(false);
  // A set-up changed since, by hand or by the find, is the user's answer.
  for (auto changed : {&WindowModel::FieldChanged, &WindowModel::ScaleChanged})
    connect(model_, changed, findMapOffer_, [this] { findMapOffer_->setVisible(false); });
}

void MainWindow::BuildViewMenu(QMenu* view) {
  WindowActions& a = actions_;
  a.zoomIn = view->addAction("Zoom &in");
  a.zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  a.zoomOut = view->addAction("Zoom &out");
  a.zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  a.fit = view->addAction("&Fit");
  a.fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  a.actualSize = view->addAction("&Actual size");
  a.actualSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  view->addSeparator();
  connect(a.zoomIn, &QAction::triggered, scrollArea_, &PictureScrollArea::ZoomIn);
  connect(a.zoomOut, &QAction::triggered, scrollArea_, &PictureScrollArea::ZoomOut);
  connect(a.fit, &QAction::triggered, scrollArea_, &PictureScrollArea::FitToView);
  connect(a.actualSize, &QAction::triggered, scrollArea_, &PictureScrollArea::ActualSize);
  // Rounded to a tenth of a percent: a zoom of 0.3333 gives 333.3, rounded to 333, shown as 33.3%.
  connect(scrollArea_, &PictureScrollArea::ZoomChanged, this, [this](double zoom) {
    // Briefly: the message covers the cursor's readout.
    statusPanels_->ShowMessage(QString("Zoom %1%").arg(qRound(zoom * 1000) / 10.0), kZoomNoticeMs);
  });
}

void MainWindow::BuildLayerMenu(QMenu* view) {
  WindowActions& a = actions_;
  overlay_ = new ResultOverlay(*model_, view_, this);
  a.resultOverlay = view->addAction("&Result overlay");
  a.resultOverlay->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  a.maskedPixels = view->addAction("&Masked pixels");
  a.maskedPixels->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  // One layer at a time, or none.
  auto* layers = new QActionGroup(this);
  // Optional lets a click on the checked entry uncheck it, which leaves no layer shown; a plainly
  // exclusive group would keep one checked.
  layers->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* action : {a.resultOverlay, a.maskedPixels}) {
    action->setCheckable(true);
    layers->addAction(action);
    // Going from one layer to the other toggles both actions. The mode is worked out from both
    // check marks and not from the signal's argument, so the later signal leaves the right mode
    // whichever comes last.
    connect(action, &QAction::toggled, this, [this] {
      overlay_->SetMode(actions_.resultOverlay->isChecked()  ? ResultOverlay::Mode::Values
                        : actions_.maskedPixels->isChecked() ? ResultOverlay::Mode::Masked
                                                             : ResultOverlay::Mode::Off);
    });
  }
  connect(overlay_, &ResultOverlay::Notice, statusPanels_,
          [this](const QString& text) { statusPanels_->ShowMessage(text); });
}

void MainWindow::onManual() {
  if (!ShowManual(this))
    ShowErrorMessage(
        "The manual is not installed: README.md is neither in the package's documentation "
        "folder nor beside the program's source. \"man zendrasolt\" describes the window.");
}
