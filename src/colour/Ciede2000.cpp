#include "colour/Ciede2000.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace zs {

namespace {

constexpr double kPi = std::numbers::pi;

double Degrees(double radians) { return radians * 180.0 / kPi; }
double Radians(double degrees) { return degrees * kPi / 180.0; }

// Linear light (0..1) of an sRGB channel value 0..255.
double LinearOf(double v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The same for each 8-bit value.
const std::array<double, 256>& LinearChannel() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = LinearOf(v);
    return t;
  }();
  return table;
}

double LabCurve(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double k = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// CIELAB of linear-light sRGB.
LabColor LinearToLab(double r, double g, double b) {
  // sRGB primaries to XYZ, and the D65 white of the same matrix.
  const double X = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double Z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  // The white point is the matrix applied to white, so that white is L = 100, a = b = 0.
  constexpr double Xn = 0.4124564 + 0.3575761 + 0.1804375;
  constexpr double Yn = 0.2126729 + 0.7151522 + 0.0721750;
  constexpr double Zn = 0.0193339 + 0.1191920 + 0.9503041;
  const double fx = LabCurve(X / Xn);
  const double fy = LabCurve(Y / Yn);
  const double fz = LabCurve(Z / Zn);
  return LabColor{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

}  // namespace

LabColor SrgbToLab(TColor colour) {
  const auto& lin = LinearChannel();
  return LinearToLab(lin[RedOf(colour)], lin[GreenOf(colour)], lin[BlueOf(colour)]);
}

LabColor SrgbToLab(double red, double green, double blue) {
  return LinearToLab(LinearOf(red), LinearOf(green), LinearOf(blue));
}

double DeltaE2000(const LabColor& x, const LabColor& y) {
  const double C1 = std::hypot(x.a, x.b);
  const double C2 = std::hypot(y.a, y.b);
  const double Cbar = (C1 + C2) / 2.0;
  const double Cbar7 = std::pow(Cbar, 7.0);
  const double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + 6103515625.0)));  // 25^7
  const double a1 = (1.0 + G) * x.a;
  const double a2 = (1.0 + G) * y.a;
  const double C1p = std::hypot(a1, x.b);
  const double C2p = std::hypot(a2, y.b);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = Degrees(std::atan2(b, a));
    return h < 0 ? h + 360.0 : h;
  };
  const double h1 = hue(x.b, a1);
  const double h2 = hue(y.b, a2);

  const double dL = y.L - x.L;
  const double dC = C2p - C1p;
  double dh = 0;
  if (C1p * C2p != 0) {
    dh = h2 - h1;
    if (dh > 180.0)
      dh -= 360.0;
    else if (dh < -180.0)
      dh += 360.0;
  }
  const double dH = 2.0 * std::sqrt(C1p * C2p) * std::sin(Radians(dh / 2.0));

  const double Lbar = (x.L + y.L) / 2.0;
  const double Cbarp = (C1p + C2p) / 2.0;
  double hbar = h1 + h2;
  if (C1p * C2p != 0) {
    if (std::abs(h1 - h2) <= 180.0)
      hbar /= 2.0;
    else if (h1 + h2 < 360.0)
      hbar = (h1 + h2 + 360.0) / 2.0;
    else
      hbar = (h1 + h2 - 360.0) / 2.0;
  }
  const double T = 1.0 - 0.17 * std::cos(Radians(hbar - 30.0)) + 0.24 * std::cos(Radians(2.0 * hbar)) +
                   0.32 * std::cos(Radians(3.0 * hbar + 6.0)) - 0.20 * std::cos(Radians(4.0 * hbar - 63.0));
  const double dTheta = 30.0 * std::exp(-std::pow((hbar - 275.0) / 25.0, 2.0));
  const double Cbarp7 = std::pow(Cbarp, 7.0);
  const double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + 6103515625.0));
  const double Lm = (Lbar - 50.0) * (Lbar - 50.0);
  const double SL = 1.0 + 0.015 * Lm / std::sqrt(20.0 + Lm);
  const double SC = 1.0 + 0.045 * Cbarp;
  const double SH = 1.0 + 0.015 * Cbarp * T;
  const double RT = -std::sin(Radians(2.0 * dTheta)) * RC;
  const double l = dL / SL;
  const double c = dC / SC;
  const double h = dH / SH;
  return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

LabNearest NearestLab(const LabColor& lab, std::span<const LabColor> entries) {
  // The entries in the order of a lower bound of their difference, which ends the
  // search once the bound passes the best difference found: |dL| / SL, since the
  // rotation term never takes more than the chroma and hue terms add (|RT| <= 2).
  struct Bound {
    double bound;
    int index;
    bool operator<(const Bound& o) const { return bound < o.bound || (bound == o.bound && index < o.index); }
  };
  constexpr std::size_t kMaxEntries = 256;
  Bound order[kMaxEntries];  // not initialised: only the first n are written and read
  const std::size_t n = std::min(entries.size(), kMaxEntries);
  for (std::size_t i = 0; i < n; ++i) {
    const double lm = (lab.L + entries[i].L) / 2 - 50;
    const double sl = 1 + 0.015 * lm * lm / std::sqrt(20 + lm * lm);
    order[i] = {std::abs(lab.L - entries[i].L) / sl * (1 - 1e-12), static_cast<int>(i)};
  }
  std::sort(order, order + n);
  LabNearest best{0, std::numeric_limits<double>::infinity()};
  for (std::size_t k = 0; k < n; ++k) {
    if (order[k].bound > best.deltaE) break;
    const double d = DeltaE2000(lab, entries[order[k].index]);
    if (d < best.deltaE || (d == best.deltaE && order[k].index < best.index)) best = {order[k].index, d};
  }
  return best;
}

}  // namespace zs
