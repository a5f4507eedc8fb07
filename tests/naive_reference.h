#pragma once
// A second, deliberately naive implementation of the sampling, number texts and
// result-file writing, kept apart from the production code and compared with it
// on many random jobs. Nothing here is shared with src/: the picture is a plain
// vector of BGR bytes, the scale is 16 colours and 16 floats, and every store to
// single precision is written out where it happens.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace naive {

using Colour = std::uint32_t;  // 0x00BBGGRR

constexpr Colour kWhite = 0xFFFFFFu;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;  // row after row, three bytes per pixel: blue, green, red

  void set(int x, int y, Colour c) {
    std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    bgr[at] = static_cast<std::uint8_t>(c >> 16);
    bgr[at + 1] = static_cast<std::uint8_t>(c >> 8);
    bgr[at + 2] = static_cast<std::uint8_t>(c);
  }
};

struct Scale {
  Colour colours[16];
  float values[16];
};

// ---------------------------------------------------------------- number texts

// All significant digits of a non-negative finite value, exactly, and the
// exponent of the first one (value = d.ddd * 10^exp10).
inline void ExactDigits(long double magnitude, std::string& digits, int& exp10) {
  // A long double holds every float and double exactly and glibc prints the
  // exact expansion when asked for enough digits.
  static thread_local std::vector<char> buf(1400);
  // A float needs at most about 110 digits, a double up to about 770.
  bool isFloat = static_cast<long double>(static_cast<float>(magnitude)) == magnitude;
  int n = std::snprintf(buf.data(), buf.size(), isFloat ? "%.160Le" : "%.1100Le", magnitude);
  std::string text(buf.data(), static_cast<std::size_t>(n));
  std::size_t e = text.find('e');
  digits.clear();
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits.push_back(text[i]);
  exp10 = std::atoi(text.c_str() + e + 1);
}

