// The command line's note on the pixels far from every scale colour: after the
// picture's result on standard error, quiet under -q, and the result and exit
// status the same with or without it.
#include <string>

#include "cli_process.h"

namespace {

using namespace zs::test;

const std::string kFarText =
    " % of the sampled pixels are far from every scale colour (isolines, labels, JPEG noise, or colours "
    "missing from the scale); their nearest colours are in the values. --match ciede2000 --tolerance 5 "
    "leaves them out.\n";

class CliFarPixels : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    fs::copy_file(kData / "cli-map.cfg", dir_ / "Zendrasolt.cfg");
    // The scale without its sixth band's colour: those pixels are far from it.
    std::string missing = ReadAll(kData / "cli-map.cfg");
    const std::size_t at = missing.find("Color5=");
    missing.replace(at, missing.find("\r\n", at) - at, "Color5=65280");
    WriteAll(dir_ / "missing.cfg", missing);
  }
};

TEST_F(CliFarPixels, NamesTheShareOfFarPixelsAfterTheResult) {
  // Over the whole picture the map's black frame and the white around it are
  // sampled too.
  const std::string whole = "--force --field 0,0,189,99 --grid 10x5 --node-size 15 map.png";
  struct Case {
    const char* args;
    const char* share;  // empty: no note
  };
  const Case cases[] = {
      {"--force map.png", ""},  // the crisp map inside its frame
      {"--force -c missing.cfg map.png", "8.8"},
      {"--force --field 0,0,189,99 --grid 10x5 --node-size 15 map.png", "42.1"},
      {"--force --field 0,0,189,99 --grid 10x5 --node-size 15 --match ciede2000 --tolerance 5 map.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CliResult r = Run(Words(c.args));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, std::string(c.share).empty()
                         ? ""
                         : "zendrasolt-cli: map.png: " + std::string(c.share) + kFarText);
  }
  // The result is the same bytes under -q, which says nothing.
  ASSERT_EQ(Run(Words(whole + " -o loud.txt")).status, 0);
  const CliResult quiet = Run(Words("-q " + whole + " -o quiet.txt"));
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(ReadAll(dir_ / "loud.txt"), ReadAll(dir_ / "quiet.txt"));
}

TEST_F(CliFarPixels, MostOfTheFieldFarFromTheScaleDoubtsTheSetUp) {
  // A field on the white around the map: nothing there is a scale colour.
  const CliResult r = Run(Words("--force --field 160,0,189,99 --grid 2x2 map.png"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.err,
      "zendrasolt-cli: map.png: most of the field is far from the scale: are the legend's colours and the "
      "field right?\n");
}

}  // namespace
