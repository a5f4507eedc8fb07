// The legend pick on matplotlib maps (tests/data/legend, made by
// make_legend_fixtures.py) and on bars drawn here.
#include <gtest/gtest.h>

#include <QString>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "colour/Ciede2000.h"
#include "colour/LegendPick.h"
#include "decode/PictureDecode.h"

namespace {

using zs::LegendBar;
using zs::PixelPoint;

std::string Hex(zs::TColor c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", zs::RedOf(c), zs::GreenOf(c), zs::BlueOf(c));
  return s;
}

zs::TColor FromHex(const std::string& h) {
  const unsigned v = static_cast<unsigned>(std::stoul(h.substr(1), nullptr, 16));
  return zs::MakeColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The true colours of each fixture, low end of the bar first.
const std::map<std::string, std::array<zs::TColor, zs::kDefaultScaleSize>>& TrueColours() {
  static const auto table = [] {
    std::map<std::string, std::array<zs::TColor, zs::kDefaultScaleSize>> t;
    std::ifstream in(std::string(ZS_TEST_DATA_DIR) + "/legend/manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream s(line);
      std::string file, skip;
      s >> file;
      for (int i = 0; i < 11; ++i) s >> skip;
      auto& colours = t[file];
      for (auto& c : colours) {
        s >> skip;
        c = FromHex(skip);
      }
    }
    return t;
  }();
  return table;
}

zs::PictureBuffer Fixture(const std::string& file) {
  return zs::LoadPicture(QString::fromStdString(std::string(ZS_TEST_DATA_DIR) + "/legend/" + file));
}

struct PickCase {
  const char* name;
  const char* file;
  PixelPoint from, to;
  LegendBar bar;
  bool reversed;    // the drag runs from the bar's high end to its low end
  double maxDelta;  // CIEDE2000 allowed to the true colours; < 0: refused
};

std::ostream& operator<<(std::ostream& os, const PickCase& c) { return os << c.name; }

class FixturePick : public ::testing::TestWithParam<PickCase> {};

TEST_P(FixturePick, FindsTheTrueColoursOrRefuses) {
  const PickCase& c = GetParam();
  const auto r = zs::PickLegend(Fixture(c.file), c.from, c.to, c.bar);
  if (c.maxDelta < 0) {
    EXPECT_FALSE(r.ok);
    EXPECT_LT(r.found, zs::kDefaultScaleSize);
    EXPECT_EQ(r.message, zs::LegendRefusalText(r.found));
    return;
  }
  ASSERT_TRUE(r.ok) << r.message;
  auto truth = TrueColours().at(c.file);
  if (c.reversed) std::reverse(truth.begin(), truth.end());
  for (int i = 0; i < zs::kDefaultScaleSize; ++i)
    EXPECT_LE(zs::DeltaE2000(zs::SrgbToLab(r.colours[i]), zs::SrgbToLab(truth[i])), c.maxDelta)
        << "entry " << i + 1 << ": " << Hex(r.colours[i]) << " against " << Hex(truth[i]);
}

// The vertical bars lie at x 189..194, y 23..159 (high end at the top); the
// horizontal one at x 30..215, y 140..147 (low end at the left).
INSTANTIATE_TEST_SUITE_P(
    Maps, FixturePick,
    ::testing::Values(
        PickCase{"SteppedCrispUpwards", "stepped.png", {192, 170}, {191, 15}, LegendBar::kDetect, false, 1.0},
        PickCase{"SteppedCrispSlantedDownwards",
                 "stepped.png",
                 {190, 25},
                 {193, 190},
                 LegendBar::kDetect,
                 true,
                 1.0},
        PickCase{
            "SteppedCrispOneCellShort", "stepped.png", {192, 152}, {192, 30}, LegendBar::kDetect, false, 1.0},
        PickCase{"SteppedHorizontal", "stepped-h.png", {25, 143}, {225, 144}, LegendBar::kDetect, false, 1.0},
        PickCase{"SteppedHorizontalJpeg50",
                 "stepped-h-q50.jpg",
                 {220, 144},
                 {28, 143},
                 LegendBar::kDetect,
                 true,
                 6.0},
        PickCase{
            "ContinuousCrisp", "continuous.png", {192, 175}, {192, 10}, LegendBar::kContinuous, false, 3.0},
        PickCase{"ContinuousCrispDetected",
                 "continuous.png",
                 {192, 162},
                 {191, 20},
                 LegendBar::kDetect,
                 false,
                 3.0},
        PickCase{"ContinuousJpeg50Detected",
                 "continuous-q50.jpg",
                 {191, 15},
                 {192, 170},
                 LegendBar::kDetect,
                 true,
                 6.0},
        PickCase{"TooShort", "stepped.png", {192, 130}, {192, 60}, LegendBar::kDetect, false, -1},
        PickCase{"AcrossThePlot", "stepped.png", {40, 150}, {170, 30}, LegendBar::kDetect, false, -1},
        PickCase{"AcrossTheHeatMap", "continuous.png", {35, 100}, {172, 100}, LegendBar::kDetect, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A bar drawn here: `cells` flat cells of `cell` pixels, framed in black on white.
zs::PictureBuffer DrawnBar(int cells, int cell, std::vector<zs::TColor>& colours) {
  const int top = 10, left = 10, width = 12;
  zs::PictureBuffer p(40, top * 2 + cells * cell + 2);
  colours.clear();
  for (int k = 0; k < cells; ++k)
    colours.push_back(zs::MakeColor(20 + 12 * k, 200 - 9 * k, 60 + (k * 37) % 150));
  for (int y = top - 1; y <= top + cells * cell; ++y)
    for (int x = left - 1; x <= left + width; ++x) {
      const bool frame = y == top - 1 || y == top + cells * cell || x == left - 1 || x == left + width;
      p.SetPixel(x, y, frame ? zs::clBlack : colours[(y - top) / cell]);
    }
  return p;
}

TEST(DrawnBar, GivesTheCellsExactlyFromTheDragsStart) {
  std::vector<zs::TColor> colours;
  const auto picture = DrawnBar(16, 7, colours);
  const auto down = zs::PickLegend(picture, {16, 4}, {15, 10 + 16 * 7 + 6});
  ASSERT_TRUE(down.ok) << down.message;
  const auto up = zs::PickLegend(picture, {16, 10 + 16 * 7 - 3}, {16, 12});
  ASSERT_TRUE(up.ok) << up.message;
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) {
    EXPECT_EQ(Hex(down.colours[i]), Hex(colours[i])) << "entry " << i + 1;
    EXPECT_EQ(Hex(up.colours[i]), Hex(colours[15 - i])) << "entry " << i + 1;
  }
}

TEST(DrawnBar, RefusesABarOfAnotherCountWithTheCountFound) {
  std::vector<zs::TColor> colours;
  for (int cells : {12, 20}) {
    const auto picture = DrawnBar(cells, 7, colours);
    const auto r = zs::PickLegend(picture, {16, 6}, {16, 10 + cells * 7 + 4});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.found, cells);
    EXPECT_EQ(r.message, "found " + std::to_string(cells) +
                             " legend colours, not 16: drag from the first colour to the last");
  }
}

TEST(DrawnBar, RefusesADragOfNoLengthAndAnEmptyPicture) {
  std::vector<zs::TColor> colours;
  EXPECT_FALSE(zs::PickLegend(DrawnBar(16, 7, colours), {16, 40}, {16, 40}).ok);
  EXPECT_FALSE(zs::PickLegend(zs::PictureBuffer(), {0, 0}, {0, 100}).ok);
}

}  // namespace
