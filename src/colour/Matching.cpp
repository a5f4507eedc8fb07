/*
 * Turns picture colours into scale values and averages those values over node rectangles. A
 * ColourMatcher prepares the scale once, as Lab colours for discrete matching and as a polyline
 * for the continuous legend, then answers colour by colour through a cache in which NaN stands for
 * masked. MatchingSampler reads a node's pixels into runs of one value, writes the runs out as a
 * flat array where values differ, trims that array and sums several nodes together. The run list,
 * the value buffer and both caches are reused from node to node, so one sampler must not serve two
 * threads at once.
 */
#include "colour/Matching.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "base/NumberText.h"
#include "colour/Colorproc.h"

namespace zs {

namespace {

// Swaps the outer bytes, since raw pixels hold blue in the low byte and TColor holds red there:
// raw 0x0000FF, pure blue, becomes 0xFF0000. The top byte is dropped.
inline TColor RawToColor(std::uint32_t raw) {
  return static_cast<TColor>(((raw & 0xFFu) << 16) | (raw & 0xFF00u) | ((raw >> 16) & 0xFFu));
}

RgbPoint PointOf(TColor c) {
  return RgbPoint{static_cast<double>(RedOf(c)), static_cast<double>(GreenOf(c)),
                  static_cast<double>(BlueOf(c))};
}

// Both edges belong to the rectangle, so left 2 and right 4 make three columns. The subtraction is
// done in 64 bits because the difference of two extreme int edges would overflow an int. A
// reversed rectangle counts as empty, not as an error.
int PixelCount(const NodeRect& r) {
  const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left + 1;
  const std::int64_t h = static_cast<std::int64_t>(r.bottom) - r.top + 1;
  if (w <= 0 || h <= 0) return 0;
  const std::int64_t count = w * h;
  if (count > INT32_MAX) throw std::length_error("node rectangle has too many pixels");
  return static_cast<int>(count);
}

}  // namespace

// Continuous takes the place of the method's name, because Match does not look at the method then:
// CIEDE2000 with continuous and tolerance 5 reads "accurate matching: continuous, tolerance 5".
std::string MatchingSummaryText(const MatchingOptions& o) {
  if (!o.Accurate()) return std::string();
  std::string text = "accurate matching: ";
  text += o.continuous ? "continuous" : (o.method == MatchMethod::Ciede2000 ? "CIEDE2000" : "RGB");
  if (o.toleranceOn) text += ", tolerance " + FloatToStr(o.tolerance);
  return text;
}

// Example: blue-green pairs (0,175), (0,235), (40,255), (100,255) with red 0, given here as green
// then blue, and values 1, 2, 3, 4. The first line reaches blue 255 at a = 1/3 and the second
// reaches green 0 at b = 2/3, so the corner is (0, 0, 255) and both lines give the value 2.33.
// cornerValue is written only when a corner is returned.
std::optional<RgbPoint> ClippedCorner(const std::vector<RgbPoint>& points, std::size_t k, float value,
                                      float nextValue, float previousValue, float afterValue,
                                      double& cornerValue) {
  // Both lines need a point beyond the segment, so the first and last segments never get a corner.
  // The test also keeps the four indices below in range.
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
  // This is A * C times the squared sine of the angle between the lines, hence a limit relative to
  // A * C: nearly parallel lines have no usable crossing, and a repeated point gives no direction
  // at all.
  const double det = A * C - B * B;
  if (A == 0 || C == 0 || det <= 1e-9 * A * C) return std::nullopt;
  const double a = (D * C - B * E) / det;
  const double b = (B * D - A * E) / det;
  // The corner must lie ahead on both lines, and at most one and a half sample steps away. Written
  // as a negated condition, the test also refuses NaN.
  if (!(a > 0 && a <= 1.5 && b > 0 && b <= 1.5)) return std::nullopt;
  const double c1[3] = {p1.r + a * d1[0], p1.g + a * d1[1], p1.b + a * d1[2]};
  const double c2[3] = {p2.r + b * d2[0], p2.g + b * d2[1], p2.b + b * d2[2]};
  // Two lines in three dimensions usually pass each other without touching. The gap between their
  // closest points tells whether they really meet, and the midpoint serves as the corner.
  const double gap = std::sqrt((c1[0] - c2[0]) * (c1[0] - c2[0]) + (c1[1] - c2[1]) * (c1[1] - c2[1]) +
                               (c1[2] - c2[2]) * (c1[2] - c2[2]));
  const RgbPoint corner{(c1[0] + c2[0]) / 2, (c1[1] + c2[1]) / 2, (c1[2] + c2[2]) / 2};
  // Only where a channel stops at the end of its range, as a ramp that is clipped does.
  bool clipped = false;
  for (double v : {corner.r, corner.g, corner.b}) {
    // One unit of slack outside 0..255 allows for channels that were rounded to whole numbers
    // before the lines were drawn through them.
    if (v < -1 || v > 256) return std::nullopt;
    clipped = clipped || std::abs(v) < 1.5 || std::abs(v - 255) < 1.5;
  }
  // The limit of 25 is 5 units squared. A corner nearer to the chord than that would hardly change
  // the polyline, so the straight segment stays.
  const PolylineProjection onChord = ProjectOntoPolyline({p1, p2}, corner);
  if (gap >= 1.0 || !clipped || onChord.distance2 <= 25.0) return std::nullopt;
  // The value there: the mean of both lines' values carried on, kept between the
  // two entries'.
  const double fromBefore = value + a * (static_cast<double>(value) - previousValue);
  const double fromAfter = nextValue + b * (static_cast<double>(nextValue) - afterValue);
  const double low = std::min<double>(value, nextValue), high = std::max<double>(value, nextValue);
  // Without the clamp, a value carried on too far could leave the interval, and the interpolation
  // would then rise and fall again between two neighbouring entries.
  cornerValue = std::clamp((fromBefore + fromAfter) / 2, low, high);
  return corner;
}

// Tries every segment in turn, with the foot of the perpendicular held to the segment's ends. The
// first point is the starting answer, which is also the whole answer for a polyline of one point.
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
    // A segment of no length would divide by zero; its start point is used instead.
    double t = length2 > 0 ? ((c.r - a.r) * ur + (c.g - a.g) * ug + (c.b - a.b) * ub) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const RgbPoint p{a.r + t * ur, a.g + t * ug, a.b + t * ub};
    const double dr = c.r - p.r, dg = c.g - p.g, db = c.b - p.b;
    const double d2 = dr * dr + dg * dg + db * db;
    // The strict comparison settles ties for the earlier segment. A colour exactly on an inner
    // vertex therefore comes back as t = 1 of the segment before it, not t = 0 of the one after.
    if (i == 0 || d2 < best.distance2) {
      best.segment = static_cast<int>(i);
      best.t = t;
      best.point = p;
      best.distance2 = d2;
    }
  }
  return best;
}

