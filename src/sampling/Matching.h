#pragma once
// Accurate matching of picture colours to the scale: the nearest entry by CIEDE2000,
// masking of colours far from every entry (isolines, text, background), and the
// continuous legend, whose value is interpolated along the polyline through the
// scale's colours. All of it is opt-in; MatchingOptions{} is the program's own rule,
// which NodeSampler computes.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "colour/Ciede2000.h"
#include "sampling/NodeSampling.h"

namespace zs {

enum class MatchMethod : std::uint8_t { Rgb, Ciede2000 };

inline constexpr double kDefaultTolerance = 5.0;

struct MatchingOptions {
  MatchMethod method = MatchMethod::Rgb;
  bool toleranceOn = false;
  double tolerance = kDefaultTolerance;  // CIEDE2000 units
  bool continuous = false;
  std::string noDataText = "NaN";  // written for a node with no pixel kept
  bool qualityFile = false;        // write NAME.quality.txt beside the result
  // The window's legend drag also reads the values from the numbers beside the
  // bar; changes no result of its own.
  bool readLegendValues = false;
  // With the tolerance on: lines drawn over the map in a colour of the scale
  // (LineMask.h) are left out as well, as a found set-up's run does.
  bool leaveOutLines = false;
  // The window's Ctrl+F also reads the plate's coordinates from the axes, and
  // turning it on reads them at once; changes no result of its own.
  bool readAxes = false;

  // Anything that changes a result: otherwise the program's own calculation runs.
  bool Accurate() const { return method != MatchMethod::Rgb || toleranceOn || continuous; }
  bool operator==(const MatchingOptions&) const = default;
};

// How the options read in a summary line: empty when nothing is on, otherwise e.g.
// "accurate matching: CIEDE2000, tolerance 5, continuous".
std::string MatchingSummaryText(const MatchingOptions& options);

// A colour as three sRGB channel values 0..255, not rounded.
struct RgbPoint {
  double r = 0;
  double g = 0;
  double b = 0;
};

// Where a colour falls on a polyline: the segment (from point `segment` to
// `segment + 1`; 0 for a polyline of one point), the position t (0..1) along it, and
// the nearest point itself. Among equally near segments the first one wins.
struct PolylineProjection {
  int segment = 0;
  double t = 0;
  RgbPoint point;
  double distance2 = 0;  // squared sRGB distance to `point`
};

// `points` must not be empty.
PolylineProjection ProjectOntoPolyline(const std::vector<RgbPoint>& points, const RgbPoint& colour);

// A corner of the colour map between polyline points k and k + 1 that sampling
// cut off: colour maps made of linear ramps of each channel, clipped to 0..255
// (jet, hot, hsv), turn where a channel reaches an end of its range, and 16
// samples miss the turn. The line on through points k - 1 and k and the line back
// through k + 2 and k + 1 meet there (within a unit), at a channel's end, more than
// 5 units off the chord. Gives the corner and its value (both lines' values carried
// on, averaged, kept between the entries'), or nothing.
std::optional<RgbPoint> ClippedCorner(const std::vector<RgbPoint>& points, std::size_t k, float value,
                                      float nextValue, float previousValue, float afterValue,
                                      double& cornerValue);

// One pixel colour's match: masked, or the value it stands for.
struct ColourMatch {
  bool masked = false;
  float value = 0;
  int entry = 0;      // nearest entry (discrete), or the segment's first entry (continuous)
  double deltaE = 0;  // CIEDE2000 to the entry or the projection; 0 when not computed
};

// What a colour stands for under one set of options; one implementation per way of
// matching: the nearest entry by RGB (the program's own), the nearest entry by
// CIEDE2000, and the projection onto the continuous polyline; each masks by the
// tolerance when it is on. Match is const and may be called from any thread.
class ColourRule {
 public:
  virtual ~ColourRule() = default;
  virtual ColourMatch Match(TColor colour) const = 0;
};

// The rule that `options` choose for `scale`.
std::unique_ptr<const ColourRule> MakeColourRule(const ScaleSnapshot& scale, const MatchingOptions& options);

// Matches colours to one scale with fixed options, through a per-colour cache. Copies
// share the rule and the cache, so that the threads of a run fill one cache between
// them: a colour is matched once for the run, not once per thread.
class ColourMatcher {
 public:
  ColourMatcher(const ScaleSnapshot& scale, const MatchingOptions& options);

