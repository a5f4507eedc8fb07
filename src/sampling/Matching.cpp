/*
 * Turns pixel colours into scale values and those into one outcome per node. MakeColourRule picks
 * one of three rules; ColourMatcher puts a shared cache in front of it; MatchingSampler passes the
 * cached lookup to the sampling kernel, which writes its results through MatchOut into NodeMatch.
 * A masked colour travels from the cache onwards as NaN. The continuous rule builds its polyline
 * once, adding corners that the samples cut off, and then only projects colours onto it.
 */
#include "sampling/Matching.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "base/NumberText.h"
#include "colour/Colorproc.h"
#include "sampling/SamplingKernel.h"

namespace zs {

namespace {

RgbPoint PointOf(TColor c) {
  return RgbPoint{static_cast<double>(RedOf(c)), static_cast<double>(GreenOf(c)),
                  static_cast<double>(BlueOf(c))};
}

}  // namespace

// Names the rule that MakeColourRule would choose, so continuous hides the method here too.
// CIEDE2000 with a tolerance of 5 reads "accurate matching: CIEDE2000, tolerance 5".
std::string MatchingSummaryText(const MatchingOptions& o) {
  if (!o.Accurate()) return std::string();
  std::string text = "accurate matching: ";
  text += o.continuous ? "continuous" : (o.method == MatchMethod::Ciede2000 ? "CIEDE2000" : "RGB");
  if (o.toleranceOn) text += ", tolerance " + FloatToStr(o.tolerance);
  if (o.toleranceOn && o.leaveOutLines) text += ", lines left out";
  return text;
}

// Example: points (0,100,255), (0,200,255), (45,255,255), (145,255,255) with values 1, 2, 3, 4 and
// k = 1. The lines meet at (0,255,255) with a = 0.55 and b = 0.45, about 35 units off the chord,
// and both carry on to the value 2.55. cornerValue is written only when a corner is returned.
std::optional<RgbPoint> ClippedCorner(const std::vector<RgbPoint>& points, std::size_t k, float value,
                                      float nextValue, float previousValue, float afterValue,
                                      double& cornerValue) {
  // Both lines need a point beyond the segment, so the first and the last segment never get a
  // corner. previousValue and afterValue are not read in that case.
  if (k == 0 || k + 2 >= points.size()) return std::nullopt;
  const RgbPoint& p0 = points[k - 1];
  const RgbPoint& p1 = points[k];
  const RgbPoint& p2 = points[k + 1];
  const RgbPoint& p3 = points[k + 2];
  // The line on from p0 through p1, p1 + a d1, and back from p3 through p2, p2 + b d2.
  const double d1[3] = {p1.r - p0.r, p1.g - p0.g, p1.b - p0.b};
  const double d2[3] = {p2.r - p3.r, p2.g - p3.g, p2.b - p3.b};
  const double w[3] = {p2.r - p1.r, p2.g - p1.g, p2.b - p1.b};
  auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  // Least squares of p1 + a d1 = p2 + b d2.
  const double A = dot(d1, d1), B = dot(d1, d2), C = dot(d2, d2), D = dot(d1, w), E = dot(d2, w);
  // Relative to A * C this is the squared sine of the angle between the lines, so the test below
  // rejects nearly parallel ones whatever their length. A or C is zero when two neighbouring
  // points coincide, which leaves no direction.
  const double det = A * C - B * B;
  if (A == 0 || C == 0 || det <= 1e-9 * A * C) return std::nullopt;
  const double a = (D * C - B * E) / det;
  const double b = (B * D - A * E) / det;
  // a and b count in lengths of the neighbouring segments: the corner must lie ahead on both lines
  // and at most one and a half such lengths away. Written as a negation so that NaN is refused
  // too.
  if (!(a > 0 && a <= 1.5 && b > 0 && b <= 1.5)) return std::nullopt;
  const double c1[3] = {p1.r + a * d1[0], p1.g + a * d1[1], p1.b + a * d1[2]};
  const double c2[3] = {p2.r + b * d2[0], p2.g + b * d2[1], p2.b + b * d2[2]};
  // Two lines in space rarely meet exactly; c1 and c2 are their closest points, and the corner is
  // taken midway between them.
  const double gap = std::sqrt((c1[0] - c2[0]) * (c1[0] - c2[0]) + (c1[1] - c2[1]) * (c1[1] - c2[1]) +
                               (c1[2] - c2[2]) * (c1[2] - c2[2]));
  const RgbPoint corner{(c1[0] + c2[0]) / 2, (c1[1] + c2[1]) / 2, (c1[2] + c2[2]) / 2};
  // Only where a channel stops at the end of its range, as a ramp that is clipped does.
  bool clipped = false;
  for (double v : {corner.r, corner.g, corner.b}) {
    // Extrapolation may overshoot the channel range by a unit; anything farther out is no colour
    // of a clipped ramp.
    if (v < -1 || v > 256) return std::nullopt;
    clipped = clipped || std::abs(v) < 1.5 || std::abs(v - 255) < 1.5;
  }
  // The chord is what the polyline would use without the corner. 25 is 5 units squared, since
  // distance2 is a squared distance.
  const PolylineProjection onChord = ProjectOntoPolyline({p1, p2}, corner);
  if (gap >= 1.0 || !clipped || onChord.distance2 <= 25.0) return std::nullopt;
  // The value there: the mean of both lines' values carried on, kept between the
  // two entries'.
  const double fromBefore = value + a * (static_cast<double>(value) - previousValue);
  // nextValue - afterValue steps backwards, towards the corner: with next 3, after 4 and b = 0.45
  // it gives 2.55.
  const double fromAfter = nextValue + b * (static_cast<double>(nextValue) - afterValue);
  // Sorted because a scale's values may fall as well as rise, and std::clamp needs low <= high.
  const double low = std::min<double>(value, nextValue), high = std::max<double>(value, nextValue);
  cornerValue = std::clamp((fromBefore + fromAfter) / 2, low, high);
  return corner;
}

// Starts from the first point, so a polyline of a single point skips the loop and returns that
// point with segment 0 and t 0.
PolylineProjection ProjectOntoPolyline(const std::vector<RgbPoint>& points, const RgbPoint& c) {
  PolylineProjection best;
  best.point = points.front();
  const double dr0 = c.r - best.point.r, dg0 = c.g - best.point.g, db0 = c.b - best.point.b;
  best.distance2 = dr0 * dr0 + dg0 * dg0 + db0 * db0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const RgbPoint& a = points[i];
    const RgbPoint& b = points[i + 1];
    const double ur = b.r - a.r, ug = b.g - a.g, ub = b.b - a.b;
    const double length2 = ur * ur + ug * ug + ub * ub;
    // A segment of zero length would divide by zero; its start stands for all of it.
    double t = length2 > 0 ? ((c.r - a.r) * ur + (c.g - a.g) * ug + (c.b - a.b) * ub) / length2 : 0.0;
    // Keeps the foot of the perpendicular on the segment: a t of 1.4 becomes its end point.
    t = std::clamp(t, 0.0, 1.0);
    const RgbPoint p{a.r + t * ur, a.g + t * ug, a.b + t * ub};
    const double dr = c.r - p.r, dg = c.g - p.g, db = c.b - p.b;
    const double d2 = dr * dr + dg * dg + db * db;
    // Strictly less, so a colour nearest to a shared point is reported as t = 1 of the earlier
    // segment, not t = 0 of the next.
    if (i == 0 || d2 < best.distance2) {
      best.segment = static_cast<int>(i);
      best.t = t;
      best.point = p;
      best.distance2 = d2;
    }
  }
  return best;
}

