// The command-line tool on configuration files with values that do not read:
// warnings on standard error leave the result and the exit status as they were; a
// refused value stops the run with exit status 2 and names the key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kData = ZS_TEST_DATA_DIR;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CliConfig : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zs-cli-config-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::copy_file(kData / "cli-map.png", dir_ / "map.png");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool on the map with that configuration; returns its exit status,
  // standard error in err_.
  int Run(const std::string& config) {
    std::ofstream(dir_ / "job.cfg", std::ios::binary) << config;
    fs::remove(dir_ / "map.txt");
    const std::string command =
        "cd '" + dir_.string() + "' && '" ZS_CLI_PATH "' -q -c job.cfg map.png >/dev/null 2>.stderr";
    const int status = std::system(command.c_str());
    err_ = ReadAll(dir_ / ".stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  std::string err_;
};

TEST_F(CliConfig, WarningsLeaveTheResultAndRefusalsStopTheRun) {
  const std::string golden = ReadAll(kData / "cli-map.txt");
  const std::string config = ReadAll(kData / "cli-map.cfg");
  ASSERT_EQ(config.rfind("[Scale]\r\n", 0), 0u);
  ASSERT_EQ(Run(config), 0);
  EXPECT_EQ(err_, "");

  const std::pair<std::string, std::string> warnings[] = {
      {"[Grid]\r\nWidth=3\r\n", "zendrasolt-cli: job.cfg: [Grid]: did you mean [Grig]?\n"},
      {"[Labels]\r\nEnabel=1\r\n", "zendrasolt-cli: job.cfg: [Labels] Enabel: did you mean Enable?\n"},
      {"[Transformations]\r\nFlipH=no\r\n",
       "zendrasolt-cli: job.cfg: [Transformations] FlipH=no is not a number: read as 0\n"},
  };
  for (const auto& [extra, message] : warnings) {
    SCOPED_TRACE(extra);
    EXPECT_EQ(Run(config + extra), 0);
    EXPECT_EQ(err_, message);
    EXPECT_TRUE(ReadAll(dir_ / "map.txt") == golden);
  }

  const std::string counted = "[Scale]\r\nCount=17\r\n" + config.substr(9);
  const std::pair<std::string, std::string> refusals[] = {
      {counted, "zendrasolt-cli: job.cfg: [Scale] Count=17 but Color16 is missing\n"},
      {"[Scale]\r\nCount=0\r\n" + config.substr(9),
       "zendrasolt-cli: job.cfg: [Scale] Count=0 is not a count of 2..256 entries\n"},
      {"[Matching]\r\nToleranceValue=nan\r\n",
       "zendrasolt-cli: job.cfg: [Matching] ToleranceValue=nan is not a number of 0 or more\n"},
      {"[Matching]\r\nToleranceValue=-1\r\n",
       "zendrasolt-cli: job.cfg: [Matching] ToleranceValue=-1 is not a number of 0 or more\n"},
  };
  for (const auto& [extra, message] : refusals) {
    SCOPED_TRACE(extra);
    EXPECT_EQ(Run(extra.rfind("[Scale]", 0) == 0 ? extra : config + extra), 2);
    EXPECT_EQ(err_, message);
    EXPECT_FALSE(fs::exists(dir_ / "map.txt"));
  }
}

}  // namespace
