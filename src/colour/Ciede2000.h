#pragma once
// Perceptual colour difference: CIELAB (D65) from sRGB bytes and the CIEDE2000
// difference, in double precision. Separate from Colorproc, whose single-precision
// conversion belongs to the program's average colour and must not change.
#include "base/Color.h"

namespace zs {

struct LabColor {
  double L = 0;
  double a = 0;
  double b = 0;
};

// CIELAB of an sRGB colour (IEC 61966-2-1 transfer curve, D65 white, L of white 100).
LabColor SrgbToLab(TColor colour);

// The same for channel values 0..255 that need not be whole numbers.
LabColor SrgbToLab(double red, double green, double blue);

// CIEDE2000 colour difference with kL = kC = kH = 1 (Sharma, Wu and Dalal's
// formulation, including their note on the mean hue and hue difference).
double DeltaE2000(const LabColor& x, const LabColor& y);

}  // namespace zs
