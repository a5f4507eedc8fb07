#pragma once
// The About window.
#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

// The program's icon, drawn at the given side in pixels.
QPixmap ProgramIconPixmap(int side);

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);

  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Comments;
  QPushButton* OKButton;
};