// lab_ keeps every entry, so that its indices are scale indices, while the polyline is built from
// distinct colours. The three polyline vectors grow together and must stay of one length, as Match
// indexes them with the same segment number. Continuous matching needs at least one entry, since
// the projection reads the first point.
ColourMatcher::ColourMatcher(const ScaleSnapshot& scale, const MatchingOptions& options)
    : scale_(scale), options_(options), cache_(std::size_t{1} << kCacheBits) {
  for (TColor c : scale.colours) lab_.push_back(SrgbToLab(c));
  std::vector<int> entries;
  for (int i = 0; i < scale.Size(); ++i) {
    const TColor c = scale.colours[i] & 0xFFFFFF;
    bool repeated = false;
    // A repeated colour would put a segment of no length into the polyline and spoil the
    // directions that ClippedCorner works with. The first entry of a colour stays, and its value
    // with it.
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
    // The zeros passed for a missing neighbour are never used: ClippedCorner returns before
    // reading the values when k has no point before it or no second point after it.
    if (const auto corner =
            ClippedCorner(points, k, scale.values[entries[k]], scale.values[entries[k + 1]],
                          k > 0 ? scale.values[entries[k - 1]] : 0.0f,
                          k + 2 < entries.size() ? scale.values[entries[k + 2]] : 0.0f, cornerValue)) {
      polyline_.push_back(*corner);
      polylineValues_.push_back(cornerValue);
      // The corner lies between entries k and k + 1 and has no entry of its own, so it carries
      // entry k. Match can then report a real scale index for either half of the split segment.
      polylineEntries_.push_back(entries[k]);
    }
  }
}

