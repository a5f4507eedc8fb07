// The legend's numbers read from generated maps (tests/data/legend-values,
// made by make_value_fixtures.py): each map's bar is given by its manifest line,
// as the legend pick would locate it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode/PictureDecode.h"
#include "ocr/LegendOcr.h"

namespace {

struct Fixture {
  std::string file, renderer, kind, scale, orientation, expect;
  zs::BarPoint from, to;
  int decimals = 0;
  std::vector<double> values;  // stepped: the band edges; smooth: the values at the two ends
};

std::vector<Fixture> Manifest() {
  std::ifstream in(std::string(ZS_TEST_DATA_DIR) + "/legend-values/manifest.txt");
  std::vector<Fixture> fixtures;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Fixture f;
    s >> f.file >> f.renderer >> f.kind >> f.scale >> f.orientation >> f.from.x >> f.from.y >> f.to.x >>
        f.to.y >> f.expect >> f.decimals;
    for (double v; s >> v;) f.values.push_back(v);
    fixtures.push_back(f);
  }
  return fixtures;
}

// The bar's entries as the pick gives them: equal bands between the bar's ends,
// or 16 entries from end to end of a smooth bar.
zs::LegendBarLayout Layout(const Fixture& f) {
  const double length = std::hypot(f.to.x - f.from.x, f.to.y - f.from.y);
  zs::LegendBarLayout bar;
  bar.smooth = f.kind == "smooth";
  const int n = bar.smooth ? 16 : static_cast<int>(f.values.size()) - 1;
  for (int k = 0; k <= n; ++k) {
    if (bar.smooth && k < n) bar.positions.push_back(length * k / (n - 1));
    if (!bar.smooth) bar.edges.push_back(length * k / n);
  }
  return bar;
}

double Truth(const Fixture& f, int k, int n) {
  const bool log = f.scale == "log";
  auto g = [&](double v) { return log ? std::log10(v) : v; };
  auto ug = [&](double v) { return log ? std::pow(10.0, v) : v; };
  if (f.kind == "smooth") return ug(g(f.values[0]) + (g(f.values[1]) - g(f.values[0])) * k / (n - 1));
  return ug(0.5 * (g(f.values[k]) + g(f.values[k + 1])));
}

TEST(LegendOcr, ReadsTheGeneratedMapsOrRefusesThem) {
  std::string why;
  ASSERT_TRUE(zs::LegendOcrAvailable(&why)) << why;
  const std::vector<Fixture> fixtures = Manifest();
  ASSERT_FALSE(fixtures.empty());
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    const zs::PictureBuffer picture =
        zs::LoadPicture(std::string(ZS_TEST_DATA_DIR) + "/legend-values/" + f.file);
    const zs::LegendLabelsRead read = zs::ReadLegendLabels(picture, f.from, f.to);
    ASSERT_TRUE(read.ok) << read.message;
    const zs::LegendBarLayout bar = Layout(f);
    const zs::LegendValues fit = zs::FitLegendValues(read.labels, bar);
    std::string texts;
    for (const zs::LegendLabel& l : read.labels) texts += l.text + "@" + std::to_string(l.position) + " ";
    SCOPED_TRACE(texts);
    if (f.expect == "refuse") {
      EXPECT_FALSE(fit.ok);
      EXPECT_FALSE(fit.message.empty());
      continue;
    }
    ASSERT_TRUE(fit.ok) << fit.message;
    EXPECT_EQ(fit.scale == zs::LegendScale::kLogarithmic, f.scale == "log");
    const int n = bar.Entries();
    // The labels' printed precision; a smooth bar's values also carry the
    // labels' places, known to about a pixel.
    for (int k = 0; k < n; ++k) {
      const double truth = Truth(f, k, n);
      const double tolerance = f.scale == "log" ? 0.02 * truth : 0.5 * std::pow(10.0, -f.decimals);
      const double pixel = f.kind == "smooth" && f.scale != "log"
                               ? std::abs(f.values[1] - f.values[0]) / bar.positions.back()
                               : 0.0;
      EXPECT_NEAR(fit.values[k], truth, tolerance + pixel) << "entry " << k + 1;
    }
  }
}

TEST(LegendOcr, RefusesASlantedBarAndFindsNothingOnABlankPicture) {
  const zs::PictureBuffer blank(200, 120);
  EXPECT_FALSE(zs::ReadLegendLabels(blank, {20, 20}, {120, 100}).ok);
  const zs::LegendLabelsRead read = zs::ReadLegendLabels(blank, {100, 110}, {100, 10});
  EXPECT_TRUE(read.ok) << read.message;
  EXPECT_TRUE(read.labels.empty());
}

}  // namespace
