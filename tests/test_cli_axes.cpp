// --read-axes run as a process on the maps of data/axes (make_axes_fixtures.py):
// each node's coordinates are the axes' values at its centre, --print-field prints
// the axes' values at the field's edges, and an axis that cannot be trusted refuses
// the picture.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

using namespace zs::test;

class CliAxes : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    for (const char* name :
         {"mpl-0-1000-0-500.png", "mpl-decimals-top.png", "mpl-bar-left-facing.png", "mpl-log-y.png",
          "mpl-no-numbers.png", "mpl-multiplier.png", "mpl-multiplier-top.png", "mpl-titled-reversed.png",
          "mpl-log-x.png", "mpl-bar-below-no-x.png", "mpl-cut-y.png", "mpl-comma.png"})
      fs::copy_file(kData / "axes" / name, dir_ / name);
  }
};

const std::vector<std::string> kFound =
    Words("--field auto --pick-legend auto --fill-values 0,1 --read-axes");

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST_F(CliAxes, EachNodesCoordinatesAreTheAxesValuesAtItsCentre) {
  const CliResult r =
      Run(With(kFound, Words("--grid 5x5 --format csv mpl-0-1000-0-500.png mpl-decimals-top.png")));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("; axes: x 0 to 1000, y 500 to 0, linear, 6 + 6 labels read\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; axes: x -1.5 to 1.5, y 2.00 to 0.00, linear, 7 + 9 labels read\n"),
            std::string::npos)
      << r.err;
  // The field 81,59,476,426 (396 x 368 px) shows x 0 to 1000 from left to right
  // and y 0 to 500 from bottom to top; a node's label is its centre's whole pixel.
  const std::vector<std::string> lines = Words(ReadAll(dir_ / "mpl-0-1000-0-500.csv"));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "x,y,value");
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 5; ++X) {
      SCOPED_TRACE(lines[1 + Y * 5 + X]);
      const char* at = lines[1 + Y * 5 + X].c_str();
      char* end = nullptr;
      const double x = std::strtod(at, &end), y = std::strtod(end + 1, nullptr);
      EXPECT_NEAR(x, 1000 * (X + 0.5) / 5, 1.5 * 1000 / 396);
      EXPECT_NEAR(y, 500 - 500 * (Y + 0.5) / 5, 1.5 * 500 / 368);
    }
}

