#pragma once
// The one pass over a node's pixels and the one trimmed mean, shared by the
// program's own sampling (NodeSampler) and the accurate matching (MatchingSampler).
// What a pixel's colour stands for comes from a lookup:
//
//   struct Lookup {
//     static constexpr bool kMasks;            // Value may give NaN: the pixel is left out
//     static constexpr std::uint32_t kOutsideKey;  // run key of positions outside the picture
//     float Value(std::uint32_t raw);          // raw: blue, green, red -> bits 0-7, 8-15, 16-23
//     float OutsideValue();                    // never NaN
//     static constexpr bool kCountsFar;        // optional: count the far pixels
//     bool Far(std::uint32_t raw);             // with kCountsFar: the colour is far
//   };
//
// Only for the colour/ sources; not part of the core's interface.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "sampling/NodeSampling.h"

namespace zs::kernel {

constexpr std::uint32_t kWhiteRaw = 0xFFFFFFu;  // white in memory order as in TColor order

// Pixel count of an inclusive rectangle; 0 for an empty or inverted one.
inline int PixelCount(const FieldRect& r) {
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

// The trimmed mean's first step, the rule behind every result: with more than five
// values and the smallest and largest at different positions, both are set to 0.
// Returns the divisor of the sum.
inline int DropExtremes(float* values, int count, int minIndex, int maxIndex) {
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
void VisitRect(const PictureBuffer& picture, const FieldRect& r, Visitor& visitor) {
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

template <class Lookup>
constexpr bool CountsFar() {
  if constexpr (requires { Lookup::kCountsFar; })
    return Lookup::kCountsFar;
  else
    return false;
}

// The pixels of `rect` inside the picture, and those of them whose colour the
// lookup calls far.
struct FarCount {
  int inside = 0;
  int far = 0;
};

// The far pixels of a rectangle, looked up colour by colour; only for the nodes
// whose pass met a far colour, so out of the way of the others.
template <class Lookup>
[[gnu::noinline]] int CountFarPixels(const PictureBuffer& picture, const FieldRect& rect, Lookup& lookup) {
  struct Counter {
    Lookup& lookup;
    int far = 0;
    std::uint32_t lastRaw = 0xFFFFFFFFu;
    bool lastFar = false;
    void White(int) {}
    void Pixels(const std::uint8_t* p, int n, bool) {
      for (int i = 0; i < n; ++i, p += 3) {
        const std::uint32_t raw = LoadRaw3(p);
        if (raw != lastRaw) {
          lastRaw = raw;
          lastFar = lookup.Far(raw);
        }
        far += lastFar ? 1 : 0;
      }
    }
  } counter{lookup};
  VisitRect(picture, rect, counter);
  return counter.far;
}

template <class Lookup>
[[gnu::always_inline]] inline FarCount CountFar(const PictureBuffer& picture, const FieldRect& rect,
                                                Lookup& lookup, bool anyFar) {
  FarCount c;
  const std::int64_t w = std::min<std::int64_t>(rect.right, picture.Width() - 1) - std::max(rect.left, 0) + 1;
  const std::int64_t h =
      std::min<std::int64_t>(rect.bottom, picture.Height() - 1) - std::max(rect.top, 0) + 1;
  c.inside = w > 0 && h > 0 ? static_cast<int>(w * h) : 0;
  if (anyFar && c.inside > 0) [[unlikely]]
    c.far = CountFarPixels(picture, rect, lookup);
  return c;
}

// What the pass over a node leaves besides the kept values themselves.
struct ValuesPass {
  int kept = 0;        // values stored (the pixels not masked)
  float first = 0;     // value of position 0
  float minValue = 0;  // smallest and largest value
  float maxValue = 0;
  int minIndex = 0;      // first position of the smallest value
  int maxIndex = 0;      // first position of the largest value
  bool uniform = false;  // every value has the bit pattern of the first
};

// A node's pass: the kept values in row order, the first positions of the smallest
// and largest, and whether all have the first one's bit pattern. A pixel of the
// same colour as the one before it has the same value, which was already compared
// with the smallest and largest, so only a change of colour looks anything up and
// compares (Change, the slow path).
template <class Lookup>
class PixelPass {
 public:
  // The lookup is copied: it is a few pointers, and a copy of its own keeps them in
  // registers of the hot loop instead of behind a reference.
  explicit PixelPass(const Lookup& lookup) : lookup_(lookup) {}

  // Fills `out` with the node's kept values; the pass's figures are then in Result().
  void Fill(const PictureBuffer& picture, const FieldRect& rect, float* out) {
    out_ = out;
    any_ = false;
    anyFar_ = false;
    pass_ = ValuesPass{};
    const int width = picture.Width(), height = picture.Height();
    const bool startInside = rect.left >= 0 && rect.top >= 0 && rect.left < width && rect.top < height;
    Run run;
    if (startInside) {
      const std::uint32_t raw = RawOf(picture.ReadPixel(rect.left, rect.top));
      Change(raw, lookup_.Value(raw), 0);
    } else {
      Change(Lookup::kOutsideKey, lookup_.OutsideValue(), 0);
    }
    run.Set(lastKey_, last_);
    const bool inside = startInside && rect.right < width && rect.bottom < height;
    float* o = out_;
    if (inside && !(rect.bottom == height - 1 && rect.right == width - 1)) {
      const int n = rect.right - rect.left + 1;
      const std::size_t stride = picture.RowBytes();
      const std::uint8_t* p = picture.Row(rect.top) + static_cast<std::size_t>(rect.left) * 3;
      for (int y = rect.top; y <= rect.bottom; ++y, p += stride) o = Pixels(p, o, n, false, run);
    } else {
      Visitor visitor{*this, o, run};
      VisitRect(picture, rect, visitor);
      o = visitor.o;
    }
    pass_.kept = static_cast<int>(o - out_);
  }
  const ValuesPass& Result() const { return pass_; }
  // Whether a colour of the node may be far (then CountFar counts them).
  bool AnyFar() const { return anyFar_; }

 private:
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
    bool Masked() const { return Lookup::kMasks && std::isnan(v); }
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

  // A new run of key `key` and value v starts at output position k.
  void Change(std::uint32_t key, float v, int k) {
    lastKey_ = key;
    last_ = v;
    // Every colour of the node passes here at least once: a node without a far
    // colour needs no count of its own.
    if constexpr (CountsFar<Lookup>()) {
      if (!anyFar_ && key <= 0xFFFFFFu) NoteFar(key);
    }
    if constexpr (Lookup::kMasks) {
      if (std::isnan(v)) return;
    }
    if (!any_) {
      any_ = true;
      pass_.first = v;
      firstBits_ = std::bit_cast<std::uint32_t>(v);
      pass_.minValue = pass_.maxValue = v;
      pass_.minIndex = pass_.maxIndex = k;
      pass_.uniform = true;
      return;
    }
    if (v > pass_.maxValue) {
      pass_.maxValue = v;
      pass_.maxIndex = k;
    }
    if (v < pass_.minValue) {
      pass_.minValue = v;
      pass_.minIndex = k;
    }
    if (std::bit_cast<std::uint32_t>(v) != firstBits_) pass_.uniform = false;
  }

  // Out of the hot loop's way: whether this colour is far.
  [[gnu::noinline]] void NoteFar(std::uint32_t key) { anyFar_ = lookup_.Far(key); }

  // One pixel; gives the next output position.
  [[gnu::always_inline]] inline float* Step(std::uint32_t raw, float* o, Run& run) {
    if (raw != run.raw) {
      Change(raw, lookup_.Value(raw), static_cast<int>(o - out_));
      run.Set(raw, last_);
    }
    if (run.Masked()) return o;
    *o = run.v;
    return o + 1;
  }

  // n pixels of one row starting at p, stored from o; gives the next output
  // position. Four pixels at a time are compared with the current colour repeated
  // (12 bytes, all inside the run); the last 1 to 3 pixels are tried as the group of
  // the run's last four. A group that differs goes pixel by pixel. lastIsEnd: the
  // run's last pixel is the last one of the picture's storage, which is read with
  // three single-byte loads.
  [[gnu::always_inline]] inline float* Pixels(const std::uint8_t* p, float* o, int n, bool lastIsEnd,
                                              Run& run) {
    if constexpr (Lookup::kMasks) {
      return PixelsMasked(p, o, n, lastIsEnd, run);
    } else {
      // Every pixel is stored: the values of the tail's group, already stored for
      // the same colour, are simply written again.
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
  }

  // The same where a run may be masked: its pixels are not stored, so the output
  // advances by the kept ones only.
  float* PixelsMasked(const std::uint8_t* p, float* o, int n, bool lastIsEnd, Run& run) {
    int left = n;
    // A run of no pixel colour (outside the picture) matches no pixel: its key's
    // pattern is not a colour's, so the first pixel changes it.
    if (run.raw > 0xFFFFFFu && left > 0) {
      o = Step(left == 1 && lastIsEnd ? LoadRaw3(p) : LoadRaw4(p), o, run);
      p += 3;
      --left;
    }
    while (left >= 4) {
      if (run.Matches4(p)) {
        if (!run.Masked()) {
          run.Store4(o);
          o += 4;
        }
      } else {
        for (int i = 0; i < 4; ++i) o = Step(LoadRaw3(p + 3 * i), o, run);
      }
      p += 12;
      left -= 4;
    }
    if (left > 0 && n >= 4 && run.Matches4(p - 3 * (4 - left))) {
      if (!run.Masked()) o = std::fill_n(o, left, run.v);
      return o;
    }
    for (; left > 0; p += 3, --left) o = Step(left == 1 && lastIsEnd ? LoadRaw3(p) : LoadRaw4(p), o, run);
    return o;
  }

  // VisitRect's visitor for rectangles that reach outside the picture; outside
  // positions are never masked.
  struct Visitor {
    PixelPass& pass;
    float* o;
    Run run;
    void White(int n) {
      if (run.raw != Lookup::kOutsideKey) {
        pass.Change(Lookup::kOutsideKey, pass.lookup_.OutsideValue(), static_cast<int>(o - pass.out_));
        run.Set(Lookup::kOutsideKey, pass.last_);
      }
      std::fill_n(o, n, run.v);
      o += n;
    }
    void Pixels(const std::uint8_t* p, int n, bool lastIsEnd) { o = pass.Pixels(p, o, n, lastIsEnd, run); }
  };

  Lookup lookup_;
  float* out_ = nullptr;
  std::uint32_t lastKey_ = 0;
  float last_ = 0;
  bool any_ = false;
  bool anyFar_ = false;
  std::uint32_t firstBits_ = 0;
  ValuesPass pass_;
};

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

// Nodes whose sums are interleaved.
inline constexpr int kBatchWidth = 8;

void SumsOfGroup(float* const* arrays, int g, int count, float* sums);

// The mean of `count` values summed in order as the float sum is, for a node whose
// float sum overflowed (or became NaN) though every value is finite: summed in double,
// which no count of floats overflows, so the mean is the values' own. The float sum
// stays the rule wherever it is finite, so those results keep their bytes.
[[gnu::noinline]] long double WideMean(const float* values, int count, int divisor);

// Whether every value of the pass is finite (its smallest and largest tell).
inline bool FiniteValues(const ValuesPass& pass) {
  return std::isfinite(pass.minValue) && std::isfinite(pass.maxValue);
}

// The node's thickness from its float sum; the rare sum that is not finite is redone
// wide when the values are finite.
inline long double MeanOfSum(float sum, const float* values, int count, int divisor, bool finiteValues) {
  if (!std::isfinite(sum) && finiteValues) [[unlikely]]
    return WideMean(values, count, divisor);
  return static_cast<long double>(sum) / static_cast<long double>(divisor);
}

// Where the kernel puts each node's outcome:
//
//   struct Out {
//     bool WantsSpread() const;        // whether Spread is wanted
//     long double& Thickness(int i);   // the trimmed mean of the kept values, 0 for none
//     void Counts(int i, int count, int kept);
//     void Spread(int i, float range); // the kept values' range left by the trimming
//     void Far(int i, FarCount count); // with a lookup that counts far pixels
//   };
//
// Thickness and Spread are set only where they are not 0.

// The buffers and the uniform-result cache of the sampling; one per thread.
class SamplingKernel {
 public:
  // The outcome of rects[i] for i = 0 .. n-1: each node's pass, then the trimmed
  // mean, several nodes at a time.
  template <class Lookup, class Out>
  void Batch(const PictureBuffer& picture, const FieldRect* rects, int n, Lookup& lookup, Out& out);

  // The same for one node, without the batch's set-up.
  template <class Lookup, class Out>
  void Single(const PictureBuffer& picture, const FieldRect& rect, Lookup& lookup, Out& out);

 private:
  static constexpr int kUniformCacheBits = 6;
  // Thickness of a node whose values all have one bit pattern: the sequential float
  // sum of the value repeated count times, divided by count.
  struct UniformResult {
    std::uint32_t bits = 0;
    int count = 0;  // 0: empty
    long double thickness = 0;
  };

  long double UniformThickness(float value, int count) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t slot =
        (bits * 0x9E3779B1u + static_cast<std::uint32_t>(count) * 0x85EBCA6Bu) >> (32 - kUniformCacheBits);
    UniformResult& e = uniformResults_[slot];
    if (e.count != count || e.bits != bits) [[unlikely]]
      FillUniform(e, value, count);
    return e.thickness;
  }
  static void FillUniform(UniformResult& e, float value, int count);
  float* Buffer(std::size_t size) {
    if (values_.size() < size) values_.resize(size);
    return values_.data();
  }
  // The range of the values but those at positions a and b (count > 2).
  static float SpreadWithout(float* values, int count, int a, int b);
  // The pass's values made ready for their sum (the trimming); gives the divisor.
  template <class Out>
  static int Trim(float* values, const ValuesPass& pass, int i, Out& out) {
    if (out.WantsSpread()) {
      const bool trimmed = pass.kept > 5 && pass.minIndex != pass.maxIndex;
      out.Spread(i, trimmed ? SpreadWithout(values, pass.kept, pass.minIndex, pass.maxIndex)
                            : pass.maxValue - pass.minValue);
    }
    return DropExtremes(values, pass.kept, pass.minIndex, pass.maxIndex);
  }

  std::vector<float> values_;
  std::array<UniformResult, 1u << kUniformCacheBits> uniformResults_{};
};

template <class Lookup, class Out>
void SamplingKernel::Single(const PictureBuffer& picture, const FieldRect& rect, Lookup& lookup, Out& out) {
  const int count = PixelCount(rect);
  if (count == 0) {
    out.Counts(0, 0, 0);
    return;
  }
  float* values = Buffer(static_cast<std::size_t>(count));
  PixelPass<Lookup> filler(lookup);
  filler.Fill(picture, rect, values);
  const ValuesPass& pass = filler.Result();
  if constexpr (CountsFar<Lookup>()) out.Far(0, CountFar(picture, rect, lookup, filler.AnyFar()));
  out.Counts(0, count, pass.kept);
  if (pass.kept == 0) return;
  if (pass.uniform) {
    out.Thickness(0) = UniformThickness(pass.first, pass.kept);
    return;
  }
  const int divisor = Trim(values, pass, 0, out);
  float sum = 0.0f;
  for (int k = 0; k < pass.kept; ++k) sum += values[k];
  out.Thickness(0) = MeanOfSum(sum, values, pass.kept, divisor, FiniteValues(pass));
}

template <class Lookup, class Out>
void SamplingKernel::Batch(const PictureBuffer& picture, const FieldRect* rects, int n, Lookup& lookup,
                           Out& out) {
  // Chunks of up to kChunkNodes nodes (fewer when their values would pass
  // kChunkValues): the pass over every node of the chunk, then the sums of the
  // nodes that are not uniform, kBatchWidth at a time among equal kept counts.
  constexpr int kChunkNodes = 64;
  constexpr std::size_t kChunkValues = 32768;
  int counts[kChunkNodes];  // pixels, then kept values
  std::size_t offsets[kChunkNodes];
  int divisors[kChunkNodes];
  int pending[kChunkNodes];
  bool finite[kChunkNodes];  // the node's values are all finite
  PixelPass<Lookup> filler(lookup);
  for (int start = 0; start < n;) {
    int chunk = 0;
    std::size_t total = 0;
    while (start + chunk < n && chunk < kChunkNodes && (chunk == 0 || total < kChunkValues)) {
      counts[chunk] = PixelCount(rects[start + chunk]);
      offsets[chunk] = total;
      total += static_cast<std::size_t>(counts[chunk]);
      ++chunk;
    }
    float* const buffer = Buffer(total);

    int pendingCount = 0;
    for (int j = 0; j < chunk; ++j) {
      const int count = counts[j];
      if (count == 0) {
        out.Counts(start + j, 0, 0);
        continue;
      }
      float* values = buffer + offsets[j];
      filler.Fill(picture, rects[start + j], values);
      const ValuesPass& pass = filler.Result();
      if constexpr (CountsFar<Lookup>())
        out.Far(start + j, CountFar(picture, rects[start + j], lookup, filler.AnyFar()));
      out.Counts(start + j, count, pass.kept);
      counts[j] = pass.kept;
      if (pass.kept == 0) continue;
      if (pass.uniform) {
        out.Thickness(start + j) = UniformThickness(pass.first, pass.kept);
        continue;
      }
      divisors[j] = Trim(values, pass, start + j, out);
      finite[j] = FiniteValues(pass);
      pending[pendingCount++] = j;
    }

    // Groups of equal kept count, taken in order; a node already summed is -1.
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
        out.Thickness(start + group[i]) =
            MeanOfSum(sums[i], arrays[i], count, divisors[group[i]], finite[group[i]]);
    }
    start += chunk;
  }
}

}  // namespace zs::kernel