// The general format with `precision` significant digits: rounding half away
// from zero on the exact value, fixed notation for -3 <= e <= precision where the
// value reads 0.d1d2... * 10^e, scientific otherwise.
inline std::string General(long double value, int precision) {
  if (value == 0) return "0";
  bool negative = value < 0;
  std::string all;
  int exp10 = 0;
  ExactDigits(negative ? -value : value, all, exp10);
  std::string d = all.substr(0, static_cast<std::size_t>(precision));
  // The expansion is exact, so "the next digit is 5 or more" is round half up
  // on the magnitude, which is away from zero.
  if (all[static_cast<std::size_t>(precision)] >= '5') {
    int i = precision - 1;
    while (i >= 0 && d[static_cast<std::size_t>(i)] == '9') {
      d[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.insert(d.begin(), '1');
      d.pop_back();
      ++exp10;
    } else {
      ++d[static_cast<std::size_t>(i)];
    }
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  int e = exp10 + 1;
  std::string out = negative ? "-" : "";
  if (e >= -3 && e <= precision) {
    if (e >= 1) {
      std::string intPart = d.substr(0, std::min<std::size_t>(d.size(), static_cast<std::size_t>(e)));
      while (intPart.size() < static_cast<std::size_t>(e)) intPart.push_back('0');
      out += intPart;
      if (d.size() > static_cast<std::size_t>(e)) out += "." + d.substr(static_cast<std::size_t>(e));
    } else {
      out += "0." + std::string(static_cast<std::size_t>(-e), '0') + d;
    }
  } else {
    out += d.substr(0, 1);
    if (d.size() > 1) out += "." + d.substr(1);
    out += "E";
    int shown = e - 1;
    if (shown < 0) out += "-";
    out += std::to_string(shown < 0 ? -shown : shown);
  }
  return out;
}

inline std::string TextOfValue(double v) { return General(v, 15); }

// A text typed or loaded into a thickness edit, read back as the scale reads it.
inline float ThicknessFromText(const std::string& text) {
  char* end = nullptr;
  long double v = std::strtold(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return 0.0f;
  return static_cast<float>(v);
}

// The same read where the text's number lies beyond single precision: storing it
// overflows, which is an error, so the node cannot be computed (nullopt).
inline std::optional<float> StoredThickness(const std::string& text) {
  char* end = nullptr;
  long double v = std::strtold(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return 0.0f;
  float f = static_cast<float>(v);
  if (std::isinf(f)) return std::nullopt;
  return f;
}

// A "Depth" value of the configuration file: read as double, shown in the edit
// by the default conversion, then read by the scale.
inline float ThicknessFromStored(double depth) { return ThicknessFromText(TextOfValue(depth)); }

inline std::string FourDecimals(float v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%0.4f", static_cast<double>(v));
  return buf;
}

// ---------------------------------------------------------------- colour

struct Xyz {
  float X = 0, Y = 0, Z = 0;
};

inline Xyz SrgbToXyz(Colour c) {
  float lin[3];
  unsigned ch[3] = {c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu};
  for (int k = 0; k < 3; ++k) {
    float n = static_cast<float>(static_cast<long double>(ch[k]) * (1.0 / 255.0));
    if (n > 0.04045) {
      double base = static_cast<double>((static_cast<long double>(n) + 0.055) * (1.0 / 1.055));
      n = static_cast<float>(powl(base, 2.4));
    } else {
      n = static_cast<float>(static_cast<long double>(n) * (1.0 / 12.92));
    }
    n = static_cast<float>(static_cast<long double>(n) * 100.0f);
    lin[k] = n;
  }
  long double R = lin[0], G = lin[1], B = lin[2];
  Xyz out;
  out.X = static_cast<float>((R * 0.4124 + G * 0.3576) + B * 0.1805);
  out.Y = static_cast<float>((R * 0.2126 + G * 0.7152) + B * 0.0722);
  out.Z = static_cast<float>((R * 0.0193 + G * 0.1192) + B * 0.9505);
  return out;
}

inline Colour XyzToSrgb(float X, float Y, float Z) {
  long double x = static_cast<float>(static_cast<long double>(X) * 0.01);
  long double y = static_cast<float>(static_cast<long double>(Y) * 0.01);
  long double z = static_cast<float>(static_cast<long double>(Z) * 0.01);
  float c[3];
  c[0] = static_cast<float>((x * 3.2406 + y * (-1.5372)) + z * (-0.4986));
  c[1] = static_cast<float>((x * (-0.9689) + y * 1.8758) + z * 0.0415);
  c[2] = static_cast<float>((x * 0.0557 + y * (-0.2040)) + z * 1.0570);
  Colour out = 0;
  for (int k = 0; k < 3; ++k) {
    float v = c[k];
    if (v > 0.0031308)
      v = static_cast<float>(powl(static_cast<double>(v), 0.4166666666666667) * 1.055 - 0.055);
    else
      v = static_cast<float>(static_cast<long double>(v) * 12.92);
    long double product = static_cast<long double>(v) * 255.0f;
    auto channel = static_cast<std::int32_t>(product);  // toward zero
    out |= (static_cast<Colour>(channel) & 0xFFu) << (8 * k);
  }
  return out;
}

// ---------------------------------------------------------------- sampling

inline Colour ReadPixel(const Picture& p, int x, int y) {
  if (y >= p.height || x >= p.width || x < 0 || y < 0) return kWhite;
  std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 3;
  return static_cast<Colour>(p.bgr[at + 2]) | static_cast<Colour>(p.bgr[at + 1]) << 8 |
         static_cast<Colour>(p.bgr[at]) << 16;
}

inline double ColorDistance(Colour a, Colour b) {
  int dr = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  int db = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  return std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
}

inline float NearestScaleValue(Colour c, const Scale& s) {
  double best = ColorDistance(c, s.colours[0]);
  int bestIndex = 0;
  for (int i = 1; i < 16; ++i) {
    double d = ColorDistance(c, s.colours[i]);
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return s.values[bestIndex];
}

inline long double NodeThickness(const Picture& p, const Scale& s, int left, int top, int right, int bottom) {
  std::int32_t count = (right - left + 1) * (bottom - top + 1);
  std::vector<float> a(static_cast<std::size_t>(count));
  std::size_t maxIndex = 0, minIndex = 0, k = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x, ++k) {
      a[k] = NearestScaleValue(ReadPixel(p, x, y), s);
      if (a[k] > a[maxIndex]) maxIndex = k;
      if (a[k] < a[minIndex]) minIndex = k;
    }
  bool finite = true;
  for (float v : a) finite = finite && std::isfinite(v);
  std::int32_t divisor = count;
  if (count > 5 && minIndex != maxIndex) {
    a[minIndex] = 0;
    a[maxIndex] = 0;
    divisor = count - 2;
  }
  float sum = 0;
  for (float v : a) sum = sum + v;
  if (std::isfinite(sum) || !finite) return static_cast<long double>(sum) / divisor;
  // Finite values whose float sum overflowed: the same sum in double.
  double wide = 0;
  for (float v : a) wide = wide + v;
  return static_cast<long double>(wide) / divisor;
}

inline Colour NodeAverageColor(const Picture& p, int left, int top, int right, int bottom) {
  std::int32_t count = (right - left + 1) * (bottom - top + 1);
  std::vector<Colour> store;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) store.push_back(ReadPixel(p, x, y));
  float sx = 0, sy = 0, sz = 0;
  for (Colour c : store) {
    Xyz v = SrgbToXyz(c);
    sx = sx + v.X;
    sy = sy + v.Y;
    sz = sz + v.Z;
  }
  float qx = static_cast<float>(static_cast<long double>(sx) / count);
  float qy = static_cast<float>(static_cast<long double>(sy) / count);
  float qz = static_cast<float>(static_cast<long double>(sz) / count);
  return XyzToSrgb(qx, qy, qz);
}

// ---------------------------------------------------------------- output order, labels

struct Options {
  std::int8_t rotation = 0;
  bool flipH = false, flipV = false, inOneCol = false, labelsEnable = false;
  std::int8_t labelsStyle = 0;
  float xmin = 0, xmax = 1, ymin = 0, ymax = 1, r = 1, fimin = 0, fimax = 360, zmin = 0, zmax = 1;
};

struct Node {
  int x, y;
};

inline Node MapNodeIndex(const Options& o, int i, int j, int nx, int ny) {
  int NX = nx - 1, NY = ny - 1;
  Node n{i, j};
  switch (o.rotation) {
    case 1:
      n = {NX - j, i};
      break;
    case 2:
      n = {NX - i, NY - j};
      break;
    case 3:
      n = {j, NY - i};
      break;
    default:
      break;
  }
  if (o.flipV) n.x = NX - n.x;
  if (o.flipH) n.y = NY - n.y;
  return n;
}

// nullopt: the label's arithmetic faults (a field zero pixels wide or high).
inline std::optional<std::string> NodeLabelText(const Options& o, int px, int py, int W, int H) {
  if (!o.labelsEnable || !o.inOneCol) return std::string();
  if (W == 0 || H == 0) return std::nullopt;
  long double u = static_cast<long double>(px) / W;
  long double v = static_cast<long double>(py) / H;
  if (o.labelsStyle == 0) {
    float x = static_cast<float>(o.xmin + u * (static_cast<long double>(o.xmax) - o.xmin));
    float y = static_cast<float>(o.ymin + v * (static_cast<long double>(o.ymax) - o.ymin));
    return General(x, 2) + "\t" + General(y, 2) + "\t";
  }
  float fi = static_cast<float>((o.fimin + u * (static_cast<long double>(o.fimax) - o.fimin)) *
                                3.141592653589793 / 180);
  float cx = static_cast<float>(o.r * static_cast<long double>(std::cos(static_cast<double>(fi))));
  float cy = static_cast<float>(o.r * static_cast<long double>(std::sin(static_cast<double>(fi))));
  float z = static_cast<float>(o.zmin + v * (static_cast<long double>(o.zmax) - o.zmin));
  return General(cx, 2) + "\t" + General(cy, 2) + "\t" + General(z, 2) + "\t";
}

inline std::string OptionsSummary(const Options& o) {
  if (!o.labelsEnable || !o.inOneCol) return std::string();
  auto t = [](float f) { return TextOfValue(static_cast<double>(f)); };
  if (o.labelsStyle == 0)
    return " plate: x = " + t(o.xmin) + "..." + t(o.xmax) + ", y = " + t(o.ymin) + "..." + t(o.ymax);
  return " cilinder: r = " + t(o.r) + ", fi = " + t(o.fimin) + "\xB0..." + t(o.fimax) +
         "\xB0, z = " + t(o.zmin) + "..." + t(o.zmax);
}

// ---------------------------------------------------------------- the run

struct Job {
  Picture picture;
  Scale scale;
  int nx = 1, ny = 1, nodeSize = 1, left = 0, top = 0, right = 1, bottom = 1;
  Options options;
};

struct Square {
  int left, top, right, bottom;
};

struct Geometry {
  int W, H;
  float cw, ch, s;
  int columns, rows;
};

inline Geometry GeometryOf(const Job& j) {
  Geometry g{};
  g.W = j.right - j.left + 1;
  g.H = j.bottom - j.top + 1;
  g.cw = static_cast<float>(static_cast<long double>(g.W) / j.nx);
  g.ch = static_cast<float>(static_cast<long double>(g.H) / j.ny);
  g.s = static_cast<float>(j.nodeSize);
  bool turned = j.options.rotation == 1 || j.options.rotation == 3;
  g.columns = turned ? j.ny : j.nx;
  g.rows = turned ? j.nx : j.ny;
  return g;
}

inline Square SquareOf(const Job& j, const Geometry& g, Node n) {
  double l = static_cast<double>(j.left) + static_cast<double>(g.cw) * 0.5 + n.x * static_cast<double>(g.cw) -
             static_cast<double>(g.s) * 0.5;
  double t = static_cast<double>(j.top) + static_cast<double>(g.ch) * 0.5 + n.y * static_cast<double>(g.ch) -
             static_cast<double>(g.s) * 0.5;
  Square q;
  q.left = static_cast<int>(l);
  q.top = static_cast<int>(t);
  q.right = q.left + j.nodeSize;
  q.bottom = q.top + j.nodeSize;
  return q;
}

struct Outcome {
  bool failed = false;
  std::string bytes;
  std::vector<int> progress;  // bar position after each value
};

inline Outcome Run(const Job& j) {
  Outcome out;
  Geometry g = GeometryOf(j);
  long long N = static_cast<long long>(g.columns) * g.rows;
  for (int row = 0; row < g.rows; ++row) {
    for (int col = 0; col < g.columns; ++col) {
      Node n = MapNodeIndex(j.options, col, row, j.nx, j.ny);
      Square q = SquareOf(j, g, n);
      float value = static_cast<float>(NodeThickness(j.picture, j.scale, q.left, q.top, q.right, q.bottom));
      std::string label;
      if (j.options.inOneCol && j.options.labelsEnable) {
        int px = static_cast<int>(n.x * static_cast<long double>(g.cw) + g.cw * 0.5L);
        int py = static_cast<int>(n.y * static_cast<long double>(g.ch) + g.ch * 0.5L);
        auto l = NodeLabelText(j.options, px, py, g.W, g.H);
        if (!l) {
          out.failed = true;
          return out;
        }
        label = *l;
      }
      if (!j.options.inOneCol && col > 0) out.bytes += "\t";
      out.bytes += label + FourDecimals(value);
      if (j.options.inOneCol) out.bytes += "\r\n";
      long long k = static_cast<long long>(row) * g.columns + col;
      out.progress.push_back(static_cast<int>(k * 100 / N));
    }
    if (!j.options.inOneCol) out.bytes += "\r\n";
  }
  return out;
}

}  // namespace naive
