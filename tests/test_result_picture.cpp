// The result pictures (src/render) and the picture view's layer: squares where the
// run samples, pixel for pixel; the colour of a value; hatched nodes without data;
// the masked pixels through their rule.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cmath>
#include <limits>
#include <map>

#include "app/PictureView.h"
#include "colour/Ciede2000.h"
#include "output/CalculationRun.h"
#include "output/NodeResults.h"
#include "render/ResultPicture.h"
#include "sampling/Matching.h"

namespace {

// 16 distinct colours, value i * 0.5 for entry i.
zs::ScaleSnapshot RampScale() {
  // Entry 5, for example, is red 80, green 175, blue 485 % 256 = 229, with the value 2.5. Values
  // half a unit apart make the nearest entry easy to work out by hand.
  zs::ScaleSnapshot s;
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) {
    s.colours[i] = zs::MakeColor(i * 16, 255 - i * 16, (i * 97) % 256);
    s.values[i] = 0.5f * i;
  }
  return s;
}

// Vertical bands of the scale's colours, so that neighbouring nodes differ.
zs::PictureBuffer Bands(int width, int height, const zs::ScaleSnapshot& scale) {
  // Bands three pixels wide that move on by one entry every five rows: pixel (7, 12) gets entry 7
  // / 3 + 12 / 5 = 4.
  zs::PictureBuffer p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.SetPixel(x, y, scale.colours[(x / 3 + y / 5) % zs::kDefaultScaleSize]);
  return p;
}

// The alpha is 255, so even black differs from 0, which the tests use for a pixel where nothing is
// drawn.
QRgb Opaque(zs::TColor c) { return qRgb(zs::RedOf(c), zs::GreenOf(c), zs::BlueOf(c)); }

// The parameters are the nodes across and down, the number that sets the square's size, and the
// field as left, top, right, bottom. The field may reach past the picture or have its edges
// swapped.
struct GridCase {
  const char* what;
  int width, height;
  zs::RunParameters params;
};

TEST(ResultPictureTest, SquaresLieExactlyWhereTheRunSamples) {
  const zs::ScaleSnapshot scale = RampScale();
  const GridCase cases[] = {
      {"apart", 40, 30, {4, 3, 3, {2, 3, 37, 27}}},
      {"overlapping", 40, 30, {9, 7, 8, {0, 0, 39, 29}}},
      {"past the picture's edges", 30, 20, {5, 4, 6, {20, 12, 45, 33}}},
      {"fractional cells", 41, 23, {7, 5, 2, {1, 1, 39, 22}}},
      {"field edges swapped", 40, 30, {3, 3, 4, {30, 25, 5, 4}}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.what);
    const zs::PictureBuffer picture = Bands(c.width, c.height, scale);
    const zs::NodeResults results = zs::ComputeNodeResults(c.params, picture, scale, 2);
    const QImage image = zs::RenderNodeSquares(results, scale, c.width, c.height);
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    // The same squares with a colour for the gaps, which must change no pixel inside a square.
    const QImage veiled = zs::RenderNodeSquares(results, scale, c.width, c.height, zs::kBetweenSquares);

    // Expected: per pixel the last node in source order whose sampling square holds it.
    const zs::RunGeometry g = zs::MakeRunGeometry(c.params, zs::TImgToFileOpt{});
    // Painted here by plain loops in source order, so where squares overlap the later node
    // overwrites the earlier one. The squares' edges are inclusive and are clipped to the picture,
    // as with a field that ends at 45, 33 on a picture of 30 x 20.
    std::vector<QRgb> expected(static_cast<std::size_t>(c.width) * c.height, 0);
    int covered = 0;
    for (int Y = 0; Y < g.ny; ++Y)
      for (int X = 0; X < g.nx; ++X) {
        const zs::FieldRect r = zs::SamplingSquare(g, X, Y);
        const QRgb colour = Opaque(zs::ValueColour(scale, results.Value(X, Y)));
        for (int y = std::max(r.top, 0); y <= std::min(r.bottom, c.height - 1); ++y)
          for (int x = std::max(r.left, 0); x <= std::min(r.right, c.width - 1); ++x)
            expected[static_cast<std::size_t>(y) * c.width + x] = colour;
      }
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const QRgb want = expected[static_cast<std::size_t>(y) * c.width + x];
        // Counts the drawn pixels, so that a case whose squares all miss the picture cannot pass
        // by comparing nothing but gaps.
        covered += want != 0;
        ASSERT_EQ(image.pixel(x, y), want) << "pixel " << x << ", " << y;
        // The gap's colour is compared in premultiplied form, as the image holds it; opaque
        // colours are the same in either form.
        ASSERT_EQ(veiled.pixel(x, y), want ? want : qPremultiply(zs::kBetweenSquares))
            << "pixel " << x << ", " << y;
      }
    EXPECT_GT(covered, 0);
  }
}

