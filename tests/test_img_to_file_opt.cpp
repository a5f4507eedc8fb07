/*
 * Checks against literal texts in which order grid nodes are written out, what coordinate label a
 * node gets, and how the label settings read as a single line. The order tests walk the output
 * grid cell by cell, ask MapNodeIndex for the source node behind each cell and spell out the
 * result. The label and summary tests start from options with both label switches on and change a
 * setting or two at a time. Input without a usable number has to end in an ArithmeticError. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "output/ImgToFileOpt.h"

namespace zs {
namespace {

// The cast passes -128 and 127 unchanged, as they are the ends of the signed byte.
TImgToFileOpt Turned(int rotation, bool flipH, bool flipV) {
  TImgToFileOpt o;
  o.Rotation = static_cast<std::int8_t>(rotation);
  o.FlipH = flipH;
  o.FlipV = flipV;
  return o;
}

// The output grid row by row ("a b c / d e f"), each source node named by `name`.
template <typename Name>
std::string OutputOrder(const TImgToFileOpt& o, int nx, int ny, Name name) {
  // Only 1 and 3 swap the sides, so 5 or -1 keeps the grid nx wide. A 3 x 2 grid under rotation 1
  // is walked as 2 columns and 3 rows.
  const bool quarter = o.Rotation == 1 || o.Rotation == 3;
  const int outW = quarter ? ny : nx;
  const int outH = quarter ? nx : ny;
  std::string out;
  for (int j = 0; j < outH; ++j) {
    if (j > 0) out += " / ";
    for (int i = 0; i < outW; ++i) {
      TPoint p = MapNodeIndex(o, {i, j}, nx, ny);
      // EXPECT and not ASSERT, because the fatal macros need a function returning void. The walk
      // goes on after a point outside the grid.
      EXPECT_TRUE(p.X >= 0 && p.X < nx && p.Y >= 0 && p.Y < ny) << "(" << i << "," << j << ")";
      if (i > 0) out += ' ';
      out += name(p, nx);
    }
  }
  return out;
}

// Counts row by row from the top left: in a grid 3 wide, node (2,1) is 1 * 3 + 2 = 5, the letter
// f.
std::string Letter(TPoint p, int nx) { return std::string(1, static_cast<char>('a' + p.Y * nx + p.X)); }
std::string Number(TPoint p, int nx) { return std::to_string(1 + p.Y * nx + p.X); }

struct OrderCase {
  int rotation;
  bool flipH;
  bool flipV;
  const char* expected;
};

TEST(MapNodeIndex, ThreeByTwoGrid) {
  // The flips work on the source grid before the turn, and FlipH swaps rows while FlipV swaps
  // columns. For rotation 1 with FlipH, the source becomes "d e f / a b c", and its last column
  // read downwards is the first output row, "f c".
  const OrderCase cases[] = {
      {0, false, false, "a b c / d e f"},  {1, false, false, "c f / b e / a d"},
      {2, false, false, "f e d / c b a"},  {3, false, false, "d a / e b / f c"},
      {0, true, false, "d e f / a b c"},   {0, false, true, "c b a / f e d"},
      {0, true, true, "f e d / c b a"},    {1, true, false, "f c / e b / d a"},
      {3, false, true, "f c / e b / d a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputOrder(Turned(c.rotation, c.flipH, c.flipV), 3, 2, Letter), c.expected)
        << "rotation " << c.rotation << " flipH " << c.flipH << " flipV " << c.flipV;
  }
}

// Every rotation and flip on a 2 x 2 grid numbered 1..4, as the options dialog's example shows it.
TEST(MapNodeIndex, AllCombinationsOnTwoByTwo) {
  // The 16 combinations give only 8 different orders, each reached twice: rotation 2 alone equals
  // both flips without a turn.
  const OrderCase cases[] = {
      {0, false, false, "1 2 / 3 4"}, {0, false, true, "2 1 / 4 3"},  {0, true, false, "3 4 / 1 2"},
      {0, true, true, "4 3 / 2 1"},   {1, false, false, "2 4 / 1 3"}, {1, false, true, "1 3 / 2 4"},
      {1, true, false, "4 2 / 3 1"},  {1, true, true, "3 1 / 4 2"},   {2, false, false, "4 3 / 2 1"},
      {2, false, true, "3 4 / 1 2"},  {2, true, false, "2 1 / 4 3"},  {2, true, true, "1 2 / 3 4"},
      {3, false, false, "3 1 / 4 2"}, {3, false, true, "4 2 / 3 1"},  {3, true, false, "1 3 / 2 4"},
      {3, true, true, "2 4 / 1 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputOrder(Turned(c.rotation, c.flipH, c.flipV), 2, 2, Number), c.expected)
        << "rotation " << c.rotation << " flipH " << c.flipH << " flipV " << c.flipV;
  }
}

TEST(MapNodeIndex, SingleColumnAndSingleRow) {
  // A column of three becomes a row and the other way round, so mixing up nx and ny would leave
  // the grid at once.
  EXPECT_EQ(OutputOrder(Turned(1, false, false), 1, 3, Letter), "a b c");
  EXPECT_EQ(OutputOrder(Turned(3, false, false), 3, 1, Letter), "a / b / c");
}

TEST(MapNodeIndex, RotationOutsideOneToThreeActsAsNone) {
  // The flips still count when the rotation is out of range.
  for (int rotation : {4, 5, 127, -1, -128}) {
    EXPECT_EQ(OutputOrder(Turned(rotation, false, false), 3, 2, Letter), "a b c / d e f") << rotation;
    EXPECT_EQ(OutputOrder(Turned(rotation, true, true), 3, 2, Letter), "f e d / c b a") << rotation;
  }
}

TImgToFileOpt Labelled(int style) {
  TImgToFileOpt o;
  o.InOneCol = true;
  o.LabelsEnable = true;
  o.LabelsStyle = static_cast<std::int8_t>(style);
  return o;
}

TEST(NodeLabelText, EmptyUnlessLabelsAndOneColumn) {
  TImgToFileOpt o = Labelled(0);
  // Each switch is turned off alone, which shows that both are needed.
  o.InOneCol = false;
  EXPECT_EQ(NodeLabelText(o, 25, 25, 100, 50), "");
  o.InOneCol = true;
  o.LabelsEnable = false;
  EXPECT_EQ(NodeLabelText(o, 25, 25, 100, 50), "");
  // Without labels nothing is computed, so a zero-size field is no error either.
  EXPECT_EQ(NodeLabelText(o, 0, 0, 0, 0), "");
}

TEST(NodeLabelText, Plate) {
  TImgToFileOpt o = Labelled(0);
  // 25 / 100 and 25 / 50. A tab also follows the last coordinate, so a value can be appended
  // directly.
  EXPECT_EQ(NodeLabelText(o, 25, 25, 100, 50), "0.25\t0.5\t");
  EXPECT_EQ(NodeLabelText(o, 75, 25, 100, 50), "0.75\t0.5\t");

  o.Xmin = 10;
  o.Xmax = -10;  // a minimum above its maximum runs backwards
  o.Ymin = 0;
  o.Ymax = 1000;
  // x is 10 - 20 / 8 = 7.5. y is 1000 / 8 = 125, which two significant digits turn into 1.3E2.
  EXPECT_EQ(NodeLabelText(o, 1, 1, 8, 8), "7.5\t1.3E2\t");
  EXPECT_EQ(NodeLabelText(o, 7, 7, 8, 8), "-7.5\t8.8E2\t");
}

TEST(NodeLabelText, NegativeFieldSizeIsNoError) {
  TImgToFileOpt o = Labelled(0);
  EXPECT_EQ(NodeLabelText(o, 25, 25, -100, 50), "-0.25\t0.5\t");
  EXPECT_EQ(NodeLabelText(o, 25, 25, 100, -50), "0.25\t-0.5\t");
}

TEST(NodeLabelText, CylinderFullTurn) {
  TImgToFileOpt o = Labelled(1);
  // The quarter angles are floats, so their cosines and sines are tiny, not 0.
  const char* expected[] = {"1\t0\t0\t", "-4.4E-8\t1\t0\t", "-1\t-8.7E-8\t0\t", "1.2E-8\t-1\t0\t"};
  // Four nodes on 360 degrees stand at 0, 90, 180 and 270; the end angle would need px 4.
  for (int px = 0; px < 4; ++px) EXPECT_EQ(NodeLabelText(o, px, 0, 4, 1), expected[px]) << px;
}

TEST(NodeLabelText, CylinderQuarterTurn) {
  TImgToFileOpt o = Labelled(1);
  o.FImin = 90;
  o.FImax = 180;
  // Steps of 22.5 degrees from 90: the second node stands at 112.5, with cosine -0.38 and sine
  // 0.92.
  const char* expected[] = {"-4.4E-8\t1\t0\t", "-0.38\t0.92\t0\t", "-0.71\t0.71\t0\t", "-0.92\t0.38\t0\t"};
  for (int px = 0; px < 4; ++px) EXPECT_EQ(NodeLabelText(o, px, 0, 4, 1), expected[px]) << px;
}

TEST(NodeLabelText, CylinderRadiusAndHeight) {
  TImgToFileOpt o = Labelled(-3);  // any non-zero style is the cylinder
  o.R = 2;
  o.FImin = 0;
  o.FImax = 0;
  o.Zmin = 5;
  o.Zmax = -5;
  // Both angles are 0, so x is the radius; z is 5 - 10 / 4 = 2.5.
  EXPECT_EQ(NodeLabelText(o, 3, 1, 4, 4), "2\t0\t2.5\t");
  EXPECT_EQ(NodeLabelText(o, 3, 3, 4, 4), "2\t0\t-2.5\t");
}

TEST(NodeLabelText, ZeroSizeFieldThrows) {
  for (int style : {0, 1}) {
    TImgToFileOpt o = Labelled(style);
    EXPECT_THROW(NodeLabelText(o, 0, 0, 0, 1), ArithmeticError) << style;  // 0 / 0
    EXPECT_THROW(NodeLabelText(o, 0, 0, 1, 0), ArithmeticError) << style;
    EXPECT_THROW(NodeLabelText(o, 1, 0, 0, 1), ArithmeticError) << style;  // 1 / 0
  }
}

TEST(NodeLabelText, OverflowingCoordinateThrows) {
  TImgToFileOpt o = Labelled(0);
  o.Xmin = -3e38f;
  o.Xmax = 3e38f;
  // The position 2 / 1 lies past the maximum: -3e38 + 2 * 6e38 = 9e38, while a float ends near
  // 3.4e38.
  EXPECT_THROW(NodeLabelText(o, 2, 0, 1, 1), ArithmeticError);  // beyond the float range
  o = Labelled(1);
  o.R = 3e38f;
  EXPECT_EQ(NodeLabelText(o, 0, 0, 1, 1), "3E38\t0\t0\t");
  // Half of an infinite range is still infinite, and such an angle has no cosine.
  o.FImax = std::numeric_limits<float>::infinity();
  EXPECT_THROW(NodeLabelText(o, 1, 0, 2, 1), ArithmeticError);
}

TEST(OptionsSummaryText, LabelsOff) {
  TImgToFileOpt o;
  EXPECT_EQ(OptionsSummaryText(o), "");
  o.LabelsEnable = true;
  EXPECT_EQ(OptionsSummaryText(o), "");
  o = TImgToFileOpt();
  o.InOneCol = true;
  EXPECT_EQ(OptionsSummaryText(o), "");
}

TEST(OptionsSummaryText, Defaults) {
  EXPECT_EQ(OptionsSummaryText(Labelled(0)), " plate: x = 0...1, y = 0...1");
  EXPECT_EQ(OptionsSummaryText(Labelled(1)), " cilinder: r = 1, fi = 0\xC2\xB0...360\xC2\xB0, z = 0...1");
}

TEST(OptionsSummaryText, ValuesAsWidenedFloats) {
  TImgToFileOpt o = Labelled(0);
  // Fifteen digits show what the float really holds. 0.1f is a little above 0.1, while -2.5 is
  // exact and stays short.
  o.Xmin = 0.1f;
  o.Xmax = -2.5f;
  o.Ymin = 0.00001f;
  o.Ymax = 1e20f;
  EXPECT_EQ(OptionsSummaryText(o),
            " plate: x = 0.100000001490116...-2.5, y = 9.99999974737875E-6...1.00000002004088E20");
  o.LabelsStyle = 2;
  o.R = 0;
  o.FImin = 400;
  o.FImax = -90;
  o.Zmin = 0.0001f;
  o.Zmax = 12345;
  EXPECT_EQ(OptionsSummaryText(o),
            " cilinder: r = 0, fi = 400\xC2\xB0...-90\xC2\xB0, z = 9.99999974737875E-5...12345");
}

// A logarithmic axis runs geometrically between its ends; one whose end is 0 or
// below has no such run and fails as a broken field does, never a wrong number.
TEST(NodeLabelText, LogarithmicAxes) {
  TImgToFileOpt o = Labelled(0);
  o.Xmin = 0.1f, o.Xmax = 1000, o.XLog = true;
  o.Ymin = 0, o.Ymax = 8;
  // Takes fractions of the field instead of pixels, so 0.5 is the middle of each axis.
  const NodeCoordinates at = MapCoordinates(o, 0.5L, 0.5L);
  EXPECT_FLOAT_EQ(at.values[0], 10);  // the middle of 0.1..1000 on a logarithm
  EXPECT_FLOAT_EQ(at.values[1], 4);   // y stays linear
  EXPECT_EQ(OptionsSummaryText(o), " plate: x = 0.100000001490116...1000 (log), y = 0...8");
  o.LabelsStyle = 1, o.Zmin = 1, o.Zmax = 100, o.ZLog = true;
  // The middle is the geometric mean, the root of 1 * 100.
  EXPECT_FLOAT_EQ(MapCoordinates(o, 0, 0.5L).values[2], 10);
  EXPECT_EQ(OptionsSummaryText(o), " cilinder: r = 1, fi = 0\xC2\xB0...360\xC2\xB0, z = 1...100 (log)");
  for (const float end : {0.0f, -5.0f}) {
    o.Zmin = end;
    EXPECT_THROW(NodeLabelText(o, 0, 0, 4, 4), ArithmeticError) << end;
  }
}

}  // namespace
}  // namespace zs