// A masked match still carries its value and entry; turning it into NaN is left to Fill. In RGB
// mode without a tolerance, deltaE stays 0 because it is not computed.
ColourMatch ColourMatcher::Match(TColor colour) const {
  ColourMatch m;
  if (options_.continuous) {
    const PolylineProjection p = ProjectOntoPolyline(polyline_, PointOf(colour));
    const auto k = static_cast<std::size_t>(p.segment);
    // A scale of one distinct colour has no segment, and reading point k + 1 would run past the
    // end.
    const bool single = polyline_.size() == 1;
    // (1 - t) a + t b gives each entry's own value exactly at either end.
    m.value = static_cast<float>(single ? polylineValues_[0]
                                        : (1.0 - p.t) * polylineValues_[k] + p.t * polylineValues_[k + 1]);
    m.entry = polylineEntries_[k];
    if (options_.toleranceOn) {
      // The distance is taken to the projected point, not to an entry, so a blend halfway between
      // two legend colours is not masked for being far from both.
      m.deltaE = DeltaE2000(SrgbToLab(colour), SrgbToLab(p.point.r, p.point.g, p.point.b));
      m.masked = m.deltaE > options_.tolerance;
    }
    return m;
  }
  if (options_.method == MatchMethod::Ciede2000) {
    const LabNearest nearest = NearestLab(SrgbToLab(colour), lab_);
    m.entry = nearest.index;
    m.deltaE = nearest.deltaE;
  } else {
    m.entry = NearestScaleIndex(colour, scale_);
    // RGB distance has already chosen the entry; CIEDE2000 only judges how far off it is. Another
    // entry may be nearer by CIEDE2000, but it is not considered.
    if (options_.toleranceOn) m.deltaE = DeltaE2000(SrgbToLab(colour), lab_[m.entry]);
  }
  m.value = scale_.values[m.entry];
  m.masked = options_.toleranceOn && m.deltaE > options_.tolerance;
  return m;
}

// Overwrites whatever colour held the slot, so two colours that share a slot evict each other.
// That costs time but not correctness, as ValueOfRaw compares the full key.
float ColourMatcher::Fill(Slot& slot, std::uint32_t raw) {
  const ColourMatch m = Match(RawToColor(raw));
  slot.key = raw;
  slot.value = m.masked ? std::numeric_limits<float>::quiet_NaN() : m.value;
  return slot.value;
}

MatchingSampler::MatchingSampler(const ScaleSnapshot& scale, const MatchingOptions& options)
    : matcher_(scale, options), outsideValue_(NearestScaleValue(clWhite, scale)) {}

// What the pass over a node leaves besides the kept values themselves.
struct MatchingSampler::Pass {
  int count = 0;
  int kept = 0;
  int minIndex = 0;     // first position of the smallest kept value
  int maxIndex = 0;     // first position of the largest
  bool uniform = true;  // every kept value has the bit pattern of the first
  // The two smallest and two largest kept values, repeats counted.
  float low1 = std::numeric_limits<float>::infinity(), low2 = low1;
  // The second smallest and second largest stay infinite when a single value is kept. SampleBatch
  // reads them only with more than five kept values, when both have been set.
  float high1 = -low1, high2 = -low1;
};

namespace {

inline std::uint32_t Load3(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16);
}

// Pixel keys use 24 bits, so neither this nor kNoRaw - 1 can equal one. This marks that no run has
// begun; the other marks a run of positions outside the picture.
constexpr std::uint32_t kNoRaw = 0xFFFFFFFFu;

// Sequential float sums of G arrays of one length, interleaved so that the G
// dependency chains overlap; each array is still summed in its own order.
template <int G>
void Sums(float* const* arrays, int count, float* sums) {
  // Local sums let the compiler keep them in registers, since `sums` might overlap the arrays as
  // far as it can tell.
  float s[G];
  for (int j = 0; j < G; ++j) s[j] = 0.0f;
  for (int k = 0; k < count; ++k)
    for (int j = 0; j < G; ++j) s[j] += arrays[j][k];
  for (int j = 0; j < G; ++j) sums[j] = s[j];
}

