#pragma once
// The panel at the window's right edge: the field's and the grid's spin boxes, the
// colour scale with its buttons, and "Calculate field...". It builds and lays out
// its controls and keeps the window model's field, grid and scale equal to what
// they show; the main window connects the buttons to what they do.
#include <QWidget>
#include <initializer_list>
#include <utility>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class ScalePanel;
class SpinEdit;
class WindowModel;

class ControlPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 165;

  explicit ControlPanel(QWidget* parent = nullptr);

  // The tab order as the controls lie on the screen, top to bottom: the field, the
  // grid, the scale's entries, "Calculate field...". Rows the scale adds later
  // take their place in the chain after the rows before them.
  void SetTabOrder();

  // Shows the model's field and grid, and keeps the model equal to the field's,
  // the grid's and the scale's controls from now on, typing included.
  void BindTo(WindowModel& model);

  QGroupBox* fieldBox = nullptr;
  SpinEdit* fieldLeft = nullptr;
  SpinEdit* fieldTop = nullptr;
  SpinEdit* fieldRight = nullptr;
  SpinEdit* fieldBottom = nullptr;
  QToolButton* skipBlankButton = nullptr;    // skips the blank margins
  QToolButton* fullPictureButton = nullptr;  // the whole picture
  QGroupBox* gridBox = nullptr;
  SpinEdit* gridWidth = nullptr;
  SpinEdit* gridHeight = nullptr;
  SpinEdit* nodeSize = nullptr;
  QLabel* scaleLabel = nullptr;            // "Color scale"
  QToolButton* fillRangeButton = nullptr;  // the a..b fill
  QLabel* pickHintLabel = nullptr;         // the "?" with the picking hint
  ScalePanel* scale = nullptr;
  QPushButton* calculateButton = nullptr;
  QToolButton* optionsButton = nullptr;

 protected:
  // The scale box grows with the panel's height; the buttons stay at the bottom.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildFieldBox();
  void BuildGridBox();
  void BuildScale();
  // The controls to the model, unless the model is being shown in them.
  void TakeFieldAndGrid(WindowModel& model);
  // The model's field, or grid, into the controls.
  void ShowField(WindowModel& model);
  void ShowGrid(WindowModel& model);
  void Show(WindowModel& model, std::initializer_list<std::pair<SpinEdit*, int>> values);

  bool showingModel_ = false;
};