TEST(ResultPictureTest, TheColourOfAValueIsThatOfTheNearestScaleValue) {
  zs::ScaleSnapshot scale = RampScale();
  // Entries 4 and 5 now both hold 2.0, so 2.0 and 2.2 are equally near to both and must give entry
  // 4.
  scale.values[5] = scale.values[4];  // equal values: the first entry's colour
  const struct {
    // 0.74 lies 0.24 from entry 1 and 0.26 from entry 2; 0.76 is the other way round. Values
    // beyond the scale take its end entries, and NaN, which is near to nothing, is expected to
    // give entry 0.
    float value;
    int entry;
  } cases[] = {{0, 0},     {-3, 0},   {0.74f, 1},
               {0.76f, 2}, {2.0f, 4}, {2.2f, 4},
               {7.5f, 15}, {100, 15}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(zs::ValueColour(scale, c.value), scale.colours[c.entry] & 0xFFFFFF) << c.value;
}

TEST(ResultPictureTest, NodesWithoutDataAreHatchedBlackOnWhite) {
  const zs::ScaleSnapshot scale = RampScale();
  const zs::PictureBuffer picture = Bands(40, 30, scale);
  // The smallest square (2 x 2) at each phase of the hatching, and a large one.
  for (int s : {1, 4}) {
    zs::NodeResults results = zs::ComputeNodeResults({7, 5, s, {0, 0, 39, 29}}, picture, scale, 1);
    // The computed values are thrown away; the run serves to supply the nodes' geometry.
    for (float& v : results.values) v = std::numeric_limits<float>::quiet_NaN();
    // Values are stored row by row, seven to a row: index 9 is column 2 of row 1, the one node
    // left with a value.
    results.values[1 * 7 + 2] = 3;
    const QImage image = zs::RenderNodeSquares(results, scale, 40, 30);
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 7; ++X) {
        if (X == 2 && Y == 1) continue;
        const zs::FieldRect r = results.Square(X, Y);
        std::map<QRgb, int> seen;
        for (int y = r.top; y <= r.bottom; ++y)
          for (int x = r.left; x <= r.right; ++x) ++seen[image.pixel(x, y)];
        // Must come before the two lookups below, because operator[] inserts a missing colour and
        // would change the size.
        EXPECT_EQ(seen.size(), 2u) << s << ": " << X << ", " << Y;
        EXPECT_GT(seen[qRgb(0, 0, 0)], 0);
        EXPECT_GT(seen[qRgb(255, 255, 255)], 0);
      }
    const zs::FieldRect valued = results.Square(2, 1);
    // A valued node among hatched ones keeps its plain colour.
    EXPECT_EQ(image.pixel(valued.left, valued.top), Opaque(zs::ValueColour(scale, 3)));
  }
}

TEST(ResultPictureTest, MaskedPixelsFollowTheRuleWithinTheField) {
  const zs::ScaleSnapshot scale = RampScale();
  zs::PictureBuffer picture(20, 10);
  // Red is the lowest byte of a TColor, so adding 1 takes entry 3's red from 48 to 49.
  const zs::TColor nearShade = scale.colours[3] + 1;  // one step of red: far below CIEDE2000 5
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) picture.SetPixel(x, y, x < 10 ? scale.colours[3] : nearShade);
  for (int x = 0; x < 20; ++x) picture.SetPixel(x, 4, zs::clBlack);  // an isoline
  picture.SetPixel(15, 7, 0x808080);                                 // a label's grey
  // Guards the test's own data: were the two shades further apart, the near one might rightly be
  // masked.
  ASSERT_LT(zs::DeltaE2000(zs::SrgbToLab(nearShade), zs::SrgbToLab(scale.colours[3])), 1.0);

  int asked = 0;
  const zs::PixelMaskRule farRule = zs::FarFromScaleRule(scale);
  // Wraps the real rule to count its calls; the answers are unchanged.
  const zs::PixelMaskRule counted = [&](zs::TColor c) {
    ++asked;
    return farRule(c);
  };
  // Field 2..17 x 1..8, given with its edges swapped.
  const QImage image = zs::RenderMaskedPixels(picture, {17, 8, 2, 1}, counted);
  // The field holds entry 3, its near shade, black and grey. Asking per pixel would give 16 x 8 =
  // 128 calls instead.
  EXPECT_EQ(asked, 4);  // once per distinct colour
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // The black row crosses the whole picture, but its pixels at x = 0, 1, 18 and 19 lie outside
      // the field and must stay transparent.
      const bool inField = x >= 2 && x <= 17 && y >= 1 && y <= 8;
      const bool far = picture.ReadPixel(x, y) == zs::clBlack || picture.ReadPixel(x, y) == 0x808080;
      ASSERT_EQ(image.pixel(x, y), inField && far ? zs::kMaskedColour : 0u) << x << ", " << y;
    }

  // Another rule, as a matching with its own mask gives it: only what it says.
  const QImage redOnly =
      zs::RenderMaskedPixels(picture, {0, 0, 100, 100}, [&](zs::TColor c) { return c == nearShade; });
  // The field given here runs past the 20 x 10 picture. The near shade is now masked, while the
  // black line at (12, 4) is not, so no distance to the scale is mixed in.
  EXPECT_EQ(redOnly.pixel(12, 0), zs::kMaskedColour);
  EXPECT_EQ(redOnly.pixel(5, 0), 0u);
  EXPECT_EQ(redOnly.pixel(12, 4), 0u);
}

