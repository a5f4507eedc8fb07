/*
 * Turns the pixels of a rectangle into a thickness, through the nearest scale colour and a trimmed
 * mean, or into an average colour. For a thickness, UseScale first brings the search entries and
 * both caches in line with the scale's colours; the kernel then walks the pixels, asks a lookup
 * when the colour changes and hands the outcome to a ThicknessOut. A cache miss falls back to the
 * full search. The caches hold indices and far marks but no thicknesses, so new values under the
 * same colours need no rebuild.
 */
#include "sampling/NodeSampling.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/NumberText.h"
#include "sampling/SamplingKernel.h"

namespace zs {
namespace {

using LD = long double;
using kernel::kWhiteRaw;
using kernel::LoadRaw3;
using kernel::LoadRaw4;
using kernel::RawToColor;

}  // namespace

bool HasScale(const ScaleSnapshot& scale) {
  // The scale must have at least one entry. Top bytes are masked off, so entries that differ only
  // there count as the same colour.
  const TColor first = scale.colours[0] & 0xFFFFFF;
  return std::any_of(scale.colours.begin(), scale.colours.end(),
                     [first](TColor c) { return (c & 0xFFFFFF) != first; });
}

std::string EmptyScaleMessage(const std::string& source) {
  return "the colour scale" + (source.empty() ? std::string() : " of \"" + source + "\"") +
         " is empty: it holds no two different colours";
}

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

RgbEntries::RgbEntries(std::span<const TColor> colours) : size_(static_cast<int>(colours.size())) {
  // Padding entries lie 1000 away in every channel: never nearer than a colour.
  const std::size_t padded = (colours.size() + kBlock - 1) / kBlock * kBlock;
  // The size is rounded up to whole blocks: 16 colours take 16 entries, 17 take 32. A padding
  // entry is at least 745 away per channel, a squared distance of 1665075 against at most 195075
  // between two colours, so its index cannot win.
  red_.assign(padded, 1000);
  green_.assign(padded, 1000);
  blue_.assign(padded, 1000);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    red_[i] = RedOf(colours[i]);
    green_[i] = GreenOf(colours[i]);
    blue_[i] = BlueOf(colours[i]);
  }
}

int NearestRgbIndex(TColor colour, const RgbEntries& entries) {
  // Integer squared distances order the colours exactly as their square roots do.
  // Blocks of kBlock entries go through loops of fixed length, which the compiler
  // unrolls and vectorises: this is the sampling's cache-miss path, hot on noisy
  // pictures. Within a block only the index is carried (a conditional move, no
  // branch to mispredict).
  constexpr int kBlock = RgbEntries::kBlock;
  const int r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
  // Stays 0 when there are no entries, since the loop over blocks then does not run.
  int best = 0;
  int bestDistance = INT_MAX;
  const int padded = static_cast<int>(entries.red_.size());
  for (int first = 0; first < padded; first += kBlock) {
    const int* red = entries.red_.data() + first;
    const int* green = entries.green_.data() + first;
    const int* blue = entries.blue_.data() + first;
    int distance[kBlock];
    for (int i = 0; i < kBlock; ++i) {
      const int dr = r - red[i], dg = g - green[i], db = b - blue[i];
      distance[i] = dr * dr + dg * dg + db * db;
    }
    int local = 0;
    // The strict comparison here and between blocks keeps the lowest index among equal distances.
    for (int i = 1; i < kBlock; ++i)
      if (distance[i] < distance[local]) local = i;
    if (distance[local] < bestDistance) {
      bestDistance = distance[local];
      best = first + local;
    }
  }
  return best;
}

// Splits the scale into channels again on each call; a caller with many colours does better to
// build RgbEntries once and use NearestRgbIndex.
int NearestScaleIndex(TColor colour, const ScaleSnapshot& scale) {
  return NearestRgbIndex(colour, RgbEntries(scale.colours));
}

float NearestScaleValue(TColor colour, const ScaleSnapshot& scale) {
  return scale.values[NearestScaleIndex(colour, scale)];
}

// colourCache_ needs its empty mark written because 0 would read as black with index 0. farCache_
// can start as zeros, which lack its filled bit.
NodeSampler::NodeSampler() : kernel_(std::make_unique<kernel::SamplingKernel>()) {
  colourCache_.fill(kNoEntry);
}
// Defined here, where SamplingKernel is a complete type, as unique_ptr needs for deleting it.
NodeSampler::~NodeSampler() = default;
NodeSampler::NodeSampler(NodeSampler&&) noexcept = default;
NodeSampler& NodeSampler::operator=(NodeSampler&&) noexcept = default;

