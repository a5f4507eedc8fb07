#include "colour/NodeSampling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/NumberText.h"

namespace zs {
namespace {

using LD = long double;

constexpr std::uint32_t kWhiteRaw = 0xFFFFFFu;  // white in memory order as in TColor order

// Pixel count of an inclusive rectangle; 0 for an empty or inverted one.
int PixelCount(const NodeRect& r) {
  const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left + 1;
  const std::int64_t h = static_cast<std::int64_t>(r.bottom) - r.top + 1;
  if (w <= 0 || h <= 0) return 0;
  const std::int64_t count = w * h;
  if (count > INT32_MAX) throw std::length_error("node rectangle has too many pixels");
  return static_cast<int>(count);
}

// A pixel's three bytes (blue, green, red) as one number; reads four bytes, so the
// pixel must not be the last one of the picture's storage.
inline std::uint32_t LoadRaw4(const std::uint8_t* p) {
  static_assert(std::endian::native == std::endian::little);
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v & 0xFFFFFFu;
}

inline std::uint32_t LoadRaw3(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16);
}

// Memory order (blue low) to TColor order (red low); the same swap goes back.
inline TColor RawToColor(std::uint32_t raw) {
  return static_cast<TColor>(((raw & 0xFFu) << 16) | (raw & 0xFF00u) | ((raw >> 16) & 0xFFu));
}

inline std::uint32_t RawOf(TColor colour) {
  return static_cast<std::uint32_t>(RawToColor(static_cast<std::uint32_t>(colour)));
}

// Three pixels of the colour `raw`, as the 8 and the next 4 bytes read from memory.
inline std::uint64_t Pattern8(std::uint32_t raw) {
  const std::uint64_t r = raw;
  return r | (r << 24) | (r << 48);
}
inline std::uint32_t Pattern4(std::uint32_t raw) { return (raw >> 16) | (raw << 8); }

// The trimmed mean's first step: with more than five values and the smallest and
// largest at different positions, both are set to 0. Returns the divisor of the sum.
int DropExtremes(float* values, int count, int minIndex, int maxIndex) {
  if (count <= 5 || minIndex == maxIndex) return count;
  values[minIndex] = 0;
  values[maxIndex] = 0;
  return count - 2;
}

// Visits a non-empty rectangle in row order as runs: visitor.White(n) for n
// positions outside the picture, visitor.Pixels(p, n, lastIsEnd) for n pixels of the
// picture starting at p; lastIsEnd tells that the run's last pixel is the last one of
// the picture's storage.
template <class Visitor>
void VisitRect(const PictureBuffer& picture, const NodeRect& r, Visitor& visitor) {
  const std::int64_t width = picture.Width();
  const std::int64_t height = picture.Height();
  const std::int64_t left = r.left;
  const std::int64_t right = r.right;
  const int rowCount = static_cast<int>(right - left + 1);
  // Columns: [left, x0) outside, [x0, x1] inside, (x1, right] outside.
  const std::int64_t x0 = std::clamp<std::int64_t>(left, 0, width);
  const std::int64_t x1 = std::clamp<std::int64_t>(right, -1, width - 1);
  const bool hasInside = x0 <= x1 && x0 < width && x1 >= 0;
  const int outsideLeft = hasInside ? static_cast<int>(x0 - left) : rowCount;
  const int inside = hasInside ? static_cast<int>(x1 - x0 + 1) : 0;
  const int outsideRight = rowCount - outsideLeft - inside;
  for (std::int64_t y = r.top; y <= r.bottom; ++y) {
    if (y < 0 || y >= height || !hasInside) {
      visitor.White(rowCount);
      continue;
    }
    if (outsideLeft > 0) visitor.White(outsideLeft);
    visitor.Pixels(picture.Row(static_cast<int>(y)) + x0 * 3, inside, y == height - 1 && x1 == width - 1);
    if (outsideRight > 0) visitor.White(outsideRight);
  }
}

}  // namespace

ScaleSnapshot ReadScale(std::span<const TColor> colours, std::span<const std::string> texts) {
  ScaleSnapshot scale(static_cast<int>(colours.size()));
  for (std::size_t i = 0; i < colours.size(); ++i) {
    scale.colours[i] = colours[i];
    scale.values[i] = i < texts.size() ? static_cast<float>(StrToFloatDef(texts[i], 0)) : 0.0f;
  }
  return scale;
}

double ColorDistance(TColor a, TColor b) {
  const int dr = RedOf(a) - RedOf(b);
  const int dg = GreenOf(a) - GreenOf(b);
  const int db = BlueOf(a) - BlueOf(b);
  return std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
}

