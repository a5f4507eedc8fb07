#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "colour/Colorproc.h"
#include "naive_conversions.h"
#include "sampling/NodeSampling.h"

namespace zs {
namespace {

using LD = long double;
using naive::RefNodeAverageColor;
using naive::RefNodeThickness;

// Long doubles compared by their 80 significant bits.
bool SameBits(LD a, LD b) { return std::memcmp(&a, &b, 10) == 0; }

// ---- Fixtures ----

// Scale entry i has the colour (i*16, 0, 255 - i*16) and the given value.
ScaleSnapshot RampScale(std::initializer_list<float> values) {
  ScaleSnapshot s;
  int i = 0;
  // Every entry gets a different colour, so a pixel painted with entry i is at distance 0 from
  // that entry alone and reads back its value exactly.
  for (; i < kDefaultScaleSize; ++i) s.colours[i] = MakeColor(i * 16, 0, 255 - i * 16);
  i = 0;
  for (float v : values) s.values[i++] = v;
  return s;
}

// A picture whose pixel k in row order has the colour of scale entry indices[k].
PictureBuffer PictureOfEntries(const ScaleSnapshot& s, int w, int h, const std::vector<int>& indices) {
  PictureBuffer p(w, h);
  int k = 0;
  for (int index : indices) {
    // With w = 3, k = 4 lands at (1, 1). The list must not hold more than w * h entries, or the
    // row would run past h.
    p.SetPixel(k % w, k / w, s.colours[index]);
    ++k;
  }
  return p;
}

TEST(NodeSampling, ColorDistance) {
  EXPECT_DOUBLE_EQ(ColorDistance(clBlack, clWhite), 255.0 * std::sqrt(3.0));
  EXPECT_NEAR(ColorDistance(clBlack, clWhite), 441.673, 0.001);
  EXPECT_EQ(ColorDistance(0x12345678, 0x7F345678), 0.0);
  // Differences of 3 in the low byte and 4 in the third give sqrt(9 + 16) = 5.
  EXPECT_EQ(ColorDistance(0x000003, 0x040000), 5.0);
}

TEST(NodeSampling, NearestScaleValueTakesTheLowestIndexAmongEquals) {
  ScaleSnapshot s;
  for (int i = 0; i < kDefaultScaleSize; ++i) {
    s.colours[i] = MakeColor(200, 200, 10 * i);
    s.values[i] = static_cast<float>(i);
  }
  s.colours[3] = s.colours[7] = 0x000000;  // duplicate colour
  s.colours[5] = 0x000010;
  s.colours[2] = 0x000012;  // 0x000011 is halfway between 2 and 5
  EXPECT_EQ(NearestScaleValue(0x000000, s), 3.0f);
  EXPECT_EQ(NearestScaleValue(0x000001, s), 3.0f);
  // Entries 2 and 5 are both at distance 1; entry 2 wins although entry 5 has the smaller colour
  // number.
  EXPECT_EQ(NearestScaleValue(0x000011, s), 2.0f);
  EXPECT_EQ(NearestScaleValue(0x000012, s), 2.0f);
  EXPECT_EQ(NearestScaleValue(0xFF000012, s), 2.0f);  // top byte ignored

  // The same choices inside a node.
  PictureBuffer p(3, 1);
  p.SetPixel(0, 0, 0x000000);
  p.SetPixel(1, 0, 0x000011);
  p.SetPixel(2, 0, 0x000011);
  NodeSampler sampler;
  EXPECT_EQ(sampler.NodeThickness(p, s, {0, 0, 0, 0}), 3.0L);
  EXPECT_EQ(sampler.NodeThickness(p, s, {1, 0, 2, 0}), 2.0L);
}

struct ThicknessCase {
  const char* name;
  int w, h;
  std::vector<int> entries;  // scale entry of each pixel, row order
  LD expected;
};

TEST(NodeSampling, TrimmedMean) {
  // Entry i has value i, except entry 12 (2.5).
  const ScaleSnapshot s = RampScale({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2.5f, 13, 14, 15});
  const ThicknessCase cases[] = {
      {"one pixel", 1, 1, {7}, 7},
      {"2x2 plain mean", 2, 2, {1, 2, 3, 10}, 4},
      {"5x1 plain mean", 5, 1, {1, 2, 3, 4, 9}, 19.0L / 5},
      {"3x2 drops 0 and 5", 3, 2, {0, 1, 2, 3, 4, 5}, 2.5},
      {"3x3 drops the 9 and the first 1", 3, 3, {1, 1, 1, 1, 9, 1, 1, 1, 1}, 1},
      {"all equal, no trimming", 3, 3, {12, 12, 12, 12, 12, 12, 12, 12, 12}, 2.5},
      // Only the first of the two largest (index 1) and the smallest go.
      {"two equal maxima", 3, 3, {1, 5, 2, 5, 3, 3, 3, 3, 3}, 22.0L / 7},
      {"two equal minima", 3, 3, {4, 1, 4, 4, 1, 4, 4, 9, 4}, 25.0L / 7},
      {"minimum first", 2, 3, {0, 3, 3, 3, 3, 3}, 12.0L / 4},
  };
  NodeSampler sampler;
  for (const ThicknessCase& c : cases) {
    const PictureBuffer p = PictureOfEntries(s, c.w, c.h, c.entries);
    const FieldRect r{0, 0, c.w - 1, c.h - 1};
    EXPECT_EQ(sampler.NodeThickness(p, s, r), c.expected) << c.name;
    EXPECT_TRUE(SameBits(sampler.NodeThickness(p, s, r), RefNodeThickness(p, s, r))) << c.name;
  }
}

// A node whose float sum overflows though every value is finite is summed wide: its
// mean is the values' own, on the single and the batched path and for uniform nodes.
TEST(NodeSampling, ASumBeyondSinglePrecisionGivesTheMean) {
  const ScaleSnapshot s = RampScale({3e38f, 2e38f, 1e35f, -3e38f, 1.5f});
  // Alternating entries a and b over w x h pixels; the trimming drops one of each.
  auto mixed = [&](int a, int b, int w, int h) {
    std::vector<int> entries(static_cast<std::size_t>(w) * h);
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = k % 2 == 0 ? a : b;
    return PictureOfEntries(s, w, h, entries);
  };
  auto mean = [&](int a, int b, int count) {  // count values, half each, two dropped
    const double half = count / 2 - 1;
    return static_cast<float>((half * s.values[a] + half * s.values[b]) / (count - 2));
  };
  struct Case {
    const char* name;
    PictureBuffer picture;
    float expected;
  };
  const Case cases[] = {
      {"3e38 everywhere", PictureOfEntries(s, 10, 10, std::vector<int>(100, 0)), 3e38f},
      {"1e35 over 100 x 100", PictureOfEntries(s, 100, 100, std::vector<int>(10000, 2)), 1e35f},
      {"-3e38 everywhere", PictureOfEntries(s, 10, 10, std::vector<int>(100, 3)), -3e38f},
      {"3e38 and 2e38", mixed(0, 1, 10, 10), mean(0, 1, 100)},
      {"1e35 and 1.5 over 100 x 100", mixed(2, 4, 100, 100), mean(2, 4, 10000)},
  };
  NodeSampler sampler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldRect r{0, 0, c.picture.Width() - 1, c.picture.Height() - 1};
    const LD single = sampler.NodeThickness(c.picture, s, r);
    EXPECT_EQ(static_cast<float>(single), c.expected);
    const std::vector<FieldRect> rects(9, r);  // a full group of the interleaved sums
    std::vector<LD> batch(rects.size());
    sampler.NodeThicknessBatch(c.picture, s, rects.data(), static_cast<int>(rects.size()), batch.data());
    for (const LD v : batch) EXPECT_TRUE(SameBits(v, single));
  }
  // A sum that stays finite is the float sum, as always.
  const PictureBuffer small = mixed(2, 4, 4, 4);
  EXPECT_TRUE(
      SameBits(sampler.NodeThickness(small, s, {0, 0, 3, 3}), RefNodeThickness(small, s, {0, 0, 3, 3})));
}

TEST(NodeSampling, OutsideThePictureIsWhite) {
  ScaleSnapshot s = RampScale({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // White must be a scale colour here, so that pixels outside the picture get the known value 16
  // and not that of whichever entry is nearest.
  s.colours[15] = clWhite;  // value 16
  const PictureBuffer p = PictureOfEntries(s, 2, 2, {0, 0, 0, 0});
  NodeSampler sampler;
  // 3x3 around pixel (0,0): four pixels of value 1, five white of value 16, trimmed.
  EXPECT_EQ(sampler.NodeThickness(p, s, {-1, -1, 1, 1}), (16.0L * 4 + 1 * 3) / 7);
  // Entirely outside, and no picture at all.
  EXPECT_EQ(sampler.NodeThickness(p, s, {5, 5, 7, 7}), 16.0L);
  EXPECT_EQ(sampler.NodeThickness(PictureBuffer(), s, {0, 0, 3, 3}), 16.0L);
  EXPECT_EQ(sampler.NodeAverageColor(PictureBuffer(), {0, 0, 3, 3}), clWhite);
  EXPECT_EQ(sampler.NodeAverageColor(p, {2, 0, 4, 1}), clWhite);

  // The untouched default scale: all entries white with thickness 0.
  ScaleSnapshot blank;
  std::ranges::fill(blank.colours, clWhite);
  EXPECT_EQ(sampler.NodeThickness(p, blank, {0, 0, 1, 1}), 0.0L);
  EXPECT_EQ(sampler.NodeThickness(PictureBuffer(), blank, {-3, -3, 3, 3}), 0.0L);
}

TEST(NodeSampling, AverageColour) {
  PictureBuffer p(4, 2);
  p.SetPixel(0, 0, 0x808080);
  p.SetPixel(1, 0, 0x0000FF);
  p.SetPixel(2, 0, 0x000000);
  p.SetPixel(3, 0, 0xFFFFFF);
  NodeSampler sampler;
  EXPECT_EQ(sampler.NodeAverageColor(p, {0, 0, 0, 0}), 0x808080);
  // A single pixel is not simply copied: 0xFF comes back as 0xFE here, while 0x80 above is
  // unchanged.
  EXPECT_EQ(sampler.NodeAverageColor(p, {1, 0, 1, 0}), 0x0000FE);
  // Black and white average in linear light: far lighter than 0x808080.
  const TColor mid = sampler.NodeAverageColor(p, {2, 0, 3, 0});
  EXPECT_EQ(mid, RefNodeAverageColor(p, {2, 0, 3, 0}));
  // A plain mean of the bytes would give about 0x7F and fail both bounds.
  EXPECT_GT(RedOf(mid), 0xB0);
  EXPECT_GT(BlueOf(mid), 0xB0);
}

TEST(NodeSampling, EmptyAndOversizedRectangles) {
  const ScaleSnapshot s = RampScale({1, 2, 3});
  const PictureBuffer p(3, 3);
  NodeSampler sampler;
  EXPECT_EQ(sampler.NodeThickness(p, s, {2, 0, 1, 0}), 0.0L);
  EXPECT_EQ(sampler.NodeThickness(p, s, {0, 2, 0, 1}), 0.0L);
  EXPECT_EQ(sampler.NodeAverageColor(p, {2, 0, 1, 0}), clBlack);
  const FieldRect huge{INT_MIN, 0, INT_MAX, 0};
  EXPECT_THROW(sampler.NodeThickness(p, s, huge), std::length_error);
  EXPECT_THROW(sampler.NodeAverageColor(p, huge), std::length_error);
  long double out[2];
  const FieldRect rects[2] = {{0, 0, 1, 1}, {1, 0, 0, 0}};
  sampler.NodeThicknessBatch(p, s, rects, 2, out);
  EXPECT_EQ(out[0], sampler.NodeThickness(p, s, rects[0]));
  EXPECT_EQ(out[1], 0.0L);
}

TEST(NodeSampling, ReadScale) {
  std::array<TColor, kDefaultScaleSize> colours{};
  std::array<std::string, kDefaultScaleSize> texts{};
  for (int i = 0; i < kDefaultScaleSize; ++i) colours[i] = 0x01000000 * i + i;
  texts[0] = "1.5";
  texts[1] = "";
  texts[2] = "abc";
  texts[3] = "-2.25";
  texts[4] = " 3 ";
  texts[5] = "1,5";
  texts[6] = "0.1";
  texts[7] = "7";
  texts[8] = "1e3";
  const ScaleSnapshot s = ReadScale(colours, texts);
  EXPECT_EQ(s.colours,
            std::vector<TColor>(colours.begin(), colours.end()));  // stored as given, top byte included
  const float want[] = {1.5f, 0, 0, -2.25f, 3, 0, 0.1f, 7, 1000};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.values[i]), std::bit_cast<std::uint32_t>(want[i])) << i;
  for (int i = 9; i < kDefaultScaleSize; ++i) EXPECT_EQ(s.values[i], 0.0f);

  // 1e39 is a valid number above the float range of about 3.4e38, so it becomes infinity and not
  // the 0 of an unreadable text.
  texts[9] = "1e39";
  EXPECT_EQ(ReadScale(colours, texts).values[9], std::numeric_limits<float>::infinity());
  texts[9] = "-3.4028234e38";
  EXPECT_EQ(ReadScale(colours, texts).values[9], -3.4028234e38f);
}

// ---- The optimised routines against the naive reference. ----

class Random {
 public:
  explicit Random(unsigned seed) : gen_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(gen_); }
  TColor Colour() { return Int(0, 0xFFFFFF); }

