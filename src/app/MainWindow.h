#pragma once
// The main window: lays out the picture view, the control panel and the status bar,
// holds the menus, and joins them to the window model, which holds what is set up.
// It reads and saves the configuration file through WindowSettings and runs the
// calculation as the run's host.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QThread>
#include <memory>

#include "app/CalculationWnd.h"
#include "base/Color.h"
#include "geometry/PictureGeometry.h"
#include "settings/ConfigFile.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class ControlPanel;
class PictureScrollArea;
class PictureView;
class ResultOverlay;
class SetUpHistory;
class StatusPanels;
class AboutBox;
class UserState;
class WindowModel;
class WindowSettings;

// The window's menu commands.
struct WindowActions {
  QAction* openPicture = nullptr;  // File
  QMenu* recentPictures = nullptr;
  QAction* openSetUp = nullptr;
  QAction* saveSetUp = nullptr;
  QAction* exit = nullptr;
  QAction* run = nullptr;  // Calculation
  QAction* outputOptions = nullptr;
  QAction* matching = nullptr;
  QAction* readLegendValues = nullptr;  // checkable: a legend drag also reads the numbers beside the bar
  QAction* readAxes = nullptr;          // checkable: Ctrl+F also reads the plate's coordinates from the axes
  QAction* findMap = nullptr;           // the field and the legend found in the picture
  QAction* skipBlank = nullptr;
  QAction* fullPicture = nullptr;
  QAction* zoomIn = nullptr;  // View
  QAction* zoomOut = nullptr;
  QAction* fit = nullptr;
  QAction* actualSize = nullptr;
  QAction* resultOverlay = nullptr;  // the node squares in their values' colours
  QAction* maskedPixels = nullptr;   // the pixels that the matching leaves out
  QAction* manual = nullptr;         // Help
  QAction* about = nullptr;
};

class MainWindow : public QMainWindow, public RunHost {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  WindowModel& Model() { return *model_; }
  ControlPanel* Controls() const { return controls_; }
  PictureScrollArea* ScrollArea() const { return scrollArea_; }
  PictureView* View() const { return view_; }
  QLabel* LoadHintLabel() const { return loadHintLabel_; }  // "Click here to load image"
  // At the toolbar's end, shown for a picture that the field or the scale does not
  // fit: why, and a link that finds the map.
  QAction* FindMapOffer() const { return findMapOffer_; }
  QLabel* FindMapOfferLabel() const { return offerLabel_; }
  StatusPanels* Status() const { return statusPanels_; }
  ResultOverlay* Overlay() const { return overlay_; }
  // The set-up edits' history (the scale's, the field's): Ctrl+Z, Ctrl+Shift+Z.
  SetUpHistory* History() const { return history_; }
  const WindowActions& Actions() const { return actions_; }
  QTimer* BlinkTimer() const { return blinkTimer_; }  // the field frame's blink
  zs::TColor FrameColor() const { return frameColor_; }
  // The field edge being dragged with the mouse.
  zs::FieldEdge DraggedEdge() const { return draggedEdge_; }

  // Loads the file into the model and the view, decoding it on a thread of its own
  // while the window's events go on; returns once it is shown. Shows the error and
  // keeps the previous picture when it cannot be read; false also while another
  // picture is being loaded.
  bool LoadPicture(const QString& fileName);

  // The scale, grid and field to and from the model and the scale panel; the file
  // itself is WindowSettings's.
  void ShowSettings(const zs::MainSettings& settings);
  zs::MainSettings CurrentSettings() const;

  // RunHost
  QWidget* HostWindow() override { return this; }
  QString StatusSummaryText() override;
  void SetStatusSummaryText(const QString& text) override;
  void ShowStatusMessage(const QString& text) override;
  void SetCalculationRunning(bool running) override;
  void ResetPictureScrolling() override;
  bool CloseRequested() override { return closeRequested_; }
  void ShowRunRefusal(const QString& text) override { ShowErrorMessage(text); }