// Turns the run-time group size into a template constant. g must be 1 to 8, as any other number
// would be taken for 8.
void SumsOf(float* const* arrays, int g, int count, float* sums) {
  switch (g) {
    case 1:
      Sums<1>(arrays, count, sums);
      break;
    case 2:
      Sums<2>(arrays, count, sums);
      break;
    case 3:
      Sums<3>(arrays, count, sums);
      break;
    case 4:
      Sums<4>(arrays, count, sums);
      break;
    case 5:
      Sums<5>(arrays, count, sums);
      break;
    case 6:
      Sums<6>(arrays, count, sums);
      break;
    case 7:
      Sums<7>(arrays, count, sums);
      break;
    default:
      Sums<8>(arrays, count, sums);
      break;
  }
}

}  // namespace

// The pass records the node's kept pixels as runs of one value (the masked ones
// are left out, neighbouring runs of one bit pattern joined), so that a uniform
// node is a single run and its values are never stored one by one.
void MatchingSampler::Fill(const PictureBuffer& picture, const NodeRect& rect, Pass& pass) {
  pass = Pass{};
  pass.count = PixelCount(rect);
  // Cleared before the early return, so an empty node does not leave the previous node's runs
  // behind.
  runs_.clear();
  if (pass.count == 0) return;
  // The current run lives in locals; PushRun is called once per run.
  std::uint32_t runRaw = kNoRaw;
  float runValue = 0;
  int runLength = 0;
  const int width = picture.Width(), height = picture.Height();
  const int x0 = std::max(rect.left, 0), x1 = std::min(rect.right, width - 1);
  // Zero or negative when the rectangle lies wholly beside the picture. With columns -2..3 on a
  // picture 10 wide, x0 is 0, x1 is 3, four pixels are inside and two positions are counted as
  // outside on the left.
  const int inside = x1 - x0 + 1;
  for (int y = rect.top; y <= rect.bottom; ++y) {
    if (y < 0 || y >= height || inside <= 0) {
      if (runRaw != kNoRaw - 1) {  // outside the picture: a key that no pixel has
        PushRun(runValue, runLength);
        runRaw = kNoRaw - 1;
        runValue = outsideValue_;
        runLength = 0;
      }
      runLength += rect.right - rect.left + 1;
      continue;
    }
    if (x0 > rect.left) {
      if (runRaw != kNoRaw - 1) {
        PushRun(runValue, runLength);
        runRaw = kNoRaw - 1;
        runValue = outsideValue_;
        runLength = 0;
      }
      runLength += x0 - rect.left;
    }
    const std::uint8_t* p = picture.Row(y) + static_cast<std::size_t>(x0) * 3;
    // Four pixels at a time while they are the run's colour: 12 bytes, all inside
    // the four pixels, compared with the colour repeated. The last one to three
    // pixels of the row are tried as the group of the row's last four. A run of no
    // pixel colour (none yet, or outside the picture) matches nothing.
    const std::uint64_t r = runRaw & 0xFFFFFFu;
    // For blue 1, green 2, red 3 the key is 0x030201, pattern8 is 0x0201030201030201 and pattern4
    // is 0x03020103: the twelve bytes 1 2 3 repeated, as a little-endian machine loads them. Both
    // are rebuilt for every row, because a run may carry on from the row before.
    std::uint64_t pattern8 = r | (r << 24) | (r << 48);
    std::uint32_t pattern4 = static_cast<std::uint32_t>((r >> 16) | (r << 8));
    bool pixelRun = runRaw <= 0xFFFFFFu;
    auto matches4 = [&](const std::uint8_t* q) {
      std::uint64_t a;
      std::uint32_t b;
      std::memcpy(&a, q, 8);
      std::memcpy(&b, q + 8, 4);
      return ((a ^ pattern8) | (b ^ pattern4)) == 0;
    };
    int left = inside;
    while (left > 0) {
      if (pixelRun) {
        if (left >= 4) {
          if (matches4(p)) {
            runLength += 4;
            p += 12;
            left -= 4;
            continue;
          }
        } else if (inside >= 4 && matches4(p - 3 * (4 - left))) {
          // Only the remaining pixels are added, as the others in the group were counted before.
          // With two left the group starts two pixels back, and the demand for four inside pixels
          // keeps it from reaching left of x0.
          runLength += left;
          break;
        }
      }
      const std::uint32_t raw = Load3(p);
      if (raw != runRaw) {
        // The old run must be pushed before its value is replaced. The value is looked up once per
        // change of colour, and the patterns have to follow the new colour or the test of four
        // would compare with the old one.
        PushRun(runValue, runLength);
        runRaw = raw;
        runValue = matcher_.ValueOfRaw(raw);
        runLength = 0;
        const std::uint64_t c = raw;
        pattern8 = c | (c << 24) | (c << 48);
        pattern4 = static_cast<std::uint32_t>((c >> 16) | (c << 8));
        pixelRun = true;
      }
      ++runLength;
      p += 3;
      --left;
    }
    if (x1 < rect.right) {
      if (runRaw != kNoRaw - 1) {
        PushRun(runValue, runLength);
        runRaw = kNoRaw - 1;
        runValue = outsideValue_;
        runLength = 0;
      }
      runLength += rect.right - x1;
    }
  }
  // The last run has no change of colour after it to push it.
  PushRun(runValue, runLength);
  // First positions of the smallest and largest kept value, and the two smallest
  // and largest with repeats counted.
  int position = 0;
  bool first = true;
  for (const ValueRun& run : runs_) {
    const float v = run.value;
    if (first) {
      pass.low1 = pass.high1 = v;
      if (run.length > 1) pass.low2 = pass.high2 = v;
      first = false;
    } else {
      // Compared before the loop below updates the extremes, and strictly, so that the index stays
      // at the first position of an equal value.
      if (v > pass.high1) pass.maxIndex = position;
      if (v < pass.low1) pass.minIndex = position;
      // Two repeats are enough to settle the two smallest and two largest. Runs of 3 twice, 1 once
      // and 5 once give low1 1, low2 3, high1 5 and high2 3.
      for (int twice = 0; twice < std::min(run.length, 2); ++twice) {
        if (v < pass.low1) {
          pass.low2 = pass.low1;
          pass.low1 = v;
        } else if (v < pass.low2) {
          pass.low2 = v;
        }
        if (v > pass.high1) {
          pass.high2 = pass.high1;
          pass.high1 = v;
        } else if (v > pass.high2) {
          pass.high2 = v;
        }
      }
    }
    position += run.length;
  }
  pass.kept = position;
  pass.uniform = runs_.size() == 1;
}

