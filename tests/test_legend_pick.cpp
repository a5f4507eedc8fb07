// The legend pick on matplotlib maps (tests/data/legend, made by
// make_legend_fixtures.py) and on bars drawn here.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "colour/Ciede2000.h"
#include "decode/PictureDecode.h"
#include "legend/LegendPick.h"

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

double DeltaE(zs::TColor a, zs::TColor b) { return zs::DeltaE2000(zs::SrgbToLab(a), zs::SrgbToLab(b)); }

// A fixture's truth: the bar's ends, low end first, and its colours (a stepped
// bar's bands, or a smooth bar's 256 colour-map entries).
struct Truth {
  zs::PicturePoint low, high;
  std::vector<zs::TColor> colours;
};

// The fixtures of make_legend_fixtures.py (manifest.txt) and of
// make_pick_cases.py (cases/cases.txt, named "cases/..." here).
const std::map<std::string, Truth>& Manifest() {
  static const auto table = [] {
    std::map<std::string, Truth> t;
    for (const std::string manifest : {"manifest.txt", "cases/cases.txt"}) {
      std::ifstream in(std::string(ZS_TEST_DATA_DIR) + "/legend/" + manifest);
      const std::string prefix = manifest.substr(0, manifest.find_last_of('/') + 1);
      std::string line;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string file, skip;
        s >> file;
        for (int i = 0; i < 11; ++i) s >> skip;
        Truth& truth = t[prefix + file];
        int count = 0;
        s >> truth.low.x >> truth.low.y >> truth.high.x >> truth.high.y >> count;
        truth.colours.resize(static_cast<std::size_t>(count));
        for (auto& c : truth.colours) {
          s >> skip;
          c = FromHex(skip);
        }
      }
    }
    return t;
  }();
  return table;
}

zs::PictureBuffer Fixture(const std::string& file) {
  return zs::LoadPicture(QString::fromStdString(std::string(ZS_TEST_DATA_DIR) + "/legend/" + file));
}

double Distance(zs::PicturePoint a, zs::PicturePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// How far `p` lies from `end` along the bar from `low` to `high`.
double AlongBar(zs::PicturePoint p, zs::PicturePoint end, zs::PicturePoint low, zs::PicturePoint high) {
  const double length = Distance(low, high);
  return ((p.x - end.x) * (high.x - low.x) + (p.y - end.y) * (high.y - low.y)) / length;
}

// The colour a smooth pick gives at share u of the way from its start to its end:
// its polyline through entries spaced evenly.
zs::TColor PolylineAt(const std::vector<zs::TColor>& entries, double u) {
  const double x = u * (entries.size() - 1);
  const int k = std::min(static_cast<int>(x), static_cast<int>(entries.size()) - 2);
  const double f = x - k;
  auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + f * (b - a))); };
  const zs::TColor a = entries[k], b = entries[k + 1];
  return zs::MakeColor(mix(zs::RedOf(a), zs::RedOf(b)), mix(zs::GreenOf(a), zs::GreenOf(b)),
                       mix(zs::BlueOf(a), zs::BlueOf(b)));
}

struct PickCase {
  const char* name;
  const char* file;
  PixelPoint from, to;
  LegendBar bar;
  bool reversed;    // the drag runs from the bar's high end to its low end
  double maxDelta;  // CIEDE2000 allowed to the true colours; < 0: refused
  double maxEnd;    // pixels allowed between a located end and the true one (JPEG's
                    // ringing beside a frame of a pixel shifts it most)
};

std::ostream& operator<<(std::ostream& os, const PickCase& c) { return os << c.name; }

class FixturePick : public ::testing::TestWithParam<PickCase> {};

