#include "colour/Matching.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace zs {

namespace {

inline TColor RawToColor(std::uint32_t raw) {
  return static_cast<TColor>(((raw & 0xFFu) << 16) | (raw & 0xFF00u) | ((raw >> 16) & 0xFFu));
}

RgbPoint PointOf(TColor c) {
  return RgbPoint{static_cast<double>(RedOf(c)), static_cast<double>(GreenOf(c)), static_cast<double>(BlueOf(c))};
}

int PixelCount(const NodeRect& r) {
  const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left + 1;
  const std::int64_t h = static_cast<std::int64_t>(r.bottom) - r.top + 1;
  if (w <= 0 || h <= 0) return 0;
  const std::int64_t count = w * h;
  if (count > INT32_MAX) throw std::length_error("node rectangle has too many pixels");
  return static_cast<int>(count);
}

}  // namespace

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
    double t = length2 > 0 ? ((c.r - a.r) * ur + (c.g - a.g) * ug + (c.b - a.b) * ub) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const RgbPoint p{a.r + t * ur, a.g + t * ug, a.b + t * ub};
    const double dr = c.r - p.r, dg = c.g - p.g, db = c.b - p.b;
    const double d2 = dr * dr + dg * dg + db * db;
    if (i == 0 || d2 < best.distance2) {
      best.segment = static_cast<int>(i);
      best.t = t;
      best.point = p;
      best.distance2 = d2;
    }
  }
  return best;
}

ColourMatcher::ColourMatcher(const ScaleSnapshot& scale, const MatchingOptions& options)
    : scale_(scale), options_(options), cache_(std::size_t{1} << kCacheBits) {
  for (int i = 0; i < kScaleSize; ++i) lab_[i] = SrgbToLab(scale.colours[i]);
  for (int i = 0; i < kScaleSize; ++i) {
    const TColor c = scale.colours[i] & 0xFFFFFF;
    bool repeated = false;
    for (int k : polylineEntries_) repeated = repeated || (scale.colours[k] & 0xFFFFFF) == c;
    if (repeated) continue;
    polylineEntries_.push_back(i);
    polyline_.push_back(PointOf(c));
  }
}

ColourMatch ColourMatcher::Match(TColor colour) const {
  ColourMatch m;
  if (options_.continuous) {
    const PolylineProjection p = ProjectOntoPolyline(polyline_, PointOf(colour));
    const int first = polylineEntries_[static_cast<std::size_t>(p.segment)];
    const bool single = polylineEntries_.size() == 1;
    const int second = single ? first : polylineEntries_[static_cast<std::size_t>(p.segment) + 1];
    // (1 - t) a + t b gives each entry's own value exactly at either end.
    m.value = static_cast<float>((1.0 - p.t) * scale_.values[first] + p.t * scale_.values[second]);
    m.entry = first;
    if (options_.toleranceOn) {
      m.deltaE = DeltaE2000(SrgbToLab(colour), SrgbToLab(p.point.r, p.point.g, p.point.b));
      m.masked = m.deltaE > options_.tolerance;
    }
    return m;
  }
  if (options_.method == MatchMethod::Ciede2000) {
    const LabColor lab = SrgbToLab(colour);
    double best = 0;
    for (int i = 0; i < kScaleSize; ++i) {
      const double d = DeltaE2000(lab, lab_[i]);
      if (i == 0 || d < best) {
        best = d;
        m.entry = i;
      }
    }
    m.deltaE = best;
  } else {
    const int r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
    int best = 0;
    for (int i = 0; i < kScaleSize; ++i) {
      const int dr = r - RedOf(scale_.colours[i]);
      const int dg = g - GreenOf(scale_.colours[i]);
      const int db = b - BlueOf(scale_.colours[i]);
      const int d = dr * dr + dg * dg + db * db;
      if (i == 0 || d < best) {
        best = d;
        m.entry = i;
      }
    }
    if (options_.toleranceOn) m.deltaE = DeltaE2000(SrgbToLab(colour), lab_[m.entry]);
  }
  m.value = scale_.values[m.entry];
  m.masked = options_.toleranceOn && m.deltaE > options_.tolerance;
  return m;
}

float ColourMatcher::Fill(Slot& slot, std::uint32_t raw) {
  const ColourMatch m = Match(RawToColor(raw));
  slot.key = raw;
  slot.value = m.masked ? std::numeric_limits<float>::quiet_NaN() : m.value;
  return slot.value;
}

MatchingSampler::MatchingSampler(const ScaleSnapshot& scale, const MatchingOptions& options)
    : matcher_(scale, options), outsideValue_(NearestScaleValue(clWhite, scale)) {}

NodeMatch MatchingSampler::Sample(const PictureBuffer& picture, const NodeRect& rect) {
  NodeMatch result;
  result.count = PixelCount(rect);
  if (result.count == 0) return result;
  if (kept_.size() < static_cast<std::size_t>(result.count)) kept_.resize(static_cast<std::size_t>(result.count));
  float* const kept = kept_.data();
  int n = 0;
  float minValue = 0, maxValue = 0;
  int minIndex = 0, maxIndex = 0;
  std::uint32_t lastRaw = 0xFFFFFFFFu;
  float last = 0;
  auto add = [&](float v) {
    if (std::isnan(v)) return;
    if (n == 0) {
      minValue = maxValue = v;
    } else {
      if (v > maxValue) {
        maxValue = v;
        maxIndex = n;
      }
      if (v < minValue) {
        minValue = v;
        minIndex = n;
      }
    }
    kept[n++] = v;
  };
  const int width = picture.Width(), height = picture.Height();
  for (int y = rect.top; y <= rect.bottom; ++y) {
    const bool rowInside = y >= 0 && y < height;
    const std::uint8_t* row = rowInside ? picture.Row(y) : nullptr;
    for (int x = rect.left; x <= rect.right; ++x) {
      if (!rowInside || x < 0 || x >= width) {
        add(outsideValue_);
        continue;
      }
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
      const std::uint32_t raw = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16);
      if (raw != lastRaw) {
        lastRaw = raw;
        last = matcher_.ValueOfRaw(raw);
      }
      add(last);
    }
  }
  result.kept = n;
  if (n == 0) return result;
  const bool drop = n > 5 && minIndex != maxIndex;
  float sum = 0.0f;
  if (drop) {
    // Summing around the two dropped positions adds the same as adding zero there.
    float low = std::numeric_limits<float>::infinity(), high = -low;
    for (int k = 0; k < n; ++k) {
      if (k == minIndex || k == maxIndex) continue;
      sum += kept[k];
      low = std::min(low, kept[k]);
      high = std::max(high, kept[k]);
    }
    result.spread = high - low;
    result.thickness = static_cast<long double>(sum) / static_cast<long double>(n - 2);
  } else {
    for (int k = 0; k < n; ++k) sum += kept[k];
    result.spread = maxValue - minValue;
    result.thickness = static_cast<long double>(sum) / static_cast<long double>(n);
  }
  return result;
}

}  // namespace zs