// Dropping masked runs here lets the kept runs on either side join, so positions count kept pixels
// only. Values are compared by bits, which keeps 0 and -0 apart. The empty first run of a node
// also ends here.
void MatchingSampler::PushRun(float value, int length) {
  if (length == 0 || std::isnan(value)) return;
  if (!runs_.empty() &&
      std::bit_cast<std::uint32_t>(runs_.back().value) == std::bit_cast<std::uint32_t>(value))
    runs_.back().length += length;
  else
    runs_.push_back(ValueRun{value, length});
}

// Adds the value count times because a float sum rounds at each step and can differ from a single
// multiplication; the result then agrees with summing the pixels. The shift by 26 leaves 6 bits,
// one of the 64 slots. Different pairs can share a slot, so both bits and count are checked; count
// must be above 0, which marks an empty slot.
long double MatchingSampler::UniformThickness(float value, int count) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t slot = (bits * 0x9E3779B1u + static_cast<std::uint32_t>(count) * 0x85EBCA6Bu) >> 26;
  UniformResult& e = uniformResults_[slot];
  if (e.count != count || e.bits != bits) {
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) sum += value;
    e.bits = bits;
    e.count = count;
    e.thickness = static_cast<long double>(sum) / static_cast<long double>(count);
  }
  return e.thickness;
}

