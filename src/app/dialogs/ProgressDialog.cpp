/*
 * Shows a window with a progress bar and one button that serves both the run and the message after
 * it. While the run goes on, a press is only recorded for ModalResult() to report. Both final
 * messages pass through ShowFinalMessage, which swaps the bar for the text and blocks in exec()
 * until the button is pressed.
 */
#include "app/dialogs/ProgressDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/FormFont.h"

ProgressDialog::ProgressDialog(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  SetUpFixedForm(this, nullptr, QStringLiteral("Calculation progress"), 324, 84);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(8, 16, 305, 17);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  Button = new QPushButton(QStringLiteral("Abort"), this);
  Button->setGeometry(112, 48, 105, 25);
  Button->setAutoDefault(false);
  connect(Button, &QPushButton::clicked, this, &ProgressDialog::onButton);

  // Shares the bar's place at (8, 16), so only one of the two is shown at a time.
  Message = new QLabel(this);
  Message->setGeometry(8, 16, 305, 13);
  Message->setAlignment(Qt::AlignCenter);
  QFont bold = Message->font();
  bold.setBold(true);
  Message->setFont(bold);
  Message->hide();

  Details = new QLabel(this);
  Details->setObjectName("Details");
  Details->setWordWrap(true);
  Details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Details->hide();
  OpenFolderButton = new QPushButton(QStringLiteral("Open folder"), this);
  OpenFolderButton->setAutoDefault(false);
  OpenFolderButton->hide();
}

void ProgressDialog::ShowSuccess(const QString& text, const QString& details,
                                 std::function<void()> openFolder) {
  if (details.isEmpty() && !openFolder) {
    ShowSuccess(text);
    return;
  }
  constexpr int kWidth = 305;
  Details->setText(details);
  Details->setGeometry(8, 36, kWidth, Details->heightForWidth(kWidth));
  Details->show();
  // QRect's bottom() is top + height - 1: details 13 high end at 48, so the buttons start at 60
  // and the window becomes 96 high.
  const int buttonsTop = Details->geometry().bottom() + 12;
  setFixedSize(width(), buttonsTop + 25 + 11);
  if (openFolder) {
    OpenFolderButton->setGeometry(56, buttonsTop, 105, 25);
    Button->move(168, buttonsTop);
    connect(OpenFolderButton, &QPushButton::clicked, this, std::move(openFolder));
    OpenFolderButton->show();
  } else {
    Button->move(Button->x(), buttonsTop);
  }
  // Comes last because it blocks until the message is closed; the layout must be ready by then.
  ShowSuccess(text);
}

void ProgressDialog::onButton() {
  modalResult_ = kAbortResult;
  if (inFinalMessage_) done(kAbortResult);
}

void ProgressDialog::ShowSuccess(const QString& text) { ShowFinalMessage(text, Qt::blue); }

void ProgressDialog::ShowFailure(const QString& text) { ShowFinalMessage(text, Qt::red); }

void ProgressDialog::ShowFinalMessage(const QString& text, const QColor& colour) {
  // A window that is already visible does not become modal, so it is hidden and exec() shows it
  // anew.
  hide();
  Message->setText(text);
  QPalette palette = Message->palette();
  palette.setColor(QPalette::WindowText, colour);
  Message->setPalette(palette);
  // Clears an Abort recorded during the run.
  modalResult_ = 0;
  Button->setText(QStringLiteral("Ok"));
  ProgressBar->hide();
  Message->show();
  // Enter acknowledges the message; during the run it must not press Abort.
  Button->setDefault(true);
  Button->setFocus();
  inFinalMessage_ = true;
  exec();
  inFinalMessage_ = false;
  Button->setDefault(false);
}

// onButton ends the message through done(), which does not pass through here.
void ProgressDialog::reject() {}

void ProgressDialog::closeEvent(QCloseEvent* event) { event->ignore(); }
