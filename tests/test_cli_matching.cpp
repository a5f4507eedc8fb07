// The command-line tool's matching flags and the [Matching] section, run as a
// process on the golden picture of data/.
#include <algorithm>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

using namespace zs::test;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::size_t Cells(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
}

std::string Cell(const std::string& line, int k) {
  std::size_t start = 0;
  for (int i = 0; i < k; ++i) start = line.find('\t', start) + 1;
  return line.substr(start, line.find('\t', start) - start);
}

class CliMatching : public CliTest {
 protected:
  // Runs the tool quietly, with --force unless told otherwise; returns its exit status.
  int Run(const std::string& args, bool force = true) {
    std::vector<std::string> words = Words(args);
    words.insert(words.begin(), "-q");
    if (force) words.insert(words.begin(), "--force");
    last_ = CliTest::Run(words);
    return last_.status;
  }

  CliResult last_;
};

TEST_F(CliMatching, SectionWithEverythingOffAndFlagsThatTurnItOffGiveTheGoldenResult) {
  const std::string golden = ReadAll(kData / "cli-map.txt");
  WriteAll(dir_ / "off.cfg",
           ReadAll(kData / "cli-map.cfg") +
               "[Matching]\r\nMethod=rgb\r\nTolerance=0\r\nContinuous=0\r\nQualityFile=1\r\n");
  ASSERT_EQ(Run("-c off.cfg map.png"), 0);
  EXPECT_TRUE(ReadAll(dir_ / "map.txt") == golden);
  EXPECT_FALSE(fs::exists(dir_ / "map.quality.txt"));

  // All of it on: the golden map is crisp (every sampled pixel a scale colour, one
  // entry each), so the result is the same bytes, and so are those without tolerance.
  WriteAll(dir_ / "on.cfg", ReadAll(kData / "cli-map.cfg") +
                                "[Matching]\r\nMethod=ciede2000\r\nTolerance=1\r\nContinuous=1\r\n");
  ASSERT_EQ(Run("-c on.cfg map.png -o on.txt"), 0);
  EXPECT_TRUE(ReadAll(dir_ / "on.txt") == golden);
  ASSERT_EQ(Run("-c on.cfg --match rgb --no-tolerance map.png -o plain.txt"), 0);
  EXPECT_TRUE(ReadAll(dir_ / "plain.txt") == golden);
}

TEST_F(CliMatching, ToleranceMasksTheMapsFrameAndWritesTheQualityFile) {
  // Over the whole picture with large squares, the map's black frame and the white
  // around it are sampled too.
  fs::copy_file(kData / "cli-map.cfg", dir_ / "Zendrasolt.cfg");
  const std::string job = "--field 0,0,189,99 --grid 10x5 --node-size 15 ";
  ASSERT_EQ(Run(job + "-o plain.txt map.png"), 0);
  ASSERT_EQ(Run(job + "--match ciede2000 --tolerance 5 --no-data - --quality map.png"), 0) << last_.err;
  const std::vector<std::string> plain = Lines(ReadAll(dir_ / "plain.txt"));
  const std::vector<std::string> result = Lines(ReadAll(dir_ / "map.txt"));
  std::vector<std::string> quality = Lines(ReadAll(dir_ / "map.quality.txt"));
  ASSERT_EQ(plain.size(), 5u);
  ASSERT_EQ(result.size(), 5u);
  ASSERT_EQ(quality.size(), 6u);
  EXPECT_EQ(quality[0], "# masked_percent\tspread, for each node of a row");  // names its columns
  quality.erase(quality.begin());
  for (std::size_t r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Cells(result[r]), 10u);
    EXPECT_EQ(Cells(quality[r]), 20u);  // masked share and spread per node
    // The eighth column lies on the frame: no data, wholly masked.
    EXPECT_NE(result[r].find("\t-\t"), std::string::npos);
    EXPECT_NE(quality[r].find("\t100.0000\t-\t"), std::string::npos);
    EXPECT_EQ(plain[r].find('-'), std::string::npos);
  }
  // Nodes inside the map and away from its frame are as without matching.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(Cell(result[2], k), Cell(plain[2], k)) << k;
  // The configuration is never written.
  EXPECT_EQ(ReadAll(dir_ / "Zendrasolt.cfg"), ReadAll(kData / "cli-map.cfg"));
  // Without --force an existing quality file is kept, as a result would be.
  fs::remove(dir_ / "map.txt");
  WriteAll(dir_ / "map.quality.txt", "kept");
  EXPECT_EQ(Run("--tolerance 5 --quality map.png", false), 2);
  EXPECT_EQ(ReadAll(dir_ / "map.quality.txt"), "kept");
  EXPECT_FALSE(fs::exists(dir_ / "map.txt"));
  // As CSV, the quality file is named and laid out as its result is.
  ASSERT_EQ(Run(job + "--tolerance 5 --quality --format csv map.png"), 0) << last_.err;
  const std::string csv = ReadAll(dir_ / "map.quality.csv");
  EXPECT_EQ(csv.rfind("c0_masked_percent,c0_spread,c1_masked_percent,", 0), 0u) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6);
  EXPECT_TRUE(fs::exists(dir_ / "map.csv"));
}