TEST_F(CliAxes, PrintFieldPrintsTheAxesValuesAtTheFieldsEdges) {
  // x above the field with one decimal, y with two, in a serif font; the bar's
  // labels (-1.4 to 0.0) facing the field from its left, the y axis on its right;
  // a logarithmic y axis, 10^0 to 10^3.
  const CliResult r =
      Run(Words("--print-field --read-axes mpl-0-1000-0-500.png mpl-decimals-top.png mpl-bar-left-facing.png "
                "mpl-log-y.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "mpl-0-1000-0-500.png:\n81,59,476,426\n0,1000,500,0\n"
            "mpl-decimals-top.png:\n71,51,416,373\n-1.5,1.5,2,0\n"
            "mpl-bar-left-facing.png:\n205,59,575,426\n0,300,40,-40\n"
            "mpl-log-y.png:\n81,59,476,426\n0,100,1000,1\n");
  // Decimal commas, their tails below the x labels' boxes: no multiplier there.
  // The field found a pixel inside the frame, its edges' values so much inside 0
  // and 1.
  const CliResult comma = Run(Words("--print-field --read-axes mpl-comma.png"));
  ASSERT_EQ(comma.status, 0) << comma.err;
  std::istringstream lines(comma.out);
  std::string field, values;
  std::getline(lines, field), std::getline(lines, values);
  EXPECT_EQ(field, "106,77,618,553");
  std::istringstream in(values);
  for (const double expected : {0.0, 1.0, 1.0, 0.0}) {
    double v = -1;
    in >> v;
    in.ignore(1);
    EXPECT_NEAR(v, expected, 0.004) << values;
  }
}

TEST_F(CliAxes, AnAxisNotReadWithCertaintyRefusesThePicture) {
  const CliResult r = Run(With(kFound, Words("--grid 4x3 mpl-no-numbers.png")));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("mpl-no-numbers.png: --read-axes: the x axis: no numbers below or above the field\n"),
            std::string::npos)
      << r.err;
  // The labels' multiplier (1e6 below the x labels' end, 1e-5 between the x labels
  // above the field and the field) is not read: refused, never taken as 0 to 2.
  const CliResult m = Run(Words("--print-field --read-axes mpl-multiplier.png mpl-multiplier-top.png"));
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.out, "");
  EXPECT_NE(m.err.find("mpl-multiplier.png: --read-axes: the x axis: text at the end of its numbers, where a "
                       "multiplier or an offset (1e6, +1e3) stands"),
            std::string::npos)
      << m.err;
  EXPECT_NE(
      m.err.find("mpl-multiplier-top.png: --read-axes: the x axis: the labels above the field do not stand "
                 "on one line"),
      std::string::npos)
      << m.err;
  EXPECT_FALSE(fs::exists(dir_ / "mpl-no-numbers.txt"));
  // Without x numbers, the labels of the colour bar under the map are not its x
  // axis.
  // y labels 1200 to 1800 cut by the picture's edge to 200 to 800, which fit a
  // line.
  const CliResult bar = Run(Words("--print-axes mpl-bar-below-no-x.png mpl-cut-y.png"));
  EXPECT_EQ(bar.status, 2);
  EXPECT_EQ(bar.out, "");
  EXPECT_NE(bar.err.find("mpl-cut-y.png: --print-axes: the y axis: the labels left of the field are cut by "
                         "the picture's edge\n"),
            std::string::npos)
      << bar.err;
  EXPECT_NE(bar.err.find("mpl-bar-below-no-x.png: --print-axes: the x axis: no numbers below or above the "
                         "field"),
            std::string::npos)
      << bar.err;
}

// The axes read or given become the labels of the configuration's style: a
// plate's x and y (geometric on a logarithmic axis), a cylinder's angle and z;
// --print-axes prints the style's four numbers, and refuses as --axes auto does.
TEST_F(CliAxes, TheAxesReadOrGivenAreTheLabelsOfTheConfigurationsStyle) {
  const auto csvRows = [&](const char* name) {
    std::vector<std::vector<double>> rows;
    const std::vector<std::string> lines = Words(ReadAll(dir_ / name));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::vector<double> row;
      for (const char* at = lines[i].c_str(); *at;) {
        char* end = nullptr;
        row.push_back(std::strtod(at, &end));
        at = *end ? end + 1 : end;
      }
      rows.push_back(row);
    }
    return rows;
  };
  // y from 1000 at the field's top to 1 one pixel past its bottom, geometric: a
  // node's y is 10^(3 (1 - v)) at its centre's whole pixel v of the 368 rows.
  ASSERT_EQ(Run(With(kFound, Words("--grid 2x4 --format csv -o log.csv mpl-log-y.png"))).status, 0);
  const auto log = csvRows("log.csv");
  ASSERT_EQ(log.size(), 8u);
  for (int Y = 0; Y < 4; ++Y) EXPECT_NEAR(std::log10(log[Y * 2][1]), 3 - 3 * (Y + 0.5) / 4, 3 * 1.5 / 368);

  // By hand, and on a cylinder: x gives the angle, y z.
  ASSERT_EQ(Run(Words("--field auto --pick-legend auto --fill-values 0,1 --grid 2x2 --format csv --axes "
                      "10,20,5,1 -o given.csv mpl-0-1000-0-500.png"))
                .status,
            0);
  EXPECT_EQ(ReadAll(dir_ / "given.csv").substr(0, 10), "x,y,value\n");
  EXPECT_NEAR(csvRows("given.csv")[0][0], 12.5, 0.1);
  WriteAll(dir_ / "cylinder.cfg", "[Labels]\nStyle=1\n[Cilinder]\nR=2\n");
  ASSERT_EQ(
      Run(With(kFound, Words("-c cylinder.cfg --grid 2x2 --format csv -o cyl.csv mpl-0-1000-0-500.png")))
          .status,
      0);
  const auto cyl = csvRows("cyl.csv");
  ASSERT_EQ(cyl.size(), 4u);
  ASSERT_EQ(cyl[0].size(), 4u);  // x, y, z, value
  // The first node's angle 250 degrees (a quarter of 0..1000), z a quarter down 500..0.
  EXPECT_NEAR(cyl[0][0], 2 * std::cos(250 * M_PI / 180), 0.02);
  EXPECT_NEAR(cyl[0][1], 2 * std::sin(250 * M_PI / 180), 0.02);
  EXPECT_NEAR(cyl[0][2], 375, 1.5);

  const CliResult printed = Run(Words("--print-axes mpl-log-y.png"));
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, "0,100,1000,1\n");
  EXPECT_NE(printed.err.find("mpl-log-y.png: axes: x 0 to 100, y 1000 to 1, x linear, y logarithmic, "),
            std::string::npos)
      << printed.err;
  const CliResult refused = Run(Words("-c cylinder.cfg --print-axes mpl-no-numbers.png"));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("mpl-no-numbers.png: --print-axes: the x axis: no numbers below or above"),
            std::string::npos)
      << refused.err;
}

