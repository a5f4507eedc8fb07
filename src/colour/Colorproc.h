#pragma once
// Conversion between sRGB colours and CIE XYZ (D65, Y of white = 100) with the
// program's exact single-precision stores and extended-precision arithmetic.
#include "base/Color.h"

namespace zs {

// Tristimulus values, each stored in single precision as the program keeps them.
struct XyzColor {
  float X = 0, Y = 0, Z = 0;
};

void SrgbToXyz(TColor colour, XyzColor& xyz);
TColor XyzToSrgb(float X, float Y, float Z);

// Per-channel tables behind SrgbToXyz, built once on first use from the conversion
// formula and giving exactly its values:
// - linear[v]: the stored linear value (0 to 100) of the 8-bit channel value v;
// - the long double products of linear[v] with the matrix constants, by channel:
//   X = (xr[r] + xg[g]) + xb[b] in long double, stored to float, is X of the formula
//   (likewise Y and Z).
struct SrgbToXyzTables {
  float linear[256];
  long double xr[256], xg[256], xb[256];
  long double yr[256], yg[256], yb[256];
  long double zr[256], zg[256], zb[256];
};
const SrgbToXyzTables& GetSrgbToXyzTables();

// SrgbToXyz with the tables already at hand (the hot path of the node average).
inline void SrgbToXyz(const SrgbToXyzTables& t, TColor colour, XyzColor& xyz) {
  const int r = RedOf(colour);
  const int g = GreenOf(colour);
  const int b = BlueOf(colour);
  xyz.X = static_cast<float>((t.xr[r] + t.xg[g]) + t.xb[b]);
  xyz.Y = static_cast<float>((t.yr[r] + t.yg[g]) + t.yb[b]);
  xyz.Z = static_cast<float>((t.zr[r] + t.zg[g]) + t.zb[b]);
}

}  // namespace zs
