// The count of sampled pixels far from every scale colour: the pixels inside the
// picture that the squares sample, black isolines counted, positions outside the
// picture not, the same on any number of threads, and the result's bytes the same
// with and without the count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/NodeSampling.h"
#include "output/CalculationRun.h"
#include "output/NodeResults.h"
#include "output/ResultFile.h"

namespace zs {
namespace {

class Never : public RunObserver {
  bool ValueWritten(std::int64_t, std::int64_t) override { return false; }
};

// Four bands of the scale's colours, crossed by a black line down column 8 and
// along row 9.
struct IsolineMap {
  ScaleSnapshot scale{4};
  PictureBuffer picture{24, 12};
  IsolineMap() {
    const TColor colours[] = {MakeColor(0, 0, 200), MakeColor(0, 160, 0), MakeColor(220, 200, 0),
                              MakeColor(200, 0, 0)};
    for (int i = 0; i < 4; ++i) {
      scale.colours[i] = colours[i];
      scale.values[i] = static_cast<float>(i + 1);
    }
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 24; ++x) picture.SetPixel(x, y, x == 8 || y == 9 ? clBlack : colours[x / 6]);
  }
};

TEST(FarPixels, CountsTheSampledPixelsInsideThePictureFarFromTheScale) {
  const IsolineMap map;
  for (int nodeSize : {3, 9}) {  // 9: the squares reach past the picture's edges
    SCOPED_TRACE("node size " + std::to_string(nodeSize));
    const RunParameters params{
        .nx = 4, .ny = 2, .s = nodeSize, .Left = 0, .Top = 0, .Right = 23, .Bottom = 11};
    // What the squares hold inside the picture, pixel by pixel.
    const RunGeometry g = MakeRunGeometry(params, TImgToFileOpt{});
    FarPixelCount expected;
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 4; ++X) {
        const NodeRect r = SamplingSquare(g, X, Y);
        for (int y = r.top; y <= r.bottom; ++y)
          for (int x = r.left; x <= r.right; ++x) {
            if (x < 0 || y < 0 || x >= 24 || y >= 12) continue;
            ++expected.sampled;
            if (map.picture.ReadPixel(x, y) == clBlack) ++expected.far;
          }
      }
    ASSERT_GT(expected.far, 0);
    StringSink plain;
    Never never;
    RunCalculationParallel(params, map.picture, map.scale, TImgToFileOpt{}, 1, plain, never);
    for (int threads : {1, 3}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      StringSink counted;
      FarPixelCount far;
      RunCalculationParallel(params, map.picture, map.scale, TImgToFileOpt{}, threads, counted, never, &far);
      EXPECT_EQ(counted.Text(), plain.Text());
      EXPECT_EQ(far.sampled, expected.sampled);
      EXPECT_EQ(far.far, expected.far);
      // The overlay's node results count them as the run does.
      const NodeResults results = ComputeNodeResults(params, map.picture, map.scale, threads);
      EXPECT_EQ(results.far.sampled, expected.sampled);
      EXPECT_EQ(results.far.far, expected.far);
    }
  }
}

TEST(FarPixels, GivesEachNodesShareAndNothingForACrispNode) {
  const IsolineMap map;
  NodeSampler sampler;
  sampler.CountFarPixels(true);
  const NodeRect squares[] = {{0, 0, 3, 3}, {5, 0, 8, 3}, {12, 4, 15, 7}};
  long double thickness[3];
  FarPixelCount perNode[3];
  sampler.NodeThicknessBatch(map.picture, map.scale, squares, 3, thickness, perNode);
  EXPECT_EQ(perNode[0].far, 0);
  EXPECT_EQ(perNode[1].far, 4);  // column 8, rows 0..3
  EXPECT_EQ(perNode[2].far, 0);
  for (const FarPixelCount& c : perNode) EXPECT_EQ(c.sampled, 16);
  EXPECT_EQ(sampler.FarPixels().far, 4);
  EXPECT_EQ(sampler.FarPixels().sampled, 48);
  EXPECT_DOUBLE_EQ(sampler.FarPixels().Percent(), 100.0 * 4 / 48);
}

}  // namespace
}  // namespace zs
