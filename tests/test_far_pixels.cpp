// The count of sampled pixels far from every scale colour: the pixels inside the
// picture that the squares sample, black isolines counted, positions outside the
// picture not, the same on any number of threads, and the result's bytes the same
// with and without the count, and the quality file that gives each node's share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/CalculationRun.h"
#include "output/NodeResults.h"
#include "output/ResultFile.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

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
    const RunParameters params{.nx = 4, .ny = 2, .s = nodeSize, .field = {0, 0, 23, 11}};
    // What the squares hold inside the picture, pixel by pixel.
    const RunGeometry g = MakeRunGeometry(params, TImgToFileOpt{});
    FarPixelCount expected;
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 4; ++X) {
        const FieldRect r = SamplingSquare(g, X, Y);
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
  const FieldRect squares[] = {{0, 0, 3, 3}, {5, 0, 8, 3}, {12, 4, 15, 7}};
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

// The quality file of the program's own matching: each node's share of far pixels
// and the range its trimmed mean keeps, in the result's node order, layout and
// format. The 6 x 6 squares of the 4 x 2 grid: column 8 crosses the second of each
// row (6 of 36 pixels), row 9 the whole second row, both (11 of 36) the second node
// of it; black's nearest colour is the second band's (value 2), so that node keeps
// one value, and the others of the second row a range of 1 or 2.
TEST(FarPixels, TheQualityFileGivesEachNodesShare) {
  const IsolineMap map;
  const RunParameters params{.nx = 4, .ny = 2, .s = 5, .field = {0, 0, 23, 11}};
  TImgToFileOpt column;
  column.InOneCol = true;
  column.LabelsEnable = true;
  TImgToFileOpt turned;
  turned.Rotation = 1;
  TImgToFileOpt csv;
  csv.Format = ResultFormatKind::Csv;
  struct Case {
    const char* name;
    TImgToFileOpt options;
    const char* quality;
  };
  const Case cases[] = {
      {"table",
       {},
       "# far_percent\tspread, for each node of a row\r\n"
       "0.0000\t0.0000\t16.6667\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\r\n"
       "16.6667\t1.0000\t30.5556\t0.0000\t16.6667\t1.0000\t16.6667\t2.0000\r\n"},
      {"turned", turned,  // the first row is the source's last column
       "# far_percent\tspread, for each node of a row\r\n"
       "0.0000\t0.0000\t16.6667\t2.0000\r\n0.0000\t0.0000\t16.6667\t1.0000\r\n"
       "16.6667\t0.0000\t30.5556\t0.0000\r\n0.0000\t0.0000\t16.6667\t1.0000\r\n"},
      {"one column with labels", column,
       "# x\ty\tfar_percent\tspread\r\n"
       "0.13\t0.25\t0.0000\t0.0000\r\n0.38\t0.25\t16.6667\t0.0000\r\n"
       "0.63\t0.25\t0.0000\t0.0000\r\n0.88\t0.25\t0.0000\t0.0000\r\n"
       "0.13\t0.75\t16.6667\t1.0000\r\n0.38\t0.75\t30.5556\t0.0000\r\n"
       "0.63\t0.75\t16.6667\t1.0000\r\n0.88\t0.75\t16.6667\t2.0000\r\n"},
      {"csv", csv,
       "c0_far_percent,c0_spread,c1_far_percent,c1_spread,c2_far_percent,c2_spread,c3_far_percent,"
       "c3_spread\n"
       "0,0,16.6667,0,0,0,0,0\n"
       "16.6667,1,30.5556,0,16.6667,1,16.6667,2\n"},
  };
  Never never;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringSink plain;
    RunCalculationParallel(params, map.picture, map.scale, c.options, 2, plain, never);
    for (int threads : {1, 3}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      StringSink result, quality;
      FarPixelCount far;
      ASSERT_EQ(RunCalculationParallel(params, map.picture, map.scale, c.options, MatchingOptions{}, threads,
                                       result, &quality, never, &far),
                RunOutcome::Completed);
      EXPECT_EQ(result.Text(), plain.Text());  // the result as without the quality file
      EXPECT_EQ(quality.Text(), c.quality);
      EXPECT_EQ(far.far, 6 + 6 + 6 * 4 - 1);
    }
  }
}

}  // namespace
}  // namespace zs
