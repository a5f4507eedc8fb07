#pragma once
// Sampling of a picture rectangle: average colour and trimmed-mean thickness
// against the colour scale of N entries.
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/FieldRect.h"
#include "base/PictureBuffer.h"
#include "colour/Ciede2000.h"
#include "colour/Colorproc.h"

namespace zs {

// A scale has 2 to 256 entries (the nearest-colour cache keeps an entry's index in
// 8 bits); 16 is the count of a configuration that names none.
inline constexpr int kMinScaleSize = 2;
inline constexpr int kMaxScaleSize = 256;
inline constexpr int kDefaultScaleSize = 16;

// The colour scale as one node's calculation sees it: colours[i] stands for
// values[i]; both have the same size. A default snapshot has 16 black entries of 0.
struct ScaleSnapshot {
  ScaleSnapshot() : ScaleSnapshot(kDefaultScaleSize) {}
  explicit ScaleSnapshot(int count)
      : colours(static_cast<std::size_t>(count), TColor{0}), values(static_cast<std::size_t>(count), 0.0f) {}

  int Size() const { return static_cast<int>(colours.size()); }

  std::vector<TColor> colours;
  std::vector<float> values;
};

// The snapshot of a scale held as colours and thickness texts (one per colour;
// missing texts read as 0): each text converted with a point as decimal separator
// (0 when it is not a number), stored as float. A number beyond the float range is
// stored as an infinity, which fails a run.
ScaleSnapshot ReadScale(std::span<const TColor> colours, std::span<const std::string> texts);

// Whether the scale holds two different colours: one that does not (every entry
// white, as a fresh configuration has) gives nothing but one value everywhere.
bool HasScale(const ScaleSnapshot& scale);
// Why such a scale is refused, naming where it came from when `source` is given
// ("the colour scale of \"a.cfg\" is empty: it holds no two different colours").
std::string EmptyScaleMessage(const std::string& source = {});

// The CIEDE2000 distance beyond which a colour is far from every scale colour:
// isolines, labels, background, or colours the scale lacks.
inline constexpr double kFarFromScaleDeltaE = 5.0;

// Pixels inside the picture that the sampling saw, and those of them far from every
// scale colour (farther than kFarFromScaleDeltaE).
struct FarPixelCount {
  std::int64_t sampled = 0;
  std::int64_t far = 0;
  FarPixelCount& operator+=(const FarPixelCount& o) {
    sampled += o.sampled;
    far += o.far;
    return *this;
  }
  // Share of far pixels in percent; 0 when nothing was sampled.
  double Percent() const {
    return sampled == 0 ? 0.0 : 100.0 * static_cast<double>(far) / static_cast<double>(sampled);
  }
};

// Euclidean RGB distance of the low three bytes.
double ColorDistance(TColor a, TColor b);

// Colours split into their channels for the nearest-colour search, padded to a
// whole number of blocks of kBlock (the padding far from every colour).
class RgbEntries {
 public:
  static constexpr int kBlock = 16;
  RgbEntries() = default;
  explicit RgbEntries(std::span<const TColor> colours);
  int Size() const { return size_; }

 private:
  friend int NearestRgbIndex(TColor colour, const RgbEntries& entries);
  int size_ = 0;
  std::vector<int> red_, green_, blue_;
};

// Index of the nearest entry by RGB distance (lowest index among equals; 0 for
// none). The one RGB search of the program: the sampling's cache, the matcher and
// the cursor readout all come here.
int NearestRgbIndex(TColor colour, const RgbEntries& entries);

// Index of the nearest scale colour by RGB distance (lowest index among equals).
int NearestScaleIndex(TColor colour, const ScaleSnapshot& scale);

// Thickness of the nearest scale colour (lowest index among equals).
float NearestScaleValue(TColor colour, const ScaleSnapshot& scale);

namespace kernel {
class SamplingKernel;
}

// Holds the reusable buffers and lookup caches of the sampling; one per thread.
//
// An empty or inverted rectangle (right < left or bottom < top) gives 0 from
// NodeThickness and black from NodeAverageColor. A rectangle whose pixel count does
// not fit a 32-bit signed integer throws std::length_error.
//
// NodeThickness gives an infinite or NaN value when a node meets an infinite scale
// value; callers that must not pass such a value on check the result. A float sum
// of finite values that overflows is redone in double, so the mean is right.
class NodeSampler {
 public:
  NodeSampler();
  ~NodeSampler();
  NodeSampler(NodeSampler&&) noexcept;
  NodeSampler& operator=(NodeSampler&&) noexcept;

  TColor NodeAverageColor(const PictureBuffer& picture, const FieldRect& rect);
  long double NodeThickness(const PictureBuffer& picture, const ScaleSnapshot& scale, const FieldRect& rect);

  // out[i] = NodeThickness(picture, scale, rects[i]) for i = 0 .. n-1, bit for bit,
  // computed several nodes at a time (faster than n single calls). With the far
  // count on, farPerNode[i] (when given) gets node i's count. spreadPerNode[i]
  // (when given) gets the range of node i's values that the trimmed mean keeps (0
  // for a node of one value or without pixels), as MatchingSampler's spread.
  void NodeThicknessBatch(const PictureBuffer& picture, const ScaleSnapshot& scale, const FieldRect* rects,
                          int n, long double* out, FarPixelCount* farPerNode = nullptr,
                          float* spreadPerNode = nullptr);

  // From now on (or no longer), NodeThickness and NodeThicknessBatch also count the
  // pixels they sample inside the picture and those far from every scale colour: the masked-pixel
  // view's rule with the tolerance off. A lookup per change of colour, cached per
  // colour, and a second look only at the nodes that hold a far colour. The counts
  // add up in FarPixels().
  void CountFarPixels(bool on) { countFar_ = on; }
  const FarPixelCount& FarPixels() const { return farTotal_; }

 private:
  // Direct-mapped cache of nearest scale indices, keyed by the pixel's three bytes
  // as they lie in memory (blue, green, red -> bits 0-7, 8-15, 16-23); the index
  // takes the top 8 bits.
  static constexpr int kColourCacheBits = 12;
  static constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

  // The sampling kernel's lookup: the nearest colour by RGB through the cache; and
  // the same that also tells far colours.
  struct RgbLookup;
  struct FarRgbLookup;
  bool FarSlow(std::uint32_t raw);

  void UseScale(const ScaleSnapshot& scale);
  int ScaleIndexOfRawSlow(std::uint32_t raw);
  static std::uint32_t ColourSlot(std::uint32_t raw) {
    return (raw * 0x9E3779B1u) >> (32 - kColourCacheBits);
  }

  std::unique_ptr<kernel::SamplingKernel> kernel_;

  bool scaleKnown_ = false;
  std::vector<TColor> scaleColoursAsGiven_;
  std::vector<TColor> scaleColours_;  // low three bytes of each scale colour
  RgbEntries scaleEntries_;
  std::array<std::uint32_t, 1u << kColourCacheBits> colourCache_{};

  // The far count: the scale's CIELAB colours, a direct-mapped cache of the colour
  // (bits 0-23), whether it is far (bit 24) and a filled mark (bit 25), the totals.
  bool countFar_ = false;
  std::vector<LabColor> scaleLab_;
  std::array<std::uint32_t, 1u << kColourCacheBits> farCache_{};
  FarPixelCount farTotal_;

  // Last colour converted by NodeAverageColor, as raw pixel bytes, and its XYZ.
  std::uint32_t averageRaw_ = kNoEntry;
  XyzColor averageXyz_{};
};

}  // namespace zs