int NearestRgbIndex(TColor colour, std::span<const TColor> colours) {
  // Integer squared distances order the colours exactly as their square roots do.
  const int r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
  int best = 0;
  int bestDistance = 0;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const int dr = r - RedOf(colours[i]);
    const int dg = g - GreenOf(colours[i]);
    const int db = b - BlueOf(colours[i]);
    const int d = dr * dr + dg * dg + db * db;
    if (i == 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

float NearestScaleValue(TColor colour, const ScaleSnapshot& scale) {
  return scale.values[NearestScaleIndex(colour, scale)];
}

NodeSampler::NodeSampler() { colourCache_.fill(kNoEntry); }

void NodeSampler::UseScale(const ScaleSnapshot& scale) {
  if (scaleKnown_ && scale.colours == scaleColoursAsGiven_) return;
  if (scale.Size() < 1 || scale.Size() > kMaxScaleSize || scale.values.size() != scale.colours.size())
    throw std::invalid_argument("a scale needs 1 to 256 entries, each with a value");
  scaleColoursAsGiven_ = scale.colours;
  bool same = scaleKnown_ && scaleColours_.size() == scale.colours.size();
  for (std::size_t i = 0; i < scale.colours.size() && same; ++i)
    same = scaleColours_[i] == (scale.colours[i] & 0xFFFFFF);
  if (same) return;  // only top bytes changed
  scaleColours_.resize(scale.colours.size());
  for (std::size_t i = 0; i < scale.colours.size(); ++i) scaleColours_[i] = scale.colours[i] & 0xFFFFFF;
  colourCache_.fill(kNoEntry);
  scaleKnown_ = true;
}

int NodeSampler::ScaleIndexOfRawSlow(std::uint32_t raw) {
  const int best = NearestRgbIndex(RawToColor(raw), scaleColours_);
  colourCache_[ColourSlot(raw)] = raw | (static_cast<std::uint32_t>(best) << 24);
  return best;
}

float* NodeSampler::Buffer(std::size_t size) {
  if (values_.size() < size) values_.resize(size);
  return values_.data();
}

long double NodeSampler::UniformThickness(float value, int count) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t slot =
      (bits * 0x9E3779B1u + static_cast<std::uint32_t>(count) * 0x85EBCA6Bu) >> (32 - kUniformCacheBits);
  UniformResult& e = uniformResults_[slot];
  if (e.count != count || e.bits != bits) {
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) sum += value;
    e.bits = bits;
    e.count = count;
    e.thickness = static_cast<LD>(sum) / static_cast<LD>(count);
  }
  return e.thickness;
}

// A node's first pass: the values in row order, the first positions of the smallest
// and largest value, and whether all values have the first one's bit pattern.
// A pixel of the same colour as the one before it has the same value, which was
// already compared with the smallest and largest, so only a change of colour looks
// anything up and compares (Change, the slow path).
struct NodeSampler::Filler {
  using Pass = ValuesPass;
  Filler(NodeSampler& s, const float* v, float* o) : sampler(s), values(v), out(o) {}
  NodeSampler& sampler;
  const float* values;
  float* out;
  std::uint32_t lastRaw = 0;
  float last = 0;
  float minValue = 0, maxValue = 0;
  std::uint32_t firstBits = 0;
  Pass pass;

  void Change(std::uint32_t raw, int k) {
    lastRaw = raw;
    const float v = values[sampler.ScaleIndexOfRaw(raw)];
    last = v;
    if (k == 0) {
      pass.first = v;
      firstBits = std::bit_cast<std::uint32_t>(v);
      minValue = maxValue = v;
      pass.uniform = true;
      return;
    }
    if (v > maxValue) {
      maxValue = v;
      pass.maxIndex = k;
    }
    if (v < minValue) {
      minValue = v;
      pass.minIndex = k;
    }
    if (std::bit_cast<std::uint32_t>(v) != firstBits) pass.uniform = false;
  }

