/*
 * Draws the program's icon in code and builds the About window around it. The constructor places
 * child widgets at fixed positions inside two nested bevel frames, and the OK button closes the
 * dialog through accept.
 */
#include "app/dialogs/AboutBox.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/FormFont.h"

QPixmap ProgramIconPixmap(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A small thickness map: bands of a colour legend inside a frame.
  const QColor bands[] = {QColor(0, 0, 160), QColor(0, 160, 255), QColor(0, 200, 80), QColor(255, 220, 0),
                          QColor(230, 40, 20)};
  const qreal inner = side - 2.0;
  // Each band is half a pixel wider than its share and the next one paints over the excess, so no
  // seam shows between antialiased edges. At side 32 the bands start 6 pixels apart and are 6.5
  // wide.
  for (int i = 0; i < 5; ++i) p.fillRect(QRectF(1 + inner * i / 5.0, 1, inner / 5.0 + 0.5, inner), bands[i]);
  p.setPen(QPen(Qt::white, side / 16.0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(side * 0.25, side * 0.25, side * 0.5, side * 0.5));
  p.setPen(QPen(Qt::black, 1));
  // The half-pixel offset centres the one-pixel pen on the outermost pixels, which keeps the
  // border sharp under antialiasing.
  p.drawRect(QRectF(0.5, 0.5, side - 1.0, side - 1.0));
  return pixmap;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  SetUpFixedForm(this, "AboutBox", "About", 298, 177);

  // Lowered outer and raised inner bevel.
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setGeometry(8, 8, 281, 121);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* inner = new QFrame(panel);
  // One pixel smaller on each side than the 281 x 121 panel, so the sunken bevel stays visible
  // around the raised one.
  inner->setGeometry(1, 1, 279, 119);
  inner->setFrameStyle(QFrame::Panel | QFrame::Raised);

  ProgramIcon = new QLabel(panel);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setGeometry(24, 24, 32, 32);
  ProgramIcon->setPixmap(ProgramIconPixmap(32));

  ProductName = new QLabel("Zendrasolt", panel);
  ProductName->setObjectName("ProductName");
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSize(12);
  ProductName->setFont(bold);
  ProductName->move(112, 24);
  // The size depends on the font, so this has to follow setFont.
  ProductName->adjustSize();

  Version = new QLabel("Version " + QString(ZENDRASOLT_VERSION), panel);
  Version->setObjectName("Version");
  Version->move(104, 48);
  Version->adjustSize();

  Comments = new QLabel("Copyright (c) the Zendrasolt authors", panel);
  Comments->setObjectName("Comments");
  Comments->setGeometry(64, 76, 153, 34);
  Comments->setAlignment(Qt::AlignCenter);
  Comments->setWordWrap(true);

  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setGeometry(111, 140, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
