/*
 * Finds the scale entry nearest to a colour by RGB distance and uses it to compute node
 * thicknesses, and averages a node's colours in XYZ. NodeThicknessBatch first brings the colour
 * cache in line with the scale, then hands the sampling kernel a lookup that goes from pixel to
 * entry to value. The cache holds entry numbers and not values, so it lasts as long as the scale's
 * colours do. Sampling and averaging both change the sampler's stored state, so calls on one
 * object must not overlap.
 */
#include "colour/NodeSampling.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/NumberText.h"
#include "colour/SamplingKernel.h"

namespace zs {
namespace {

using LD = long double;
using kernel::kWhiteRaw;
using kernel::LoadRaw3;
using kernel::LoadRaw4;
using kernel::RawToColor;

}  // namespace

// The colours decide the size. With three colours and two texts the third value is 0, and extra
// texts are ignored; 0 is also the fallback given for text that does not parse.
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

namespace {

// Squared RGB distances of `colour` to n entries, 1 <= n <= kBlock (n = kBlock
// lets the compiler unroll and vectorise the loop), and the first nearest of them.
template <std::size_t kBlock>
[[gnu::always_inline]] inline void NearestInBlock(int r, int g, int b, const TColor* c, std::size_t n,
                                                  std::size_t first, int& best, int& bestDistance) {
  int distance[kBlock];  // not initialised: only the first n are written and read
  for (std::size_t i = 0; i < n; ++i) {
    const int dr = r - RedOf(c[i]), dg = g - GreenOf(c[i]), db = b - BlueOf(c[i]);
    distance[i] = dr * dr + dg * dg + db * db;
  }
  // The index alone is carried (a conditional move, no branch to mispredict).
  std::size_t local = 0;
  // Strict here and in the comparison with bestDistance below, so the lowest index wins a tie both
  // within a block and between blocks. n must be at least 1, as distance[0] is read regardless.
  for (std::size_t i = 1; i < n; ++i)
    if (distance[i] < distance[local]) local = i;
  if (distance[local] < bestDistance) {
    bestDistance = distance[local];
    best = static_cast<int>(first + local);
  }
}

}  // namespace

// An empty span gives 0, which is then no valid index, so callers must make sure there is an
// entry.
int NearestRgbIndex(TColor colour, std::span<const TColor> colours) {
  // Integer squared distances order the colours exactly as their square roots do.
  // Blocks of 16 entries go through a loop of fixed length, which the compiler
  // vectorises: this is the sampling's cache-miss path, hot on noisy pictures.
  const int r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
  constexpr std::size_t kBlock = 16;
  int best = 0;
  int bestDistance = INT_MAX;  // above any distance (at most 3 * 255 * 255)
  std::size_t first = 0;
  // With 40 entries, two blocks start at 0 and 16, and the last 8 entries go through the call
  // below from 32.
  for (; first + kBlock <= colours.size(); first += kBlock)
    NearestInBlock<kBlock>(r, g, b, colours.data() + first, kBlock, first, best, bestDistance);
  if (first < colours.size())
    NearestInBlock<kBlock>(r, g, b, colours.data() + first, colours.size() - first, first, best, bestDistance);
  return best;
}

float NearestScaleValue(TColor colour, const ScaleSnapshot& scale) {
  return scale.values[NearestScaleIndex(colour, scale)];
}

NodeSampler::NodeSampler() : kernel_(std::make_unique<kernel::SamplingKernel>()) { colourCache_.fill(kNoEntry); }
// The destructor and the moves are defined where SamplingKernel is a complete type, which
// unique_ptr needs in order to delete it.
NodeSampler::~NodeSampler() = default;
NodeSampler::NodeSampler(NodeSampler&&) noexcept = default;
NodeSampler& NodeSampler::operator=(NodeSampler&&) noexcept = default;

// Must run before any cached lookup for a scale. A change of values alone keeps the cache, because
// the values are read from the caller's scale each time.
void NodeSampler::UseScale(const ScaleSnapshot& scale) {
  if (scaleKnown_ && scale.colours == scaleColoursAsGiven_) return;
  // An entry number has to fit the top byte of a cache word, hence at most 256 entries. The check
  // comes before any member is changed, so a refused scale leaves the sampler as it was.
  if (scale.Size() < 1 || scale.Size() > kMaxScaleSize || scale.values.size() != scale.colours.size())
    throw std::invalid_argument("a scale needs 1 to 256 entries, each with a value");
  scaleColoursAsGiven_ = scale.colours;
  bool same = scaleKnown_ && scaleColours_.size() == scale.colours.size();
  for (std::size_t i = 0; i < scale.colours.size() && same; ++i)
    same = scaleColours_[i] == (scale.colours[i] & 0xFFFFFF);
  if (same) return;  // only top bytes changed
  scaleColours_.resize(scale.colours.size());
  for (std::size_t i = 0; i < scale.colours.size(); ++i) scaleColours_[i] = scale.colours[i] & 0xFFFFFF;
  // Cached numbers refer to the old colours and would pick wrong entries in the new scale.
  colourCache_.fill(kNoEntry);
  scaleKnown_ = true;
}

// Packs key and answer into one word: raw 0x0000FF with entry 5 is stored as 0x050000FF. raw must
// have an empty top byte, or it would mix with the entry number.
int NodeSampler::ScaleIndexOfRawSlow(std::uint32_t raw) {
  const int best = NearestRgbIndex(RawToColor(raw), scaleColours_);
  colourCache_[ColourSlot(raw)] = raw | (static_cast<std::uint32_t>(best) << 24);
  return best;
}

// The lookup that the kernel calls for pixel values. It borrows the sampler and the scale's
// values, so both must outlive the batch.
struct NodeSampler::RgbLookup {
  static constexpr bool kMasks = false;
  static constexpr std::uint32_t kOutsideKey = kWhiteRaw;  // outside counts as white
  NodeSampler& sampler;
  const float* values;
  float Value(std::uint32_t raw) { return values[sampler.ScaleIndexOfRaw(raw)]; }
  float OutsideValue() { return Value(kWhiteRaw); }
};

long double NodeSampler::NodeThickness(const PictureBuffer& picture, const ScaleSnapshot& scale,
                                       const NodeRect& rect) {
  long double thickness = 0;
  NodeThicknessBatch(picture, scale, &rect, 1, &thickness);
  return thickness;
}

void NodeSampler::NodeThicknessBatch(const PictureBuffer& picture, const ScaleSnapshot& scale,
                                     const NodeRect* rects, int n, long double* out) {
  if (n <= 0) return;
  UseScale(scale);
  // Built after UseScale, so that the entry numbers it gets belong to the same scale as the values
  // it points to.
  RgbLookup lookup{*this, scale.values.data()};
  kernel_->Batch(picture, rects, n, lookup, false,
                 [out](int i, const kernel::NodeOutcome& node) { out[i] = node.thickness; });
}

TColor NodeSampler::NodeAverageColor(const PictureBuffer& picture, const NodeRect& rect) {
  const int count = kernel::PixelCount(rect);
  if (count == 0) return clBlack;
  struct Averager {
    const SrgbToXyzTables& tables;
    std::uint32_t lastRaw;
    XyzColor last;
    float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;

    // lastRaw and last must change together: the pair saves the conversion while neighbouring
    // pixels share a colour, and is kept in the sampler for the next node.
    void Change(std::uint32_t raw) {
      lastRaw = raw;
      SrgbToXyz(tables, RawToColor(raw), last);
    }
    // Adds one pixel at a time, since a float sum rounds at each step and n times the colour could
    // give another result.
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
      // With n = 5 and lastIsEnd set, four pixels go through LoadRaw4 and the fifth through
      // LoadRaw3, with p already moved on to it.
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
  kernel::VisitRect(picture, rect, averager);
  averageRaw_ = averager.lastRaw;
  averageXyz_ = averager.last;
  const LD n = static_cast<LD>(count);
  return XyzToSrgb(static_cast<float>(static_cast<LD>(averager.sumX) / n),
                   static_cast<float>(static_cast<LD>(averager.sumY) / n),
                   static_cast<float>(static_cast<LD>(averager.sumZ) / n));
}

}  // namespace zs
