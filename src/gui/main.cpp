#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/dialogs/About.h"
#include "app/MainWnd.h"
#include "decode/PictureDecode.h"

namespace {

// An error that escapes an event handler is shown in an error box, and the
// program goes on.
class Application : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(activeWindow(), "Zendrasolt", QString::fromUtf8(e.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), "Zendrasolt", QString());
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  zs::AllowLargePictures();
  Application app(argc, argv);
  app.setWindowIcon(QIcon(ProgramIconPixmap(32)));
  try {
    TMainForm mainForm;
    mainForm.show();
    app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Zendrasolt", QString::fromUtf8(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, "Zendrasolt", QString());
  }
  return 0;
}
