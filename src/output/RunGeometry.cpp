/*
 * Turns the run's parameters into the grid by which nodes are sampled and labelled.
 * MakeRunGeometry refuses values out of range and derives the cell size once; the other functions
 * read its result and rely on those checks. Positions are summed in double and cut to whole pixels
 * last.
 */
#include "output/RunGeometry.h"

#include <string>

#include "output/CalculationRun.h"

namespace zs {

namespace {

void CheckRange(int value, IntRange range, const char* what) {
  if (value < range.min || value > range.max)
    throw CalculationError(std::string(what) + " " + std::to_string(value) + " is out of range " +
                           std::to_string(range.min) + ".." + std::to_string(range.max));
}

// trunc() of a sum that fits an int by construction of the parameter ranges.
int TruncToInt(double v) { return static_cast<int>(v); }

}  // namespace

RunGeometry MakeRunGeometry(const RunParameters& p, const TImgToFileOpt& options) {
  // Checked before anything is derived: nx and ny of at least 1 keep the divisions below from a
  // zero divisor.
  CheckRange(p.nx, kGridRange, "Grid width");
  CheckRange(p.ny, kGridRange, "Grid height");
  CheckRange(p.s, kNodeSizeRange, "Node size");
  CheckRange(p.field.left, kLeftTopRange, "Field left edge");
  CheckRange(p.field.top, kLeftTopRange, "Field top edge");
  CheckRange(p.field.right, kRightBottomRange, "Field right edge");
  CheckRange(p.field.bottom, kRightBottomRange, "Field bottom edge");

  RunGeometry g;
  g.nx = p.nx;
  g.ny = p.ny;
  g.left = p.field.left;
  g.top = p.field.top;
  // Both edges count, so 0..99 is 100 wide. Each edge is checked alone: left 100 with right 50
  // passes and gives -49.
  g.width = p.field.right - p.field.left + 1;
  g.height = p.field.bottom - p.field.top + 1;
  g.cellWidth = static_cast<float>(static_cast<double>(g.width) / g.nx);
  g.cellHeight = static_cast<float>(static_cast<double>(g.height) / g.ny);
  g.nodeSize = static_cast<float>(p.s);
  // A quarter turn swaps the output's columns and rows only; nx, ny and the cell sizes stay those
  // of the source.
  const bool turned = options.Rotation == 1 || options.Rotation == 3;
  g.columns = turned ? g.ny : g.nx;
  g.rows = turned ? g.nx : g.ny;
  g.nodeCount = static_cast<std::int64_t>(g.columns) * g.rows;
  return g;
}

FieldRect SamplingSquare(const RunGeometry& g, int X, int Y) {
  const double cw = g.cellWidth;
  const double ch = g.cellHeight;
  const double s = g.nodeSize;
  FieldRect r;
  // The node's centre less half its size: left 0, cw 10, s 5 and X 2 give 0 + 5 + 20 - 2.5 = 22.5,
  // cut to 22; right is then 27.
  r.left = TruncToInt(g.left + cw * 0.5 + X * cw - s * 0.5);
  r.top = TruncToInt(g.top + ch * 0.5 + Y * ch - s * 0.5);
  const int side = static_cast<int>(g.nodeSize);
  r.right = r.left + side;
  r.bottom = r.top + side;
  return r;
}

bool AnyNodeInPicture(const RunGeometry& g, int width, int height) {
  // A square's columns follow from X alone and its rows from Y alone.
  bool column = false;
  for (int X = 0; X < g.nx && !column; ++X) {
    const FieldRect r = SamplingSquare(g, X, 0);
    column = r.right >= 0 && r.left < width;
  }
  bool row = false;
  for (int Y = 0; Y < g.ny && !row; ++Y) {
    const FieldRect r = SamplingSquare(g, 0, Y);
    row = r.bottom >= 0 && r.top < height;
  }
  // A fitting X and a fitting Y together name a node that fits, so nx + ny squares at most are
  // tried, not nx * ny.
  return column && row;
}

// The centre SamplingSquare uses, without the field's left and top: cw 10 and X 2 give 25.
TPoint LabelPosition(const RunGeometry& g, int X, int Y) {
  const double cw = g.cellWidth;
  const double ch = g.cellHeight;
  return TPoint{TruncToInt(X * cw + cw * 0.5), TruncToInt(Y * ch + ch * 0.5)};
}

}  // namespace zs
