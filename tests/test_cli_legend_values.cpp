// --read-legend-values run as a process on maps of data/legend-values
// (make_value_fixtures.py): what is printed, written and refused.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli_process.h"

namespace {

using namespace zs::test;

// The bars' middle lines of the fixtures, from the low end to the high end.
constexpr const char* kUprightBar = "479,359,479,39";

class CliLegendValues : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    for (const char* name : {"pil-stepped-v.png", "pil-no-labels.png"})
      fs::copy_file(kData / "legend-values" / name, dir_ / name);
    // A grid over the map of both pictures; the scale is the legend's.
    WriteAll(dir_ / "job.cfg",
             "[Grig]\nWidth=4\nHeight=3\nNodeSize=5\n[Field]\nLeft=40\nRight=420\nTop=40\n"
             "Bottom=360\n");
  }
};

TEST_F(CliLegendValues, PrintsEachEntrysValueAndTheFit) {
  const CliResult r = Run(Words(std::string("--pick-legend ") + kUprightBar +
                                " --print-legend --read-legend-values pil-stepped-v.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  // 7 bands labelled 0.500, 0.750, ... 2.250 at their edges: each band the middle.
  const std::vector<std::string> values{"0.625", "0.875", "1.125", "1.375", "1.625", "1.875", "2.125"};
  std::size_t at = 0;
  for (const std::string& v : values) {
    const std::size_t tab = r.out.find('\t', at), end = r.out.find('\n', at);
    ASSERT_NE(tab, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(tab + 1, end - tab - 1), v) << r.out;
    EXPECT_EQ(r.out[at], '#');
    at = end + 1;
  }
  EXPECT_EQ(at, r.out.size()) << r.out;
  EXPECT_NE(r.err.find("pil-stepped-v.png: legend: 7 bands, 0.500 to 2.250, linear, 8 labels read"),
            std::string::npos)
      << r.err;

  // As configuration lines, the values as the depths.
  const CliResult cfg = Run(Words(std::string("-q --pick-legend ") + kUprightBar +
                                  " --print-legend=cfg --read-legend-values pil-stepped-v.png"));
  ASSERT_EQ(cfg.status, 0) << cfg.err;
  EXPECT_NE(cfg.out.find("Depth0=0.625\r\n"), std::string::npos) << cfg.out;
  EXPECT_NE(cfg.out.find("Depth6=2.125\r\n"), std::string::npos) << cfg.out;
  EXPECT_EQ(cfg.err, "");
}

TEST_F(CliLegendValues, RunsWithTheReadScaleOrRefusesThePictureAndWritesNothing) {
  const CliResult r = Run(Words(std::string("-c job.cfg --pick-legend ") + kUprightBar +
                                " --read-legend-values pil-stepped-v.png pil-no-labels.png"));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(fs::exists(dir_ / "pil-stepped-v.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "pil-no-labels.txt"));
  EXPECT_NE(r.err.find("pil-no-labels.png: --read-legend-values: read 0 of the legend's numbers: not enough "
                       "to trust; give --fill-values FIRST,LAST\n"),
            std::string::npos)
      << r.err;
  // The nodes' values lie among the bands' values read (0.625 to 2.125).
  const std::vector<std::string> words = Words(ReadAll(dir_ / "pil-stepped-v.txt"));
  EXPECT_EQ(words.size(), 12u);
  for (const std::string& word : words) {
    const double v = std::atof(word.c_str());
    EXPECT_TRUE(v >= 0.625 && v <= 2.125) << word;
  }

  const CliResult print = Run(Words(std::string("--pick-legend ") + kUprightBar +
                                    " --print-legend --read-legend-values pil-no-labels.png"));
  EXPECT_EQ(print.status, 2);
  EXPECT_EQ(print.out, "");
}

TEST_F(CliLegendValues, NeedsThePickAndTheEnglishData) {
  const CliResult alone = Run(Words("-c job.cfg --read-legend-values pil-stepped-v.png"));
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--read-legend-values needs --pick-legend"), std::string::npos) << alone.err;

  // Tesseract looks for its data where TESSDATA_PREFIX says.
  ::setenv("TESSDATA_PREFIX", (dir_ / "no-data").c_str(), 1);
  const CliResult missing = Run(Words(std::string("--pick-legend ") + kUprightBar +
                                      " --print-legend --read-legend-values pil-stepped-v.png"));
  ::unsetenv("TESSDATA_PREFIX");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("Tesseract's English data is missing"), std::string::npos) << missing.err;
}

TEST_F(CliLegendValues, SaysSoWhenTheReadingModuleIsNotBesideTheTool) {
  // A copy of the tool in the test's directory: the module is looked for beside
  // the running program only, so this one has none. The rest of its work goes on.
  const fs::path tool = dir_ / "zendrasolt-cli";
  fs::copy_file(ZS_CLI_PATH, tool);
  fs::permissions(tool, fs::perms::owner_all);
  const std::string pick = std::string(" --pick-legend ") + kUprightBar + " --print-legend";
  const auto run = [&](const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && ./zendrasolt-cli" + args + " >out 2>err";
    const int status = std::system(command.c_str());
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir_ / "err")};
  };
  const auto [status, err] = run(pick + " --read-legend-values pil-stepped-v.png");
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("the reading module (libzendrasolt_tesseract.so) is not installed beside"),
            std::string::npos)
      << err;
  EXPECT_EQ(run(pick + " pil-stepped-v.png").first, 0);
}

}  // namespace
