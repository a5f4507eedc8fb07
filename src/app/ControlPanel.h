#pragma once
// The panel at the window's right edge: the field's and the grid's spin boxes, the
// colour scale with its buttons, and "Calculate field...". It builds and lays out
// its controls; the main window connects them to what they do.
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class ScalePanel;
class SpinEdit;

class ControlPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 165;

  explicit ControlPanel(QWidget* parent = nullptr);

  // The tab order as the controls lie on the screen, top to bottom: the field, the
  // grid, the scale's entries, "Calculate field...". Rows the scale adds later
  // take their place in the chain after the rows before them.
  void SetTabOrder();

  QGroupBox* GroupBox2 = nullptr;  // the field
  SpinEdit* LeftCrd = nullptr;
  SpinEdit* TopCrd = nullptr;
  SpinEdit* RightCrd = nullptr;
  SpinEdit* BottomCrd = nullptr;
  QToolButton* FieldsBtn = nullptr;  // skips the blank margins
  QToolButton* FullBtn = nullptr;    // the whole picture
  QGroupBox* GroupBox1 = nullptr;    // the grid
  SpinEdit* GridWidth = nullptr;
  SpinEdit* GridHeight = nullptr;
  SpinEdit* NodeSize = nullptr;
  QLabel* Label33 = nullptr;            // "Color scale"
  QToolButton* SpeedButton1 = nullptr;  // the a..b fill
  QLabel* Label49 = nullptr;            // the "?" with the picking hint
  ScalePanel* Scale = nullptr;
  QPushButton* CalculateFieldBtn = nullptr;
  QToolButton* OptionsBtn = nullptr;

 protected:
  // The scale box grows with the panel's height; the buttons stay at the bottom.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildFieldBox();
  void BuildGridBox();
  void BuildScale();
};
