#include "legend/LegendPick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "legend/LegendPickInternal.h"

namespace zs {

namespace legend {

TColor ColourOf(const Rgb& c) {
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return MakeColor(byte(c.r), byte(c.g), byte(c.b));
}

// Per-channel median of colours[begin, end).
TColor MedianColour(const std::vector<TColor>& colours, int begin, int end) {
  std::vector<int> r, g, b;
  const int n = end - begin;
  r.reserve(n);
  g.reserve(n);
  b.reserve(n);
  for (int i = begin; i < end; ++i) {
    r.push_back(RedOf(colours[i]));
    g.push_back(GreenOf(colours[i]));
    b.push_back(BlueOf(colours[i]));
  }
  auto median = [](std::vector<int>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
  };
  return MakeColor(median(r), median(g), median(b));
}

}  // namespace legend

namespace {

using namespace legend;

// One colour per pixel step along the line, `count` steps from `line.reach`
// steps before its start: the per-channel median of the 5 pixels across the line
// there. `pixels` gets those 5 pixels of every step, in order.
std::vector<TColor> SampleLine(const PictureBuffer& picture, const Line& line, int count,
                               std::vector<TColor>& pixels) {
  std::vector<TColor> samples(static_cast<std::size_t>(count));
  std::vector<TColor> band(kBand);
  const double nx = -line.dy, ny = line.dx;
  for (int i = 0; i < count; ++i) {
    const PicturePoint p = line.At(i);
    for (int o = -kBandHalf; o <= kBandHalf; ++o)
      band[o + kBandHalf] = picture.ReadPixel(static_cast<int>(std::lround(p.x + o * nx)),
                                              static_cast<int>(std::lround(p.y + o * ny)));
    samples[i] = MedianColour(band, 0, kBand);
    pixels.insert(pixels.end(), band.begin(), band.end());
  }
  return samples;
}

// the map is not: at a quarter, half and three quarters of its length the colour
// stops within a quarter of its length on either side.
bool NarrowAcross(const PictureBuffer& picture, const Line& line, const Paper& paper, double from,
                  double to) {
  const double nx = -line.dy, ny = line.dx;
  const int reach = std::max(kMinReach, static_cast<int>((to - from) / 4));
  for (double share : {0.25, 0.5, 0.75}) {
    const PicturePoint p = line.At(from + share * (to - from));
    for (int side : {-1, 1}) {
      bool stopped = false;
      for (int d = 1; d <= reach && !stopped; ++d) {
        const LabColor lab = SrgbToLab(picture.ReadPixel(static_cast<int>(std::lround(p.x + side * d * nx)),
                                                         static_cast<int>(std::lround(p.y + side * d * ny))));
        stopped = paper.Whitish(lab) || paper.FrameLike(lab);
      }
      if (!stopped) return false;
    }
  }
  return true;
}

// The picked entries in picture coordinates.
void Place(LegendPickResult& result, const Line& line, double start, double end,
           const std::vector<double>& edges) {
  result.ok = true;
  result.found = static_cast<int>(result.colours.size());
  result.start = line.At(start);
  result.end = line.At(end);
  const int n = result.found;
  for (int k = 0; k < n; ++k)
    result.positions.push_back(edges.empty() ? line.At(start + k * (end - start) / (n - 1))
                                             : line.At((edges[k] + edges[k + 1]) / 2));
  for (double e : edges) result.edges.push_back(line.At(e));
}

// The end beyond `first` (going against `inward`) located from the end cell's
// `colour`: from the first of the pixels within kRelocateDelta of it, at most
// kRelocateReach in; `located` when none is.
double RelocateEnd(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, const Paper& paper,
                   int first, int inward, TColor colour, double located) {
  const LabColor want = SrgbToLab(colour);
  for (int k = 0; k <= kRelocateReach; ++k) {
    const int i = first + k * inward;
    if (DeltaE2000(lab[i], want) <= kRelocateDelta)
      return LocateEnd(samples, lab, paper, i, -inward, [c = RgbOf(colour)](double) { return c; });
  }
  return located;
}

// Reads the bar within `span`: its cells when it has them (unless it is to be
// read as smooth), or as a smooth bar (unless it is to be read as stepped or
// shows steps that no cells explain).
LegendPickResult ReadBar(const std::vector<TColor>& samples, const std::vector<TColor>& pixels,
                         const std::vector<LabColor>& lab, const BarSpan& span, const Line& line,
                         LegendBar kind) {
  LegendPickResult result;
  const Paper& paper = span.paper;
  const Strengths strengths = StepStrengths(pixels);
  if (kind != LegendBar::kContinuous) {
    // The end cells' colours: the median of their three pixels nearest the end
    // when those lie in one cell, JPEG's noise evened out.
    auto cellColour = [&](int end, int inward) {
      if (DeltaE2000(lab[end], lab[end + 2 * inward]) >= 2 * kMergeDelta) return RgbOf(samples[end]);
      return RgbOf(
          MedianColour(samples, std::min(end, end + 2 * inward), std::max(end, end + 2 * inward) + 1));
    };
    const Rgb startColour = cellColour(span.first, 1), endColour = cellColour(span.last, -1);
    const double start = std::isnan(span.outlineStart) ? LocateEnd(samples, lab, paper, span.first, -1,
                                                                   [&](double) { return startColour; })
                                                       : span.outlineStart;
    const double end = std::isnan(span.outlineEnd)
                           ? LocateEnd(samples, lab, paper, span.last, 1, [&](double) { return endColour; })
                           : span.outlineEnd;
    if (std::getenv("ZS_PICK_DEBUG"))
      std::fprintf(stderr, "span %d..%d speckled %d paper %06X ends %.2f %.2f\n", span.first, span.last,
                   span.speckled, paper.colour, start, end);
    if (auto cells = ReadCells(pixels, strengths, start, end, span.speckled)) {
      // The ends again, from the end cells' colours as read: past the pixels
      // near the end still far from them (a JPEG's blurred frame).
      if (std::isnan(span.outlineStart))
        cells->edges.front() = RelocateEnd(samples, lab, paper, span.first, 1, cells->colours.front(), start);
      if (std::isnan(span.outlineEnd))
        cells->edges.back() = RelocateEnd(samples, lab, paper, span.last, -1, cells->colours.back(), end);
      result.colours = cells->colours;
      Place(result, line, cells->edges.front(), cells->edges.back(), cells->edges);
      return result;
    }
    if (kind == LegendBar::kStepped || ShowsSteps(strengths, span.first, span.last)) return result;
  }
  const SmoothProfile bar(samples, span.first, span.last, span.speckled);
  const auto colourAt = [&](double t) { return bar.At(t); };
  const double start = std::isnan(span.outlineStart)
                           ? LocateEnd(samples, lab, paper, span.first, -1, colourAt)
                           : span.outlineStart;
  const double end =
      std::isnan(span.outlineEnd) ? LocateEnd(samples, lab, paper, span.last, 1, colourAt) : span.outlineEnd;
  if (kind == LegendBar::kDetect && RevisitsColours(bar, start, end)) return result;
  result.colours = ReadSmooth(bar, start, end);
  result.continuous = true;
  Place(result, line, start, end, {});
  return result;
}

}  // namespace

std::string LegendRefusalText(int found) {
  const std::string advice = ": drag from the first colour to the last";
  if (found < kMinLegendEntries) return "no colour bar found along the line" + advice;
  return "found " + std::to_string(found) + " bands, but not as one bar's cells of one length" + advice;
}

std::string LegendPickedText(const LegendPickResult& pick) {
  return "picked " + std::to_string(pick.colours.size()) + " legend colours" +
         (pick.continuous ? " from a smooth bar" : "");
}

std::optional<ScaleSnapshot> ScaleOfPick(const ScaleSnapshot& scale, const std::vector<TColor>& colours,
                                         const std::optional<FillValues>& fill) {
  if (fill) {
    // Full precision: the a..b fill's texts keep 3 significant digits, which on a
    // legend of many bands is a tenth of a band.
    const int count = static_cast<int>(colours.size());
    ScaleSnapshot picked(count);
    picked.colours = colours;
    for (int i = 0; i < count; ++i)
      picked.values[i] =
          static_cast<float>(fill->first + (double(fill->last) - fill->first) * i / (count - 1));
    return picked;
  }
  if (colours.size() != scale.colours.size()) return std::nullopt;
  ScaleSnapshot picked = scale;
  picked.colours = colours;
  return picked;
}

LegendPickResult PickLegend(const PictureBuffer& picture, PixelPoint from, PixelPoint to, LegendBar bar) {
  LegendPickResult result;
  const double ex = to.x - from.x, ey = to.y - from.y;
  const double length = std::hypot(ex, ey);
  if (picture.Empty() || length < kMinBar) {
    result.message = LegendRefusalText(0);
    return result;
  }
  Line line;
  line.x0 = from.x;
  line.y0 = from.y;
  line.dx = ex / length;
  line.dy = ey / length;
  line.length = static_cast<int>(std::lround(length));
  // Reach past each end, for a drag that stops short of it.
  line.reach = std::max(kMinReach, line.length / 8);

  std::vector<TColor> pixels;
  const auto samples = SampleLine(picture, line, line.length + 2 * line.reach + 1, pixels);
  std::vector<LabColor> lab(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) lab[i] = SrgbToLab(samples[i]);
  const Paper paper = FindPaper(picture, line);
  const BarSpan span = FindBarSpan(picture, line, samples, lab, paper, line.reach, line.reach + line.length);
  if (!span.ok) {
    result.message = LegendRefusalText(0);  // no end of a bar near the line's ends
    return result;
  }
  LegendPickResult read = ReadBar(samples, pixels, lab, span, line, bar);
  if (read.ok && NarrowAcross(picture, line, paper, span.first, span.last)) return read;
  result.found = CountCells(samples);
  result.message = LegendRefusalText(result.found);
  return result;
}

}  // namespace zs
