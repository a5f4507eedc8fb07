#pragma once
// Perceptual colour difference: CIELAB (D65) from sRGB bytes and the CIEDE2000
// difference, in double precision. Separate from Colorproc, whose single-precision
// conversion belongs to the program's average colour and must not change.
#include <span>

#include "base/Color.h"

namespace zs {

// CIELAB: lightness L (0 black .. 100 white), a (green .. red), b (blue .. yellow).
struct LabColor {
  double L = 0, a = 0, b = 0;
};

// CIELAB of an sRGB colour (IEC 61966-2-1 transfer curve, D65 white, L of white 100).
LabColor SrgbToLab(TColor colour);

// The same for channel values 0..255 that need not be whole numbers.
LabColor SrgbToLab(double red, double green, double blue);

// CIEDE2000 colour difference with kL = kC = kH = 1 (Sharma, Wu and Dalal's
// formulation, including their note on the mean hue and hue difference).
double DeltaE2000(const LabColor& x, const LabColor& y);

// The entry of `entries` (at most 256) with the smallest CIEDE2000 difference to
// `colour`, and that difference; the lowest index among equals; index 0 and an
// infinite difference for no entry. The one CIEDE2000 search of the program: the
// matcher, the mask rule and the far-pixel count come here.
struct LabNearest {
  int index = 0;
  double deltaE = 0;
};
LabNearest NearestLab(const LabColor& colour, std::span<const LabColor> entries);

}  // namespace zs
