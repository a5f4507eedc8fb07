// The command-line tool and the configuration: values that do not read give
// warnings on standard error and leave the result and the exit status as they were;
// a refused value stops the run with exit status 2 and names the key. And the
// picked legend printed as the lines of a configuration.
#include <string>
#include <vector>

#include "cli_process.h"
#include "settings/ConfigFile.h"

namespace zs::test {
namespace {

class CliConfig : public CliTest {
 protected:
  // Runs the tool on the map with that configuration.
  CliResult RunWith(const std::string& config) {
    WriteAll(dir_ / "job.cfg", config);
    fs::remove(dir_ / "map.txt");
    return Run({"-c", "job.cfg", "map.png"});
  }
};

TEST_F(CliConfig, WarningsLeaveTheResultAndRefusalsStopTheRun) {
  const std::string golden = ReadAll(kData / "cli-map.txt");
  const std::string config = ReadAll(kData / "cli-map.cfg");
  ASSERT_EQ(config.rfind("[Scale]\r\n", 0), 0u);
  const CliResult plain = RunWith(config);
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err.find("job.cfg"), std::string::npos) << plain.err;

  const std::pair<std::string, std::string> warnings[] = {
      {"[Grid]\r\nWidth=3\r\n", "zendrasolt-cli: warning: job.cfg: [Grid]: did you mean [Grig]?\n"},
      {"[Labels]\r\nEnabel=1\r\n",
       "zendrasolt-cli: warning: job.cfg: [Labels] Enabel: did you mean Enable?\n"},
      {"[Transformations]\r\nFlipH=no\r\n",
       "zendrasolt-cli: warning: job.cfg: [Transformations] FlipH=no is not a number: read as 0\n"},
  };
  for (const auto& [extra, message] : warnings) {
    SCOPED_TRACE(extra);
    const CliResult r = RunWith(config + extra);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_TRUE(ReadAll(dir_ / "map.txt") == golden);
  }

  const std::string scaleLines = config.substr(std::string("[Scale]\r\n").size());
  const std::pair<std::string, std::string> refusals[] = {
      {"[Scale]\r\nCount=17\r\n" + scaleLines,
       "zendrasolt-cli: job.cfg: [Scale] Count=17 but Color16 is missing\n"},
      {"[Scale]\r\nCount=0\r\n" + scaleLines,
       "zendrasolt-cli: job.cfg: [Scale] Count=0 is not a count of 2..256 entries\n"},
      {config + "[Matching]\r\nToleranceValue=nan\r\n",
       "zendrasolt-cli: job.cfg: [Matching] ToleranceValue=nan is not a number of 0 or more\n"},
      {config + "[Matching]\r\nToleranceValue=-1\r\n",
       "zendrasolt-cli: job.cfg: [Matching] ToleranceValue=-1 is not a number of 0 or more\n"},
  };
  for (const auto& [text, message] : refusals) {
    SCOPED_TRACE(text.substr(0, 30));
    const CliResult r = RunWith(text);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, message);
    EXPECT_FALSE(fs::exists(dir_ / "map.txt"));
  }
}

// --print-legend=cfg gives the [Scale] lines of the same colours that --print-legend
// prints, with the configuration's thicknesses when one is there.
TEST_F(CliConfig, ThePickedLegendPrintsAsConfigurationLines) {
  fs::copy_file(kData / "legend" / "stepped.png", dir_ / "bar.png");
  const std::vector<std::string> pick = {"--pick-legend", "192,170,191,15", "bar.png"};
  auto withPrint = [&](std::vector<std::string> args, const std::string& print) {
    args.insert(args.begin(), print);
    return Run(args);
  };
  const CliResult hex = withPrint(pick, "--print-legend");
  ASSERT_EQ(hex.status, 0) << hex.err;
  std::vector<TColor> colours;
  for (std::size_t at = 0; at + 8 <= hex.out.size(); at += 8) {
    const unsigned rgb = static_cast<unsigned>(std::stoul(hex.out.substr(at + 1, 6), nullptr, 16));
    colours.push_back(
        MakeColor(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8), static_cast<int>(rgb)));
  }
  ASSERT_EQ(colours.size(), 16u);

  const CliResult bare = withPrint(pick, "--print-legend=cfg");
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(bare.out.rfind("[Scale]\r\nColor0=", 0), 0u) << bare.out;
  EXPECT_EQ(bare.out.find("Depth"), std::string::npos);
  EXPECT_EQ(ReadMainSettings(IniFile(bare.out)).colours, colours);

  std::vector<std::string> configured = pick;
  configured.insert(configured.begin(), {"-c", (kData / "cli-map.cfg").string()});
  const CliResult full = withPrint(configured, "--print-legend=cfg");
  ASSERT_EQ(full.status, 0) << full.err;
  const MainSettings printed = ReadMainSettings(IniFile(full.out));
  EXPECT_EQ(printed.colours, colours);
  EXPECT_EQ(printed.depths, ReadMainSettings(IniFile(ReadAll(kData / "cli-map.cfg"))).depths);

  // --fill-values gives the values a run with the pick takes.
  std::vector<std::string> filled = pick;
  filled.insert(filled.begin(), {"--fill-values", "1,4"});
  const CliResult linear = withPrint(filled, "--print-legend=cfg");
  ASSERT_EQ(linear.status, 0) << linear.err;
  const MainSettings fill = ReadMainSettings(IniFile(linear.out));
  EXPECT_EQ(fill.colours, colours);
  ASSERT_EQ(fill.depths.size(), 16u);
  EXPECT_EQ(fill.depths[0], 1.0);
  EXPECT_EQ(fill.depths[1], 1.2);
  EXPECT_EQ(fill.depths[15], 4.0);

  const CliResult wrong = withPrint(pick, "--print-legend=ini");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("invalid value \"ini\" for --print-legend: cfg"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace zs::test