 private:
  std::mt19937 gen_;
};

ScaleSnapshot RandomScale(Random& rnd) {
  ScaleSnapshot s;
  // Ties, signed zeros, tiny and large values; rarely values no scale text gives.
  const float pool[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 2.5f, 3.75f, 1e-30f, 1234.5f, -7.0e5f, 0.3f, 1e7f};
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 3e38f};
  for (int i = 0; i < kDefaultScaleSize; ++i) {
    // Copying an earlier colour creates ties for the lowest index to win. The i > 0 test keeps Int
    // from drawing in the empty range 0 to -1.
    s.colours[i] = rnd.Chance(0.2) && i > 0 ? s.colours[rnd.Int(0, i - 1)] : rnd.Colour();
    if (rnd.Chance(0.1)) s.colours[i] = clWhite;
    if (rnd.Chance(0.1)) s.colours[i] |= 0x5A000000;
    s.values[i] =
        rnd.Chance(0.6) ? pool[rnd.Int(0, 11)] : static_cast<float>(rnd.Int(-100000, 100000)) / 64.0f;
    if (rnd.Chance(0.01)) s.values[i] = odd[rnd.Int(0, 3)];
  }
  return s;
}

// Bands and blocks of scale colours with some stray pixels, so that nodes are
// uniform, two-valued or mixed.
PictureBuffer RandomPicture(Random& rnd, const ScaleSnapshot& s) {
  const int w = rnd.Chance(0.1) ? rnd.Int(0, 3) : rnd.Int(1, 60);
  const int h = rnd.Chance(0.1) ? rnd.Int(0, 3) : rnd.Int(1, 60);
  if (w == 0 || h == 0) return PictureBuffer();
  PictureBuffer p(w, h);
  const int band = rnd.Int(1, 20);
  const int stray = rnd.Int(0, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The bands slant, moving one column per two rows. With band 5, pixel (12, 6) gives (12 + 3)
      // / 5 = 3, hence entry 3.
      TColor c = s.colours[((x + y / 2) / band) % kDefaultScaleSize];
      // stray sets the noise: 0 none, 1 one pixel in 21, 2 one in 41. At 3 the next line redraws
      // every pixel, half from the scale and half at random.
      if (stray > 0 && rnd.Int(0, 20 * stray) == 0) c = rnd.Colour();
      if (stray == 3) c = rnd.Chance(0.5) ? rnd.Colour() : s.colours[rnd.Int(0, 15)];
      p.SetPixel(x, y, c);
    }
  return p;
}