// A figure whose x axis falls to the right (300 to 0) and whose y axis grows
// down the picture (0 to 200), both titled: read as drawn, the titles in the CSV
// header (quoted when they hold a comma); the text result keeps no header.
TEST_F(CliAxes, ReversedAndDownwardAxesReadAsDrawnWithTheirTitles) {
  const CliResult printed = Run(Words("--print-axes mpl-titled-reversed.png"));
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, "300,0,0,200\n");
  EXPECT_NE(printed.err.find(": axes: x 300 to 0, y 0 to 200, linear, 7 + 9 labels read, x titled \"Distance "
                             "(km)\", y titled \"Depth, m\"\n"),
            std::string::npos)
      << printed.err;
  ASSERT_EQ(Run(With(kFound, Words("--grid 4x4 --format csv mpl-titled-reversed.png"))).status, 0);
  const std::string csv = ReadAll(dir_ / "mpl-titled-reversed.csv");
  ASSERT_EQ(std::count(csv.begin(), csv.end(), '\n'), 17);
  const std::string header = "Distance (km),\"Depth, m\",value\n";
  ASSERT_EQ(csv.substr(0, header.size()), header);
  // The first node, at the top left, lies near x 300 and y 0.
  char* end = nullptr;
  const double x = std::strtod(csv.c_str() + header.size(), &end), y = std::strtod(end + 1, nullptr);
  EXPECT_NEAR(x, 300 - 300 * 0.5 / 4, 1.5 * 300 / 396);
  EXPECT_NEAR(y, 200 * 0.5 / 4, 1.5 * 200 / 368);
  ASSERT_EQ(Run(With(kFound, Words("--grid 4x4 -o titled.txt mpl-titled-reversed.png"))).status, 0);
  const std::string text = ReadAll(dir_ / "titled.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16) << text;  // no header
  EXPECT_EQ(text.find("Distance"), std::string::npos);

  // A logarithmic x axis cannot be a cylinder's angle.
  WriteAll(dir_ / "cylinder.cfg", "[Labels]\nStyle=1\n");
  const CliResult cylinder = Run(With(kFound, Words("-c cylinder.cfg mpl-log-x.png")));
  EXPECT_EQ(cylinder.status, 2);
  EXPECT_NE(
      cylinder.err.find("mpl-log-x.png: --read-axes: the x axis: a logarithmic axis is not a cylinder's "
                        "angle (x 1 to 1000, y 50 to 0, x logarithmic, y linear, "),
      std::string::npos)
      << cylinder.err;
}

}  // namespace
