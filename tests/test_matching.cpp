// Accurate matching: the colour difference, the polyline projection, the matcher and
// node sampler, the run's text with no-data nodes and the quality text, and the
// [Matching] section of the configuration file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/NumberText.h"
#include "colour/Ciede2000.h"
#include "output/CalculationRun.h"
#include "output/NodeResults.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"
#include "settings/ConfigFile.h"
#include "settings/IniFile.h"

namespace zs {
namespace {

// ---- CIEDE2000 ----

// Sharma, Wu and Dalal (2005), table 1: L1 a1 b1, L2 a2 b2, difference.
struct SharmaPair {
  // Rows of the table below fill these fields by position, so their order must stay that of the
  // columns.
  double l1, a1, b1, l2, a2, b2, dE;
};
// Rows 9 to 12 differ only in the fourth decimal of b2, yet the result jumps from 7.1792 to
// 7.2195. There the two hues pass through exactly opposite directions, (2.49, -0.0010) against
// (-2.49, 0.0010), and the mean hue flips to the other side. Rounding or reordering in the hue
// arithmetic shows up here first.
constexpr SharmaPair kSharma[] = {
    {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
    {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
    {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
    {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
    {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
    {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
    {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
    {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
    {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
    {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
    {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
    {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
    {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
    {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
    {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
    {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
    {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
    {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
    {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
    {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
};

// The table is rounded to four decimals, so half a unit of the last one is the tightest bound that
// can be asked. Both argument orders are checked because the formula is symmetric, while code for
// hue differences and mean hues has sign cases that can break this.
TEST(Ciede2000, PublishedPairsToFourDecimalsBothWays) {
  int n = 0;
  for (const SharmaPair& p : kSharma) {
    SCOPED_TRACE("pair " + std::to_string(++n));
    const LabColor x{p.l1, p.a1, p.b1}, y{p.l2, p.a2, p.b2};
    EXPECT_NEAR(DeltaE2000(x, y), p.dE, 0.5e-4);
    EXPECT_NEAR(DeltaE2000(y, x), p.dE, 0.5e-4);
  }
  // Guards against a row being lost from the table, which the loop alone would not notice.
  EXPECT_EQ(n, 34);
}

TEST(Ciede2000, SrgbToLab) {
  const LabColor white = SrgbToLab(clWhite);
  // The tight bound holds only if the reference white agrees with the conversion matrix's own
  // white: a and b vanish when X, Y and Z have the same ratio to their references. A white point
  // rounded separately from the matrix would fail here.
  EXPECT_NEAR(white.L, 100.0, 1e-9);
  EXPECT_NEAR(white.a, 0.0, 1e-9);
  EXPECT_NEAR(white.b, 0.0, 1e-9);
  EXPECT_NEAR(SrgbToLab(clBlack).L, 0.0, 1e-12);
  // Red of sRGB: L 53.24, a 80.09, b 67.20 (D65).
  const LabColor red = SrgbToLab(MakeColor(255, 0, 0));
  EXPECT_NEAR(red.L, 53.24, 0.01);
  EXPECT_NEAR(red.a, 80.09, 0.01);
  EXPECT_NEAR(red.b, 67.20, 0.01);
  // Channel values as numbers give the same as the bytes.
  for (TColor c : {MakeColor(12, 200, 7), MakeColor(1, 2, 3), MakeColor(250, 128, 64)}) {
    // The two overloads must agree to within a few units in the last place, so that a colour gets
    // the same Lab value by either way in.
    const LabColor a = SrgbToLab(c);
    const LabColor b = SrgbToLab(RedOf(c), GreenOf(c), BlueOf(c));
    EXPECT_DOUBLE_EQ(a.L, b.L);
    EXPECT_DOUBLE_EQ(a.a, b.a);
    EXPECT_DOUBLE_EQ(a.b, b.b);
  }
}

// ---- Polyline projection ----

TEST(PolylineProjection, TableOfCases) {
  // An L-shaped line: segment 0 runs along red, segment 1 along green, meeting at (100, 0, 0).
  // Blue is 0 throughout, so a blue part in a test colour is pure distance from the line.
  const std::vector<RgbPoint> line = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
  struct Case {
    const char* what;
    RgbPoint colour;
    int segment;
    // Fraction of the way along the segment, held to 0..1. The colour (-30, 5, 5) would give -0.3
    // and is held at 0; (100, 150, 10) would give 1.5 on segment 1 and is held at 1.
    double t;
    RgbPoint point;
  };
  const Case cases[] = {
      {"on the first segment", {25, 0, 0}, 0, 0.25, {25, 0, 0}},
      {"off the first segment", {40, 0, 30}, 0, 0.40, {40, 0, 0}},
      {"on the second segment", {100, 70, 0}, 1, 0.70, {100, 70, 0}},
      {"before the first end", {-30, 5, 5}, 0, 0.0, {0, 0, 0}},
      {"beyond the last end", {100, 150, 10}, 1, 1.0, {100, 100, 0}},
      {"on the shared vertex", {100, 0, 0}, 0, 1.0, {100, 0, 0}},
      // Equally far from both segments (10 from each): the first one wins.
      {"equidistant from two segments", {90, 10, 0}, 0, 0.90, {90, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PolylineProjection p = ProjectOntoPolyline(line, c.colour);
    // The segment matters as well as the point: a shared vertex could be reported as t = 1 of one
    // segment or t = 0 of the next, and the rule is the earlier segment.
    EXPECT_EQ(p.segment, c.segment);
    EXPECT_NEAR(p.t, c.t, 1e-12);
    EXPECT_NEAR(p.point.r, c.point.r, 1e-12);
    EXPECT_NEAR(p.point.g, c.point.g, 1e-12);
    EXPECT_NEAR(p.point.b, c.point.b, 1e-12);
  }
  // A line of one point has no segment to project onto, so the answer is that point with segment 0
  // and t 0. distance2 is the squared distance: 3*3 + 4*4 + 0 = 25.
  const PolylineProjection single = ProjectOntoPolyline({{10, 20, 30}}, {13, 24, 30});
  EXPECT_EQ(single.segment, 0);
  EXPECT_EQ(single.t, 0.0);
  EXPECT_DOUBLE_EQ(single.distance2, 25.0);
}

TEST(PolylineProjection, ClippedCornersOfRampMaps) {
  // Four samples of a map whose blue ramp stops at 255 and whose green ramp starts
  // after that (jet's first quarter): the corner (0, 0, 255) lies between the
  // second and third sample, with a value between theirs.
  const std::vector<RgbPoint> ramp = {{0, 0, 128}, {0, 0, 205}, {0, 8, 255}, {0, 76, 255}};
  double value = 0;
  // Looks for a corner inside segment 1, between the second and third sample, by running the
  // neighbouring segments on until they meet. The numbers after the index are the values of the
  // segment's two ends, 1 and 2, then those of the samples before and after it, 0 and 3. The
  // corner's own value comes back through the last argument.
  const auto corner = ClippedCorner(ramp, 1, 1.0f, 2.0f, 0.0f, 3.0f, value);
  ASSERT_TRUE(corner.has_value());
  EXPECT_NEAR(corner->r, 0.0, 1e-9);
  EXPECT_NEAR(corner->g, 0.0, 1e-9);
  EXPECT_NEAR(corner->b, 255.0, 1e-9);
  // Blue reaches 255 at 1 + 50/77, green leaves 0 at 2 - 8/68: the mean of both.
  EXPECT_NEAR(value, (1.0 + 50.0 / 77 + 2.0 - 8.0 / 68) / 2, 1e-9);
  struct Case {
    const char* what;
    std::vector<RgbPoint> points;
    std::size_t k;
  };
  // Cases that must give no corner. Segments 0 and 2 lack a neighbour on one side; the straight
  // line's neighbours are parallel and have no single meeting point; the bend's neighbours meet at
  // (90, 70, 100), where no channel is at 0 or 255; the skew lines stay 100 apart in green.
  const Case none[] = {
      {"an end segment", ramp, 0},
      {"the other end segment", ramp, 2},
      {"a straight line", {{0, 0, 0}, {10, 10, 10}, {20, 20, 20}, {30, 30, 30}}, 1},
      // A smooth bend inside the cube: the lines meet, but no channel ends there.
      {"a bend inside the cube", {{60, 40, 100}, {80, 60, 100}, {110, 70, 100}, {140, 70, 100}}, 1},
      // Lines that pass each other far apart.
      {"skew lines", {{0, 0, 0}, {0, 0, 100}, {100, 100, 255}, {255, 100, 255}}, 1},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ClippedCorner(c.points, c.k, 1.0f, 2.0f, 0.0f, 3.0f, value).has_value());
  }
  // The matcher's polyline has the corner: pure blue reads as the corner's value.
  ScaleSnapshot s;
  // Fills the whole scale with the fourth sample and its value 3; the loop then overwrites the
  // first three entries. What is left from index 4 on repeats entry 3 and adds no further points
  // to the line.
  std::ranges::fill(s.colours, MakeColor(0, 76, 255));
  std::ranges::fill(s.values, 3);
  for (int i = 0; i < 3; ++i) {
    s.colours[i] =
        MakeColor(static_cast<int>(ramp[i].r), static_cast<int>(ramp[i].g), static_cast<int>(ramp[i].b));
    s.values[i] = static_cast<float>(i);
  }
  MatchingOptions o;
  o.continuous = true;
  const ColourMatcher m(s, o);
  // Without the corner, pure blue would project onto the straight segment from (0, 0, 205) to (0,
  // 8, 255) at t = 2500/2564 and read about 1.975. With the corner in the line it reads about
  // 1.766.
  EXPECT_NEAR(m.Match(MakeColor(0, 0, 255)).value, (1.0 + 50.0 / 77 + 2.0 - 8.0 / 68) / 2, 1e-6);
  // Adding the corner must not disturb the samples themselves: a scale colour still reads as
  // exactly its own value.
  EXPECT_EQ(m.Match(MakeColor(0, 8, 255)).value, 2.0f);
}

// ---- Matcher ----

// Entries 0..15: grey levels 0, 17, ..., 255 with values 0..15.
ScaleSnapshot GreyScale() {
  // The step of 17 makes the last entry exactly 255, and a grey level v lies at value v / 17 on
  // the continuous scale. The tests below use this to work out expected values.
  ScaleSnapshot s;
  for (int i = 0; i < kDefaultScaleSize; ++i) {
    s.colours[i] = MakeColor(17 * i, 17 * i, 17 * i);
    s.values[i] = static_cast<float>(i);
  }
  return s;
}

// Leaves the tolerance at its default of 5 and only switches it on or off.
MatchingOptions Continuous(bool tolerance = false) {
  MatchingOptions o;
  o.continuous = true;
  o.toleranceOn = tolerance;
  return o;
}

TEST(ColourMatcher, ContinuousInterpolatesAndSkipsRepeatedEntries) {
  // Three colours used, the rest repeat the last one (a partly filled scale) or an
  // earlier one.
  ScaleSnapshot s;
  // The filler value 99 must not come out of a match: the first blue entry, index 3, is given the
  // value 4, and the later blue ones are dropped as repeats. The line is then red (1), green (2),
  // blue (4), without the 50 of the repeated red.
  std::ranges::fill(s.colours, MakeColor(0, 0, 255));
  std::ranges::fill(s.values, 99);
  s.colours[0] = MakeColor(255, 0, 0);
  s.values[0] = 1;
  s.colours[1] = MakeColor(0, 255, 0);
  s.values[1] = 2;
  s.colours[2] = MakeColor(255, 0, 0) | 0x7F000000;  // same colour, other top byte: repeated
  s.values[2] = 50;
  s.colours[3] = MakeColor(0, 0, 255);
  s.values[3] = 4;
  const ColourMatcher m(s, Continuous());
  struct Case {
    TColor colour;
    float value;
    // The entry at which the matched segment starts, not the nearest one: pure blue is entry 3 but
    // reports 1, since it is the end of the segment that starts at green.
    int entry;
  };
  const Case cases[] = {
      {MakeColor(255, 0, 0), 1.0f, 0},  // first entry itself
      {MakeColor(0, 255, 0), 2.0f, 0},  // a vertex: the entry's own value, exactly (end of segment 0)
      {MakeColor(0, 0, 255), 4.0f, 1},  // the last kept entry
      {MakeColor(128, 127, 0), 1.5f - 1.0f / 510, 0},  // (128,127,0) is 127.5/255 of the way
      {MakeColor(0, 51, 204), 3.6f, 1},                // 0.8 along green -> blue: 2 + 0.8 * 2
      {MakeColor(0, 0, 0), 1.5f, 0},                   // black projects onto the middle of red -> green first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    const ColourMatch r = m.Match(c.colour);
    EXPECT_FALSE(r.masked);
    // For (128, 127, 0) the projection is at t = 127/255 from red to green, so the value is 1 +
    // 127/255, about 1.498, which is the 1.5 - 1/510 of the table.
    EXPECT_NEAR(r.value, c.value, 1e-6);
    EXPECT_EQ(r.entry, c.entry);
  }
  // Compared exactly, unlike in the loop above: at a vertex the entry's stored value is to be
  // returned, with no rounding left over from interpolation.
  EXPECT_EQ(m.Match(MakeColor(0, 255, 0)).value, 2.0f);
  EXPECT_EQ(m.Match(MakeColor(0, 0, 255)).value, 4.0f);
}

TEST(ColourMatcher, ContinuousToleranceIsTheDistanceToTheProjection) {
  ScaleSnapshot s = GreyScale();
  // With the tolerance on, a colour is judged by its difference from the projected point on the
  // line, not from the nearest entry. Grey 100 lies between entries 5 (85) and 6 (102), and still
  // has a difference of 0.
  const ColourMatcher strict(s, Continuous(true));
  // A grey between two entries is on the polyline: kept, interpolated.
  const ColourMatch grey = strict.Match(MakeColor(100, 100, 100));
  EXPECT_FALSE(grey.masked);
  EXPECT_NEAR(grey.value, 100.0f / 17, 1e-5);
  EXPECT_NEAR(grey.deltaE, 0.0, 1e-9);
  // A saturated colour is far from every grey.
  const ColourMatch red = strict.Match(MakeColor(255, 0, 0));
  EXPECT_TRUE(red.masked);
  EXPECT_GT(red.deltaE, 5.0);
  // With the tolerance off, the same far red is given a value rather than masked.
  EXPECT_FALSE(ColourMatcher(s, Continuous(false)).Match(MakeColor(255, 0, 0)).masked);
}

TEST(ColourMatcher, DiscreteMethodsAndTolerance) {
  // Light green and olive: a middle grey is nearer light green in RGB (16129 against
  // 16384) and nearer olive perceptually (25.3 against 39.8).
  ScaleSnapshot s;
  // The unused entries are white with value 9, far enough from the middle grey that they do not
  // compete with the first two colours under either method.
  std::ranges::fill(s.colours, clWhite);
  std::ranges::fill(s.values, 9);
  s.colours[0] = MakeColor(128, 255, 128);
  s.values[0] = 1;
  s.colours[1] = MakeColor(128, 128, 0);
  s.values[1] = 2;
  MatchingOptions rgb, de;
  de.method = MatchMethod::Ciede2000;
  const TColor grey = MakeColor(128, 128, 128);
  EXPECT_EQ(ColourMatcher(s, rgb).Match(grey).entry, 0);
  // The plain RGB method has to agree with the nearest-value function that works without matching
  // options.
  EXPECT_EQ(NearestScaleValue(grey, s), 1.0f);
  const ColourMatch perceptual = ColourMatcher(s, de).Match(grey);
  EXPECT_EQ(perceptual.entry, 1);
  EXPECT_NEAR(perceptual.deltaE, 25.28, 0.01);

  // Every entry colour matches itself with distance 0 under both methods.
  for (const MatchingOptions& base : {rgb, de}) {
    MatchingOptions o = base;
    o.toleranceOn = true;
    o.tolerance = 5;
    const ColourMatcher m(s, o);
    // Index 2 is the first of the white entries. Matching white must report 2 and not a later
    // copy, so repeated colours resolve to the lowest index.
    for (int i = 0; i < 3; ++i) {
      const ColourMatch r = m.Match(s.colours[i]);
      EXPECT_FALSE(r.masked);
      EXPECT_EQ(r.entry, i);
      EXPECT_EQ(r.value, s.values[i]);
    }
    EXPECT_TRUE(m.Match(MakeColor(255, 0, 0)).masked);
    // Just inside and just outside the tolerance.
    const TColor near = MakeColor(130, 128, 3);
    // The difference is read from the matcher itself, then used to set the limit a thousandth
    // above and below it. This tests the comparison without fixing a number for either method.
    const double d = m.Match(near).deltaE;
    // If the difference were 0, scaling it would give the same limit twice and the two checks
    // below would contradict each other.
    ASSERT_GT(d, 0.1);
    o.tolerance = d * 1.001;
    EXPECT_FALSE(ColourMatcher(s, o).Match(near).masked);
    o.tolerance = d * 0.999;
    EXPECT_TRUE(ColourMatcher(s, o).Match(near).masked);
  }
}

TEST(ColourMatcher, PerceptualNearestIsTheLowestIndexOfTheSmallestDifference) {
  // mt19937 gives the same sequence for a seed on any platform, so a failure here can be repeated.
  std::mt19937 rng(21);
  auto random = [&] {
    return MakeColor(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                     static_cast<int>(rng() % 256));
  };
  MatchingOptions o;
  o.method = MatchMethod::Ciede2000;
  for (int scales = 0; scales < 20; ++scales) {
    ScaleSnapshot s;
    for (int i = 0; i < kDefaultScaleSize; ++i) {
      // The test of i > 0 must come first: there is no earlier entry to copy at index 0, and rng()
      // % 0 would be undefined. About a quarter of the later entries are copies, which produces
      // the ties this test is about.
      s.colours[i] = i > 0 && rng() % 4 == 0 ? s.colours[rng() % i] : random();  // some repeated
      s.values[i] = static_cast<float>(i);
    }
    const ColourMatcher m(s, o);
    for (int n = 0; n < 500; ++n) {
      // The first 16 colours are the scale's own, for differences of exactly 0 and ties between
      // copies; the rest are random.
      const TColor c = n < kDefaultScaleSize ? s.colours[n] : random();
      int want = 0;
      double best = 0;
      for (int i = 0; i < kDefaultScaleSize; ++i) {
        const double d = DeltaE2000(SrgbToLab(c), SrgbToLab(s.colours[i]));
        // Strictly less, so that on a tie the earlier index stays. This is the rule the matcher is
        // held to.
        if (i == 0 || d < best) {
          best = d;
          want = i;
        }
      }
      const ColourMatch got = m.Match(c);
      ASSERT_EQ(got.entry, want) << c;
      // Exact equality on doubles: a quicker search may leave entries out, but may not report an
      // approximate difference.
      ASSERT_EQ(got.deltaE, best);
    }
  }
}

TEST(ColourMatcher, CachedValueAgreesWithMatch) {
  ScaleSnapshot s = GreyScale();
  MatchingOptions o = Continuous(true);
  ColourMatcher m(s, o);
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    // The raw key holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. It is taken
    // apart into channels to build the TColor, because the two forms are not to be taken as the
    // same number.
    const std::uint32_t raw = rng() & 0xFFFFFFu;
    const TColor colour = MakeColor(static_cast<int>(raw >> 16), static_cast<int>((raw >> 8) & 0xFF),
                                    static_cast<int>(raw & 0xFF));
    const ColourMatch r = m.Match(colour);
    // The second pass asks for the same key again, so that a value kept from the first call is
    // checked too.
    for (int twice = 0; twice < 2; ++twice) {
      const float v = m.ValueOfRaw(raw);
      // A masked colour is reported as NaN, which compares unequal even to itself and so needs its
      // own test.
      if (r.masked)
        ASSERT_TRUE(std::isnan(v));
      else
        ASSERT_EQ(v, r.value);
    }
  }
}

// ---- Node sampler ----

bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// A picture of random scale colours, in runs so that nodes are often uniform.
PictureBuffer CrispPicture(const ScaleSnapshot& s, int w, int h, unsigned seed,
                           int used = kDefaultScaleSize) {
  // A fixed seed gives the same picture each time. A new entry is drawn for about one pixel in
  // five, and a run carries on over the end of a row, so some squares are of one colour and others
  // are mixed.
  std::mt19937 rng(seed);
  PictureBuffer p(w, h);
  int entry = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (rng() % 5 == 0) entry = static_cast<int>(rng() % used);
      p.SetPixel(x, y, s.colours[entry]);
    }
  return p;
}

TEST(MatchingSampler, NothingMaskedGivesTheProgramsThicknessBitForBit) {
  // The scale values are mostly not exact in binary, so adding them in another order or another
  // precision would tend to change the last bits of the mean.
  ScaleSnapshot s;
  for (int i = 0; i < kDefaultScaleSize; ++i) {
    s.colours[i] = MakeColor(i * 16, 255 - i * 8, (i * 97) % 256);
    s.values[i] = 0.1f * static_cast<float>(i * i) + 0.37f;
  }
  const PictureBuffer picture = CrispPicture(s, 37, 23, 11);
  MatchingOptions de;
  de.method = MatchMethod::Ciede2000;
  de.toleranceOn = true;
  MatchingOptions rgbTolerance;
  rgbTolerance.toleranceOn = true;
  // Even a tolerance of 0 masks nothing here, since each pixel inside is a scale colour with
  // difference 0. The limit itself must therefore count as within tolerance.
  rgbTolerance.tolerance = 0;
  NodeSampler reference;
  std::mt19937 rng(3);
  for (const MatchingOptions& o : {de, rgbTolerance}) {
    MatchingSampler sampler(s, o);
    for (int n = 0; n < 400; ++n) {
      FieldRect r;
      // Left runs from -4 to 40 on a picture 37 wide and squares are 1 to 9 pixels wide, so some
      // hang over an edge and some lie wholly outside.
      r.left = static_cast<int>(rng() % 45) - 4;
      r.top = static_cast<int>(rng() % 31) - 4;
      r.right = r.left + static_cast<int>(rng() % 9);
      r.bottom = r.top + static_cast<int>(rng() % 9);
      const NodeMatch m = sampler.Sample(picture, r);
      // Pixels outside the picture are counted and kept as well; otherwise squares over the edge
      // would fail here.
      ASSERT_EQ(m.kept, m.count);
      // The first 10 bytes are the value of an x87 extended long double. The bytes after them are
      // padding with no defined content and must stay out of the comparison.
      ASSERT_TRUE(SameBits(m.thickness, reference.NodeThickness(picture, s, r)))
          << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
  }
}

// The node's outcome written straight from the rule, pixel by pixel.
NodeMatch ReferenceSample(const ColourMatcher& matcher, const ScaleSnapshot& s, const PictureBuffer& picture,
                          const FieldRect& r) {
  // Kept values are gathered row by row from the top left. That order is part of the rule: it
  // settles which of several equal extremes is dropped and in what order the floats are added.
  std::vector<float> kept;
  NodeMatch m;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      ++m.count;
      const bool inside = x >= 0 && y >= 0 && x < picture.Width() && y < picture.Height();
      if (!inside) {
        // Outside the picture a pixel counts as white and takes the nearest entry's value. It
        // skips the matcher, so the tolerance cannot mask it.
        kept.push_back(NearestScaleValue(clWhite, s));
        continue;
      }
      const ColourMatch c = matcher.Match(picture.ReadPixel(x, y));
      if (!c.masked) kept.push_back(c.value);
    }
  m.kept = static_cast<int>(kept.size());
  // With nothing kept there is no mean to form. Thickness and spread keep their initial state, so
  // callers look at kept before using them.
  if (kept.empty()) return m;
  int minIndex = 0, maxIndex = 0;
  for (int k = 1; k < m.kept; ++k) {
    // Strict comparisons keep the first of equal extremes.
    if (kept[k] > kept[maxIndex]) maxIndex = k;
    if (kept[k] < kept[minIndex]) minIndex = k;
  }
  int divisor = m.kept;
  std::vector<float> rest = kept;
  // The smallest and largest are dropped from six values up. The second test covers values that
  // are all equal: both indices are then still 0, and dropping one value while dividing by two
  // fewer would give a wrong mean.
  if (m.kept > 5 && minIndex != maxIndex) {
    // The dropped values are set to 0 for the sum, which leaves it unchanged, but are removed from
    // the copy used for the spread, where a 0 could pass for the minimum.
    kept[minIndex] = kept[maxIndex] = 0;
    // The higher index goes first, as erasing the lower one would shift the other value down by
    // one place.
    rest.erase(rest.begin() + std::max(minIndex, maxIndex));
    rest.erase(rest.begin() + std::min(minIndex, maxIndex));
    divisor -= 2;
  }
  float sum = 0.0f;
  // The sum is built up in float and widened only for the division. Summing in a wider type would
  // be more precise but would not match the sampler's bits.
  for (float v : kept) sum += v;
  m.thickness = static_cast<long double>(sum) / divisor;
  m.spread = *std::max_element(rest.begin(), rest.end()) - *std::min_element(rest.begin(), rest.end());
  return m;
}

TEST(MatchingSampler, AgreesWithTheRuleWrittenPixelByPixel) {
  ScaleSnapshot s = GreyScale();
  // Outside the picture white still has a value: the nearest entry left is grey 238, so those
  // pixels count as 14.
  s.colours[15] = MakeColor(0, 0, 255);  // white is not an entry: masked inside the picture
  // Runs of scale greys, in-between greys, white and red.
  std::mt19937 rng(9);
  PictureBuffer picture(29, 17);
  TColor c = clWhite;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 29; ++x) {
      if (rng() % 4 == 0) {
        const int v = static_cast<int>(rng() % 256);
        const TColor choices[] = {s.colours[rng() % 15], MakeColor(v, v, v), clWhite, MakeColor(255, 0, 0)};
        c = choices[rng() % 4];
      }
      picture.SetPixel(x, y, c);
    }
  MatchingOptions discrete;
  // Together with the continuous options this covers both ways to a value, nearest entry and
  // interpolation, each with masking on.
  discrete.method = MatchMethod::Ciede2000;
  discrete.toleranceOn = true;
  discrete.tolerance = 2;
  for (const MatchingOptions& o : {discrete, Continuous(true)}) {
    const ColourMatcher matcher(s, o);
    MatchingSampler sampler(s, o);
    for (int n = 0; n < 600; ++n) {
      FieldRect r;
      r.left = static_cast<int>(rng() % 37) - 4;
      r.top = static_cast<int>(rng() % 25) - 4;
      r.right = r.left + static_cast<int>(rng() % 10);
      r.bottom = r.top + static_cast<int>(rng() % 10);
      const NodeMatch want = ReferenceSample(matcher, s, picture, r);
      const NodeMatch got = sampler.Sample(picture, r);
      SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                   "," + std::to_string(r.bottom));
      ASSERT_EQ(got.count, want.count);
      ASSERT_EQ(got.kept, want.kept);
      // Thickness and spread mean nothing for a node without kept pixels, so only its counts are
      // compared.
      if (want.kept == 0) continue;
      ASSERT_TRUE(SameBits(got.thickness, want.thickness));
      ASSERT_EQ(got.spread, want.spread);
    }
  }
}

TEST(MatchingSampler, TrimmedMeanOverTheKeptPixels) {
  const ScaleSnapshot s = GreyScale();
  MatchingOptions o;
  o.toleranceOn = true;
  const TColor red = MakeColor(255, 0, 0);
  // Lays the given colours out as a picture one row high and samples it with a square that covers
  // it exactly, so no outside white gets into the result.
  auto sample = [&](std::vector<TColor> pixels) {
    PictureBuffer p(static_cast<int>(pixels.size()), 1);
    for (int x = 0; x < p.Width(); ++x) p.SetPixel(x, 0, pixels[static_cast<std::size_t>(x)]);
    MatchingSampler sampler(s, o);
    return sampler.Sample(p, FieldRect{0, 0, p.Width() - 1, 0});
  };
  auto g = [&](int i) { return s.colours[i]; };
  // Six kept values 1 2 3 4 5 9 among red: 1 and 9 dropped, (2+3+4+5)/4.
  NodeMatch m = sample({red, g(1), g(2), red, g(3), g(4), g(5), g(9), red});
  EXPECT_EQ(m.count, 9);
  EXPECT_EQ(m.kept, 6);
  EXPECT_EQ(static_cast<float>(m.thickness), 3.5f);
  // The spread is taken after trimming, 5 - 2 = 3 rather than 9 - 1 = 8. The masked share is 3 of
  // 9 pixels.
  EXPECT_FLOAT_EQ(m.spread, 3.0f);
  EXPECT_FLOAT_EQ(m.MaskedPercent(), 100.0f / 3);
  // Five kept: nothing dropped.
  m = sample({g(1), red, g(2), g(3), g(4), g(10)});
  // The kept values are 1, 2, 3, 4 and 10, so the mean is 20 / 5 = 4 and the spread 10 - 1 = 9.
  // Trimming would have given 3.
  EXPECT_EQ(static_cast<float>(m.thickness), 4.0f);
  EXPECT_FLOAT_EQ(m.spread, 9.0f);
  // All masked: no data.
  m = sample({red, red, MakeColor(0, 255, 0)});
  EXPECT_TRUE(m.NoData());
  EXPECT_FLOAT_EQ(m.MaskedPercent(), 100.0f);
}

// ---- The run ----

struct NoStop : RunObserver {
  // Returning false lets the run go on to its end.
  bool ValueWritten(std::int64_t, std::int64_t) override { return false; }
};

// 20 x 10 grey picture: left half entry 3, right half red (masked), so that a
// 2 x 2 grid has two nodes with data and two without.
PictureBuffer HalfMasked() {
  // Grey 51 is 3 * 17, entry 3 of the grey scale, so the left half matches with difference 0.
  PictureBuffer p(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) p.SetPixel(x, y, x < 10 ? MakeColor(51, 51, 51) : MakeColor(255, 0, 0));
  return p;
}

// The field is the whole picture. The nodes sit at 0.25 and 0.75 of its width, pixels 5 and 15 of
// 20, so a small square around them stays within one half and a node is either fully kept or fully
// masked.
RunParameters HalfMaskedParams() { return RunParameters{2, 2, 3, {0, 0, 19, 9}}; }

std::string RunText(const PictureBuffer& picture, const RunParameters& params, const ScaleSnapshot& s,
                    const TImgToFileOpt& options, const MatchingOptions& matching, int threads,
                    std::string* quality = nullptr) {
  // Runs into memory instead of files. Without a quality string a null sink is passed and no
  // quality text is asked for, so the same helper serves both kinds of run.
  StringSink out, q;
  NoStop observer;
  RunCalculationParallel(params, picture, s, options, matching, threads, out, quality ? &q : nullptr,
                         observer);
  if (quality) *quality = q.Text();
  return out.Text();
}

TEST(MatchedRun, NoDataTextInBothLayoutsAndTheQualityText) {
  const ScaleSnapshot s = GreyScale();
  MatchingOptions m;
  m.toleranceOn = true;
  TImgToFileOpt table;
  std::string quality;
  EXPECT_EQ(RunText(HalfMasked(), HalfMaskedParams(), s, table, m, 2, &quality),
            "3.0000\tNaN\r\n3.0000\tNaN\r\n");
  // A fully masked node has a share of 100 but no spread, so the no-data text stands in the
  // spread's place as well.
  EXPECT_EQ(quality,
            "# masked_percent\tspread, for each node of a row\r\n"
            "0.0000\t0.0000\t100.0000\tNaN\r\n"
            "0.0000\t0.0000\t100.0000\tNaN\r\n");
  // The grid's results: the masked half has no data.
  const NodeResults r = ComputeNodeResults(HalfMaskedParams(), HalfMasked(), s, m, 2);
  for (int Y = 0; Y < 2; ++Y) {
    EXPECT_EQ(r.Value(0, Y), 3.0f);
    // maskedShare is a fraction from 0 to 1, while the quality text gives percent. Both it and the
    // values are stored row by row, so node (X, Y) is at Y * 2 + X here.
    EXPECT_EQ(r.maskedShare[static_cast<std::size_t>(Y) * 2], 0.0f);
    EXPECT_TRUE(std::isnan(r.Value(1, Y)));
    EXPECT_EQ(r.maskedShare[static_cast<std::size_t>(Y) * 2 + 1], 1.0f);
  }
  TImgToFileOpt column;
  column.InOneCol = true;
  column.LabelsEnable = true;
  // The chosen text replaces NaN in the result and in the spread column of the quality text, but
  // not in the share, which is a number even for a masked node.
  m.noDataText = "-";
  EXPECT_EQ(RunText(HalfMasked(), HalfMaskedParams(), s, column, m, 1, &quality),
            "0.25\t0.2\t3.0000\r\n0.75\t0.2\t-\r\n0.25\t0.7\t3.0000\r\n0.75\t0.7\t-\r\n");
  EXPECT_EQ(quality,
            "# x\ty\tmasked_percent\tspread\r\n"
            "0.25\t0.2\t0.0000\t0.0000\r\n0.75\t0.2\t100.0000\t-\r\n"
            "0.25\t0.7\t0.0000\t0.0000\r\n0.75\t0.7\t100.0000\t-\r\n");
}

// The same run as CSV: a header row, commas, LF, coordinates in full, values with
// six significant digits or the decimals asked for, a no-data text with a comma
// quoted.
TEST(MatchedRun, CsvInBothLayouts) {
  const ScaleSnapshot s = GreyScale();
  MatchingOptions m;
  m.toleranceOn = true;
  TImgToFileOpt table;
  table.Format = ResultFormatKind::Csv;
  std::string quality;
  EXPECT_EQ(RunText(HalfMasked(), HalfMaskedParams(), s, table, m, 2, &quality), "c0,c1\n3,NaN\n3,NaN\n");
  EXPECT_EQ(quality,
            "c0_masked_percent,c0_spread,c1_masked_percent,c1_spread\n"
            "0,0,100,NaN\n"
            "0,0,100,NaN\n");
  table.Decimals = 2;
  EXPECT_EQ(RunText(HalfMasked(), HalfMaskedParams(), s, table, m, 1), "c0,c1\n3.00,NaN\n3.00,NaN\n");

  TImgToFileOpt column = table;
  // -1 goes back to six significant digits, so the value reads 3 and not 3.00. The CSV format
  // carries over from the copied options.
  column.Decimals = -1;
  column.InOneCol = true;
  column.LabelsEnable = true;
  // Scales the x labels: 0.25 * 0.3 = 0.075 and 0.75 * 0.3 = 0.225. The second prints as
  // 0.22500001 because enough digits are written to give the float back.
  column.Xmax = 0.3f;
  m.noDataText = "n/a, masked";
  EXPECT_EQ(RunText(HalfMasked(), HalfMaskedParams(), s, column, m, 2, &quality),
            "x,y,value\n"
            "0.075,0.2,3\n"
            "0.22500001,0.2,\"n/a, masked\"\n"
            "0.075,0.7,3\n"
            "0.22500001,0.7,\"n/a, masked\"\n");
  // Cuts the text after its second newline, leaving the header and the first node's row.
  EXPECT_EQ(quality.substr(0, quality.find('\n', quality.find('\n') + 1) + 1),
            "x,y,masked_percent,spread\n0.075,0.2,0,0\n");
}

TEST(MatchedRun, OffIsTodaysRunAndCrispPicturesGiveTodaysBytes) {
  ScaleSnapshot s;
  for (int i = 0; i < kDefaultScaleSize; ++i) {
    s.colours[i] = MakeColor(i * 16, 80 + i * 8, 255 - i * 16);
    s.values[i] = 1.0f + 0.25f * static_cast<float>(i);
  }
  const PictureBuffer picture = CrispPicture(s, 150, 90, 5);
  const RunParameters params{23, 13, 5, {2, 1, 147, 88}};  // squares stay inside the picture
  TImgToFileOpt column;
  column.InOneCol = true;
  column.LabelsEnable = true;
  column.Rotation = 1;
  for (const TImgToFileOpt& options : {TImgToFileOpt{}, column}) {
    StringSink today;
    NoStop observer;
    RunCalculationParallel(params, picture, s, options, 3, today, observer);
    // Neither a method, a tolerance nor interpolation is chosen, so the result must stay byte for
    // byte that of the run without matching options. The no-data text and the quality file must
    // not affect it.
    MatchingOptions off;
    off.qualityFile = true;
    off.noDataText = "x";
    std::string quality = "untouched";
    EXPECT_EQ(RunText(picture, params, s, options, off, 3, &quality), today.Text());
    // Its quality text is the far pixels' shares and the spreads, in the result's
    // layout: no far pixel on a crisp picture.
    std::vector<std::string> lines;
    // Splits at CRLF. Text without one gives no lines, so a quality string left at its starting
    // content is caught by the check that follows.
    for (std::size_t start = 0, end; (end = quality.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      lines.push_back(quality.substr(start, end - start));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("far_percent\tspread"), std::string::npos) << lines.front();
    // One quality line per result line, after taking off the quality text's header; the result
    // itself has none in this format.
    EXPECT_EQ(lines.size() - 1,
              static_cast<std::size_t>(std::count(today.Text().begin(), today.Text().end(), '\n')));
    for (std::size_t n = 1; n < lines.size(); ++n) {
      std::vector<std::string> cells;
      for (std::size_t start = 0;;) {
        const std::size_t tab = lines[n].find('\t', start);
        // On the last cell tab is npos, and npos - start is still a count long enough to take the
        // rest of the line.
        cells.push_back(lines[n].substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      // One column: x, y, the share and the spread; a table: each node's share and spread.
      for (std::size_t k = options.InOneCol ? 2 : 0; k < cells.size(); k += 2) EXPECT_EQ(cells[k], "0.0000");
    }
    MatchingOptions accurate;
    accurate.method = MatchMethod::Ciede2000;
    accurate.toleranceOn = true;
    // Pixels here are scale colours and match with difference 0, so accurate matching masks
    // nothing and picks the same entries. The bytes must not depend on the number of threads
    // either.
    for (int threads : {1, 4})
      EXPECT_EQ(RunText(picture, params, s, options, accurate, threads), today.Text());
  }
}

TEST(MatchedRun, NodeResultsAreTheRunsValuesInSourceOrder) {
  const ScaleSnapshot s = GreyScale();
  MatchingOptions m = Continuous(true);
  PictureBuffer picture(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const int v = (x * 6 + y * 2) % 256;
      // Red falls on diagonals seven pixels apart, so any seven neighbouring pixels of a row hold
      // exactly one red. This gives the nodes a mix of masked and kept pixels.
      picture.SetPixel(x, y, (x + y) % 7 == 0 ? MakeColor(255, 0, 0) : MakeColor(v, v, v));
    }
  const RunParameters params{8, 5, 4, {0, 0, 39, 29}};
  TImgToFileOpt flipped;
  flipped.FlipH = true;
  flipped.Rotation = 3;
  // Takes no output options: node results stay in source order whatever flip or rotation the text
  // is written with.
  const NodeResults r = ComputeNodeResults(params, picture, s, m, 3);
  ASSERT_EQ(r.geometry.nx, 8);
  ASSERT_EQ(r.geometry.ny, 5);
  // The run's table, turned and flipped back into source order, has the same values.
  const std::string text = RunText(picture, params, s, flipped, m, 2);
  const RunGeometry g = MakeRunGeometry(params, flipped);
  std::vector<std::string> cells;
  std::string cell;
  // A cell ends at a tab or a line feed and the carriage return is skipped. The last cell is
  // stored only because the text ends with a newline.
  for (char c : text) {
    if (c == '\t' || c == '\n') {
      cells.push_back(cell);
      cell.clear();
    } else if (c != '\r') {
      cell.push_back(c);
    }
  }
  ASSERT_EQ(cells.size(), 40u);
  for (int j = 0; j < g.rows; ++j)
    for (int i = 0; i < g.columns; ++i) {
      // Maps a cell of the written table back to its source node. The loops run over the output's
      // rows and columns, while nx and ny are the source grid's, and the index k counts source
      // nodes row by row, eight to a row.
      const TPoint node = MapNodeIndex(flipped, TPoint{i, j}, g.nx, g.ny);
      const std::size_t k = static_cast<std::size_t>(node.Y) * 8 + static_cast<std::size_t>(node.X);
      EXPECT_EQ(cells[static_cast<std::size_t>(j * g.columns + i)], FormatFixed4(r.values[k]));
      EXPECT_GT(r.maskedShare[k], 0.0f);
      EXPECT_LT(r.maskedShare[k], 1.0f);
    }
  // Without accurate matching, the values are the program's own and nothing is masked.
  const NodeResults plain = ComputeNodeResults(params, picture, s, MatchingOptions{}, 2);
  NodeSampler sampler;
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 8; ++X) {
      const std::size_t k = static_cast<std::size_t>(Y * 8 + X);
      // The sampler returns a long double and the results hold floats, so the cast is needed for
      // an exact comparison.
      EXPECT_EQ(plain.values[k],
                static_cast<float>(sampler.NodeThickness(picture, s, SamplingSquare(g, X, Y))));
      EXPECT_EQ(plain.maskedShare[k], 0.0f);
    }
}

TEST(MatchedRun, StopsWhenTheObserverAsks) {
  struct StopAtOnce : RunObserver {
    int calls = 0;
    // True from the first call on, which asks the run to stop after the first value.
    bool ValueWritten(std::int64_t, std::int64_t) override { return ++calls > 0; }
  } observer;
  StringSink out;
  MatchingOptions m;
  m.method = MatchMethod::Ciede2000;
  const RunParameters params{100, 100, 2, {0, 0, 99, 99}};
  PictureBuffer picture(100, 100);
  EXPECT_EQ(
      RunCalculationParallel(params, picture, GreyScale(), TImgToFileOpt{}, m, 2, out, nullptr, observer),
      RunOutcome::Stopped);
  // Once the observer has answered true it must not be called again, even with two threads at
  // work.
  EXPECT_EQ(observer.calls, 1);
  // A number with four decimals and its separator takes at least 7 bytes, so a complete table of
  // 100 x 100 nodes would reach 70000. Less than that shows the output was cut short.
  EXPECT_LT(out.Text().size(), 100u * 100 * 7);
}

TEST(MatchedRun, QualityFileName) {
  // The last extension of the file name gives way to .quality.txt, whatever it was. A dot in a
  // directory name is not an extension, and neither is the leading dot of a hidden file.
  const std::pair<const char*, const char*> cases[] = {
      {"result.txt", "result.quality.txt"},         {"out/map.v2.txt", "out/map.v2.quality.txt"},
      {"dir.d/result", "dir.d/result.quality.txt"}, {".hidden", ".hidden.quality.txt"},
      {"/tmp/a.dat", "/tmp/a.quality.txt"},
  };
  for (const auto& [result, quality] : cases) EXPECT_EQ(QualityFilePath(result), quality) << result;
}

// ---- Settings ----

TEST(MatchingSettings, AbsentSectionReadsAsOffAndIsNotWritten) {
  const std::string text = "[Scale]\r\nColor0=5\r\n[Grig]\r\nWidth=3\r\n";
  IniFile ini(text);
  EXPECT_EQ(ReadMatchingOptions(ini), MatchingOptions{});
  // Writing defaults into a file without the section must leave its text unchanged to the byte, so
  // files of users who leave matching off are not altered.
  WriteMatchingOptions(ini, MatchingOptions{});
  EXPECT_EQ(ini.Text(), text);
}

TEST(MatchingSettings, RoundTrip) {
  MatchingOptions o;
  o.method = MatchMethod::Ciede2000;
  o.toleranceOn = true;
  o.tolerance = 7.25;
  o.continuous = true;
  o.noDataText = "no data";
  o.qualityFile = true;
  IniFile ini("[Scale]\r\nColor0=5\r\n");
  WriteMatchingOptions(ini, o);
  EXPECT_EQ(ini.Text(),
            "[Scale]\r\nColor0=5\r\n[Matching]\r\nMethod=ciede2000\r\nTolerance=1\r\nToleranceValue=7.25\r\n"
            "Continuous=1\r\nNoData=no data\r\nQualityFile=1\r\n");
  // Reads from a new IniFile built from the text, so the written form itself is tested and not
  // what the first object holds in memory.
  EXPECT_EQ(ReadMatchingOptions(IniFile(ini.Text())), o);
  // Once there, the section is kept up to date even when everything is off again.
  WriteMatchingOptions(ini, MatchingOptions{});
  EXPECT_EQ(ReadMatchingOptions(ini), MatchingOptions{});
  EXPECT_NE(ini.Text().find("[Matching]\r\nMethod=rgb\r\nTolerance=0\r\nToleranceValue=5\r\n"),
            std::string::npos);
}

TEST(MatchingSettings, OddValues) {
  struct Case {
    const char* section;
    MatchingOptions expected;
  };
  MatchingOptions upper;
  upper.method = MatchMethod::Ciede2000;
  MatchingOptions emptyText;
  emptyText.noDataText = "";
  // Section names, keys and the method's name are read without regard to case. An unknown method,
  // a negative tolerance or one that is not a number falls back to the default instead of failing
  // the read, and an empty section reads as the defaults.
  const Case cases[] = {
      {"[matching]\r\nmethod=CIEDE2000\r\n", upper},
      {"[Matching]\r\nMethod=lab\r\nToleranceValue=-3\r\n", MatchingOptions{}},
      {"[Matching]\r\nToleranceValue=abc\r\n", MatchingOptions{}},
      {"[Matching]\r\nNoData=\r\n", emptyText},
      {"[Matching]\r\n", MatchingOptions{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(ReadMatchingOptions(IniFile(c.section)), c.expected);
  }
}

}  // namespace
}  // namespace zs
