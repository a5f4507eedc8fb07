#pragma once
// The main window: lays out the picture view, the field and grid spin boxes, the
// scale panel and the status bar, wires them together, holds the menus, reads and
// saves the configuration file, and hands the run its inputs.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QThread>
#include <memory>

#include "app/CalculationWnd.h"
#include "app/PictureScrollArea.h"
#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "geometry/PictureGeometry.h"
#include "output/ImgToFileOpt.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"
#include "settings/ConfigFile.h"

class QAction;
class ControlPanel;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class PictureView;
class ResultOverlay;
class ScalePanel;
class SetUpHistory;
class SpinEdit;
class StatusPanels;
class TAboutBox;
class WindowSettings;

class TMainWnd : public QMainWindow, public CalculationHost {
  Q_OBJECT

 public:
  explicit TMainWnd(QWidget* parent = nullptr);
  ~TMainWnd() override;

  // Controls.
  QAction* LoadPictureMnu = nullptr;
  QAction* ExitMnu = nullptr;
  QAction* RunMnu = nullptr;
  QAction* OptionsMnu = nullptr;
  QAction* MatchingMnu = nullptr;
  QAction* ReadLegendValuesMnu = nullptr;  // checkable: a legend drag also reads the numbers beside the bar
  QAction* FindMapMnu = nullptr;           // the field and the legend found in the picture
  QAction* AboutMnu = nullptr;
  QAction* ZoomInMnu = nullptr;  // View
  QAction* ZoomOutMnu = nullptr;
  QAction* FitMnu = nullptr;
  QAction* ActualSizeMnu = nullptr;
  QAction* ResultOverlayMnu = nullptr;  // View: the node squares in their values' colours
  QAction* MaskedPixelsMnu = nullptr;   // View: the pixels that the matching leaves out
  ResultOverlay* Overlay = nullptr;
  ControlPanel* Panel1 = nullptr;  // the controls at the right edge
  QWidget* Panel2 = nullptr;
  PictureScrollArea* ScrollBox = nullptr;  // zooms and scrolls the picture view
  PictureView* PaintBox = nullptr;
  QLabel* Label48 = nullptr;
  // The control panel's controls that the window connects.
  SpinEdit* LeftCrd = nullptr;
  SpinEdit* TopCrd = nullptr;
  SpinEdit* RightCrd = nullptr;
  SpinEdit* BottomCrd = nullptr;
  QToolButton* FieldsBtn = nullptr;
  QToolButton* FullBtn = nullptr;
  SpinEdit* GridWidth = nullptr;
  SpinEdit* GridHeight = nullptr;
  SpinEdit* NodeSize = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  ScalePanel* Scale = nullptr;
  // The set-up edits' history (the scale's, the field's): Ctrl+Z, Ctrl+Shift+Z.
  SetUpHistory* History = nullptr;
  QPushButton* CalculateFieldBtn = nullptr;
  QToolButton* OptionsBtn = nullptr;
  StatusPanels* StatusBar = nullptr;
  QTimer* Timer = nullptr;
  TAboutBox* AboutBox = nullptr;

  zs::PictureBuffer PictureBitmap;
  zs::TImgToFileOpt OutputOptions;
  zs::MatchingOptions Matching;  // the [Matching] section; all off unless the user turns it on
  zs::FieldEdge DragEdge = zs::FieldEdge::None;
  zs::TColor FrameBlinkColor = zs::clRed;

  // The field as the four spin boxes hold it.
  zs::FieldRect Field() const;
  // Loads the file into PictureBitmap and the view, decoding it on a thread of its
  // own while the window's events go on; returns once it is shown. Shows the error
  // and keeps the previous picture when it cannot be read; false also while
  // another picture is being loaded.
  bool LoadPictureFile(const QString& fileName);

  // The scale, grid and field to and from the controls; the file itself is
  // WindowSettings's.
  void LoadSettings(const zs::MainSettings& settings);
  zs::MainSettings SaveSettings() const;

  // CalculationHost
  QWidget* HostWindow() override;
  const zs::PictureBuffer& CurrentPicture() override;
  zs::ScaleSnapshot CurrentScale() override;
  const zs::TImgToFileOpt& CurrentOptions() override;
  zs::MatchingOptions CurrentMatching() override;
  zs::RunParameters CurrentParameters() override;
  QString StatusSummaryText() override;
  void SetStatusSummaryText(const QString& text) override;
  void ShowStatusMessage(const QString& text) override;
  void SetCalculationRunning(bool running) override;
  void ResetPictureScrolling() override;
  bool CloseRequested() override;
  QString PicturePath() override;

 public slots:
  void LoadPictureBtnClick();
  void ExitMnuClick();
  void AboutMnuClick();
  void FieldChange();
  void TimerTimer();
  void FullBtnClick();
  void FieldsBtnClick();
  void SpeedButton1Click();
  void CalculateFieldBtnClick();
  void OptionsBtnClick();
  void OptionsMnuClick();
  void MatchingMnuClick();
  void PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int X, int Y);
  void PaintBoxMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int X, int Y);
  void PaintBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int X, int Y);
  void StatusBarMouseDown(Qt::MouseButton button, int X, int Y);

 protected:
  // The open-picture dialog; an empty name when it is cancelled.
  virtual QString AskPictureFileName();
  // The error box.
  virtual void ShowErrorMessage(const QString& message);
  // Closing during a run: whether to abort it.
  virtual bool AskAbortRun();

  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  // The "View" menu's zoom.
  void BuildZoomMenu(QMenu* view);
  // The "View" menu's layers over the picture and what makes them again.
  void BuildResultOverlay(QMenu* view);
  // With the values shown: the node under the cursor in the status bar.
  void ShowNodeReadout(int X, int Y);
  void BuildPicturePanel();
  void BuildControlPanel();
  void LayoutClientArea();
  void RunOptionsDialog();
  // What may be started now: no run or matching change during a run, one load at a
  // time.
  void UpdateCommands();
  // Panel 5: the output options' summary, and accurate matching when it is on.
  void ShowSummary();
  // Saves the window's sections, then the options'; shows the first failure only.
  void FormDestroy();

  QWidget* clientArea_ = nullptr;
  QObject* clickPressedOn_ = nullptr;
  bool settingsSaved_ = false;
  std::unique_ptr<WindowSettings> settings_;
  bool running_ = false;
  bool closeRequested_ = false;
  bool loading_ = false;
  QPointer<QThread> loadThread_;  // the decoding of the picture being loaded
  QString picturePath_;           // of the picture shown
  bool nodeReadoutShown_ = false;
};
