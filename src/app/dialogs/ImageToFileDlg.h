#pragma once
// The transformations dialog: rotation, flips, one-column layout and coordinate
// labels of the output, with a live 2 x 2 example of the resulting node order, and
// the result file's format.
#include <QDialog>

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

  void UpdateExample();
  void ChangeExample();
  void LabelsStyleClick();

  // Radio group selection: the checked item's index, -1 when none. Setting keeps the
  // index within the items (a negative one selects none) and runs the handler when
  // the selection changes.
  static int ItemIndex(const QButtonGroup* group);
  static void SetItemIndex(QButtonGroup* group, int index);

  QGroupBox* GroupBox4;
  QGroupBox* RotationsList;
  QButtonGroup* RotationsItems;
  QGroupBox* GroupBox1;
  QCheckBox* FlipH;  // "horizontal": the rows in reverse order
  QCheckBox* FlipV;  // "vertical": each row's values in reverse order
  QCheckBox* InOneCol;
  QGroupBox* LabelsBox;
  QCheckBox* RowLabels;
  QGroupBox* LabelsStyle;
  QButtonGroup* LabelsStyleItems;
  QGroupBox* GroupBox3;
  QStackedWidget* LabelsCoords;
  QLineEdit* xminp;
  QLineEdit* xmaxp;
  QLineEdit* yminp;
  QLineEdit* ymaxp;
  QLineEdit* rc;
  QLineEdit* fiminc;
  QLineEdit* fimaxc;
  QLineEdit* zminc;
  QLineEdit* zmaxc;
  void MakeFormatChoice();  // below the buttons
  QLabel* FormatLabel;
  QComboBox* Format;  // the items in the order of zs::ResultFormatKind
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  QGroupBox* GroupBox2;
  QWidget* Image1;
  QLabel* Label1;
  QLabel* E1;
  QLabel* E2;
  QLabel* E3;
  QLabel* E4;
  QLabel* E5;
  QLabel* E6;
  QLabel* E7;
  QLabel* E8;
};

// Runs the transformations dialog on the options; takes its values over and returns
// true when it is closed with OK, leaves them unchanged and returns false otherwise.
bool Execute(zs::TImgToFileOpt& options, QWidget* parent);
