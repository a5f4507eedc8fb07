#pragma once
// The main window: picture view with the field frame, field and grid spin boxes,
// the colour scale, the status bar, menus, and the configuration file at start and end.
#include <QMainWindow>
#include <QString>
#include <array>

#include "app/CalculationWnd.h"
#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "colour/NodeSampling.h"
#include "output/ImgToFileOpt.h"

class QAction;
class QColorDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class ColorSwatch;
class PictureView;
class SpinEdit;
class StatusPanels;
class TAboutBox;

// One entry of the colour scale: its colour is the swatch's brush colour, its
// thickness the edit's text.
struct ScaleEntry {
  ColorSwatch* Shape = nullptr;
  QLineEdit* Edit = nullptr;
};

class TMainForm : public QMainWindow, public CalculationHost {
  Q_OBJECT

 public:
  // Edge codes of HitTestFieldEdge and DragEdge.
  enum Edge { kNoEdge = 0, kRightEdge = 1, kBottomEdge = 2, kLeftEdge = 3, kTopEdge = 4 };

  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Controls.
  QAction* LoadPictureMnu = nullptr;
  QAction* ExitMnu = nullptr;
  QAction* RunMnu = nullptr;
  QAction* OptionsMnu = nullptr;
  QAction* AboutMnu = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QScrollArea* ScrollBox = nullptr;
  PictureView* PaintBox = nullptr;
  QLabel* Label48 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  SpinEdit* LeftCrd = nullptr;
  SpinEdit* TopCrd = nullptr;
  SpinEdit* RightCrd = nullptr;
  SpinEdit* BottomCrd = nullptr;
  QToolButton* FieldsBtn = nullptr;
  QToolButton* FullBtn = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  SpinEdit* GridWidth = nullptr;
  SpinEdit* GridHeight = nullptr;
  SpinEdit* NodeSize = nullptr;
  QLabel* Label33 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* Label49 = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QPushButton* CalculateFieldBtn = nullptr;
  QToolButton* OptionsBtn = nullptr;
  StatusPanels* StatusBar = nullptr;
  QTimer* Timer = nullptr;
  QColorDialog* ColorDialog = nullptr;
  TAboutBox* AboutBox = nullptr;

  zs::PictureBuffer PictureBitmap;
  zs::TImgToFileOpt OutputOptions;
  std::array<ScaleEntry, zs::kScaleSize> ScaleEntries;
  int DragEdge = kNoEdge;
  zs::TColor FrameBlinkColor = zs::clRed;

  int HitTestFieldEdge(int X, int Y);
  bool IsBlankRow(int y, int x1, int x2) const;
  bool IsBlankColumn(int x, int y1, int y2) const;
  // The entry whose thickness edit has the focus; 0 when the focus is elsewhere.
  int CurrentEntryIndex() const;
  // Loads the file into PictureBitmap and the view; shows the error and keeps the
  // previous picture when it cannot be read.
  bool LoadPictureFile(const QString& fileName);

  void LoadSettings();
  void SaveSettings();

  // CalculationHost
  QWidget* HostWindow() override;
  const zs::PictureBuffer& CurrentPicture() override;
  zs::ScaleSnapshot CurrentScale() override;
  const zs::TImgToFileOpt& CurrentOptions() override;
  zs::RunParameters CurrentParameters() override;
  QString StatusSummaryText() override;
  void SetStatusSummaryText(const QString& text) override;
  void SetCalculationRunning(bool running) override;
  void ResetPictureScrolling() override;
  bool CloseRequested() override;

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
  void PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int X, int Y);
  void PaintBoxMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int X, int Y);
  void PaintBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int X, int Y);
  void StatusBarMouseDown(Qt::MouseButton button, int X, int Y);
  void ShapeMouseDown(ColorSwatch* sender, Qt::MouseButton button, bool isDouble);

 protected:
  // The open-picture dialog; an empty name when it is cancelled.
  virtual QString AskPictureFileName();
  // The error box.
  virtual void ShowErrorMessage(const QString& message);

  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildPicturePanel();
  void BuildControlPanel();
  void BuildScaleRows(QWidget* rows);
  void SetTabOrder();
  void LayoutClientArea();
  void RefreshScale();
  void RunOptionsDialog();
  void TakePictureColor(int X, int Y);
  // Saves the window's sections, then the options'; shows the first failure only.
  void FormDestroy();

  zs::NodeSampler sampler_;
  zs::ScaleSnapshot scale_;
  QWidget* clientArea_ = nullptr;
  QObject* clickPressedOn_ = nullptr;
  bool settingsSaved_ = false;
  bool running_ = false;
  bool closeRequested_ = false;
};
