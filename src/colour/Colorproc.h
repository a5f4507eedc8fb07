#pragma once
// Conversion between sRGB colours and CIE XYZ (D65, Y of white = 100) with the
// program's exact single-precision stores and extended-precision arithmetic.
#include "base/Color.h"

namespace zs {

struct XyzColor {
  float X = 0;
  float Y = 0;
  float Z = 0;
};

void SrgbToXyz(TColor colour, XyzColor& xyz);
TColor XyzToSrgb(float X, float Y, float Z);

}  // namespace zs
