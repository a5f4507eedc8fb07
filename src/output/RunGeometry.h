#pragma once
// Where a run's nodes lie: the grid derived once from the run's parameters, each
// node's sampling square and its label's place.
#include <cstdint>

#include "output/ImgToFileOpt.h"
#include "output/RunParameters.h"
#include "sampling/NodeSampling.h"

namespace zs {

// What a run derives once from its parameters and the rotation at its start.
struct RunGeometry {
  int nx = 1;  // source nodes across and down
  int ny = 1;
  int left = 0;  // the field's left and top edge
  int top = 0;
  int width = 1;         // right - left + 1, may be zero or negative
  int height = 1;        // bottom - top + 1
  float cellWidth = 1;   // width / nx
  float cellHeight = 1;  // height / ny
  float nodeSize = 1;
  int columns = 1;  // output columns and rows (turned by a quarter turn)
  int rows = 1;
  std::int64_t nodeCount = 1;  // columns * rows
};

// Throws CalculationError when the grid counts or node size are out of range.
RunGeometry MakeRunGeometry(const RunParameters& params, const TImgToFileOpt& options);

// The (s + 1) x (s + 1) square, inclusive edges, sampled for source node (X, Y);
// right >= left and bottom >= top, whatever the field.
FieldRect SamplingSquare(const RunGeometry& geometry, int X, int Y);

// Whether the square of some node reaches into a picture of width x height
// pixels; the squares of a field wholly outside it read white.
bool AnyNodeInPicture(const RunGeometry& geometry, int width, int height);

// The node centre's distance in whole pixels from the field's left and top edge.
TPoint LabelPosition(const RunGeometry& geometry, int X, int Y);

}  // namespace zs
