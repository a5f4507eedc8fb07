// Finding the field and the colour bar: on maps from matplotlib and gnuplot
// (tests/data/findmap, made by make_findmap_fixtures.py) and on pictures drawn here.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode/PictureDecode.h"
#include "geometry/MapFinder.h"
#include "legend/LegendPick.h"

namespace {

using zs::FieldRect;

struct FixtureMap {
  std::string file;
  bool ok = false;
  FieldRect field;
  bool hasBar = false;
  bool vertical = false;
  FieldRect bar;
};

std::vector<FixtureMap> Manifest() {
  std::vector<FixtureMap> maps;
  std::ifstream in(std::string(ZS_TEST_DATA_DIR) + "/findmap/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    FixtureMap m;
    std::string expect, orientation;
    s >> m.file >> expect >> m.field.left >> m.field.top >> m.field.right >> m.field.bottom >> orientation >>
        m.bar.left >> m.bar.top >> m.bar.right >> m.bar.bottom;
    m.ok = expect == "ok";
    m.hasBar = orientation != "none";
    m.vertical = orientation == "vertical";
    maps.push_back(m);
  }
  return maps;
}

std::array<int, 4> Edges(const FieldRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void ExpectNear(const FieldRect& found, const FieldRect& truth, int slack) {
  const auto f = Edges(found), t = Edges(truth);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(f[i], t[i], slack) << "edge " << i;
}

TEST(MapFinder, GeneratedMapsGiveTheirPlotAreaAndBarOrAreRefused) {
  const std::vector<FixtureMap> maps = Manifest();
  ASSERT_GE(maps.size(), 8u);
  for (const FixtureMap& m : maps) {
    SCOPED_TRACE(m.file);
    const zs::PictureBuffer picture =
        zs::LoadPicture(QString::fromStdString(std::string(ZS_TEST_DATA_DIR) + "/findmap/" + m.file));
    const zs::MapFindResult r = zs::FindMap(picture, m.hasBar || !m.ok);
    if (!m.ok) {
      EXPECT_FALSE(r.ok);
      EXPECT_FALSE(r.message.empty());
      continue;
    }
    ASSERT_TRUE(r.ok) << r.message;
    ExpectNear(r.field, m.field, 1);
    if (!m.hasBar) continue;
    ASSERT_TRUE(r.bar);
    EXPECT_EQ(r.bar->vertical, m.vertical);
    ExpectNear(r.bar->rect, m.bar, 2);
    // The found line picks what a line drawn by hand along the bar's centre picks.
    const zs::PixelPoint from = m.vertical ? zs::PixelPoint{(m.bar.left + m.bar.right) / 2, m.bar.bottom}
                                           : zs::PixelPoint{m.bar.left, (m.bar.top + m.bar.bottom) / 2};
    const zs::PixelPoint to = m.vertical ? zs::PixelPoint{(m.bar.left + m.bar.right) / 2, m.bar.top}
                                         : zs::PixelPoint{m.bar.right, (m.bar.top + m.bar.bottom) / 2};
    const zs::LegendPickResult hand = zs::PickLegend(picture, from, to);
    const zs::LegendPickResult found = zs::PickLegend(picture, r.bar->from, r.bar->to);
    EXPECT_EQ(found.ok, hand.ok) << found.message << " / " << hand.message;
    EXPECT_EQ(found.colours, hand.colours);
  }
}

// A picture drawn here: white, with a map of smoothly changing colours inside a
// frame of `frame` lines, and a vertical bar right of it.
struct Drawing {
  zs::PictureBuffer picture{200, 120};
  void Fill(const FieldRect& r, zs::TColor c) {
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) picture.SetPixel(x, y, c);
  }
  // The frame's lines from grey outside (as anti-aliasing leaves them) to black.
  void Map(const FieldRect& r, int frame) {
    for (int k = frame; k >= 1; --k)
      Fill({r.left - k, r.top - k, r.right + k, r.bottom + k},
           k == 1 ? zs::clBlack : zs::MakeColor(150, 150, 150));
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x)
        picture.SetPixel(x, y, zs::MakeColor(40 + x, 200 - y, 120 + (x * y) % 60));
  }
  void Bar(const FieldRect& r) {
    Fill({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, zs::clBlack);
    for (int y = r.top; y <= r.bottom; ++y) {
      const int t = (r.bottom - y) * 255 / (r.bottom - r.top);
      Fill({r.left, y, r.right, y}, zs::MakeColor(t, 60, 255 - t));
    }
  }
};

TEST(MapFinder, DrawnPicturesFollowTheFrameAndBarRules) {
  // A two-line frame is left out; the bar's line runs bottom to top along its centre.
  // A map whose edge goes on in the frame's black loses the frame's line alone.
  {
    Drawing d;
    d.Map({20, 10, 139, 109}, 2);
    d.Bar({160, 10, 167, 109});
    const zs::MapFindResult r = zs::FindMap(d.picture, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Edges(r.field), (std::array{20, 10, 139, 109}));
    ASSERT_TRUE(r.bar);
    EXPECT_EQ(Edges(r.bar->rect), (std::array{160, 10, 167, 109}));
    EXPECT_EQ((std::array{r.bar->from.x, r.bar->from.y, r.bar->to.x, r.bar->to.y}),
              (std::array{164, 109, 164, 10}));
    d.Fill({130, 10, 139, 109}, zs::clBlack);
    EXPECT_EQ(Edges(zs::FindMap(d.picture, false).field), (std::array{20, 10, 139, 109}));
  }
  // A bar drawn against the map, sharing its frame line, is parted off.
  {
    Drawing d;
    d.Map({20, 10, 139, 109}, 1);
    d.Bar({141, 10, 150, 109});
    const zs::MapFindResult r = zs::FindMap(d.picture, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Edges(r.field), (std::array{20, 10, 139, 109}));
    ASSERT_TRUE(r.bar);
    EXPECT_EQ(Edges(r.bar->rect), (std::array{141, 10, 150, 109}));
  }
  // A grey map running on in the frame's colour keeps its edge lines; white
  // inside the frame is the map's.
  {
    Drawing d;
    d.Map({20, 10, 139, 109}, 1);
    d.Fill({20, 10, 139, 30}, zs::MakeColor(128, 128, 128));
    d.Fill({60, 50, 100, 80}, zs::clWhite);
    const zs::MapFindResult r = zs::FindMap(d.picture, false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Edges(r.field), (std::array{20, 10, 139, 109}));
  }
  // A map whose every row is of one colour, as a bar's, is a map all the same
  // when large both ways; the bar beside it is still found.
  {
    Drawing d;
    d.Map({20, 10, 139, 109}, 1);
    for (int y = 10; y <= 109; ++y) d.Fill({20, y, 139, y}, zs::MakeColor(2 * y, 60, 255 - 2 * y));
    d.Bar({160, 10, 167, 109});
    const zs::MapFindResult r = zs::FindMap(d.picture, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Edges(r.field), (std::array{20, 10, 139, 109}));
    ASSERT_TRUE(r.bar);
    EXPECT_EQ(Edges(r.bar->rect), (std::array{160, 10, 167, 109}));
  }
  // A long one, striped across its length, is a map when a bar thin against it
  // is beside it, and refused as a bar without one.
  {
    Drawing d;
    d.Map({20, 10, 139, 49}, 1);
    for (int x = 20; x <= 139; ++x) d.Fill({x, 10, x, 49}, zs::MakeColor(2 * x, 60, 255 - 2 * x));
    EXPECT_NE(zs::FindMap(d.picture, false).message.find("only stripes"), std::string::npos);
    d.Bar({160, 10, 167, 49});
    const zs::MapFindResult r = zs::FindMap(d.picture, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Edges(r.field), (std::array{20, 10, 139, 49}));
    ASSERT_TRUE(r.bar);
    EXPECT_EQ(Edges(r.bar->rect), (std::array{160, 10, 167, 49}));
  }
  // Refused: a white picture; a frame around white; a bar alone; two bars of one length.
  {
    Drawing blank;
    EXPECT_FALSE(zs::FindMap(blank.picture, false).ok);
    Drawing empty;
    empty.Fill({20, 10, 139, 109}, zs::clBlack);
    empty.Fill({21, 11, 138, 108}, zs::clWhite);
    EXPECT_FALSE(zs::FindMap(empty.picture, false).ok);
    Drawing barAlone;
    barAlone.Bar({60, 10, 99, 109});
    EXPECT_FALSE(zs::FindMap(barAlone.picture, false).ok);
    Drawing two;
    two.Map({40, 10, 139, 109}, 1);
    two.Bar({160, 10, 167, 109});
    two.Bar({15, 10, 22, 109});
    const zs::MapFindResult r = zs::FindMap(two.picture, true);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("two colour bars"), std::string::npos) << r.message;
    EXPECT_TRUE(zs::FindMap(two.picture, false).ok);  // the field alone is clear
  }
}

}  // namespace