  ColourMatch Match(TColor colour) const { return rule_->Match(colour); }

  // The value of a pixel given as its bytes in memory order (blue, green, red ->
  // bits 0-7, 8-15, 16-23), or NaN when it is masked. Cached; any thread.
  float ValueOfRaw(std::uint32_t raw) const {
    const std::uint64_t slot =
        std::atomic_ref<std::uint64_t>((*cache_)[SlotOf(raw)]).load(std::memory_order_relaxed);
    if (static_cast<std::uint32_t>(slot) == (raw | kFilled))
      return std::bit_cast<float>(static_cast<std::uint32_t>(slot >> 32));
    return Fill(raw);
  }

 private:
  // A slot holds the colour with kFilled set in its low half and the value's bits
  // in its high half; an empty slot (zero) matches no colour. One 64-bit word, so a
  // reader sees either the old or the new pair, never half of each.
  static constexpr std::uint32_t kFilled = 0x80000000u;
  static constexpr int kCacheBits = 17;
  static std::size_t SlotOf(std::uint32_t raw) { return (raw * 0x9E3779B1u) >> (32 - kCacheBits); }
  float Fill(std::uint32_t raw) const;

  std::shared_ptr<const ColourRule> rule_;
  std::shared_ptr<std::vector<std::uint64_t>> cache_;
};

// A node's outcome under accurate matching.
struct NodeMatch {
  long double thickness = 0;  // trimmed mean of the kept values; 0 when none is kept
  int count = 0;              // pixels sampled
  int kept = 0;               // pixels not masked
  float spread = 0;           // range of the kept values left by the trimming
  bool NoData() const { return kept == 0; }
  // Share of masked pixels in percent.
  float MaskedPercent() const {
    return count == 0 ? 0.0f : static_cast<float>(100.0 * (count - kept) / count);
  }
};

// Samples node rectangles with a ColourMatcher; one per thread. Positions outside
// the picture are never masked and keep the program's own value (the nearest entry
// to white by RGB, as in NodeSampler), so that a square reaching past the picture's
// edge of a crisp map gives today's thickness. The pixels are gathered and the
// trimmed mean taken by the same kernel as NodeSampler's, over the kept values:
// with nothing masked and the same value per pixel as NodeSampler gives, the
// thickness is bit for bit its.
class MatchingSampler {
 public:
  MatchingSampler(const ScaleSnapshot& scale, const MatchingOptions& options);
  // Shares the matcher's cache (one matcher per run, one sampler per thread).
  MatchingSampler(const ColourMatcher& matcher, const ScaleSnapshot& scale);
  ~MatchingSampler();
  MatchingSampler(MatchingSampler&&) noexcept;
  MatchingSampler& operator=(MatchingSampler&&) noexcept;

  NodeMatch Sample(const PictureBuffer& picture, const FieldRect& rect);
  // out[i] = Sample(picture, rects[i]) for i = 0 .. n-1, several nodes at a time.
  void SampleBatch(const PictureBuffer& picture, const FieldRect* rects, int n, NodeMatch* out);

  // The average colour (as NodeSampler's: XYZ summed in single precision) of the
  // pixels that the matching keeps; positions outside the picture count as white.
  // With every pixel masked, the average of them all.
  TColor KeptAverageColor(const PictureBuffer& picture, const FieldRect& rect);

  ColourMatcher& Matcher() { return matcher_; }

  // Whether NodeMatch::spread is computed (it is unless told otherwise; 0 when not).
  void ComputeSpread(bool on) { spread_ = on; }

 private:
  struct Lookup;
  bool spread_ = true;

  ColourMatcher matcher_;
  float outsideValue_;
  std::unique_ptr<kernel::SamplingKernel> kernel_;
};

}  // namespace zs