namespace {

// The nearest entry by RGB, the program's own; with the tolerance, masked when the
// entry is farther than it by CIEDE2000.
class RgbNearestRule : public ColourRule {
 public:
  RgbNearestRule(const ScaleSnapshot& scale, const MatchingOptions& options)
      : scale_(scale), options_(options), entries_(scale.colours), lab_(LabOf(scale)) {}
  ColourMatch Match(TColor colour) const override {
    ColourMatch m;
    // The entry is fixed by RGB before the tolerance is looked at. A colour can therefore be
    // masked even if another entry lies within the tolerance by CIEDE2000.
    m.entry = NearestRgbIndex(colour, entries_);
    if (options_.toleranceOn) m.deltaE = DeltaE2000(SrgbToLab(colour), lab_[m.entry]);
    m.value = scale_.values[m.entry];
    // A colour exactly at the tolerance is kept.
    m.masked = options_.toleranceOn && m.deltaE > options_.tolerance;
    return m;
  }

  // One Lab colour per entry in the scale's order, so an entry index serves for both lists.
  // Ciede2000NearestRule uses it too.
  static std::vector<LabColor> LabOf(const ScaleSnapshot& scale) {
    std::vector<LabColor> lab;
    for (TColor c : scale.colours) lab.push_back(SrgbToLab(c));
    return lab;
  }