FieldRect RandomRect(Random& rnd, const PictureBuffer& p) {
  const int side = rnd.Chance(0.5) ? rnd.Int(1, 12) : rnd.Int(1, 3);
  const int w = rnd.Chance(0.7) ? side : rnd.Int(1, 25);
  const int h = rnd.Chance(0.7) ? side : rnd.Int(1, 25);
  FieldRect r;
  r.left = rnd.Int(-w - 3, p.Width() + 3);
  r.top = rnd.Int(-h - 3, p.Height() + 3);
  if (rnd.Chance(0.1) && !p.Empty()) {  // ending on the last pixel of the picture
    r.left = p.Width() - w;
    r.top = p.Height() - h;
  }
  r.right = r.left + w - 1;
  r.bottom = r.top + h - 1;
  return r;
}

TEST(NodeSampling, MatchesTheLiteralAlgorithm) {
  Random rnd(20240611);
  NodeSampler sampler;  // one sampler throughout: its caches must follow each scale
  ScaleSnapshot scale = RandomScale(rnd);
  for (int round = 0; round < 400; ++round) {
    if (rnd.Chance(0.3)) {
      scale = RandomScale(rnd);
    } else if (rnd.Chance(0.3)) {  // the same colours with other values
      const ScaleSnapshot other = RandomScale(rnd);
      scale.values = other.values;
    }
    const PictureBuffer picture = RandomPicture(rnd, scale);
    std::vector<FieldRect> rects;
    const int n = rnd.Chance(0.1) ? rnd.Int(65, 150) : rnd.Int(1, 40);
    const FieldRect common = RandomRect(rnd, picture);
    for (int i = 0; i < n; ++i) {
      FieldRect r = RandomRect(rnd, picture);
      if (rnd.Chance(0.6)) {  // same size as the others, as the run's squares are
        r.right = r.left + (common.right - common.left);
        r.bottom = r.top + (common.bottom - common.top);
      }
      rects.push_back(r);
    }
    std::vector<long double> batch(rects.size());
    sampler.NodeThicknessBatch(picture, scale, rects.data(), static_cast<int>(rects.size()), batch.data());
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const FieldRect& r = rects[i];
      const LD want = RefNodeThickness(picture, scale, r);
      const LD single = sampler.NodeThickness(picture, scale, r);
      ASSERT_TRUE(SameBits(single, want)) << "round " << round << " rect " << r.left << "," << r.top << ","
                                          << r.right << "," << r.bottom << ": " << single << " vs " << want;
      ASSERT_TRUE(SameBits(batch[i], want)) << "round " << round << " batch node " << i;
      if (i < 4) {
        ASSERT_EQ(sampler.NodeAverageColor(picture, r), RefNodeAverageColor(picture, r)) << round;
      }
    }
  }
}