void NodeSampler::UseScale(const ScaleSnapshot& scale) {
  // The common case, node after node. Values are not compared because the lookups read them from
  // the caller's scale.
  if (scaleKnown_ && scale.colours == scaleColoursAsGiven_) return;
  // Checked before anything is stored, so a refused scale leaves the sampler as it was. Index 255
  // is the largest that fits the cache entry's top 8 bits.
  if (scale.Size() < 1 || scale.Size() > kMaxScaleSize || scale.values.size() != scale.colours.size())
    throw std::invalid_argument("a scale needs 1 to 256 entries, each with a value");
  scaleColoursAsGiven_ = scale.colours;
  bool same = scaleKnown_ && scaleColours_.size() == scale.colours.size();
  for (std::size_t i = 0; i < scale.colours.size() && same; ++i)
    same = scaleColours_[i] == (scale.colours[i] & 0xFFFFFF);
  if (same) return;  // only top bytes changed
  scaleColours_.resize(scale.colours.size());
  for (std::size_t i = 0; i < scale.colours.size(); ++i) scaleColours_[i] = scale.colours[i] & 0xFFFFFF;
  scaleEntries_ = RgbEntries(scaleColours_);
  // Cached indices refer to the old colours and would pick wrong entries of the new scale; the far
  // marks below are dropped for the same reason.
  colourCache_.fill(kNoEntry);
  scaleLab_.clear();
  for (TColor c : scaleColours_) scaleLab_.push_back(SrgbToLab(c));
  farCache_.fill(0);
  scaleKnown_ = true;
}

int NodeSampler::ScaleIndexOfRawSlow(std::uint32_t raw) {
  const int best = NearestRgbIndex(RawToColor(raw), scaleEntries_);
  // Replaces whatever colour held the slot. Raw 0x0000FF with nearest entry 3 is stored as
  // 0x030000FF.
  colourCache_[ColourSlot(raw)] = raw | (static_cast<std::uint32_t>(best) << 24);
  return best;
}

// Holds bare pointers into the sampler and the caller's scale, so it must not outlive the sampling
// call. The kernel copies it, and the copies share one cache.
struct NodeSampler::RgbLookup {
  static constexpr bool kMasks = false;
  static constexpr std::uint32_t kOutsideKey = kWhiteRaw;  // outside counts as white
  NodeSampler* sampler;
  const std::uint32_t* cache;
  const float* values;
  float Value(std::uint32_t raw) const {
    const std::uint32_t entry = cache[ColourSlot(raw)];
    // An empty slot has white's low 24 bits, hence the second test. White at index 255 has that
    // same pattern, so it is searched each time, with the right result.
    if ((entry & 0xFFFFFFu) == raw && entry != kNoEntry) [[likely]]
      return values[entry >> 24];
    return values[sampler->ScaleIndexOfRawSlow(raw)];
  }
  float OutsideValue() const { return Value(kWhiteRaw); }
};

struct NodeSampler::FarRgbLookup : RgbLookup {
  static constexpr bool kCountsFar = true;
  bool Far(std::uint32_t raw) const {
    constexpr std::uint32_t kFilled = 1u << 25;
    const std::uint32_t entry = sampler->farCache_[ColourSlot(raw)];
    // Bit 24, the answer, is left out of the comparison: a far 0x123456 is stored as 0x03123456
    // and compares as 0x02123456. An empty slot lacks bit 25 and so does not pass for black.
    if ((entry & ~(1u << 24)) == (raw | kFilled)) [[likely]]
      return (entry >> 24) & 1u;
    return sampler->FarSlow(raw);
  }
};

bool NodeSampler::FarSlow(std::uint32_t raw) {
  // Searches in CIELAB by itself, since the nearest entry by RGB need not be the nearest by
  // CIEDE2000.
  const bool far = NearestLab(SrgbToLab(RawToColor(raw)), scaleLab_).deltaE > kFarFromScaleDeltaE;
  farCache_[ColourSlot(raw)] = raw | (1u << 25) | (far ? 1u << 24 : 0u);
  return far;
}