  // The run state lives in locals of the loops (the stores to `out` could otherwise
  // alias the members): the current colour, its value and its 12-byte pattern.
  struct Run {
    std::uint32_t raw;
    float v;
    std::uint64_t pattern8;
    std::uint32_t pattern4;
    void Set(std::uint32_t r, float value) {
      raw = r;
      v = value;
      pattern8 = Pattern8(r);
      pattern4 = Pattern4(r);
    }
    bool Matches4(const std::uint8_t* p) const {
      std::uint64_t a;
      std::uint32_t b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 4);
      return ((a ^ pattern8) | (b ^ pattern4)) == 0;
    }
    void Store4(float* o) const {
      const float four[4] = {v, v, v, v};
      std::memcpy(o, four, sizeof four);
    }
  };

  [[gnu::always_inline]] inline void Step(std::uint32_t raw, float* o, Run& run) {
    if (raw != run.raw) {
      Change(raw, static_cast<int>(o - out));
      run.Set(raw, last);
    }
    *o = run.v;
  }

  // n pixels of one row starting at p, stored from o. Four pixels at a time are
  // compared with the current colour repeated (12 bytes, all inside the run); the
  // last 1 to 3 pixels are tried as the group of the run's last four, which
  // rewrites only values already stored for that same colour. A group that differs
  // goes pixel by pixel. lastIsEnd: the run's last pixel is the last one of the
  // picture's storage, which is read with three single-byte loads.
  [[gnu::always_inline]] inline float* Pixels(const std::uint8_t* p, float* o, int n, bool lastIsEnd,
                                              Run& run) {
    float* const end = o + n;
    if (n >= 4) {
      while (end - o >= 4) {
        if (run.Matches4(p)) [[likely]] {
          run.Store4(o);
        } else {
          for (int i = 0; i < 4; ++i) Step(LoadRaw3(p + 3 * i), o + i, run);
        }
        o += 4;
        p += 12;
      }
      const int rest = static_cast<int>(end - o);
      if (rest > 0 && run.Matches4(p - 3 * (4 - rest))) {
        run.Store4(end - 4);
        return end;
      }
    }
    for (; o < end; p += 3, ++o) Step(lastIsEnd && o + 1 == end ? LoadRaw3(p) : LoadRaw4(p), o, run);
    return end;
  }

  // VisitRect's visitor for rectangles that reach outside the picture.
  struct Visitor {
    Filler& filler;
    float* o;
    Run run;
    void White(int n) {
      if (run.raw != kWhiteRaw) {
        filler.Change(kWhiteRaw, static_cast<int>(o - filler.out));
        run.Set(kWhiteRaw, filler.last);
      }
      std::fill_n(o, n, run.v);
      o += n;
    }
    void Pixels(const std::uint8_t* p, int n, bool lastIsEnd) { o = filler.Pixels(p, o, n, lastIsEnd, run); }
  };

  Pass Fill(const PictureBuffer& picture, const NodeRect& rect) {
    Change(RawOf(picture.ReadPixel(rect.left, rect.top)), 0);  // position 0
    Run run;
    run.Set(lastRaw, last);
    const int width = picture.Width(), height = picture.Height();
    const bool inside = rect.left >= 0 && rect.top >= 0 && rect.right < width && rect.bottom < height;
    if (inside && !(rect.bottom == height - 1 && rect.right == width - 1)) {
      const int n = rect.right - rect.left + 1;
      float* o = out;
      const std::size_t stride = picture.RowBytes();
      const std::uint8_t* p = picture.Row(rect.top) + static_cast<std::size_t>(rect.left) * 3;
      for (int y = rect.top; y <= rect.bottom; ++y, p += stride) o = Pixels(p, o, n, false, run);
    } else {
      Visitor visitor{*this, out, run};
      VisitRect(picture, rect, visitor);
    }
    return pass;
  }
};

NodeSampler::ValuesPass NodeSampler::FillValues(const PictureBuffer& picture, const float* values,
                                                const NodeRect& rect, float* out) {
  Filler filler(*this, values, out);
  return filler.Fill(picture, rect);
}

long double NodeSampler::NodeThickness(const PictureBuffer& picture, const ScaleSnapshot& scale,
                                       const NodeRect& rect) {
  const int count = PixelCount(rect);
  if (count == 0) return 0;
  UseScale(scale);
  float* values = Buffer(static_cast<std::size_t>(count));
  const ValuesPass pass = FillValues(picture, scale.values.data(), rect, values);
  if (pass.uniform) return UniformThickness(pass.first, count);
  const int divisor = DropExtremes(values, count, pass.minIndex, pass.maxIndex);
  float sum = 0.0f;
  for (int k = 0; k < count; ++k) sum += values[k];
  return static_cast<LD>(sum) / static_cast<LD>(divisor);
}

namespace {

// Sequential float sums of G arrays of the same length, interleaved so that the G
// dependency chains overlap; each array is still summed in its own order.
template <int G>
void InterleavedSums(float* const* arrays, int count, float* sums) {
  float s[G];
  const float* a[G];
#pragma GCC unroll 8
  for (int j = 0; j < G; ++j) {
    s[j] = 0.0f;
    a[j] = arrays[j];
  }
  for (int k = 0; k < count; ++k) {
#pragma GCC unroll 8
    for (int j = 0; j < G; ++j) s[j] += a[j][k];
  }
#pragma GCC unroll 8
  for (int j = 0; j < G; ++j) sums[j] = s[j];
}

void SumsOfGroup(float* const* arrays, int g, int count, float* sums) {
  switch (g) {
    case 1:
      InterleavedSums<1>(arrays, count, sums);
      break;
    case 2:
      InterleavedSums<2>(arrays, count, sums);
      break;
    case 3:
      InterleavedSums<3>(arrays, count, sums);
      break;
    case 4:
      InterleavedSums<4>(arrays, count, sums);
      break;
    case 5:
      InterleavedSums<5>(arrays, count, sums);
      break;
    case 6:
      InterleavedSums<6>(arrays, count, sums);
      break;
    case 7:
      InterleavedSums<7>(arrays, count, sums);
      break;
    default:
      InterleavedSums<8>(arrays, count, sums);
      break;
  }
}

}  // namespace

