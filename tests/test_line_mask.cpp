// Lines drawn over a map in a scale colour are found by their shape and left out
// of a run that asks for it; band edges and smooth gradients are not lines.
#include <gtest/gtest.h>

#include "output/CalculationRun.h"
#include "output/ResultFile.h"
#include "sampling/LineMask.h"

namespace zs {
namespace {

constexpr TColor kBlack = MakeColor(0, 0, 0);
constexpr TColor kGrey = MakeColor(128, 128, 128);
constexpr TColor kWhite = MakeColor(255, 255, 255);

// A grey map 40 x 40 whose right quarter is white (a band edge at x = 30), with a
// black isoline 2 px wide down x = 10..11 and a white one along y = 20.
PictureBuffer MapWithLines() {
  PictureBuffer picture(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) picture.SetPixel(x, y, x >= 30 ? kWhite : kGrey);
  for (int y = 0; y < 40; ++y) picture.SetPixel(10, y, kBlack), picture.SetPixel(11, y, kBlack);
  for (int x = 0; x < 30; ++x) picture.SetPixel(x, 20, kWhite);
  return picture;
}

TEST(LineMask, PaintsLinesAndNothingElse) {
  PictureBuffer picture = MapWithLines();
  const TColor paint = MakeColor(0, 255, 0);
  PaintLines(picture, {0, 0, 39, 39}, paint);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool line = ((x == 10 || x == 11) && y >= 3 && y <= 36) || (y == 20 && x >= 3 && x < 30);
      // A line's pixels within reach of the rectangle's sides cannot be told.
      const bool untold = (x == 10 || x == 11 || y == 20) && !line;
      if (untold) continue;
      EXPECT_EQ(picture.ReadPixel(x, y) == paint, line) << x << "," << y;
    }

  // A black line along the edge between two greys is a line; the edge's own
  // blended pixel, between the two, is not.
  for (const bool lined : {true, false}) {
    PictureBuffer edge(40, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 40; ++x) edge.SetPixel(x, y, x < 20 ? kGrey : MakeColor(200, 200, 200));
    for (int y = 0; y < 8; ++y) edge.SetPixel(20, y, lined ? kBlack : MakeColor(164, 164, 164));
    EXPECT_EQ(PaintLines(edge, {0, 0, 39, 7}, paint), lined ? 8 : 0) << lined;
  }

  // A smooth gradient (2 levels a pixel) has no lines.
  PictureBuffer ramp(60, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 60; ++x) ramp.SetPixel(x, y, MakeColor(2 * x, 2 * x, 2 * x));
  EXPECT_EQ(PaintLines(ramp, {0, 0, 59, 7}, paint), 0);
}

// With the tolerance on, a run that leaves out lines reads the band under them;
// one that does not gives the nodes on the black line a lower value.
TEST(LineMask, ARunLeavesOutLinesInAScaleColour) {
  const PictureBuffer picture = MapWithLines();
  ScaleSnapshot scale(3);
  scale.colours = {kBlack, kGrey, kWhite};
  scale.values = {0, 5, 10};
  RunParameters params;
  params.nx = 4, params.ny = 1, params.s = 9;
  params.field = {0, 16, 39, 24};
  MatchingOptions matching;
  matching.toleranceOn = true;
  const auto run = [&](bool leaveOutLines) {
    matching.leaveOutLines = leaveOutLines;
    StringSink sink;
    class Quiet : public RunObserver {
      bool ValueWritten(std::int64_t, std::int64_t) override { return false; }
    } observer;
    RunCalculationParallel(params, picture, scale, TImgToFileOpt{}, matching, 2, sink, nullptr, observer);
    return sink.Text();
  };
  EXPECT_EQ(run(true), "5.0000\t5.0000\t5.0000\t10.0000\r\n");
  EXPECT_NE(run(false), run(true));
  EXPECT_EQ(MatchingSummaryText(matching), "accurate matching: RGB, tolerance 5");
  matching.leaveOutLines = true;
  EXPECT_EQ(MatchingSummaryText(matching), "accurate matching: RGB, tolerance 5, lines left out");
}

}  // namespace
}  // namespace zs