namespace {

// The kernel's outcomes as thicknesses, and with kSpread the range the trimming
// leaves (its caller zeroes spreadPerNode: the kernel sets only ranges that are
// not 0); every thickness is written (0 for a node without pixels). The spread is
// a template argument so that the result's own path keeps no test for it.
template <bool kSpread = false>
struct ThicknessOut {
  long double* out;
  FarPixelCount* farTotal = nullptr;
  FarPixelCount* farPerNode = nullptr;
  float* spreadPerNode = nullptr;
  long double& Thickness(int i) { return out[i]; }
  void Counts(int i, int count, int) {
    // The kernel is done with a node without pixels after this call, so its 0 is written here.
    // These lookups mask nothing, so other nodes get a value through Thickness.
    if (count == 0) out[i] = 0;
  }
  bool WantsSpread() const { return kSpread; }
  void Spread(int i, float range) {
    if constexpr (kSpread) spreadPerNode[i] = range;
  }
  void Far(int i, kernel::FarCount c) {
    farTotal->sampled += c.inside;
    farTotal->far += c.far;
    if (farPerNode) farPerNode[i] = FarPixelCount{c.inside, c.far};
  }
};

}  // namespace

long double NodeSampler::NodeThickness(const PictureBuffer& picture, const ScaleSnapshot& scale,
                                       const FieldRect& rect) {
  // Returns before UseScale, so an empty rectangle neither checks the scale nor disturbs the
  // caches.
  if (rect.right < rect.left || rect.bottom < rect.top) return 0;
  UseScale(scale);
  long double thickness = 0;
  ThicknessOut<> out{&thickness, &farTotal_};
  if (countFar_) {
    FarRgbLookup lookup{{this, colourCache_.data(), scale.values.data()}};
    kernel_->Single(picture, rect, lookup, out);
  } else {
    RgbLookup lookup{this, colourCache_.data(), scale.values.data()};
    kernel_->Single(picture, rect, lookup, out);
  }
  return thickness;
}

void NodeSampler::NodeThicknessBatch(const PictureBuffer& picture, const ScaleSnapshot& scale,
                                     const FieldRect* rects, int n, long double* out,
                                     FarPixelCount* farPerNode, float* spreadPerNode) {
  if (n <= 0) return;
  UseScale(scale);
  // Generic over the lookup, so that far counting and spread are chosen once per batch and not per
  // pixel.
  auto run = [&](auto& lookup) {
    if (spreadPerNode) {
      std::fill_n(spreadPerNode, n, 0.0f);
      ThicknessOut<true> sink{out, &farTotal_, farPerNode, spreadPerNode};
      kernel_->Batch(picture, rects, n, lookup, sink);
    } else {
      ThicknessOut<> sink{out, &farTotal_, farPerNode};
      kernel_->Batch(picture, rects, n, lookup, sink);
    }
  };
  if (countFar_) {
    // Nodes without pixels count nothing.
    if (farPerNode) std::fill_n(farPerNode, n, FarPixelCount{});
    FarRgbLookup lookup{{this, colourCache_.data(), scale.values.data()}};
    run(lookup);
  } else {
    // Without far counting the kernel does not call Far, and farPerNode keeps what the caller had
    // in it.
    RgbLookup lookup{this, colourCache_.data(), scale.values.data()};
    run(lookup);
  }
}

// Averages in XYZ and converts the mean back. Positions outside the picture add white and count in
// the divisor.
TColor NodeSampler::NodeAverageColor(const PictureBuffer& picture, const FieldRect& rect) {
  const int count = kernel::PixelCount(rect);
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
    // Adds one by one even for a run of equal pixels: n times the value would round differently in
    // float and could change the resulting colour.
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
      // LoadRaw4 reads one byte past its pixel, so the last pixel of the picture's storage is left
      // for LoadRaw3.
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
  // Starts from the colour the previous call ended with, which saves a conversion when
  // neighbouring nodes share it. This holds across scales, as the conversion does not use them.
  // The initial kNoEntry equals no 24-bit colour, so the first pixel is converted.
  Averager averager{GetSrgbToXyzTables(), averageRaw_, averageXyz_};
  kernel::VisitRect(picture, rect, averager);
  averageRaw_ = averager.lastRaw;
  averageXyz_ = averager.last;
  const LD n = static_cast<LD>(count);
  return XyzToSrgb(static_cast<float>(static_cast<LD>(averager.sumX) / n),
                   static_cast<float>(static_cast<LD>(averager.sumY) / n),
                   static_cast<float>(static_cast<LD>(averager.sumZ) / n));
}

}  // namespace zs