TEST(NodeSampling, LargeSquaresMatchTheLiteralAlgorithm) {
  Random rnd(7);
  NodeSampler sampler;
  for (int round = 0; round < 6; ++round) {
    const ScaleSnapshot scale = RandomScale(rnd);
    PictureBuffer picture(150, 120);
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        picture.SetPixel(
            x, y, rnd.Chance(0.02) ? rnd.Colour() : scale.colours[(x / 13 + y / 17) % kDefaultScaleSize]);
    std::vector<FieldRect> rects;
    for (int i = 0; i < 7; ++i) {
      const int left = rnd.Int(-30, 100), top = rnd.Int(-30, 60);
      rects.push_back({left, top, left + 100, top + 100});
    }
    std::vector<long double> batch(rects.size());
    sampler.NodeThicknessBatch(picture, scale, rects.data(), static_cast<int>(rects.size()), batch.data());
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const LD want = RefNodeThickness(picture, scale, rects[i]);
      ASSERT_TRUE(SameBits(sampler.NodeThickness(picture, scale, rects[i]), want)) << round;
      ASSERT_TRUE(SameBits(batch[i], want)) << round;
      ASSERT_EQ(sampler.NodeAverageColor(picture, rects[i]), RefNodeAverageColor(picture, rects[i])) << round;
    }
  }
}

}  // namespace
}  // namespace zs