void NodeSampler::NodeThicknessBatch(const PictureBuffer& picture, const ScaleSnapshot& scale,
                                     const NodeRect* rects, int n, long double* out) {
  if (n <= 0) return;
  UseScale(scale);
  // Chunks of up to kChunkNodes nodes (fewer when their values would pass
  // kChunkValues): the first pass of every node of the chunk, then the sums of the
  // nodes that are not uniform, kBatchWidth at a time among equal pixel counts.
  constexpr int kChunkNodes = 64;
  constexpr std::size_t kChunkValues = 32768;
  int counts[kChunkNodes];
  std::size_t offsets[kChunkNodes];
  int divisors[kChunkNodes];
  int pending[kChunkNodes];
  for (int start = 0; start < n;) {
    int chunk = 0;
    std::size_t total = 0;
    while (start + chunk < n && chunk < kChunkNodes && (chunk == 0 || total < kChunkValues)) {
      counts[chunk] = PixelCount(rects[start + chunk]);
      offsets[chunk] = total;
      total += static_cast<std::size_t>(counts[chunk]);
      ++chunk;
    }
    float* buffer = Buffer(total);

    int pendingCount = 0;
    for (int j = 0; j < chunk; ++j) {
      const int count = counts[j];
      long double& result = out[start + j];
      if (count == 0) {
        result = 0;
        continue;
      }
      float* values = buffer + offsets[j];
      const ValuesPass pass = FillValues(picture, scale.values.data(), rects[start + j], values);
      if (pass.uniform) {
        result = UniformThickness(pass.first, count);
        continue;
      }
      divisors[j] = DropExtremes(values, count, pass.minIndex, pass.maxIndex);
      pending[pendingCount++] = j;
    }

    // Groups of equal pixel count, taken in order; a node already summed is -1.
    for (int a = 0; a < pendingCount; ++a) {
      if (pending[a] < 0) continue;
      const int count = counts[pending[a]];
      int group[kBatchWidth] = {};
      float* arrays[kBatchWidth] = {};
      int g = 0;
      for (int b = a; b < pendingCount && g < kBatchWidth; ++b) {
        if (pending[b] < 0 || counts[pending[b]] != count) continue;
        group[g] = pending[b];
        arrays[g] = buffer + offsets[pending[b]];
        pending[b] = -1;
        ++g;
      }
      float sums[kBatchWidth] = {};
      SumsOfGroup(arrays, g, count, sums);
      for (int i = 0; i < g; ++i)
        out[start + group[i]] = static_cast<LD>(sums[i]) / static_cast<LD>(divisors[group[i]]);
    }
    start += chunk;
  }
}

TColor NodeSampler::NodeAverageColor(const PictureBuffer& picture, const NodeRect& rect) {
  const int count = PixelCount(rect);
  if (count == 0) return clBlack;
  struct Averager {
    const SrgbToXyzTables& tables;
    std::uint32_t lastRaw;
    XyzColor last;
    float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;

    void Change(std::uint32_t raw) {
      lastRaw = raw;
      SrgbToXyz(tables, RawToColor(raw), last);
    }
    void Add(int n) {
      for (int i = 0; i < n; ++i) {
        sumX += last.X;
        sumY += last.Y;
        sumZ += last.Z;
      }
    }
    void White(int n) {
      if (lastRaw != kWhiteRaw) Change(kWhiteRaw);
      Add(n);
    }
    void Pixels(const std::uint8_t* p, int n, bool lastIsEnd) {
      const int fast = lastIsEnd ? n - 1 : n;
      for (int i = 0; i < fast; ++i, p += 3) {
        const std::uint32_t raw = LoadRaw4(p);
        if (raw != lastRaw) Change(raw);
        Add(1);
      }
      if (lastIsEnd) {
        const std::uint32_t raw = LoadRaw3(p);
        if (raw != lastRaw) Change(raw);
        Add(1);
      }
    }
  };
  Averager averager{GetSrgbToXyzTables(), averageRaw_, averageXyz_};
  VisitRect(picture, rect, averager);
  averageRaw_ = averager.lastRaw;
  averageXyz_ = averager.last;
  const LD n = static_cast<LD>(count);
  return XyzToSrgb(static_cast<float>(static_cast<LD>(averager.sumX) / n),
                   static_cast<float>(static_cast<LD>(averager.sumY) / n),
                   static_cast<float>(static_cast<LD>(averager.sumZ) / n));
}

}  // namespace zs