// Every band, in order, with its colour; a smooth bar's polyline along the true
// colour map; the ends where the bar's ends are, the bands' edges between them.
void CheckPick(const zs::LegendPickResult& r, const Truth& truth, bool reversed, double maxDelta,
               double maxEnd) {
  const zs::PicturePoint low = reversed ? truth.high : truth.low;
  const zs::PicturePoint high = reversed ? truth.low : truth.high;
  EXPECT_LE(std::abs(AlongBar(r.start, low, low, high)), maxEnd) << r.start.x << "," << r.start.y;
  EXPECT_LE(std::abs(AlongBar(r.end, high, low, high)), maxEnd) << r.end.x << "," << r.end.y;
  const int n = static_cast<int>(r.colours.size());
  ASSERT_EQ(static_cast<int>(r.positions.size()), n);
  const bool smooth = truth.colours.size() == 256;
  EXPECT_EQ(r.continuous, smooth);
  if (smooth) {
    EXPECT_TRUE(r.edges.empty());
    for (int i = 0; i <= 200; ++i) {
      const double u = i / 200.0;
      const double along = reversed ? 1 - u : u;
      const zs::TColor want = truth.colours[std::min(255, static_cast<int>(along * 256))];
      EXPECT_LE(DeltaE(PolylineAt(r.colours, u), want), maxDelta)
          << "at " << u << " of " << n << " entries: " << Hex(PolylineAt(r.colours, u)) << " against "
          << Hex(want);
    }
    return;
  }
  auto colours = truth.colours;
  if (reversed) std::reverse(colours.begin(), colours.end());
  ASSERT_EQ(n, static_cast<int>(colours.size()));
  ASSERT_EQ(static_cast<int>(r.edges.size()), n + 1);
  const double cell = Distance(low, high) / n;
  for (int i = 0; i < n; ++i) {
    EXPECT_LE(DeltaE(r.colours[i], colours[i]), maxDelta)
        << "entry " << i + 1 << ": " << Hex(r.colours[i]) << " against " << Hex(colours[i]);
    if (r.keys) continue;  // a key's place is its middle, the edges the gaps' middles
    // Edges of one length from end to end; each entry between its edges.
    EXPECT_NEAR(Distance(r.edges[i], r.edges[i + 1]), cell, 1.0) << "band " << i + 1;
    EXPECT_NEAR(Distance(r.positions[i], r.edges[i]), Distance(r.positions[i], r.edges[i + 1]), 1e-9);
  }
}

TEST_P(FixturePick, FindsTheTrueColoursOrRefuses) {
  const PickCase& c = GetParam();
  const auto r = zs::PickLegend(Fixture(c.file), c.from, c.to, c.bar);
  if (c.maxDelta < 0) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, zs::LegendRefusalText(r.found));
    return;
  }
  ASSERT_TRUE(r.ok) << r.message;
  CheckPick(r, Manifest().at(c.file), c.reversed, c.maxDelta, c.maxEnd);
}

// The vertical bars lie at x 189..194, y 23..159 (high end at the top); the
// horizontal ones at x 30..215, y 140..147 (low end at the left).
constexpr PixelPoint kUp[2] = {{192, 170}, {191, 15}};
constexpr PixelPoint kRight[2] = {{25, 143}, {225, 144}};
constexpr PixelPoint kLeft[2] = {{220, 144}, {28, 143}};