TColor MatchingSampler::KeptAverageColor(const PictureBuffer& picture, const NodeRect& rect) {
  if (PixelCount(rect) == 0) return clBlack;
  const SrgbToXyzTables& tables = GetSrgbToXyzTables();
  // The second round, which takes every pixel, is reached only when the first kept none.
  for (bool all : {false, true}) {
    float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;
    int n = 0;
    for (int y = rect.top; y <= rect.bottom; ++y)
      for (int x = rect.left; x <= rect.right; ++x) {
        const TColor c = picture.ReadPixel(x, y);
        const bool inside = x >= 0 && y >= 0 && x < picture.Width() && y < picture.Height();
        // Rebuilds the blue-first key that ValueOfRaw expects; a TColor passed as it is would have
        // red and blue exchanged.
        const std::uint32_t raw = static_cast<std::uint32_t>(BlueOf(c)) |
                                  (static_cast<std::uint32_t>(GreenOf(c)) << 8) |
                                  (static_cast<std::uint32_t>(RedOf(c)) << 16);
        if (!all && inside && std::isnan(matcher_.ValueOfRaw(raw))) continue;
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

NodeMatch MatchingSampler::Sample(const PictureBuffer& picture, const NodeRect& rect) {
  NodeMatch m;
  SampleBatch(picture, &rect, 1, &m);
  return m;
}

// Trimmed values and sums must come out as if each node were done alone, so grouping changes only
// the speed. A node with nothing kept leaves thickness at 0.
void MatchingSampler::SampleBatch(const PictureBuffer& picture, const NodeRect* rects, int n,
                                  NodeMatch* out) {
  // Chunks of nodes: the pass over each node of the chunk, then the sums of those
  // that are not uniform, eight at a time among equal kept counts.
  constexpr int kChunkNodes = 64;
  constexpr std::size_t kChunkValues = 32768;
  std::size_t offsets[kChunkNodes];
  int divisors[kChunkNodes];
  int pending[kChunkNodes];
  for (int start = 0; start < n;) {
    int chunk = 0;
    std::size_t total = 0;
    // The limit is tested before a node is added, so a chunk may pass it by one node: with 1000
    // pixels each, 33 nodes go in. A single larger node still gets its own chunk.
    while (start + chunk < n && chunk < kChunkNodes && (chunk == 0 || total < kChunkValues)) {
      // Room is reserved for all pixels of the node, since the number kept is not known yet; kept
      // values can then never reach the next node's part.
      offsets[chunk] = total;
      total += static_cast<std::size_t>(PixelCount(rects[start + chunk]));
      ++chunk;
    }
    if (buffer_.size() < total) buffer_.resize(total);
    // Taken after the resize, which may move the storage.
    float* const buffer = buffer_.data();
    int pendingCount = 0;
    for (int j = 0; j < chunk; ++j) {
      NodeMatch& m = out[start + j];
      Pass pass;
      Fill(picture, rects[start + j], pass);
      m = NodeMatch{};
      m.count = pass.count;
      m.kept = pass.kept;
      if (pass.kept == 0) continue;
      if (pass.uniform) {
        m.thickness = UniformThickness(runs_.front().value, pass.kept);
        continue;
      }
      float* kept = buffer + offsets[j];
      // The runs must be written out before the next node's Fill clears them.
      for (float* o = kept; const ValueRun& run : runs_) o = std::fill_n(o, run.length, run.value);
      // The program's trimming, applied to the kept values; a dropped value is
      // summed as zero.
      if (pass.kept > 5 && pass.minIndex != pass.maxIndex) {
        // Zeroing leaves the array's length at the kept count, so nodes can still be grouped by
        // it. For 2, 2, 3, 4, 9, 5 the first 2 and the 9 go, the sum is 14, the divisor 4, the
        // thickness 3.5 and the spread 5 - 2 = 3.
        kept[pass.minIndex] = 0;
        kept[pass.maxIndex] = 0;
        divisors[j] = pass.kept - 2;
        m.spread = pass.high2 - pass.low2;
      } else {
        divisors[j] = pass.kept;
        m.spread = pass.high1 - pass.low1;
      }
      pending[pendingCount++] = j;
    }
    for (int a = 0; a < pendingCount; ++a) {
      if (pending[a] < 0) continue;
      const int count = out[start + pending[a]].kept;
      int group[8];
      float* arrays[8];
      int g = 0;
      // Starts at a itself, so a group has at least one node. Ten nodes with equal counts make a
      // group of eight, and a later a collects the other two. Nodes taken are marked with -1.
      for (int b = a; b < pendingCount && g < 8; ++b) {
        if (pending[b] < 0 || out[start + pending[b]].kept != count) continue;
        group[g] = pending[b];
        arrays[g] = buffer + offsets[pending[b]];
        pending[b] = -1;
        ++g;
      }
      float sums[8];
      SumsOf(arrays, g, count, sums);
      for (int i = 0; i < g; ++i)
        out[start + group[i]].thickness =
            static_cast<long double>(sums[i]) / static_cast<long double>(divisors[group[i]]);
    }
    start += chunk;
  }
}

}  // namespace zs
