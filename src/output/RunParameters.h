#pragma once
// What a run is given besides the picture, the scale and the output options: the
// grid, the node size and the field, with the ranges each may take.
#include "base/FieldRect.h"

namespace zs {

// Value ranges of the run parameters: a run refuses values outside them, the
// window's spin boxes and the settings' loaders clamp to them.
struct IntRange {
  int min;
  int max;
  constexpr int Clamp(int v) const { return v < min ? min : (v > max ? max : v); }
};
inline constexpr IntRange kGridRange{1, 10000};
inline constexpr IntRange kNodeSizeRange{1, 100};
inline constexpr IntRange kLeftTopRange{0, 10000};
inline constexpr IntRange kRightBottomRange{1, 10000};

// Read once at the start of a run: grid counts, node size and field.
struct RunParameters {
  int nx = 100;
  int ny = 100;
  int s = 5;
  FieldRect field{0, 0, 100, 100};
  bool operator==(const RunParameters&) const = default;
};

}  // namespace zs
