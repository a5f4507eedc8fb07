#pragma once
// The plate's coordinates from the tick labels of a map's axes: each axis's labels
// fitted as the legend's numbers are (FitLegendValues: every label on one linear
// scale within tolerance, one misread label of five or more left out), the scale
// then taken at the field's two outer edges. A logarithmic axis is refused: the
// result's coordinates run linearly across the field.
#include <string>
#include <vector>

#include "legend/LegendValues.h"

namespace zs {

struct AxisValues {
  bool ok = false;
  double start = 0;  // the axis's value at the field's edge where its positions start
  double end = 0;    // ... and at the other edge
  int labels = 0;    // labels found beside the edge
  int decimals = 0;  // most decimals of a label read
  bool exponent = false;
  std::string message;  // why refused; empty when ok
};

// The axis beside one edge of the field: `labels` with their positions in pixels
// from the field's outer edge where the axis starts (the left edge for x, the top
// for y), `length` the field's width or height in pixels (its outer edges 0 and
// `length`).
AxisValues FitAxisValues(const std::vector<LegendLabel>& labels, double length);

// Both axes, in the orientation of the result's labels: x from the field's left
// edge to its right, y from its top edge to its bottom.
struct AxesValues {
  bool ok = false;
  AxisValues x;
  AxisValues y;
  std::string message;  // why refused, naming the axis; empty when ok
};

// "x 0 to 1200, y 0 to 800, 11 and 9 labels read": x from left to right, y from
// bottom to top, as the axes are read; numbers in the labels' precision.
std::string AxesSummary(const AxesValues& axes);

}  // namespace zs
