#pragma once
// The plate's coordinates from the tick labels of a map's axes: each axis's labels
// fitted as the legend's numbers are (FitLegendValues: every label on one linear or
// logarithmic scale within tolerance, one misread label of five or more left out
// and named, else refused), the scale then taken at the field's two outer edges.
// An axis reads as drawn: its numbers may fall along it (a reversed x axis, a y axis
// running down the picture).
#include <string>
#include <vector>

#include "legend/LegendValues.h"

namespace zs {

struct AxisValues {
  bool ok = false;
  double start = 0;          // the axis's value at the field's edge where its positions start
  double end = 0;            // ... and at the other edge
  bool logarithmic = false;  // the values run geometrically between the two
  int labels = 0;            // labels found beside the edge
  int decimals = 0;          // most decimals of a label read
  bool exponent = false;
  int unread = 0;                   // labels not read, left out of the fit (FitAxisValues)
  std::string leftOut;              // the text of the label left out of the fit (misread); empty for none
  std::vector<std::string> mended;  // labels taken in the others' format ("45 as 4.5")
  std::string title;                // the axis's title read beside its labels; empty when not read surely
  std::string message;              // why refused; empty when ok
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

// "x 0 to 1200, y 800 to 0, linear, 11 + 9 labels read": x from the field's left
// edge to its right, y from its top edge to its bottom; numbers in the labels'
// precision; "x logarithmic, y linear" (or "logarithmic") for a logarithmic axis,
// and ", x: left out 28O" for a label left out, a mended one as ", y: 45 as 4.5",
// a title read as ', x titled "Distance (km)"'.
std::string AxesSummary(const AxesValues& axes);

}  // namespace zs