namespace {

// Pictures too small or too plain for a map are refused, never read past their
// edges (the sanitizer build runs this too).
TEST(MapFinder, TinyAndPlainPicturesAreRefused) {
  struct {
    int w, h;
    zs::TColor fill;
  } cases[] = {{1, 1, zs::clWhite},
               {2, 3, zs::clBlack},
               {1, 200, zs::MakeColor(200, 30, 30)},
               {200, 1, zs::clWhite},
               {16, 16, zs::MakeColor(10, 200, 10)},
               {300, 200, zs::clBlack}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    zs::PictureBuffer picture(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) picture.SetPixel(x, y, c.fill);
    const zs::MapFindResult r = zs::FindMap(picture, true);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
    EXPECT_FALSE(zs::FindBar(picture, {0, 0, c.w - 1, c.h - 1}).ok);
  }
  EXPECT_FALSE(zs::FindMap(zs::PictureBuffer(), true).ok);
}

}  // namespace

namespace {

zs::PictureBuffer Fixture(const std::string& name) {
  return zs::LoadPicture(QString::fromStdString(std::string(ZS_TEST_DATA_DIR) + "/findmap/" + name));
}

// Pictures without one clear map are refused with what was seen, the field alone
// asked for or the bar too; a field given by hand still finds the bar that
// panels share.
TEST(MapFinder, PanelsAndFinePatternsAreRefusedNamingWhatWasSeen) {
  zs::PictureBuffer checkerboard(120, 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x)
      checkerboard.SetPixel(x, y, (x + y) % 2 ? zs::MakeColor(200, 30, 30) : zs::MakeColor(30, 200, 30));
  // A dark page whose frameless map fades into the page's colour at its right but
  // in a few thin bands: where it ends there is not clear, so it is refused, not cut.
  zs::PictureBuffer fading(200, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      const int t = y % 50 < 6 ? 120 : std::max(0, 120 - x);
      fading.SetPixel(x, y,
                      x >= 20 && x < 180 && y >= 10 && y < 110
                          ? zs::MakeColor(30 + t, 30 + t * y / 120, 30 + t / 3)
                          : zs::MakeColor(30, 30, 30));
    }
  const struct {
    std::string name;
    zs::PictureBuffer picture;
    std::string seen;
  } cases[] = {
      {"fading into a dark page", fading, "the map's colours go on past the right side"},
      {"facets", Fixture("mpl-facets-one-bar.png"),
       "2 map panels of like size: 41,30,129,213 and 149,30,237,213"},
      {"nine maps", Fixture("mpl-nine-maps.png"), "9 map panels of like size: 41,39,112,110, "},
      {"checkerboard", checkerboard, "a fine pattern"},
      {"noise through JPEG", Fixture("noise-q75.jpg"), "a fine pattern"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool findBar : {false, true}) {
      const zs::MapFindResult r = zs::FindMap(c.picture, findBar);
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.message.find(c.seen), std::string::npos) << r.message;
    }
  }
  const zs::MapFindResult bar = zs::FindBar(Fixture("mpl-facets-one-bar.png"), {41, 30, 129, 213});
  ASSERT_TRUE(bar.ok) << bar.message;
  EXPECT_TRUE(bar.bar->vertical);
  EXPECT_GT(bar.bar->rect.left, 237);
}

}  // namespace
