// main() of the widget and decoding tests: the offscreen platform is chosen here,
// before the application object exists, because test discovery runs the binary
// outside CTest. The per-user folders point into a temporary folder of this run,
// so that what the window remembers for its user (recent pictures, the last
// folder) never reaches the real ones and no test sees another's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir home;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    setenv(name, QByteArray(home.filePath(name).toLocal8Bit()).constData(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