TEST_F(CliMatching, BadValuesAreUsageErrors) {
  fs::copy_file(kData / "cli-map.cfg", dir_ / "Zendrasolt.cfg");
  for (const char* args : {"--match lab map.png", "--tolerance -1 map.png", "--tolerance x map.png",
                           "--tolerance 3 --no-tolerance map.png", "--tolerance 5 --quality -o - map.png",
                           "--quality -o - map.png"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args), 2);
    EXPECT_FALSE(fs::exists(dir_ / "map.txt"));
  }
}

// Without accurate matching, --quality gives each node's share of the pixels far
// from every scale colour beside the unchanged result; the configuration's
// QualityFile=1 alone still writes nothing and says so.
TEST_F(CliMatching, AQualityFileWithoutAccurateMatchingGivesTheFarShares) {
  fs::copy_file(kData / "cli-map.cfg", dir_ / "Zendrasolt.cfg");
  const std::string golden = ReadAll(kData / "cli-map.txt");
  // The scale without its sixth band's colour: those pixels are far from it.
  std::string missing = ReadAll(kData / "cli-map.cfg");
  const std::size_t at = missing.find("Color5=");
  missing.replace(at, missing.find("\r\n", at) - at, "Color5=65280");
  WriteAll(dir_ / "missing.cfg", missing);
  for (const char* config : {"Zendrasolt.cfg", "missing.cfg"}) {
    SCOPED_TRACE(config);
    const bool crisp = std::string(config) == "Zendrasolt.cfg";
    ASSERT_EQ(Run("-c " + std::string(config) + " --quality map.png"), 0) << last_.err;
    const std::string result = ReadAll(dir_ / "map.txt");
    EXPECT_TRUE(!crisp || result == golden);
    std::vector<std::string> quality = Lines(ReadAll(dir_ / "map.quality.txt"));
    ASSERT_FALSE(quality.empty());
    EXPECT_EQ(quality.front(), "# far_percent\tspread, for each node of a row");
    quality.erase(quality.begin());
    const std::vector<std::string> values = Lines(result);
    ASSERT_EQ(quality.size(), values.size());
    int farNodes = 0;
    for (const std::string& line : quality) {
      ASSERT_EQ(Cells(line), 2 * Cells(values.front()));
      for (std::size_t k = 0; k < Cells(line); k += 2)
        farNodes += Cell(line, static_cast<int>(k)) != "0.0000";
    }
    // The crisp map has none; the sixth band's nodes lack their colour.
    EXPECT_EQ(farNodes > 0, !crisp);
  }
  // An existing quality file stops the batch before the picture runs.
  fs::remove(dir_ / "map.txt");
  WriteAll(dir_ / "map.quality.txt", "kept");
  EXPECT_EQ(Run("--quality map.png", false), 2);
  EXPECT_EQ(ReadAll(dir_ / "map.quality.txt"), "kept");
  EXPECT_FALSE(fs::exists(dir_ / "map.txt"));

  // Asked for by the configuration: the result as without it, and a warning.
  fs::remove(dir_ / "map.quality.txt");
  WriteAll(dir_ / "off.cfg", ReadAll(kData / "cli-map.cfg") + "[Matching]\r\nQualityFile=1\r\n");
  const CliResult r = CliTest::Run({"-c", "off.cfg", "map.png"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "zendrasolt-cli: warning: the configuration's QualityFile=1 writes nothing without accurate "
            "matching\n");
  EXPECT_TRUE(ReadAll(dir_ / "map.txt") == golden);
  EXPECT_FALSE(fs::exists(dir_ / "map.quality.txt"));
}

}  // namespace