 public slots:
  void onOpenPicture();
  void onOpenSetUp();
  void onSaveSetUp();
  void onManual();
  void onCalculate();
  void onOutputOptions();
  void onMatching();
  void onFindMap();
  void onReadAxes();
  void onSkipBlankMargins();
  void onFullPicture();
  void onBlinkTimer();
  void onPictureMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void onPictureMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  void onPictureMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void onLegendDragged(QPoint from, QPoint to);
  void onStatusBarMouseDown(Qt::MouseButton button, int x, int y);

 protected:
  // The open-picture dialog; an empty name when it is cancelled.
  virtual QString AskPictureFileName();
  // The set-up file dialogs; an empty name when cancelled.
  virtual QString AskSetUpFileName(bool forSaving);
  // The error box.
  virtual void ShowErrorMessage(const QString& message);
  // Closing during a run: whether to abort it.
  virtual bool AskAbortRun();

  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A picture file dropped on the window opens.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // MainWindowMenus.cpp
  void BuildMenus();
  // The toolbar: Open, Find the map, Read the legend's numbers, Calculate.
  void BuildToolBar();
  // "Open recent": the pictures opened before, the last one first.
  void FillRecentMenu(QMenu* menu);
  void BuildViewMenu(QMenu* view);
  // The "View" menu's layers over the picture.
  void BuildLayerMenu(QMenu* view);

  void BuildPicturePanel();
  void BuildControlPanel();
  void LayoutClientArea();
  // A newly loaded picture: the field fitted into it when it lies outside (the
  // status bar's text; empty when it fits), the zoom at 1:1 or fitted when the
  // picture is larger than the box, and "Find the map" offered when the field or
  // the scale does not fit the picture.
  QString FitFieldToPicture();
  void OpenAtNaturalZoom();
  void OfferFindTheMap(const QString& fitted);
  // With the values shown: the node under the cursor in the status bar; else with
  // the ranges read from the axes (or the nodes' coordinates on while "Read the
  // axes" is), the map's position there; else the picture size.
  void ShowNodeReadout(int x, int y);
  // The mouse cursor over a field edge, and the dragged edge moved to (x, y).
  void FollowFieldDrag(int x, int y);
  // What may be started now: no run or matching change during a run, one load at a
  // time.
  void UpdateCommands();
  // Panel 5: the output options' summary, and accurate matching when it is on.
  void ShowSummary();
  // Saves the window's sections, then the options'; shows the first failure only.
  void SaveOnce();

  WindowModel* model_ = nullptr;
  WindowActions actions_;
  QWidget* clientArea_ = nullptr;
  QWidget* picturePanel_ = nullptr;  // the scroll area's frame at the left
  ControlPanel* controls_ = nullptr;
  PictureScrollArea* scrollArea_ = nullptr;
  PictureView* view_ = nullptr;
  QLabel* loadHintLabel_ = nullptr;
  QAction* findMapOffer_ = nullptr;
  QLabel* offerLabel_ = nullptr;
  StatusPanels* statusPanels_ = nullptr;
  ResultOverlay* overlay_ = nullptr;
  SetUpHistory* history_ = nullptr;
  QTimer* blinkTimer_ = nullptr;
  AboutBox* aboutBox_ = nullptr;
  zs::TColor frameColor_ = zs::clRed;
  zs::FieldEdge draggedEdge_ = zs::FieldEdge::None;

  QObject* clickPressedOn_ = nullptr;
  bool settingsSaved_ = false;
  std::unique_ptr<WindowSettings> settings_;
  std::unique_ptr<UserState> userState_;
  bool running_ = false;
  bool closeRequested_ = false;
  bool loading_ = false;
  QPointer<QThread> loadThread_;   // the decoding of the picture being loaded
  bool nodeReadoutShown_ = false;  // the picture size's panel holds a node or a map position
};
