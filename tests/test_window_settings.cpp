// The window's configuration file: what it tells at start, and its save at exit
// beside other programs and windows that change the same file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
  EXPECT_EQ(settings.Loaded().main.run.nx, 5);
}

// What every key written gives: the save of a file that nobody else touched.
std::string WrittenInFull(const std::string& text, const WindowSettings::State& state) {
  zs::IniFile ini(text);
  zs::WriteMainSettings(ini, state.main);
  zs::WriteOutputOptions(ini, state.output);
  zs::WriteMatchingOptions(ini, state.matching);
  return ini.Text();
}

// A file nobody else touched is saved as it always was: every key the window owns.
TEST_F(WindowSettingsTest, AnUntouchedFileIsWrittenAsBefore) {
  const std::string text = "; mine\r\n[Grig]\r\nWidth=007\r\n[Other]\r\nk=v\r\n";
  Write(text);
  const WindowSettings settings = Open();
  WindowSettings::State state = settings.Loaded();
  state.main.run.field.left = 3;
  std::string merged = "x";
  EXPECT_EQ(settings.Save(state, &merged), std::nullopt);
  EXPECT_EQ(merged, "");
  EXPECT_EQ(Text(), WrittenInFull(text, state));
}

// Changes made in the file while the window was open stay unless the window changed
// the same key, whose value then wins; the scale counts as one key. Each is told.
TEST_F(WindowSettingsTest, ChangesMadeMeanwhileAreKeptAndTold) {
  struct Case {
    const char* name;
    std::function<void(WindowSettings::State&)> window;
    std::string meanwhile;  // the file as another program left it
    std::string saved;      // lines the save must hold
    std::string note;
  };
  const std::string read = WrittenInFull("", {});
  auto replace = [&](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const Case cases[] = {
      {"other keys", [](auto& s) { s.main.run.ny = 9; },
       replace(replace(read, "Width=100", "Width=7"), "Left=0", "Left=4"),
       "[Grig]\r\nWidth=7\r\nHeight=9\r\nNodeSize=5\r\n[Field]\r\nLeft=4\r\n",
       "./Zendrasolt.cfg was changed by another program meanwhile: kept its [Grig] Width, [Field] Left"},
      {"the same key", [](auto& s) { s.main.run.nx = 9; }, replace(read, "Width=100", "Width=7"),
       "[Grig]\r\nWidth=9\r\n",
       "./Zendrasolt.cfg was changed by another program meanwhile: saved this window's [Grig] Width over its "
       "own"},
      {"the scale, another entry", [](auto& s) { s.main.colours[0] = 5; },
       replace(read, "Depth3=0", "Depth3=2"), "Color0=5\r\nDepth0=0\r\n",
       "./Zendrasolt.cfg was changed by another program meanwhile: saved this window's [Scale] over its own"},
      {"the scale, untouched here", [](auto& s) { s.output.FlipH = 1; },
       replace(read, "Depth3=0", "Depth3=2") + "[Matching]\r\nMethod=ciede2000\r\n", "Depth3=2\r\n",
       "./Zendrasolt.cfg was changed by another program meanwhile: kept its [Scale], [Matching] Method"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(read);
    const WindowSettings settings = Open();
    WindowSettings::State state = settings.Loaded();
    c.window(state);
    Write(c.meanwhile);
    std::string merged;
    EXPECT_EQ(settings.Save(state, &merged), std::nullopt);
    EXPECT_NE(Text().find(c.saved), std::string::npos) << Text();
    EXPECT_EQ(merged, c.note);
    EXPECT_EQ(zs::ReadMatchingOptions(zs::IniFile(Text())).method,
              c.meanwhile.find("ciede2000") != std::string::npos ? zs::MatchMethod::Ciede2000
                                                                 : zs::MatchMethod::Rgb);
  }
}

// Two windows in one folder: the one that changed nothing does not take back what
// the other saved.
TEST_F(WindowSettingsTest, AnUntouchedWindowKeepsWhatAnotherSaved) {
  Write("");
  const WindowSettings first = Open();
  const WindowSettings second = Open();
  WindowSettings::State changed = second.Loaded();
  changed.main.run.field.left = 10;
  changed.main.run.field.right = 90;
  changed.main.colours[2] = 0x123456;
  changed.main.depths[2] = 1.5;
  ASSERT_EQ(second.Save(changed), std::nullopt);
  const std::string saved = Text();
  std::string merged;
  ASSERT_EQ(first.Save(first.Loaded(), &merged), std::nullopt);
  EXPECT_EQ(zs::ReadMainSettings(zs::IniFile(Text())), changed.main);
  EXPECT_EQ(Text(), saved);
  EXPECT_EQ(merged,
            "./Zendrasolt.cfg was changed by another program meanwhile: kept its [Scale], [Field] Left, "
            "[Field] Right");
}

}  // namespace