 private:
  ScaleSnapshot scale_;
  MatchingOptions options_;
  RgbEntries entries_;
  std::vector<LabColor> lab_;
};

// The nearest entry by CIEDE2000; with the tolerance, masked beyond it.
class Ciede2000NearestRule : public ColourRule {
 public:
  Ciede2000NearestRule(const ScaleSnapshot& scale, const MatchingOptions& options)
      : scale_(scale), options_(options), lab_(RgbNearestRule::LabOf(scale)) {}
  ColourMatch Match(TColor colour) const override {
    ColourMatch m;
    const LabNearest nearest = NearestLab(SrgbToLab(colour), lab_);
    m.entry = nearest.index;
    m.deltaE = nearest.deltaE;
    m.value = scale_.values[m.entry];
    m.masked = options_.toleranceOn && m.deltaE > options_.tolerance;
    return m;
  }

 private:
  ScaleSnapshot scale_;
  MatchingOptions options_;
  std::vector<LabColor> lab_;
};

// The continuous legend: the value interpolated at the colour's projection onto
// the polyline through the entries whose colour is not an earlier entry's, with
// the clipped corners between them; with the tolerance, masked when the
// projection is farther than it by CIEDE2000.
class PolylineRule : public ColourRule {
 public:
  PolylineRule(const ScaleSnapshot& scale, const MatchingOptions& options);
  ColourMatch Match(TColor colour) const override;

 private:
  MatchingOptions options_;
  // Each point's value, and the entry that its segment starts from.
  std::vector<RgbPoint> polyline_;
  // Both lists run parallel to polyline_ and must grow together with it, since Match uses one
  // index for all three.
  std::vector<double> polylineValues_;
  std::vector<int> polylineEntries_;
};

// A repeated colour could not tell its values apart, so only its first entry counts: with red,
// blue, red the third value is left out. Indices stay those of the full scale, as
// ColourMatch::entry reports them.
PolylineRule::PolylineRule(const ScaleSnapshot& scale, const MatchingOptions& options) : options_(options) {
  std::vector<int> entries;
  for (int i = 0; i < scale.Size(); ++i) {
    const TColor c = scale.colours[i] & 0xFFFFFF;
    bool repeated = false;
    for (int k : entries) repeated = repeated || (scale.colours[k] & 0xFFFFFF) == c;
    if (!repeated) entries.push_back(i);
  }
  std::vector<RgbPoint> points;
  for (int i : entries) points.push_back(PointOf(scale.colours[i]));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    polyline_.push_back(points[k]);
    polylineValues_.push_back(scale.values[entries[k]]);
    polylineEntries_.push_back(entries[k]);
    if (k + 1 == entries.size()) break;
    double cornerValue = 0;
    // The 0.0f stand where there is no neighbour; ClippedCorner returns for exactly those k before
    // reading them.
    if (const auto corner =
            ClippedCorner(points, k, scale.values[entries[k]], scale.values[entries[k + 1]],
                          k > 0 ? scale.values[entries[k - 1]] : 0.0f,
                          k + 2 < entries.size() ? scale.values[entries[k + 2]] : 0.0f, cornerValue)) {
      polyline_.push_back(*corner);
      polylineValues_.push_back(cornerValue);
      // A corner is no entry of the scale, so the segment after it still reports the entry before
      // it.
      polylineEntries_.push_back(entries[k]);
    }
  }
}

