#include "colour/Colorproc.h"

#include <cmath>
#include <cstdint>

// Numeric form: every "stored" value is rounded to float; the arithmetic
// between two stores is long double (x87, 64-bit mantissa); decimal constants are
// double constants widened to long double; 100 and 255 are float constants; the
// divisions are multiplications by double reciprocals; the power function takes
// double arguments and its double result is used as long double until the next store.

namespace zs {
namespace {

using LD = long double;

constexpr double kInv255 = 1.0 / 255;
constexpr double kInv1055 = 0.9478672985781991;   // 1 / 1.055
constexpr double kInv1292 = 0.07739938080495357;  // 1 / 12.92
constexpr float kHundred = 100.0f;
constexpr float k255 = 255.0f;

// std::pow with arguments the compiler cannot see as constants, so that a loop over
// constant channel values is never folded at compile time (the compiler's folding
// is correctly rounded, the run-time routine is not always): every value comes from
// the same run-time routine.
double RuntimePow(double base, double exponent) {
  volatile double b = base;
  volatile double e = exponent;
  return std::pow(b, e);
}

// The stored linear value (0 to 100) of one 8-bit channel value.
float LinearChannel(int v) {
  float n = static_cast<float>(static_cast<LD>(v) * static_cast<LD>(kInv255));
  if (static_cast<LD>(n) > static_cast<LD>(0.04045)) {
    const double base =
        static_cast<double>((static_cast<LD>(n) + static_cast<LD>(0.055)) * static_cast<LD>(kInv1055));
    n = static_cast<float>(static_cast<LD>(RuntimePow(base, 2.4)));
  } else {
    n = static_cast<float>(static_cast<LD>(n) * static_cast<LD>(kInv1292));
  }
  n = static_cast<float>(static_cast<LD>(n) * static_cast<LD>(kHundred));
  return n;
}

SrgbToXyzTables BuildTables() {
  SrgbToXyzTables t{};
  for (int v = 0; v < 256; ++v) {
    const float n = LinearChannel(v);
    const LD l = static_cast<LD>(n);
    t.linear[v] = n;
    t.xr[v] = l * static_cast<LD>(0.4124);
    t.xg[v] = l * static_cast<LD>(0.3576);
    t.xb[v] = l * static_cast<LD>(0.1805);
    t.yr[v] = l * static_cast<LD>(0.2126);
    t.yg[v] = l * static_cast<LD>(0.7152);
    t.yb[v] = l * static_cast<LD>(0.0722);
    t.zr[v] = l * static_cast<LD>(0.0193);
    t.zg[v] = l * static_cast<LD>(0.1192);
    t.zb[v] = l * static_cast<LD>(0.9505);
  }
  return t;
}

// The stored gamma-encoded value of one linear channel value.
float EncodeChannel(float c) {
  if (static_cast<LD>(c) > static_cast<LD>(0.0031308)) {
    const LD p = static_cast<LD>(RuntimePow(static_cast<double>(c), 0.4166666666666667));
    return static_cast<float>(p * static_cast<LD>(1.055) - static_cast<LD>(0.055));
  }
  return static_cast<float>(static_cast<LD>(c) * static_cast<LD>(12.92));
}

// One channel's byte: the product with 255 truncated toward zero, low 8
// bits. A product outside the 32-bit integer range (or not a number), which no
// average of real colours produces, converts like the x87 integer store without
// exceptions: to the integer indefinite 0x80000000, whose low 8 bits are 0.
std::uint32_t ChannelByte(float c) {
  const LD product = static_cast<LD>(c) * static_cast<LD>(k255);
  if (!(product > -2147483649.0L && product < 2147483648.0L)) return 0;
  const auto i = static_cast<std::int32_t>(product);  // truncation toward zero
  return static_cast<std::uint32_t>(i) & 0xFFu;
}

}  // namespace

const SrgbToXyzTables& GetSrgbToXyzTables() {
  static const SrgbToXyzTables tables = BuildTables();
  return tables;
}

void SrgbToXyz(TColor colour, XyzColor& xyz) { SrgbToXyz(GetSrgbToXyzTables(), colour, xyz); }

TColor XyzToSrgb(float X, float Y, float Z) {
  const float x = static_cast<float>(static_cast<LD>(X) * static_cast<LD>(0.01));
  const float y = static_cast<float>(static_cast<LD>(Y) * static_cast<LD>(0.01));
  const float z = static_cast<float>(static_cast<LD>(Z) * static_cast<LD>(0.01));
  const LD lx = x, ly = y, lz = z;

  const float r = static_cast<float>((lx * static_cast<LD>(3.2406) + ly * static_cast<LD>(-1.5372)) +
                                     lz * static_cast<LD>(-0.4986));
  const float g = static_cast<float>((lx * static_cast<LD>(-0.9689) + ly * static_cast<LD>(1.8758)) +
                                     lz * static_cast<LD>(0.0415));
  const float b = static_cast<float>((lx * static_cast<LD>(0.0557) + ly * static_cast<LD>(-0.2040)) +
                                     lz * static_cast<LD>(1.0570));

  const std::uint32_t red = ChannelByte(EncodeChannel(r));
  const std::uint32_t green = ChannelByte(EncodeChannel(g));
  const std::uint32_t blue = ChannelByte(EncodeChannel(b));
  return static_cast<TColor>(red | (green << 8) | (blue << 16));
}

}  // namespace zs
