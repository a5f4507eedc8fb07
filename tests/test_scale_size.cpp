// Scales of 2 to 256 entries through the program's own sampling and the accurate
// matching: every entry is found (the last one too, whose index fills the cache's 8
// bits), ties go to the lowest index, and the polyline runs through all N points.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "output/CalculationRun.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

namespace zs {
namespace {

// Red rising from 0 to 255 as blue falls, green 0: N distinct colours on one line,
// so the polyline has no corners; values 1, 1.25, 1.5 ...
int EntryRed(int entry, int n) { return static_cast<int>(std::lround(entry * 255.0 / (n - 1))); }

ScaleSnapshot LineScale(int n) {
  ScaleSnapshot s(n);
  for (int i = 0; i < n; ++i) {
    s.colours[i] = MakeColor(EntryRed(i, n), 0, 255 - EntryRed(i, n));
    s.values[i] = 1.0f + 0.25f * static_cast<float>(i);
  }
  return s;
}

PictureBuffer Filled(int w, int h, TColor c) {
  PictureBuffer p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.SetPixel(x, y, c);
  return p;
}

struct SizeCase {
  int n;
  int nearestToGreen;  // RGB: reds equally far from 127.5 tie to the lower index
  int red;             // a colour (red, 0, 255 - red) for the continuous value
};

const SizeCase kCases[] = {{2, 0, 64}, {9, 4, 16}, {256, 127, 200}};

TEST(ScaleSize, EveryEntryIsFoundByTheSamplingAndTheMatching) {
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE("N = " + std::to_string(c.n));
    const ScaleSnapshot s = LineScale(c.n);
    EXPECT_NO_THROW(CheckScale(s));
    // One node of 3 x 3 pixels per entry, side by side, and the batch over all.
    PictureBuffer picture(4 * c.n, 3);
    std::vector<FieldRect> squares;
    for (int i = 0; i < c.n; ++i) {
      for (int y = 0; y < 3; ++y)
        for (int x = 4 * i; x < 4 * i + 4; ++x) picture.SetPixel(x, y, s.colours[i]);
      squares.push_back(FieldRect{4 * i, 0, 4 * i + 2, 2});
    }
    NodeSampler sampler;
    std::vector<long double> batch(squares.size());
    sampler.NodeThicknessBatch(picture, s, squares.data(), c.n, batch.data());
    MatchingOptions ciede;
    ciede.method = MatchMethod::Ciede2000;
    ciede.toleranceOn = true;
    MatchingSampler matching(s, ciede);
    std::vector<NodeMatch> matches(squares.size());
    matching.SampleBatch(picture, squares.data(), c.n, matches.data());
    for (int i = 0; i < c.n; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      EXPECT_EQ(NearestScaleIndex(s.colours[i], s), i);
      EXPECT_NEAR(static_cast<float>(batch[i]), s.values[i], 1e-6);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(matches[i].thickness)),
                std::bit_cast<std::uint64_t>(static_cast<double>(batch[i])));
      EXPECT_EQ(matches[i].kept, 9);
    }
  }
}

TEST(ScaleSize, FarColoursTiesAndTheContinuousValueFollowN) {
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE("N = " + std::to_string(c.n));
    const ScaleSnapshot s = LineScale(c.n);
    const TColor green = MakeColor(0, 255, 0);
    const PictureBuffer greenNode = Filled(3, 3, green);
    const FieldRect node{0, 0, 2, 2};

    NodeSampler sampler;
    EXPECT_EQ(NearestScaleIndex(green, s), c.nearestToGreen);
    EXPECT_NEAR(static_cast<float>(sampler.NodeThickness(greenNode, s, node)), s.values[c.nearestToGreen],
                1e-6);

    MatchingOptions ciede;
    ciede.method = MatchMethod::Ciede2000;
    ciede.toleranceOn = true;
    MatchingSampler masking(s, ciede);
    EXPECT_TRUE(masking.Sample(greenNode, node).NoData());

    MatchingOptions continuous;
    continuous.continuous = true;
    MatchingSampler along(s, continuous);
    int k = 0;
    while (EntryRed(k + 1, c.n) < c.red) ++k;
    const double t = static_cast<double>(c.red - EntryRed(k, c.n)) /
                     static_cast<double>(EntryRed(k + 1, c.n) - EntryRed(k, c.n));
    const double expected = (1 - t) * s.values[k] + t * s.values[k + 1];
    const NodeMatch m = along.Sample(Filled(3, 3, MakeColor(c.red, 0, 255 - c.red)), node);
    EXPECT_NEAR(static_cast<double>(m.thickness), expected, 1e-5);
  }
}

TEST(ScaleSize, RunsRefuseScalesOutsideTwoTo256Entries) {
  for (int n : {0, 1, 257}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    EXPECT_THROW(CheckScale(ScaleSnapshot(n)), CalculationError);
  }
  ScaleSnapshot uneven(9);
  uneven.values.pop_back();
  EXPECT_THROW(CheckScale(uneven), CalculationError);
}

TEST(ScaleSize, ReadScaleTakesOneTextPerColour) {
  const std::vector<TColor> colours(9, clWhite);
  const std::vector<std::string> texts = {"1", "2.5", "x"};
  const ScaleSnapshot s = ReadScale(colours, texts);
  ASSERT_EQ(s.Size(), 9);
  EXPECT_EQ(s.values, (std::vector<float>{1, 2.5f, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace zs