ColourMatch PolylineRule::Match(TColor colour) const {
  ColourMatch m;
  const PolylineProjection p = ProjectOntoPolyline(polyline_, PointOf(colour));
  const auto k = static_cast<std::size_t>(p.segment);
  // With one distinct colour there is no point k + 1 to interpolate to.
  const bool single = polyline_.size() == 1;
  // (1 - t) a + t b gives each entry's own value exactly at either end.
  m.value = static_cast<float>(single ? polylineValues_[0]
                                      : (1.0 - p.t) * polylineValues_[k] + p.t * polylineValues_[k + 1]);
  m.entry = polylineEntries_[k];
  if (options_.toleranceOn) {
    // Measured to the projected point, not to an entry, so that a colour halfway between two
    // distant entries is not masked for lying far from both.
    m.deltaE = DeltaE2000(SrgbToLab(colour), SrgbToLab(p.point.r, p.point.g, p.point.b));
    m.masked = m.deltaE > options_.tolerance;
  }
  return m;
}

}  // namespace

std::unique_ptr<const ColourRule> MakeColourRule(const ScaleSnapshot& scale, const MatchingOptions& options) {
  // The rules index colours and values without checks of their own, so an empty or uneven scale
  // has to stop here.
  if (scale.colours.empty() || scale.values.size() != scale.colours.size())
    throw std::invalid_argument("a scale needs at least one entry, each with a value");
  // Tested first: with continuous on, the method has no effect.
  if (options.continuous) return std::make_unique<PolylineRule>(scale, options);
  if (options.method == MatchMethod::Ciede2000) return std::make_unique<Ciede2000NearestRule>(scale, options);
  return std::make_unique<RgbNearestRule>(scale, options);
}

// The cache has 2^17 = 131072 slots of 8 bytes, 1 MiB, and starts zeroed, which ValueOfRaw reads
// as empty.
ColourMatcher::ColourMatcher(const ScaleSnapshot& scale, const MatchingOptions& options)
    : rule_(MakeColourRule(scale, options)),
      cache_(std::make_shared<std::vector<std::uint64_t>>(std::size_t{1} << kCacheBits)) {}

// Runs on a cache miss. Two threads may miss the same colour at once; both compute the same value,
// so the double store does no harm.
float ColourMatcher::Fill(std::uint32_t raw) const {
  const ColourMatch m = rule_->Match(kernel::RawToColor(raw));
  const float value = m.masked ? std::numeric_limits<float>::quiet_NaN() : m.value;
  const std::uint64_t slot =
      (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value)) << 32) | (raw | kFilled);
  // Replaces any other colour that hashes to this slot; that one is simply matched again when it
  // next comes up. Relaxed order is enough because the word carries both key and value and guards
  // no other data.
  std::atomic_ref<std::uint64_t>((*cache_)[SlotOf(raw)]).store(slot, std::memory_order_relaxed);
  return value;
}

// The kernel's lookup: the matcher's cached value, NaN for a masked colour; outside
// the picture a key that no pixel has, with the program's own value.
struct MatchingSampler::Lookup {
  static constexpr bool kMasks = true;
  static constexpr std::uint32_t kOutsideKey = 0xFFFFFFFEu;
  // A reference, so a Lookup must not outlive its sampler; Sample and SampleBatch make one per
  // call.
  const ColourMatcher& matcher;
  float outside;
  float Value(std::uint32_t raw) const { return matcher.ValueOfRaw(raw); }
  float OutsideValue() const { return outside; }
};

