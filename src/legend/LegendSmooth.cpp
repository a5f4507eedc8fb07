// A smooth bar: its colour along the line and the fewest entries that follow it.
#include <algorithm>
#include <cmath>

#include "legend/LegendPickInternal.h"

namespace zs::legend {

SmoothProfile::SmoothProfile(const std::vector<TColor>& samples, int first, int last, bool noisy)
    : first_(first), last_(last) {
  // Over the steps between the renderer's neighbouring colours (a colour map's
  // 256 entries on a longer bar), and further on a JPEG.
  const int reach = std::max(noisy ? kNoisyMean : 1, (last - first) / 256 + 1);
  for (int t = first; t <= last; ++t) {
    const int h = std::min({reach, t - first, last - t});
    Rgb sum;
    for (int i = t - h; i <= t + h; ++i)
      sum = {sum.r + RedOf(samples[i]), sum.g + GreenOf(samples[i]), sum.b + BlueOf(samples[i])};
    const double count = 2 * h + 1;
    rgb_.push_back({sum.r / count, sum.g / count, sum.b / count});
    lab_.push_back(SrgbToLab(rgb_.back().r, rgb_.back().g, rgb_.back().b));
  }
  // JPEG smears the frame's dark into the bar's last few pixels: there the
  // colour is the line fitted further in.
  const int span = std::clamp((last - first) / 8, 3, 12);
  skip_ = noisy ? std::min(kEndSkip, (last - first) / 8) : 0;
  startFit_ = Fit(skip_, skip_ + span);
  endFit_ = Fit(last - first - skip_ - span + 1, last - first - skip_ + 1);
}

Rgb SmoothProfile::At(double t) const {
  if (t < first_ + skip_) return Along(startFit_, t - first_);
  if (t > last_ - skip_) return Along(endFit_, t - first_);
  const int i = std::min(static_cast<int>(t) - first_, last_ - first_ - 1);
  return Mix(rgb_[i], rgb_[i + 1], t - first_ - i);
}

SmoothProfile::LineFit SmoothProfile::Fit(int from, int to) const {
  const int n = to - from;
  double st = 0, stt = 0;
  Rgb sv, stv;
  for (int i = from; i < to; ++i) {
    st += i;
    stt += double(i) * i;
    sv = {sv.r + rgb_[i].r, sv.g + rgb_[i].g, sv.b + rgb_[i].b};
    stv = {stv.r + i * rgb_[i].r, stv.g + i * rgb_[i].g, stv.b + i * rgb_[i].b};
  }
  const double d = n * stt - st * st;
  auto slope = [&](double v, double tv) { return d != 0 ? (n * tv - st * v) / d : 0.0; };
  LineFit f;
  f.slope = {slope(sv.r, stv.r), slope(sv.g, stv.g), slope(sv.b, stv.b)};
  f.offset = {(sv.r - f.slope.r * st) / n, (sv.g - f.slope.g * st) / n, (sv.b - f.slope.b * st) / n};
  return f;
}

namespace {

// `count` entries spaced evenly from start to end.
std::vector<TColor> SmoothEntries(const SmoothProfile& bar, double start, double end, int count) {
  std::vector<TColor> entries;
  for (int k = 0; k < count; ++k)
    entries.push_back(ColourOf(bar.At(start + k * (end - start) / (count - 1))));
  return entries;
}

// Whether the polyline through the entries stays within kSmoothDelta of the bar
// at every pixel.
bool FollowsBar(const SmoothProfile& bar, double start, double end, const std::vector<TColor>& entries) {
  const int segments = static_cast<int>(entries.size()) - 1;
  for (int t = bar.First(); t <= bar.Last(); ++t) {
    const double u = (t - start) / (end - start) * segments;
    const int k = std::clamp(static_cast<int>(std::floor(u)), 0, segments - 1);
    const Rgb c = Mix(RgbOf(entries[k]), RgbOf(entries[k + 1]), std::clamp(u - k, 0.0, 1.0));
    if (DeltaE2000(SrgbToLab(c.r, c.g, c.b), bar.LabAt(t)) > kSmoothDelta) return false;
  }
  return true;
}

}  // namespace

std::vector<TColor> ReadSmooth(const SmoothProfile& bar, double start, double end) {
  for (int count = kMinLegendEntries; count < kMaxLegendEntries; ++count) {
    std::vector<TColor> entries = SmoothEntries(bar, start, end, count);
    if (FollowsBar(bar, start, end, entries)) return entries;
  }
  return SmoothEntries(bar, start, end, kMaxLegendEntries);
}

// A line across a map goes up and down the scale: its colours at 16 places
// return where a bar's never do.
bool RevisitsColours(const SmoothProfile& bar, double start, double end) {
  const std::vector<TColor> at = SmoothEntries(bar, start, end, 16);
  for (std::size_t i = 0; i < at.size(); ++i)
    for (std::size_t j = i + 2; j < at.size(); ++j)
      if (DeltaE(at[i], at[j]) < kMergeDelta) return true;
  return false;
}

}  // namespace zs::legend
