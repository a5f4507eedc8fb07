#pragma once
// Accurate matching of picture colours to the scale: the nearest entry by CIEDE2000,
// masking of colours far from every entry (isolines, text, background), and the
// continuous legend, whose value is interpolated along the polyline through the
// scale's colours. All of it is opt-in; MatchingOptions{} is the program's own rule,
// which NodeSampler computes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "colour/Ciede2000.h"
#include "colour/NodeSampling.h"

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

// Matches colours to one scale with fixed options; keeps a per-colour cache.
class ColourMatcher {
 public:
  ColourMatcher(const ScaleSnapshot& scale, const MatchingOptions& options);

  ColourMatch Match(TColor colour) const;

  // The value of a pixel given as its bytes in memory order (blue, green, red ->
  // bits 0-7, 8-15, 16-23), or NaN when it is masked. Cached.
  float ValueOfRaw(std::uint32_t raw) {
    Slot& slot = cache_[SlotOf(raw)];
    if (slot.key == raw) return slot.value;
    return Fill(slot, raw);
  }

 private:
  struct Slot {
    std::uint32_t key = 0xFFFFFFFFu;  // no colour has the top byte set
    float value = 0;
  };
  static constexpr int kCacheBits = 17;
  static std::uint32_t SlotOf(std::uint32_t raw) { return (raw * 0x9E3779B1u) >> (32 - kCacheBits); }
  float Fill(Slot& slot, std::uint32_t raw);

  ScaleSnapshot scale_;
  MatchingOptions options_;
  std::vector<LabColor> lab_;
  // The continuous polyline: the entries whose colour is not an earlier entry's,
  // with the clipped corners between them; each point's value, and the entry that
  // its segment starts from.
  std::vector<RgbPoint> polyline_;
  std::vector<double> polylineValues_;
  std::vector<int> polylineEntries_;
  std::vector<Slot> cache_;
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
// edge of a crisp map gives today's thickness. The trimmed mean is the program's rule
// applied to the kept values in row order: with more than five of them and the
// first smallest and first largest at different positions, those two are dropped;
// the rest are summed in order in single precision. With nothing masked and the
// same value per pixel as NodeSampler gives, the thickness is bit for bit its.
class MatchingSampler {
 public:
  MatchingSampler(const ScaleSnapshot& scale, const MatchingOptions& options);

  NodeMatch Sample(const PictureBuffer& picture, const NodeRect& rect);
  // out[i] = Sample(picture, rects[i]) for i = 0 .. n-1, several nodes at a time.
  void SampleBatch(const PictureBuffer& picture, const NodeRect* rects, int n, NodeMatch* out);

  // The average colour (as NodeSampler's: XYZ summed in single precision) of the
  // pixels that the matching keeps; positions outside the picture count as white.
  // With every pixel masked, the average of them all.
  TColor KeptAverageColor(const PictureBuffer& picture, const NodeRect& rect);

  ColourMatcher& Matcher() { return matcher_; }

 private:
  struct Pass;
  void Fill(const PictureBuffer& picture, const NodeRect& rect, Pass& pass);
  void PushRun(float value, int length);
  long double UniformThickness(float value, int count);

  ColourMatcher matcher_;
  float outsideValue_;
  std::vector<float> buffer_;
  struct ValueRun {
    float value;
    int length;
  };
  std::vector<ValueRun> runs_;
  struct UniformResult {
    std::uint32_t bits = 0;
    int count = 0;  // 0: empty
    long double thickness = 0;
  };
  std::array<UniformResult, 64> uniformResults_{};
};

}  // namespace zs
