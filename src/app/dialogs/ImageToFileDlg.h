#pragma once
// The transformations dialog: rotation, flips, one-column layout and coordinate
// labels of the output, with a live 2 x 2 example of the resulting node order, and
// the result file's format.
#include <QDialog>
#include <QString>
#include <array>

#include "output/ImgToFileOpt.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

class TImageToFileDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TImageToFileDlg(QWidget* parent = nullptr);

  // Puts the options into the controls; every changed selection or check mark runs
  // its click handler, as a user's click would.
  void CopyFromOptions(const zs::TImgToFileOpt& options);
  // Reads the controls back, disabled and hidden ones included; an edit that is not
  // a number gives its field's default.
  void CopyToOptions(zs::TImgToFileOpt& options) const;
  // Says below the format that the ranges were read from the map's axes, and what
  // was read (`summary`, zs::AxesSummary's words; empty: nothing read), until one of
  // them is edited by hand; AxesReading() is then empty.
  void SetAxesReading(const QString& summary);
  const QString& AxesReading() const { return axesReading_; }

  void UpdateExample();
  // A rotation, flip, column or labels choice clicked: the example and which
  // label controls are enabled follow.
  void onChoiceChanged();
  // A labels style chosen: its page of coordinates and the example follow.
  void onLabelsStyleChosen();

  // Radio group selection: the checked item's index, -1 when none. Setting keeps the
  // index within the items (a negative one selects none) and runs the handler when
  // the selection changes.
  static int ItemIndex(const QButtonGroup* group);
  static void SetItemIndex(QButtonGroup* group, int index);

  QGroupBox* transformationsGroup;
  QGroupBox* rotationGroup;
  QButtonGroup* rotationItems;
  QGroupBox* flipGroup;
  QCheckBox* horizontalFlipCheck;  // "horizontal": the rows in reverse order
  QCheckBox* verticalFlipCheck;    // "vertical": each row's values in reverse order
  QCheckBox* oneColumnCheck;
  QGroupBox* labelsGroup;
  QCheckBox* labelsCheck;
  QGroupBox* labelsStyleGroup;
  QButtonGroup* labelsStyleItems;
  QGroupBox* labelsCoordinatesGroup;
  QStackedWidget* coordinatePages;
  QLineEdit* xMinimumEdit;
  QLineEdit* xMaximumEdit;
  QLineEdit* yMinimumEdit;
  QLineEdit* yMaximumEdit;
  QLineEdit* radiusEdit;
  QLineEdit* angleMinimumEdit;
  QLineEdit* angleMaximumEdit;
  QLineEdit* zMinimumEdit;
  QLineEdit* zMaximumEdit;
  void MakeFormatChoice();  // below the buttons
  QLabel* formatLabel;
  QComboBox* formatCombo;  // zs::ResultFormats(), each item's data its kind
  // Below the format: the ranges read from the axes, and each logarithmic
  // coordinate (which has no control of its own); hidden when there is neither.
  QLabel* axesNote;
  QPushButton* okButton;
  QPushButton* cancelButton;
  QGroupBox* exampleGroup;
  QWidget* exampleGrid;
  QLabel* exampleArrow;
  // The example's texts, two columns of four rows, top to bottom: the 2 x 2 table
  // in the middle rows, or one column on the left, or beside the labels' marks on
  // the right.
  std::array<QLabel*, 4> exampleLeft;
  std::array<QLabel*, 4> exampleRight;

 private:
  void UpdateAxesNote();
  QString axesReading_;
  std::array<bool, 3> logarithmic_{};  // XLog, YLog, ZLog of the options shown
};

// Runs the transformations dialog on the options; takes its values over and returns
// true when it is closed with OK, leaves them unchanged and returns false otherwise.
// With `axesReading` given and not empty, the dialog says that the ranges were read
// from the axes and what was read, and empties it when one of them was edited
// before OK.
bool Execute(zs::TImgToFileOpt& options, QWidget* parent, QString* axesReading = nullptr);
