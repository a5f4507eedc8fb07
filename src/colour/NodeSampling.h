#pragma once
// Sampling of a picture rectangle: average colour and trimmed-mean thickness
// against the 16-entry colour scale.
#include <array>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"

namespace zs {

inline constexpr int kScaleSize = 16;

// The colour scale as one node's calculation sees it.
struct ScaleSnapshot {
  std::array<TColor, kScaleSize> colours{};
  std::array<float, kScaleSize> values{};
};

// The snapshot of a scale held as colours and thickness texts: each text converted
// with a point as decimal separator (0 when it is not a number), stored as float.
ScaleSnapshot ReadScale(const std::array<TColor, kScaleSize>& colours,
                        const std::array<std::string, kScaleSize>& texts);

// Inclusive rectangle in picture pixels; callers pass right >= left, bottom >= top.
struct NodeRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Euclidean RGB distance of the low three bytes.
double ColorDistance(TColor a, TColor b);

// Thickness of the nearest scale colour (lowest index among equals).
float NearestScaleValue(TColor colour, const ScaleSnapshot& scale);

// Holds the reusable buffers of the sampling; one per thread.
class NodeSampler {
 public:
  TColor NodeAverageColor(const PictureBuffer& picture, const NodeRect& rect);
  long double NodeThickness(const PictureBuffer& picture, const ScaleSnapshot& scale, const NodeRect& rect);

 private:
  std::vector<float> values_;
};

}  // namespace zs
