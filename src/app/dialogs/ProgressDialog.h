#pragma once
// The calculation's progress window: a bar and an Abort button while the run goes
// on, then the run's final message with an Ok button.
#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // The button's result: Abort while running, ends the final message.
  static constexpr int kAbortResult = 3;

  explicit ProgressDialog(QWidget* owner);

  // The final message, shown modally until "Ok" is pressed: blue for success, red
  // for an abort or a failure.
  void ShowSuccess(const QString& text);
  void ShowFailure(const QString& text);
  // Success with the lines under it (the file written, a warning on the values),
  // and, when `openFolder` is given, an "Open folder" button that calls it.
  void ShowSuccess(const QString& text, const QString& details, std::function<void()> openFolder);

  // 0 until the button is pressed, also while the window is modeless.
  int ModalResult() const { return modalResult_; }

  QProgressBar* ProgressBar;
  QPushButton* Button;
  QLabel* Message;
  QLabel* Details;                // under the final message, hidden without one
  QPushButton* OpenFolderButton;  // beside Ok, hidden unless a folder is offered

 protected:
  void reject() override;  // Esc and the window manager's close do nothing
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowFinalMessage(const QString& text, const QColor& colour);
  void onButton();

  int modalResult_ = 0;
  bool inFinalMessage_ = false;
};