MatchingSampler::MatchingSampler(const ScaleSnapshot& scale, const MatchingOptions& options)
    : MatchingSampler(ColourMatcher(scale, options), scale) {}

// Copying the matcher shares its cache. The value for positions outside the picture depends on the
// scale alone, so it is worked out once here.
MatchingSampler::MatchingSampler(const ColourMatcher& matcher, const ScaleSnapshot& scale)
    : matcher_(matcher),
      outsideValue_(NearestScaleValue(clWhite, scale)),
      kernel_(std::make_unique<kernel::SamplingKernel>()) {}

// Defined here, where SamplingKernel is a complete type, as the unique_ptr needs in order to
// delete it.
MatchingSampler::~MatchingSampler() = default;
MatchingSampler::MatchingSampler(MatchingSampler&&) noexcept = default;
MatchingSampler& MatchingSampler::operator=(MatchingSampler&&) noexcept = default;

TColor MatchingSampler::KeptAverageColor(const PictureBuffer& picture, const FieldRect& rect) {
  if (kernel::PixelCount(rect) == 0) return clBlack;
  const SrgbToXyzTables& tables = GetSrgbToXyzTables();
  // The first pass takes the kept pixels only; the second, over all of them, runs only if the
  // first found none.
  for (bool all : {false, true}) {
    float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;
    int n = 0;
    for (int y = rect.top; y <= rect.bottom; ++y)
      for (int x = rect.left; x <= rect.right; ++x) {
        const TColor c = picture.ReadPixel(x, y);
        const bool inside = x >= 0 && y >= 0 && x < picture.Width() && y < picture.Height();
        // Only positions inside the picture are tested for masking. One outside always counts, so
        // a rectangle that reaches past the edge never needs the second pass.
        if (!all && inside && std::isnan(matcher_.ValueOfRaw(kernel::RawOf(c)))) continue;
        XyzColor xyz;
        SrgbToXyz(tables, c, xyz);
        sumX += xyz.X;
        sumY += xyz.Y;
        sumZ += xyz.Z;
        ++n;
      }
    if (n == 0) continue;
    const long double count = n;
    return XyzToSrgb(static_cast<float>(static_cast<long double>(sumX) / count),
                     static_cast<float>(static_cast<long double>(sumY) / count),
                     static_cast<float>(static_cast<long double>(sumZ) / count));
  }
  return clBlack;
}

namespace {

// Where the kernel writes its results, by node index: Sample points it at a single NodeMatch,
// SampleBatch at the caller's array.
struct MatchOut {
  NodeMatch* out;
  bool spread;
  bool WantsSpread() const { return spread; }
  long double& Thickness(int i) { return out[i].thickness; }
  void Counts(int i, int count, int kept) {
    out[i].count = count;
    out[i].kept = kept;
  }
  void Spread(int i, float range) { out[i].spread = range; }
};

}  // namespace

NodeMatch MatchingSampler::Sample(const PictureBuffer& picture, const FieldRect& rect) {
  NodeMatch m;
  Lookup lookup{matcher_, outsideValue_};
  MatchOut out{&m, spread_};
  kernel_->Single(picture, rect, lookup, out);
  return m;
}

void MatchingSampler::SampleBatch(const PictureBuffer& picture, const FieldRect* rects, int n,
                                  NodeMatch* out) {
  // Clears what the caller's array held before, so that spread is 0 rather than a leftover when it
  // is not computed. A negative n clears nothing.
  std::fill_n(out, std::max(n, 0), NodeMatch{});
  Lookup lookup{matcher_, outsideValue_};
  MatchOut sink{out, spread_};
  kernel_->Batch(picture, rects, n, lookup, sink);
}

}  // namespace zs
