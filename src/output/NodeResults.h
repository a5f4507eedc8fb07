#pragma once
// Every node's value of a grid at once, in source order, for what shows the result
// instead of writing it: the window's overlay and the command line's preview. The
// squares and values are the run's own (SamplingSquare, NodeThickness).
#include <cstdint>
#include <vector>

#include "base/PictureBuffer.h"
#include "output/CalculationRun.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

namespace zs {

struct NodeResults {
  RunGeometry geometry;  // of the default output options: source nodes nx x ny
  // Index Y * nx + X. A value is NaN where the node has no data.
  std::vector<float> values;
  // Share of the node's pixels that the matching left out, 0..1 (0 unless masking is on).
  std::vector<float> maskedShare;
  // Without accurate matching: the sampled pixels far from every scale colour, as
  // the run counts them (zero under accurate matching).
  FarPixelCount far;

  float Value(int X, int Y) const { return values[static_cast<std::size_t>(Y) * geometry.nx + X]; }
  FieldRect Square(int X, int Y) const { return SamplingSquare(geometry, X, Y); }
};

// Throws CalculationError as a run does for bad parameters; a node whose value a
// run would refuse (NaN, infinite) is kept as it is, for the caller to show.
NodeResults ComputeNodeResults(const RunParameters& params, const PictureBuffer& picture,
                               const ScaleSnapshot& scale, int threads);

// The same under the matching options: with them accurate, each node's value is the
// one a matched run writes (NaN for no data) and its masked share is filled in;
// otherwise exactly the above.
NodeResults ComputeNodeResults(const RunParameters& params, const PictureBuffer& picture,
                               const ScaleSnapshot& scale, const MatchingOptions& matching, int threads);

}  // namespace zs
