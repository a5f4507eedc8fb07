#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "app/MainWindow.h"
#include "app/WindowCommandLine.h"
#include "app/dialogs/AboutBox.h"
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
  // Qt's own options are gone from argv now; the rest is ours.
  const WindowCommandLine line = ParseWindowCommandLine(DecodedArguments(argc, argv));
  switch (line.action) {
    case WindowCommandLine::Action::Help:
    case WindowCommandLine::Action::Version:
      std::fputs(line.text.toLocal8Bit().constData(), stdout);
      return 0;
    case WindowCommandLine::Action::Error:
      std::fprintf(stderr, "zendrasolt: %s\nTry 'zendrasolt --help' for more information.\n",
                   line.text.toLocal8Bit().constData());
      return 2;
    case WindowCommandLine::Action::Run:
      break;
  }
  // The installed desktop entry and icon, when there are; the drawn icon otherwise.
  QGuiApplication::setDesktopFileName("org.zendrasolt.Zendrasolt");
  app.setWindowIcon(QIcon::fromTheme("org.zendrasolt.Zendrasolt", QIcon(ProgramIconPixmap(32))));
  try {
    MainWindow mainWindow;  // reads the settings
    mainWindow.show();
    if (!line.picture.isEmpty()) mainWindow.LoadPicture(line.picture);
    app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Zendrasolt", QString::fromUtf8(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, "Zendrasolt", QString());
  }
  return 0;
}