INSTANTIATE_TEST_SUITE_P(
    Maps, FixturePick,
    ::testing::Values(
        PickCase{"Stepped16Upwards", "stepped.png", kUp[0], kUp[1], LegendBar::kDetect, false, 1.0, 0.25},
        PickCase{"Stepped16SlantedDownwards",
                 "stepped.png",
                 {190, 25},
                 {193, 190},
                 LegendBar::kDetect,
                 true,
                 1.0,
                 0.3},
        PickCase{"Stepped16DragShortOfTheEnds",
                 "stepped.png",
                 {192, 152},
                 {192, 30},
                 LegendBar::kDetect,
                 false,
                 1.0,
                 0.25},
        PickCase{"Stepped16Horizontal", "stepped-h.png", kRight[0], kRight[1], LegendBar::kStepped, false,
                 1.0, 0.25},
        PickCase{"Stepped16HorizontalJpeg50", "stepped-h-q50.jpg", kLeft[0], kLeft[1], LegendBar::kDetect,
                 true, 6.0, 0.6},
        PickCase{"Stepped16VerticalJpeg50", "stepped-q50.jpg", kUp[0], kUp[1], LegendBar::kDetect, false, 6.0,
                 0.5},
        PickCase{"Bands2", "bands2.png", kRight[0], kRight[1], LegendBar::kDetect, false, 1.0, 0.25},
        PickCase{"Bands5", "bands5.png", kLeft[0], kLeft[1], LegendBar::kDetect, true, 1.0, 0.25},
        PickCase{"Bands9", "bands9.png", kRight[0], kRight[1], LegendBar::kDetect, false, 1.0, 0.25},
        PickCase{"Bands9Jpeg60", "bands9-q60.jpg", kRight[0], kRight[1], LegendBar::kDetect, false, 5.0, 0.6},
        PickCase{"Bands12Vertical", "bands12.png", kUp[0], kUp[1], LegendBar::kDetect, false, 1.0, 0.25},
        PickCase{"Bands24", "bands24.png", kRight[0], kRight[1], LegendBar::kDetect, false, 1.0, 0.25},
        PickCase{"Bands24Jpeg60", "bands24-q60.jpg", kLeft[0], kLeft[1], LegendBar::kDetect, true, 6.0, 0.6},
        PickCase{"SmoothTurbo", "continuous.png", kUp[0], kUp[1], LegendBar::kContinuous, false, 2.0, 0.25},
        PickCase{"SmoothTurboDetected",
                 "continuous.png",
                 {192, 162},
                 {191, 20},
                 LegendBar::kDetect,
                 false,
                 2.0,
                 0.25},
        PickCase{"SmoothTurboJpeg50",
                 "continuous-q50.jpg",
                 {191, 15},
                 {192, 170},
                 LegendBar::kDetect,
                 true,
                 6.0,
                 0.5},
        PickCase{"SmoothViridis", "smooth-viridis.png", kRight[0], kRight[1], LegendBar::kDetect, false, 2.0,
                 0.25},
        PickCase{"SmoothViridisJpeg60", "smooth-viridis-q60.jpg", kLeft[0], kLeft[1], LegendBar::kDetect,
                 true, 4.0, 0.75},
        PickCase{"SmoothMagma", "smooth-magma.png", kUp[0], kUp[1], LegendBar::kDetect, false, 2.0, 0.25},
        PickCase{"TooShort", "stepped.png", {192, 130}, {192, 60}, LegendBar::kDetect, false, -1, 0},
        PickCase{"AcrossThePlot", "stepped.png", {40, 150}, {170, 30}, LegendBar::kDetect, false, -1, 0},
        PickCase{
            "AcrossTheHeatMap", "continuous.png", {35, 100}, {172, 100}, LegendBar::kDetect, false, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases seen read wrong or refused (tests/data/legend/cases, made by
// make_pick_cases.py), picked along the bar's true middle line from its low
// end to its high end as the map finder gives it: each read right, with what
// was seen beside it, or refused with what was seen.
struct SeenCase {
  const char* name;
  const char* file;
  double maxDelta;  // < 0: refused
  double maxEnd;
  // What the result says of the bar beside its entries.
  bool keys = false, extended = false;
};

std::ostream& operator<<(std::ostream& os, const SeenCase& c) { return os << c.name; }

class CasePick : public ::testing::TestWithParam<SeenCase> {};

TEST_P(CasePick, ReadsEveryBandOrRefusesWithWhatItSaw) {
  const SeenCase& c = GetParam();
  const std::string file = std::string("cases/") + c.file;
  const Truth& truth = Manifest().at(file);
  auto pixel = [](zs::PicturePoint p) {
    return PixelPoint{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
  };
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "from the high end" : "from the low end");
    const PixelPoint low = pixel(truth.low), high = pixel(truth.high);
    const auto r = zs::PickLegend(Fixture(file), reversed ? high : low, reversed ? low : high);
    if (c.maxDelta < 0) {
      EXPECT_FALSE(r.ok) << r.colours.size() << " entries";
      EXPECT_EQ(r.message, zs::LegendRefusalText(r.found));
      EXPECT_FALSE(r.seen.empty());
      EXPECT_EQ(r.seen.find("drag"), std::string::npos) << r.seen;
      continue;
    }
    ASSERT_TRUE(r.ok) << r.seen;
    EXPECT_TRUE(r.seen.empty());
    EXPECT_EQ(r.keys, c.keys);
    EXPECT_EQ(r.extendedStart && r.extendedEnd, c.extended);
    CheckPick(r, truth, reversed, c.maxDelta, c.maxEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(Seen, CasePick,
                         ::testing::Values(
                             // The bands the colour of the paper and of the outline counted.
                             SeenCase{"BlackToWhite8", "gray8.png", 1.0, 1.0},
                             SeenCase{"WhiteToBlack8Across", "gray8-h.png", 1.0, 1.0},
                             SeenCase{"NearWhiteBand10", "blues10.png", 1.0, 1.0},
                             SeenCase{"PaleBand8DecimalComma", "ylorrd8-comma.png", 1.0, 1.0},
                             // Tick marks inside the bar at its quarters and middle, a grey
                             // outline; picked where the map finder's line stops, a pixel
                             // short of the outline that closes the white band (a crop of
                             // a figure of GNU Octave's).
                             SeenCase{"TicksAtQuartersGreyOutline8", "octave-gray8-h.png", 1.0, 1.5},
                             SeenCase{"Bands32", "rdylbu32.png", 1.0, 1.0},
                             // Many short bands: stepped, not smooth.
                             SeenCase{"Bands60", "viridis60.png", 1.0, 1.0},
                             SeenCase{"Bands100", "jet100.png", 1.0, 1.0},
                             // Smooth bars' pale and dark ends kept up to the outline.
                             SeenCase{"SmoothGray", "smooth-gray.png", 2.5, 1.0},
                             SeenCase{"SmoothHot", "smooth-hot.png", 2.5, 1.0},
                             SeenCase{"SmoothCubehelix", "smooth-cubehelix.png", 3.0, 1.5},
                             // A frame line drawn between pixels on a grey paper: its pale
                             // half beside it is no JPEG speckle, so the ends are read crisp,
                             // not extrapolated past the bar's last colour (a crop of a
                             // figure of ggplot2's).
                             SeenCase{"SmoothFrameBetweenPixels", "ggplot2-viridis-h.png", 2.0, 1.5},
                             SeenCase{"SmoothGreysRefused", "smooth-greys.png", -1, 0},
                             // A JPEG's smooth bar whose white end runs far into colours
                             // near the paper's before its frame: refused, not cut (a crop of
                             // a figure of pgfplots').
                             SeenCase{"SmoothPaleEndLostRefused", "pgfplots-greys-q60.png", -1, 0},
                             // A thin smooth bar with a grey line drawn across it at a
                             // label: the line is not one of the bar's colours (a crop of
                             // a figure of pgfplots').
                             SeenCase{"SmoothLineAcross", "pgfplots-plasma-thin.png", 2.0, 1.5},
                             // Resampled pictures: the bands, not a smooth bar.
                             SeenCase{"Bands16Lanczos07", "jet16-lanczos0.7.png", 1.0, 1.0},
                             SeenCase{"Bands16Bicubic13", "viridis16-bicubic1.3.png", 1.0, 1.0},
                             // Extended ends, dark and grey figures, a short bar, JPEG.
                             SeenCase{"ExtendedBothEnds", "extend-both-h.png", 1.0, 1.0, false, true},
                             SeenCase{"DarkTheme", "dark-h.png", 1.0, 1.0},
                             SeenCase{"DarkThemeSmooth", "dark-smooth.png", 2.0, 1.0},
                             SeenCase{"LightGreyFigure", "grey-face.png", 1.0, 1.0},
                             SeenCase{"DarkGreyFigure", "dark-face.png", 1.0, 1.0},
                             SeenCase{"ShortBottomBar", "short-h.png", 1.0, 1.0},
                             SeenCase{"Jpeg75", "jet16-q75.jpg", 4.0, 1.0},
                             // A legend of separate keys, one entry each.
                             SeenCase{"SeparateKeys", "keys6.png", 1.0, 1.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bar drawn here on white, from (10, 10) along x or y: `cells` flat cells of
// `cell` pixels, each edge pixel between two colours blended by how much of it
// each covers, framed by a black line of `frame` pixels centred on the bar's
// edges (none: 0). The bar's first cell starts at 10 + `offset`.
struct DrawnBar {
  int cells = 16;
  double cell = 7;
  bool vertical = true;
  double offset = 0;
  double frame = 0;
  std::vector<zs::TColor> colours;
  zs::PictureBuffer picture;

  DrawnBar(int count, double length, bool down, double shift = 0, double frameWidth = 0)
      : cells(count), cell(length), vertical(down), offset(shift), frame(frameWidth) {
    // Neighbours apart in lightness and hue, as any legend's bands are.
    for (int k = 0; k < cells; ++k)
      colours.push_back(zs::MakeColor(40 + (k * 53) % 180, 60 + (k * 97) % 170, 50 + (k * 29) % 190));
    const int along = static_cast<int>(std::ceil(20 + offset + cells * cell + frame + 2));
    picture = vertical ? zs::PictureBuffer(40, along) : zs::PictureBuffer(along, 40);
    for (int a = 0; a < along; ++a)
      for (int b = 10; b < 22; ++b) {
        const zs::TColor c = At(a);
        picture.SetPixel(vertical ? b : a, vertical ? a : b, c);
      }
  }
  double Start() const { return 10 + offset - 0.5; }  // the bar's ends in picture coordinates
  double End() const { return Start() + cells * cell; }
  // Pixel a's colour: each cell's, the frame's black and the white by their cover.
  zs::TColor At(int a) const {
    double r = 0, g = 0, b = 0, covered = 0;
    auto add = [&](zs::TColor c, double share) {
      r += share * zs::RedOf(c);
      g += share * zs::GreenOf(c);
      b += share * zs::BlueOf(c);
      covered += share;
    };
    auto overlap = [a](double from, double to) {
      return std::max(0.0, std::min(a + 0.5, to) - std::max(a - 0.5, from));
    };
    const double black =
        overlap(Start() - frame / 2, Start() + frame / 2) + overlap(End() - frame / 2, End() + frame / 2);
    for (int k = 0; k < cells; ++k) {
      const double from = std::max(Start() + k * cell, Start() + frame / 2);
      const double to = std::min(Start() + (k + 1) * cell, End() - frame / 2);
      if (to > from) add(colours[k], overlap(from, to));
    }
    add(zs::clBlack, black);
    add(zs::clWhite, 1 - covered);
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return zs::MakeColor(byte(r), byte(g), byte(b));
  }
  PixelPoint Point(double along) const {
    const int a = static_cast<int>(std::lround(along));
    return vertical ? PixelPoint{16, a} : PixelPoint{a, 16};
  }
};

// Bars of 2 to 256 cells, along x and y, with and without a frame, the cells
// and the frame at fractions of pixels: every cell found with its own colour,
// the ends to a tenth of a pixel and each edge within a pixel's fifth.
TEST(DrawnBar, ReadsEveryCellAndLocatesTheEnds) {
  const struct {
    int cells;
    double cell;
    double offset;
    double frame;
  } bars[] = {{2, 40, 0, 0},      {5, 17.3, 0.4, 0.7}, {16, 7, 0, 1},       {24, 6.25, 0.3, 0.6},
              {100, 4, 0.2, 0.8}, {256, 3, 0, 0},      {256, 3.3, 0.6, 1.1}};
  auto check = [](int cells, double cell, double offset, double frame, bool vertical) {
    SCOPED_TRACE(std::to_string(cells) + (vertical ? " cells down" : " cells across"));
    const DrawnBar bar(cells, cell, vertical, offset, frame);
    const auto r = zs::PickLegend(bar.picture, bar.Point(bar.Start() - 4), bar.Point(bar.End() + 6));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.colours.size(), bar.colours.size());
    EXPECT_FALSE(r.continuous);
    for (int k = 0; k < cells; ++k) ASSERT_EQ(Hex(r.colours[k]), Hex(bar.colours[k])) << "cell " << k + 1;
    auto along = [&](zs::PicturePoint p) { return vertical ? p.y : p.x; };
    EXPECT_NEAR(along(r.start), bar.Start(), 0.1);
    EXPECT_NEAR(along(r.end), bar.End(), 0.1);
    ASSERT_EQ(static_cast<int>(r.edges.size()), cells + 1);
    for (int k = 1; k < cells; ++k)
      ASSERT_NEAR(along(r.edges[k]), bar.Start() + k * cell, 0.2) << "edge " << k;
  };
  for (const auto& b : bars)
    for (bool vertical : {true, false}) check(b.cells, b.cell, b.offset, b.frame, vertical);
}

// Cells placed to whole pixels of a page scaled afterwards, up to 2.5 px off an
// even lattice (a bar of six 56.5 px cells drawn as 56, 56, 58, 55, 55, 59): one
// bar of six cells, each with its colour.
TEST(DrawnBar, ReadsLongCellsSomePixelsOffTheirLattice) {
  const int lengths[] = {56, 56, 58, 55, 55, 59};
  std::vector<zs::TColor> colours;
  for (int k = 0; k < 6; ++k)
    colours.push_back(zs::MakeColor(40 + (k * 53) % 180, 60 + (k * 97) % 170, 50 + (k * 29) % 190));
  zs::PictureBuffer picture(40, 380);
  int y = 10;
  for (int k = 0; k < 6; ++k)
    for (int n = 0; n < lengths[k]; ++n, ++y)
      for (int x = 10; x < 22; ++x) picture.SetPixel(x, y, colours[k]);
  const auto r = zs::PickLegend(picture, PixelPoint{16, 6}, PixelPoint{16, y + 4});
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.colours.size(), colours.size());
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Hex(r.colours[k]), Hex(colours[k])) << "cell " << k + 1;
}

TEST(DrawnBar, ReadsFromTheDragsStartEitherWay) {
  const DrawnBar bar(9, 12, true, 0.5, 1);
  const auto down = zs::PickLegend(bar.picture, bar.Point(bar.Start() - 5), bar.Point(bar.End() + 5));
  const auto up = zs::PickLegend(bar.picture, bar.Point(bar.End() + 3), bar.Point(bar.Start() - 2));
  ASSERT_TRUE(down.ok && up.ok) << down.message << up.message;
  ASSERT_EQ(up.colours.size(), 9u);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(Hex(up.colours[k]), Hex(down.colours[8 - k]));
  EXPECT_NEAR(up.start.y, down.end.y, 1e-9);
  EXPECT_NEAR(up.positions[0].y, down.positions[8].y, 1e-9);
}

// Never fewer bands than the bar has: cells too short to tell apart, or cells of
// two lengths, are refused, also when the bar is to be read as stepped.
TEST(DrawnBar, RefusesCellsItCannotResolve) {
  const DrawnBar fine(120, 2, false);
  DrawnBar uneven(12, 8, false);
  for (int a = 0; a < uneven.picture.Width(); ++a)  // the last 6 cells at half length
    for (int b = 10; b < 22; ++b) {
      const double at = a - uneven.Start();
      const int k = at < 48 ? static_cast<int>(at / 8) : 6 + static_cast<int>((at - 48) / 4);
      if (at > 0 && at < 72)
        uneven.picture.SetPixel(a, b, uneven.colours[std::min(k, 11)]);
      else if (at >= 72)
        uneven.picture.SetPixel(a, b, zs::clWhite);
    }
  for (const DrawnBar* bar : {&fine, static_cast<const DrawnBar*>(&uneven)})
    for (LegendBar kind : {LegendBar::kDetect, LegendBar::kStepped}) {
      const auto r =
          zs::PickLegend(bar->picture, bar->Point(bar->Start() - 3), bar->Point(bar->End() + 3), kind);
      EXPECT_FALSE(r.ok) << r.colours.size() << " entries";
      EXPECT_TRUE(r.colours.empty());
      EXPECT_EQ(r.message, zs::LegendRefusalText(r.found));
    }
}

// A smooth colour map drawn in 200 shades of 2 px each: too short to read as
// cells, read as a smooth bar (within half a cell, 0.25 % of its range).
TEST(DrawnBar, ReadsManyShortShadesAsASmoothBar) {
  DrawnBar shades(200, 2, false);
  for (int k = 0; k < 200; ++k) shades.colours[k] = zs::MakeColor(30 + k, 60 + k / 2, 230 - k);
  for (int a = 0; a < shades.picture.Width(); ++a)
    for (int b = 10; b < 22; ++b) shades.picture.SetPixel(a, b, shades.At(a));
  const auto r =
      zs::PickLegend(shades.picture, shades.Point(shades.Start() - 3), shades.Point(shades.End() + 3));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.continuous);
  EXPECT_NEAR(r.start.x, shades.Start(), 1);
  EXPECT_NEAR(r.end.x, shades.End(), 1);
}

// A bar of whole-pixel cells from (20, 20) along x or y, 12 pixels across, on
// `paper`, with a one-pixel `outline` around it (none when `outlined` is off).
zs::PictureBuffer FramedBar(const std::vector<zs::TColor>& colours, int cell, bool vertical, zs::TColor paper,
                            zs::TColor outline, bool outlined = true) {
  const int along = static_cast<int>(colours.size()) * cell;
  zs::PictureBuffer picture(vertical ? 52 : along + 40, vertical ? along + 40 : 52);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) picture.SetPixel(x, y, paper);
  for (int a = 19; a <= 20 + along; ++a)
    for (int b = 19; b <= 32; ++b) {
      const bool edge = a == 19 || a == 20 + along || b == 19 || b == 32;
      if (edge && !outlined) continue;
      picture.SetPixel(vertical ? b : a, vertical ? a : b, edge ? outline : colours[(a - 20) / cell]);
    }
  return picture;
}

// The cells tile the bar from end to end: an end band of the paper's colour
// closed by the outline, one of the outline's colour, on white, light grey and
// dark paper (whose outline is white), along x and y.
TEST(DrawnBar, CountsEndBandsOfThePapersAndTheOutlinesColour) {
  const zs::TColor grey = zs::MakeColor(229, 229, 229), dark = zs::MakeColor(20, 20, 20);
  const struct {
    zs::TColor paper, outline;
  } figures[] = {
      {zs::clWhite, zs::clBlack}, {grey, zs::clBlack}, {zs::clBlack, zs::clWhite}, {dark, zs::clWhite}};
  for (const auto& f : figures)
    for (bool vertical : {true, false}) {
      std::vector<zs::TColor> colours = {f.paper,
                                         zs::MakeColor(70, 110, 200),
                                         zs::MakeColor(40, 170, 120),
                                         zs::MakeColor(230, 200, 40),
                                         zs::MakeColor(200, 60, 50),
                                         f.outline};
      SCOPED_TRACE(Hex(f.paper) + (vertical ? " down" : " across"));
      const auto picture = FramedBar(colours, 18, vertical, f.paper, f.outline);
      auto at = [&](int a) { return vertical ? PixelPoint{26, a} : PixelPoint{a, 26}; };
      const auto r = zs::PickLegend(picture, at(20), at(20 + 6 * 18 - 1));
      ASSERT_TRUE(r.ok) << r.seen;
      ASSERT_EQ(r.colours.size(), colours.size());
      for (std::size_t k = 0; k < colours.size(); ++k) EXPECT_EQ(Hex(r.colours[k]), Hex(colours[k])) << k;
      auto along = [&](zs::PicturePoint p) { return vertical ? p.y : p.x; };
      EXPECT_NEAR(along(r.start), 19.5, 1.0);
      EXPECT_NEAR(along(r.end), 20 + 6 * 18 - 0.5, 1.0);
    }
}

// Separate keys: of one length and spacing read one entry each; else refused,
// saying how many were seen; with gaps that the bar's outline encloses, the
// paper's colour inside a bar is a band, not a gap.
TEST(DrawnBar, ReadsSeparateKeysOrRefusesThemWithWhatItSaw) {
  const std::vector<zs::TColor> keys = {zs::MakeColor(70, 20, 110), zs::MakeColor(60, 80, 140),
                                        zs::MakeColor(40, 125, 140), zs::MakeColor(30, 165, 135),
                                        zs::MakeColor(90, 200, 100)};
  auto draw = [&](const std::vector<int>& lengths, int gap) {
    zs::PictureBuffer picture(60, 200);
    int y = 20;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      for (int i = 0; i < lengths[k]; ++i, ++y)
        for (int x = 20; x < 34; ++x) picture.SetPixel(x, y, keys[k]);
      y += gap;
    }
    return picture;
  };
  const auto even = zs::PickLegend(draw({8, 8, 8, 8, 8}, 6), {27, 20}, {27, 87});
  ASSERT_TRUE(even.ok) << even.seen;
  EXPECT_TRUE(even.keys);
  ASSERT_EQ(even.colours.size(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    EXPECT_EQ(Hex(even.colours[k]), Hex(keys[k]));
    EXPECT_NEAR(even.positions[k].y, 23.5 + 14.0 * k, 0.01);
  }
  const auto uneven = zs::PickLegend(draw({8, 8, 16, 8, 8}, 6), {27, 20}, {27, 95});
  EXPECT_FALSE(uneven.ok);
  EXPECT_TRUE(uneven.keys);
  EXPECT_EQ(uneven.found, 5);
  EXPECT_EQ(uneven.message, zs::LegendRefusalText(uneven.found));
  EXPECT_NE(uneven.seen.find("5 separate keys"), std::string::npos) << uneven.seen;
  EXPECT_NE(uneven.seen.find("8, 8, 16, 8, 8 pixels"), std::string::npos) << uneven.seen;
  // A bar of bands with two of the paper's colour inside its outline.
  const std::vector<zs::TColor> bands = {keys[0], zs::clWhite, keys[2], zs::clWhite, keys[4]};
  const auto bar = zs::PickLegend(FramedBar(bands, 10, true, zs::clWhite, zs::clBlack), {26, 20}, {26, 69});
  ASSERT_TRUE(bar.ok) << bar.seen;
  EXPECT_FALSE(bar.keys);
  ASSERT_EQ(bar.colours.size(), bands.size());
  for (std::size_t k = 0; k < bands.size(); ++k) EXPECT_EQ(Hex(bar.colours[k]), Hex(bands[k]));
}

// What a refusal saw, without advice: where no bar was, the line; where cells
// are too short to read (2 pixels), their count (give or take the few that the
// ends, found less well there, leave out) and length.
TEST(DrawnBar, SaysWhatARefusalSaw) {
  const DrawnBar fine(120, 2, false);
  const auto r = zs::PickLegend(fine.picture, fine.Point(fine.Start() - 3), fine.Point(fine.End() + 3));
  ASSERT_FALSE(r.ok);
  EXPECT_TRUE(r.periodic);
  EXPECT_NEAR(r.found, 120, 4);
  EXPECT_NE(r.seen.find(std::to_string(r.found) + " cells of 2.0 pixels"), std::string::npos) << r.seen;
  const auto none = zs::PickLegend(zs::PictureBuffer(100, 100), {10, 50}, {90, 50});
  EXPECT_EQ(
      none.seen,
      "no colour bar along the line from 10,50 to 90,50: no run of colours there that stops at the paper on "
      "both sides");
  for (const auto* seen : {&r.seen, &none.seen}) EXPECT_EQ(seen->find("drag"), std::string::npos);
}

TEST(DrawnBar, RefusesADragOfNoLengthAndAnEmptyPicture) {
  const DrawnBar bar(16, 7, true);
  EXPECT_FALSE(zs::PickLegend(bar.picture, {16, 40}, {16, 40}).ok);
  EXPECT_FALSE(zs::PickLegend(zs::PictureBuffer(), {0, 0}, {0, 100}).ok);
  EXPECT_EQ(zs::LegendRefusalText(0),
            "no colour bar found along the line: drag from the first colour to the last");
}

}  // namespace
