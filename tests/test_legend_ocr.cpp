// The legend's numbers read from generated maps (tests/data/legend-values,
// made by make_value_fixtures.py): each map's bar is given by its manifest line,
// as the legend pick would locate it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "decode/PictureDecode.h"
#include "legend_value_maps.h"
#include "ocr/AxesOcr.h"
#include "ocr/LegendOcr.h"

namespace {

TEST(LegendOcr, ReadsTheGeneratedMapsOrRefusesThem) {
  std::string why;
  // The engine is checked first, so where it is not available the test stops here with the reason
  // in `why` and not at the first map.
  ASSERT_TRUE(zs::LegendOcrAvailable(&why)) << why;
  const std::string dir = std::string(ZS_TEST_DATA_DIR) + "/legend-values/";
  const std::vector<zs_test::ValueMap> fixtures = zs_test::ReadValueMaps(dir + "manifest.txt");
  // An empty manifest would let the loop pass without a single map checked.
  ASSERT_FALSE(fixtures.empty());
  for (const zs_test::ValueMap& f : fixtures) {
    SCOPED_TRACE(f.file);
    const zs::PictureBuffer picture = zs::LoadPicture(dir + f.file);
    const zs::LegendLabelsRead read = zs::ReadLegendLabels(picture, f.from, f.to);
    ASSERT_TRUE(read.ok) << read.message;
    const zs::LegendBarLayout bar = zs_test::ValueMapLayout(f);
    const zs::LegendValues fit = zs::FitLegendValues(read.labels, bar);
    std::string texts;
    // The texts and positions as read go into the trace, so a failed fit below shows what it was
    // given.
    for (const zs::LegendLabel& l : read.labels) texts += l.text + "@" + std::to_string(l.position) + " ";
    SCOPED_TRACE(texts);
    // A map to be refused still has to be read: read.ok was asserted above, so the refusal must
    // come from the fit and bring a message.
    if (f.expect == "refuse") {
      EXPECT_FALSE(fit.ok);
      EXPECT_FALSE(fit.message.empty());
      continue;
    }
    ASSERT_TRUE(fit.ok) << fit.message;
    EXPECT_EQ(fit.scale == zs::LegendScale::kLogarithmic, f.scale == "log");
    const int n = bar.Entries();
    for (int k = 0; k < n; ++k) {
      const double truth = zs_test::ValueMapTruth(f, k, n);
      EXPECT_NEAR(fit.values[k], truth, zs_test::ValueMapTolerance(f, bar, truth)) << "entry " << k + 1;
    }
  }
}

TEST(LegendOcr, RefusesASlantedBarAndFindsNothingOnABlankPicture) {
  // The first line moves in x and in y and is refused. The second runs straight up at x = 100:
  // finding no labels there still counts as a successful reading.
  const zs::PictureBuffer blank(200, 120);
  EXPECT_FALSE(zs::ReadLegendLabels(blank, {20, 20}, {120, 100}).ok);
  const zs::LegendLabelsRead read = zs::ReadLegendLabels(blank, {100, 110}, {100, 10});
  EXPECT_TRUE(read.ok) << read.message;
  EXPECT_TRUE(read.labels.empty());
}

// The axes read on a map whose colour bar lies under it, with the x numbers left
// out: given the bar or not (a bar not found), its labels are never read as the
// x axis.
TEST(LegendOcr, TheLabelsOfAColourBarUnderTheMapAreNotItsXAxis) {
  const zs::PictureBuffer picture =
      zs::LoadPicture(std::string(ZS_TEST_DATA_DIR) + "/axes/mpl-bar-below-no-x.png");
  const zs::FieldRect field{81, 59, 575, 315};
  for (const std::optional<zs::FieldRect>& bar :
       {std::optional<zs::FieldRect>{}, std::optional(zs::FieldRect{81, 372, 575, 397})}) {
    SCOPED_TRACE(bar ? "the bar given" : "no bar");
    const zs::AxesValues axes = zs::ReadAxes(picture, field, bar);
    EXPECT_FALSE(axes.ok);
    EXPECT_EQ(axes.message.rfind("the x axis: no numbers below or above the field", 0), 0u) << axes.message;
  }
}

}  // namespace
