/*
 * Works out a node's two figures from its pixels: a value, by way of the nearest scale colours,
 * and a mean colour. Both read through RefReadPixel, so a node reaching past the picture takes in
 * white pixels there. The order of the float additions and the widths of the types are part of the
 * result: regrouping a sum can change its last bits.
 */
#pragma once
// The sampling written out literally, with a temporary array and no shortcuts:
// the yardstick of the optimised code.
#include <cmath>
#include <vector>

#include "colour/Colorproc.h"
#include "colour/NodeSampling.h"

namespace zs::literal {

using LD = long double;

// Rows hold blue, green, red, while the result has red in its low byte: bytes 10, 20, 30 give
// 0x0A141E.
inline TColor RefReadPixel(const PictureBuffer& picture, int x, int y) {
  if (y >= picture.Height() || x >= picture.Width() || x < 0 || y < 0) return clWhite;
  const std::uint8_t* line = picture.Row(y);
  return line[3 * x + 2] | (line[3 * x + 1] << 8) | (line[3 * x] << 16);
}

inline double RefDistance(TColor a, TColor b) {
  const int dr = (a & 0xFF) - (b & 0xFF);
  const int dg = ((a >> 8) & 0xFF) - ((b >> 8) & 0xFF);
  const int db = ((a >> 16) & 0xFF) - ((b >> 16) & 0xFF);
  return std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
}

inline float RefNearest(TColor colour, const ScaleSnapshot& s) {
  double best = RefDistance(colour, s.colours[0]);
  int bestIndex = 0;
  for (int i = 1; i < kDefaultScaleSize; ++i) {
    const double d = RefDistance(colour, s.colours[i]);
    // Strictly less, so of two equally near entries the lower index wins.
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return s.values[bestIndex];
}

inline LD RefNodeThickness(const PictureBuffer& picture, const ScaleSnapshot& scale, const NodeRect& r) {
  const int count = (r.right - r.left + 1) * (r.bottom - r.top + 1);
  std::vector<float> array(count);
  int maxIndex = 0, minIndex = 0;
  int k = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x, ++k) {
      array[k] = RefNearest(RefReadPixel(picture, x, y), scale);
      if (array[k] > array[maxIndex]) maxIndex = k;
      if (array[k] < array[minIndex]) minIndex = k;
    }
  // Tells an infinite or NaN scale value from a sum that overflowed; only the latter is summed
  // again in double.
  bool finite = true;
  for (int i = 0; i < count; ++i) finite = finite && std::isfinite(array[i]);
  int divisor = count;
  // One lowest and one highest value are dropped by zeroing them in place: 1, 2, 3, 4, 5, 9 leave
  // 14 over 4, which is 3.5. With all values equal both indices stay 0 and nothing is dropped.
  if (count > 5 && minIndex != maxIndex) {
    array[minIndex] = 0;
    array[maxIndex] = 0;
    divisor = count - 2;
  }
  float sum = 0;
  for (int i = 0; i < count; ++i) sum = sum + array[i];
  if (std::isfinite(sum) || !finite) return static_cast<LD>(sum) / divisor;
  // Finite values whose float sum overflowed: the same sum in double.
  double wide = 0;
  for (int i = 0; i < count; ++i) wide = wide + array[i];
  return static_cast<LD>(wide) / divisor;
}

inline TColor RefNodeAverageColor(const PictureBuffer& picture, const NodeRect& r) {
  const int count = (r.right - r.left + 1) * (r.bottom - r.top + 1);
  std::vector<TColor> store;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) store.push_back(RefReadPixel(picture, x, y));
  // The mean is taken in XYZ, not over the sRGB bytes, and no pixel is trimmed.
  float sx = 0, sy = 0, sz = 0;
  for (TColor c : store) {
    XyzColor xyz;
    SrgbToXyz(c, xyz);
    sx = sx + xyz.X;
    sy = sy + xyz.Y;
    sz = sz + xyz.Z;
  }
  return XyzToSrgb(static_cast<float>(sx / static_cast<LD>(count)),
                   static_cast<float>(sy / static_cast<LD>(count)),
                   static_cast<float>(sz / static_cast<LD>(count)));
}

}  // namespace zs::literal
