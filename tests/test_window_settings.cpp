// The window's configuration file: what it tells at start, and its save at exit
// beside other programs and windows that change the same file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/WindowSettings.h"

namespace {

namespace fs = std::filesystem;

class WindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zs-window-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    path_ = (dir_ / "Zendrasolt.cfg").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  WindowSettings Open() const { return WindowSettings(path_, "./Zendrasolt.cfg"); }

  fs::path dir_;
  std::string path_;
};

// The warnings that the command line prints reach the window too, in one message
// after the refusals.
TEST_F(WindowSettingsTest, WarningsAreToldAtStartInOneMessage) {
  Write(
      "[Scale]\r\nCount=2\r\nColor0=1\r\nDepth0=1\r\nColor1=2\r\n[Grig]\r\nWidth=5\r\nWidth=6\r\nWidht="
      "3\r\n");
  const WindowSettings settings = Open();
  ASSERT_EQ(settings.StartMessages().size(), 1u);
  EXPECT_EQ(settings.StartMessages()[0],
            "./Zendrasolt.cfg: [Scale] Depth1 is missing: read as 0\n"
            "./Zendrasolt.cfg: [Grig] Width is given 2 times: the first, 5, is read\n"
            "./Zendrasolt.cfg: [Grig] Widht: did you mean Width?");
  EXPECT_EQ(settings.Loaded().main.depths, (std::vector<double>{1, 0}));
  EXPECT_EQ(settings.Loaded().main.GridWidth, 5);
}

}  // namespace