TEST(ResultPictureTest, ThePictureViewPaintsTheLayerOverThePicture) {
  const zs::ScaleSnapshot scale = RampScale();
  const zs::PictureBuffer picture = Bands(40, 30, scale);
  const zs::NodeResults results = zs::ComputeNodeResults({4, 3, 5, {0, 0, 39, 29}}, picture, scale, 1);
  const QImage squares = zs::RenderNodeSquares(results, scale, 40, 30);
  PictureView view;
  view.SetPicture(picture);
  // Moved beyond the 40 x 30 picture, since a frame drawn over it would spoil the comparison of
  // pixels.
  view.SetFrame({500, 500, 600, 600});  // the frame out of sight

  view.SetOverlay(squares, 1);
  QImage shown = view.grab().toImage();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const QRgb layer = squares.pixel(x, y);
      // Where the layer is transparent, the picture has to show through unchanged.
      const QRgb want = qAlpha(layer) ? layer : Opaque(picture.ReadPixel(x, y));
      // The alpha bits are forced on, so that the comparison is of colours alone whatever format
      // the grab returns.
      ASSERT_EQ(shown.pixel(x, y) | 0xFF000000u, want) << x << ", " << y;
    }

  view.SetOverlay(squares, zs::kSquareOpacity);
  shown = view.grab().toImage();
  const zs::FieldRect r = results.Square(1, 1);
  const QRgb under = Opaque(picture.ReadPixel(r.left, r.top));
  const QRgb over = squares.pixel(r.left, r.top);
  const QRgb blend = shown.pixel(r.left, r.top);
  // At this opacity the layer and the picture count half each: 100 under 200 should give 150, with
  // 1.5 allowed for rounding.
  EXPECT_NEAR(qRed(blend), (qRed(under) + qRed(over)) / 2.0, 1.5);
  EXPECT_NEAR(qGreen(blend), (qGreen(under) + qGreen(over)) / 2.0, 1.5);
  EXPECT_NEAR(qBlue(blend), (qBlue(under) + qBlue(over)) / 2.0, 1.5);

  // A null image takes the layer away and the bare picture returns.
  view.SetOverlay(QImage(), 1);
  shown = view.grab().toImage();
  EXPECT_EQ(shown.pixel(r.left, r.top) | 0xFF000000u, under);
}

}  // namespace

namespace {

TEST(ResultPictureTest, TheMaskRuleIsTheMatchingsOwnWhenItsToleranceIsOn) {
  const zs::ScaleSnapshot scale = RampScale();
  zs::MatchingOptions matching;
  matching.method = zs::MatchMethod::Ciede2000;
  // Includes an exact entry, one three steps of red away, and colours such as black, grey and
  // white, tried under a narrow, a middling and a wide tolerance.
  const zs::TColor colours[] = {scale.colours[2], scale.colours[2] + 3, zs::clBlack,
                                0x808080,         zs::clWhite,          0x3050A0};
  for (const double tolerance : {0.5, 5.0, 20.0}) {
    matching.toleranceOn = true;
    matching.tolerance = tolerance;
    const zs::PixelMaskRule rule = zs::MatchingMaskRule(scale, matching);
    const zs::ColourMatcher matcher(scale, matching);
    // The layer must mark what the run itself would mask, so the rule is held against the matcher
    // built from the same options.
    for (const zs::TColor c : colours) EXPECT_EQ(rule(c), matcher.Match(c).masked) << tolerance << " " << c;
  }
  // Without a tolerance the run masks nothing; the layer still shows what lies far
  // from the scale.
  matching.toleranceOn = false;
  // The tolerance still holds 20 from the last round of the loop; switched off, it must have no
  // say, and the rule has to agree with FarFromScaleRule.
  const zs::PixelMaskRule rule = zs::MatchingMaskRule(scale, matching);
  const zs::PixelMaskRule far = zs::FarFromScaleRule(scale);
  for (const zs::TColor c : colours) EXPECT_EQ(rule(c), far(c)) << c;
}

}  // namespace
